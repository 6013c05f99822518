#pragma once
// How the web view paints its layers. WebKit paints them with GL by default; where no GPU serves
// the session, that GL is Mesa's software rasterizer, and WebKit's own CPU painting is then the
// cheaper of the two: on such a machine the window's first paint came 0.2 to 0.5 s sooner and the
// page's process held about 60 MiB less. The layers are still composited, so the window looks
// the same (the frosted panels keep their blur).

#include <filesystem>

namespace mirelo::framework {

// True when GL can only be software here: Mesa is told to use software, or the session has no
// DRM render node (a desktop with a GPU driver has one; a virtual machine or remote session
// without a GPU, or a firmware framebuffer, has none). A render node that Mesa still cannot use
// is not seen, and such a machine keeps WebKit's default.
bool gl_is_software_only(const char* libgl_always_software, const std::filesystem::path& dri_folder);

// Asks WebKit for CPU painting when GL is software only, unless the user's environment already
// says which to use. Call before any thread starts: it sets the environment the page's process
// inherits.
void choose_painting();

}  // namespace mirelo::framework
