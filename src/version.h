#pragma once
// The running build's version, the project version of the build settings. It is defined in a
// unit of its own (version.cpp, the only file compiled with MIRELO_VERSION), so a test build can
// link the very same objects a second time under a newer version and update one to the other.

namespace mirelo {

extern const char kVersion[];

}  // namespace mirelo
