#pragma once
// Which of the font families a page names the web view can draw with. WebKit looks a family of
// a font-family list up in fontconfig for every size and weight it draws until one is found, and
// a family the machine lacks costs such a lookup every time: the page's lists name the Apple
// faces first and several desktop faces after them, and on a machine with none of those the
// window's first layout took about 140 ms longer than with the lists cut to what is installed.

#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

namespace mirelo::framework {

// The names, in their order, that fontconfig has a face for as the web view decides it: the
// best match for the name is a face of that family (any of its names, case aside), or of a family
// the configuration binds to the name strongly (a metric-compatible substitute it may stand in
// for). A name only reached through a weak alias or the default fallback is one WebKit skips.
// Reads the given configuration, or the process's current one; safe on any thread.
std::vector<std::string> present_font_families(const std::vector<std::string>& names,
                                               FcConfig* config = nullptr);

}  // namespace mirelo::framework
