/*
 * Works out whether the running executable sits in an installed tree and maps logical sound names
 * to files in that tree. The process's layout lives in one mutex-guarded slot, filled by the first
 * query or by a replacement, whichever comes first. Sound lookup uses none of that state: the
 * caller passes the resources folder in.
 */
#include "layout.h"

#include "platform/common/identity.h"

#include <array>
#include <mutex>
#include <string>
#include <system_error>

namespace mirelo::notify {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kSoundIds = {"starlight", "morning", "dingdong", "ripple", "knock"};

std::mutex& layout_mutex() {
  static std::mutex m;
  return m;
}

// Empty until a layout is resolved or replaced; touch it only while holding layout_mutex().
std::optional<Layout>& layout_slot() {
  static std::optional<Layout> slot;
  return slot;
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// True when `inner` is `folder` itself or lies below it; both are canonical paths.
bool lies_inside(const fs::path& inner, const fs::path& folder) {
  // Compares whole path components, not text, so /a/sounds2/x is not inside /a/sounds.
  auto i = inner.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
    if (i == inner.end() || *i != *f) return false;
  }
  return true;
}

}  // namespace

Layout layout_of_executable(const fs::path& exe) {
  std::error_code ec;
  // Links are resolved first, so a link elsewhere to /opt/m/bin/app still yields the prefix
  // /opt/m.
  const fs::path real = fs::canonical(exe, ec);
  if (ec) return {};
  const fs::path bin = real.parent_path();
  if (bin.filename() != "bin") return {};
  const fs::path resources = bin.parent_path() / "share" / platform::kIdentifier;
  if (!is_folder(resources)) return {};
  return Layout{true, resources};
}

Layout current_layout() {
  std::lock_guard lock(layout_mutex());
  auto& slot = layout_slot();
  // An unpackaged result fills the slot too, so the lookup is not repeated.
  if (!slot) slot = layout_of_executable("/proc/self/exe");
  return *slot;
}

void replace_layout(Layout layout) {
  std::lock_guard lock(layout_mutex());
  layout_slot() = std::move(layout);
}

std::optional<fs::path> sound_file(const fs::path& resources, std::string_view name) {
  constexpr std::string_view kPrefix = "mirelo_";
  constexpr std::string_view kSuffix = ".caf";
  // The affixes take 7 + 4 characters, so a name needs at least 12; this also keeps the substr
  // arithmetic below from wrapping.
  if (resources.empty() || name.size() <= kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view id = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  bool known = false;
  for (auto k : kSoundIds) known = known || k == id;
  if (!known) return std::nullopt;

  std::error_code ec;
  const fs::path folder = fs::canonical(resources / "sounds", ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::canonical(folder / ("mirelo_" + std::string(id) + ".oga"), ec);
  // Checked after links are resolved, so a link pointing out of the folder fails here.
  if (ec || !lies_inside(file, folder) || !fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

}  // namespace mirelo::notify
