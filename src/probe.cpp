#include "src/probe.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "src/answer.h"
#include "src/ffi.h"
#include "src/lang.h"

namespace mirelo::probe {

bool switch_on(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

void run(std::ostream& out, BridgeCall status, BridgeCall list) {
  out << "[icloud-probe] status = "
      << sync::json_of(status()).dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out << "[icloud-probe] list = "
      << sync::json_of(list()).dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out.flush();
}

namespace {

// Allocated the way the bridge allocates its answers, so the caller frees it alike.
char* unavailable() {
  Json result = Json::object();
  result["ok"] = false;
  result["error"] =
      lang::tr("此版本不支持 iCloud 云盘备份", "iCloud Drive backups are not available in this build");
  char* text = strdup(result.dump().c_str());
  if (text == nullptr) std::abort();
  return text;
}

}  // namespace

char* icloud_status_unavailable() { return unavailable(); }
char* icloud_list_unavailable() { return unavailable(); }

}  // namespace mirelo::probe
