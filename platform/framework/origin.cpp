/*
 * Matches URIs against an origin by prefix, without parsing them.
 */
#include "platform/framework/origin.h"

namespace mirelo::framework {

bool is_uri_of(std::string_view uri, std::string_view origin) {
  // Every string starts with an empty origin, hence the first test.
  if (origin.empty() || !uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_app_uri(std::string_view uri) { return is_uri_of(uri, kAppOrigin); }

bool is_own_page(std::string_view uri, std::string_view dev_origin) {
  return is_app_uri(uri) || (!dev_origin.empty() && is_uri_of(uri, dev_origin));
}

}  // namespace mirelo::framework
