// Choosing WebKit's CPU painting where GL can only be software.

#include "platform/framework/painting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/bridge/test_env.h"

namespace fs = std::filesystem;

namespace mirelo::framework {
namespace {

// Builds throwaway folders of plain files that stand for a machine's graphics devices, and checks
// when GL counts as software only and when CPU painting gets asked for. The first test hands the
// folder and the Mesa variable's value straight to the decision. The second goes through the
// process environment, which `choose_painting` changes only when the user left the painting
// variable unset.
class DriFolder {
 public:
  explicit DriFolder(const std::vector<std::string>& nodes) {
    std::string pattern = (fs::temp_directory_path() / "mirelo-dri-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // One-byte plain files are enough, since the cases tell a card from a render node by file name
    // alone.
    for (const std::string& node : nodes) std::ofstream(root_ / node).put('\n');
  }
  ~DriFolder() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A copy's destructor would remove the folder while the other object still uses it.
  DriFolder(const DriFolder&) = delete;
  DriFolder& operator=(const DriFolder&) = delete;
  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
};

TEST(Painting, GlIsSoftwareOnlyWithoutARenderNodeOrWhenMesaIsToldSo) {
  struct Case {
    const char* name;
    std::vector<std::string> nodes;
    // Null means the variable is unset, which is distinct from set but empty; neither asks for
    // software.
    const char* libgl_always_software;
    bool folder_exists;
    bool software_only;
  } cases[] = {
      {"a GPU's render node", {"card1", "renderD128"}, nullptr, true, false},
      {"a second GPU only", {"renderD129"}, nullptr, true, false},
      {"firmware framebuffer: a card, no render node", {"card0"}, nullptr, true, true},
      {"an empty folder", {}, nullptr, true, true},
      {"no folder at all", {}, nullptr, false, true},
      {"render node, software asked with 1", {"renderD128"}, "1", true, true},
      {"render node, software asked with TRUE", {"renderD128"}, "TRUE", true, true},
      {"render node, software asked with yes", {"renderD128"}, "yes", true, true},
      {"render node, software refused with 0", {"renderD128"}, "0", true, false},
      {"render node, software variable empty", {"renderD128"}, "", true, false},
      {"render node, software variable nonsense", {"renderD128"}, "maybe", true, false},
  };
  for (const Case& c : cases) {
    DriFolder dri(c.nodes);
    // The child `missing` is never created, so this path does not exist at all, unlike the empty
    // folder.
    const fs::path folder = c.folder_exists ? dri.path() : dri.path() / "missing";
    EXPECT_EQ(gl_is_software_only(c.libgl_always_software, folder), c.software_only) << c.name;
  }
}

// Where GL is software only, the page's process is started with CPU painting; a user who chose
// WebKit's painting themselves (to work around a driver, say) keeps their choice.
TEST(Painting, AsksForCpuPaintingUnlessTheUserChose) {
  constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  struct Case {
    const char* users_choice;
    const char* after;
  } cases[] = {{nullptr, "1"}, {"0", "0"}, {"1", "1"}};
  for (const Case& c : cases) {
    // Forcing software GL makes the outcome independent of the devices of the machine running the
    // test.
    testing_support::ScopedEnv env(
        {{"LIBGL_ALWAYS_SOFTWARE", "1"},
         {kVariable, c.users_choice == nullptr ? std::nullopt : std::optional<std::string>(c.users_choice)}});
    choose_painting();
    EXPECT_STREQ(std::getenv(kVariable), c.after) << (c.users_choice == nullptr ? "(unset)" : c.users_choice);
  }
}

}  // namespace
}  // namespace mirelo::framework
