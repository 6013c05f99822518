#include "platform/tray/menu.h"

#include "platform/common/utf8.h"

namespace mirelo::tray {

MenuItem action(std::string id, std::string title, bool enabled) {
  return MenuItem{MenuItem::Kind::Action, std::move(id), std::move(title), enabled};
}

MenuItem separator() { return MenuItem{MenuItem::Kind::Separator, {}, {}, false}; }

namespace {

// Length of the UTF-8 sequence that starts with `lead` (the text is already well formed).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

bool is_control(std::string_view ch) {
  const auto lead = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) return lead < 0x20 || lead == 0x7F;
  // C1 controls U+0080..U+009F, and the line and paragraph separators U+2028, U+2029.
  if (ch.size() == 2) return lead == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0;
  return ch == "\u2028" || ch == "\u2029";
}

}  // namespace

std::string menu_label(std::string_view title) {
  const std::string text = platform::repair_utf8(title);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    const std::string_view ch(text.data() + i, n);
    i += n;
    if (chars == kMaxLabelChars) {
      out += "\u2026";
      break;
    }
    ++chars;
    if (ch == "_") {
      out += "__";
    } else if (is_control(ch)) {
      out += ' ';
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace mirelo::tray
