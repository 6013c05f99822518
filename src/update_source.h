#pragma once
// Where this build looks for updates and whose signature it trusts: the build settings. A build
// with the test hooks takes MIRELO_TEST_UPDATE_ENDPOINT and MIRELO_TEST_UPDATE_PUBKEY from the
// environment instead when they are set, so a test can point an installed test build at its own
// loopback server and a key pair made for that run. Release builds never read them.

#include <string>

namespace mirelo {

struct UpdateSource {
  std::string endpoint;
  std::string pubkey;
};

UpdateSource update_source();

}  // namespace mirelo
