/*
 * Filters a list of family names down to those fontconfig can serve by name. Fontconfig's best
 * match may be an unrelated fallback, so a match alone proves nothing; is_present compares the
 * matched face's families with the name and its strong aliases.
 */
#include "platform/framework/font_families.h"

#include <memory>

namespace mirelo::framework {
namespace {

struct PatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

bool same_family(const std::string& a, const FcChar8* b) {
  return b != nullptr && FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), b) == 0;
}

bool is_present(const std::string& name, FcConfig* config) {
  if (name.empty()) return false;
  Pattern pattern(FcPatternCreate());
  if (!pattern) return false;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // Substitution adds the configured aliases to the pattern and has to precede the match; the
  // alias loop below reads them from this same pattern.
  if (FcConfigSubstitute(config, pattern.get(), FcMatchPattern) == FcFalse) return false;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const Pattern match(FcFontMatch(config, pattern.get(), &result));
  if (!match || result != FcResultMatch) return false;

  for (int i = 0;; ++i) {
    FcChar8* family = nullptr;
    // A face can carry several family names, so each is tried until the index runs out.
    if (FcPatternGetString(match.get(), FC_FAMILY, i, &family) != FcResultMatch) break;
    if (same_family(name, family)) return true;
    // A strong alias of the name is a family the configuration put after it with a strong
    // binding; the face may stand in for the name when it belongs to one of those.
    for (int k = 1;; ++k) {
      FcValue value{};
      FcValueBinding binding = FcValueBindingWeak;
      // If Arial is asked for and a Liberation Sans face matches, the name passes only when
      // Liberation Sans is in the pattern with a strong binding.
      if (FcPatternGetWithBinding(pattern.get(), FC_FAMILY, k, &value, &binding) != FcResultMatch) break;
      if (binding == FcValueBindingStrong && value.type == FcTypeString &&
          FcStrCmpIgnoreCase(value.u.s, family) == 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> present_font_families(const std::vector<std::string>& names, FcConfig* config) {
  std::vector<std::string> present;
  if (config == nullptr && FcInit() == FcFalse) return present;
  for (const std::string& name : names) {
    if (is_present(name, config)) present.push_back(name);
  }
  return present;
}

}  // namespace mirelo::framework
