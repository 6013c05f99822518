#pragma once
// The tray's menu as plain data, and the rules that make any text safe to show as one of its
// labels. Portable: the D-Bus edge (status_item.*) only reads it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::tray {

struct MenuItem {
  enum class Kind { Action, Separator };
  Kind kind = Kind::Action;
  // The id the click handler receives; empty for separators.
  std::string id;
  std::string title;
  bool enabled = true;
};

using Menu = std::vector<MenuItem>;

MenuItem action(std::string id, std::string title, bool enabled = true);
MenuItem separator();

// A label is drawn with "_" marking a mnemonic, so every "_" is doubled to stay literal. Labels
// are never markup, so "<b>" shows as typed. Ill-formed UTF-8 becomes U+FFFD and control
// characters (a line break would split the row) become spaces. A label longer than
// `kMaxLabelChars` code points is cut and ends with "…": the menu keeps the width of a menu.
inline constexpr std::size_t kMaxLabelChars = 120;
std::string menu_label(std::string_view title);

}  // namespace mirelo::tray
