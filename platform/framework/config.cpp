/*
 * Checks the application's configuration and throws at the first problem found: the identifier,
 * then the start page, then the embedded assets.
 */
#include "platform/framework/config.h"

#include <gio/gio.h>

#include <stdexcept>

#include "platform/framework/origin.h"

namespace mirelo::framework {

void check_identifier(const std::string& identifier) {
  if (identifier.empty()) throw std::runtime_error("the application identifier is empty");
  if (g_application_id_is_valid(identifier.c_str()) == FALSE) {
    throw std::runtime_error("the application identifier is not valid: " + identifier);
  }
}

void validate_config(const AppConfig& config) {
  check_identifier(config.identifier);
  // The page goes through the same URI mapping as a request, so a url that maps to an empty path
  // is refused like a missing asset.
  std::string entry = asset_path_for_uri(std::string(kAppOrigin) + "/" + config.main_window.url);
  if (entry.empty() || find_asset(config.assets, entry) == nullptr) {
    throw std::runtime_error("the embedded assets hold no " + config.main_window.url);
  }
  for (const EmbeddedAsset& asset : config.assets) {
    if (!decompress(asset)) throw std::runtime_error(std::string("embedded asset is corrupt: ") + asset.path);
  }
}

}  // namespace mirelo::framework
