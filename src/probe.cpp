/*
 * Writes two bridge answers to the given stream as one JSON line each, status before list.
 */
#include "src/probe.h"

#include <cstring>
#include <string>

#include "platform/common/log.h"
#include "src/answer.h"
#include "src/ffi.h"
#include "src/lang.h"

namespace mirelo::probe {

// Null, which getenv gives for an unset variable, counts as off.
bool switch_on(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

void run(std::ostream& out, BridgeCall status, BridgeCall list) {
  const platform::LogSilence quiet;
  // Invalid UTF-8 is written as U+FFFD; dump's default handler would throw.
  out << "[icloud-probe] status = "
      << sync::json_of(status()).dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out << "[icloud-probe] list = "
      << sync::json_of(list()).dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out.flush();
}

}  // namespace mirelo::probe
