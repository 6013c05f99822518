#include "platform/framework/csp.h"

namespace mirelo::framework {

std::string content_security_policy(const std::vector<std::string>& connect_sources) {
  std::string connect = "connect-src 'self'";
  for (const std::string& source : connect_sources) {
    // A source holding a separator would smuggle in a directive of its own.
    if (source.empty() || source.find_first_of(";,\r\n") != std::string::npos) continue;
    connect += " " + source;
  }
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " + connect;
}

}  // namespace mirelo::framework
