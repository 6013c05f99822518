/*
 * Returns the update endpoint and key from the build macros; with test hooks, each non-empty
 * variable replaces its own field independently of the other.
 */
#include "src/update_source.h"

#include <cstdlib>

namespace mirelo {

UpdateSource update_source() {
  UpdateSource source{MIRELO_UPDATE_ENDPOINT, MIRELO_UPDATE_PUBKEY};
#ifdef MIRELO_TEST_HOOKS
  if (const char* v = std::getenv("MIRELO_TEST_UPDATE_ENDPOINT"); v != nullptr && *v != '\0') {
    source.endpoint = v;
  }
  if (const char* v = std::getenv("MIRELO_TEST_UPDATE_PUBKEY"); v != nullptr && *v != '\0') {
    source.pubkey = v;
  }
#endif
  return source;
}

}  // namespace mirelo
