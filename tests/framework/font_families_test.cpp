#include "platform/framework/font_families.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace mirelo::framework {
namespace {

namespace fs = std::filesystem;

struct ConfigFree {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

// The first family of an installed face: every test machine has fonts (the page needs them).
std::string installed_family() {
  FcInit();
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      &FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
  FcChar8* family = nullptr;
  if (!fonts || fonts->nfont == 0 ||
      FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch) {
    return {};
  }
  return reinterpret_cast<const char*>(family);
}

TEST(FontFamilies, KeepsTheInstalledNamesInTheirOrder) {
  const std::string installed = installed_family();
  ASSERT_FALSE(installed.empty());
  std::string shouted = installed;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::string> names = {"-apple-system", "Mirelo No Such Face", installed, "",
                                          shouted,         "BlinkMacSystemFont"};
  EXPECT_EQ(present_font_families(names), (std::vector<std::string>{installed, shouted}));
  EXPECT_TRUE(present_font_families({}).empty());
}

// A name fontconfig binds strongly to an installed family may stand in for it, as WebKit lets it;
// one that only reaches a face through a weak alias is skipped.
TEST(FontFamilies, AStrongAliasCountsAndAWeakOneDoesNot) {
  const std::string installed = installed_family();
  ASSERT_FALSE(installed.empty());
  const fs::path file = fs::temp_directory_path() / ("mirelo-fonts-" + std::to_string(::getpid()) + ".conf");
  {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
           "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        << "  <alias binding=\"strong\"><family>Mirelo Strong Alias</family><accept><family>" << installed
        << "</family></accept></alias>\n"
        << "  <alias binding=\"weak\"><family>Mirelo Weak Alias</family><prefer><family>" << installed
        << "</family></prefer></alias>\n"
        << "</fontconfig>\n";
  }
  const std::unique_ptr<FcConfig, ConfigFree> config(FcConfigCreate());
  ASSERT_TRUE(FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue));
  ASSERT_TRUE(FcConfigBuildFonts(config.get()));
  EXPECT_EQ(present_font_families({"Mirelo Weak Alias", "Mirelo Strong Alias", installed}, config.get()),
            (std::vector<std::string>{"Mirelo Strong Alias", installed}));
  fs::remove(file);
}

}  // namespace
}  // namespace mirelo::framework
