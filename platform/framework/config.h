#pragma once
// What the application is built from: its identity, the main window, the content security
// policy, the embedded assets and the capability.

#include <string>
#include <vector>

#include "platform/framework/assets.h"

namespace mirelo::framework {

struct WindowConfig {
  std::string label = "main";
  std::string title;
  std::string url = "index.html";
  int width = 1000;
  int height = 700;
  int min_width = 680;
  int min_height = 520;
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  WindowConfig main_window;
  std::string csp;
  // The development server's origin when the page comes from there instead of the embedded
  // assets (dev_server.h); empty in every other start.
  std::string dev_server;
  AssetTable assets;
  // Framework commands the page may call (the capability); everything else is refused.
  std::vector<std::string> granted;
  // The self-update plug-in's manifest address and minisign public key; empty = no updates.
  std::string update_endpoint;
  std::string update_pubkey;
};

// Checks what the window needs from the configuration: a valid application identifier, the
// window's page among the assets, every asset intact. Throws std::runtime_error otherwise.
void validate_config(const AppConfig& config);

// Throws std::runtime_error unless `identifier` can name the application on the session bus.
void check_identifier(const std::string& identifier);

}  // namespace mirelo::framework
