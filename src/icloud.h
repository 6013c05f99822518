#pragma once
// The cloud-drive backup commands: each makes one bridge call on the pool for blocking work and
// answers the bridge's JSON as it came (a reply that is not JSON becomes a not-ok answer).

#include <string>

#include "bridge/mrl_icloud.h"
#include "src/answer.h"

namespace mirelo::icloud {

// The bridge calls, as seams: tests hand in fakes to see what reaches the bridge.
using BridgeNoArg = char* (*)();
using BridgeRead = char* (*)(const char*);
using BridgeWrite = char* (*)(const char*, const char*);

Answer cmd_icloud_status(BridgeNoArg bridge = &mrl_icloud_status);
Answer cmd_icloud_list(BridgeNoArg bridge = &mrl_icloud_list);
Answer cmd_icloud_read(const std::string& name, BridgeRead bridge = &mrl_icloud_read);
Answer cmd_icloud_write(const std::string& name, const std::string& text,
                        BridgeWrite bridge = &mrl_icloud_write);

}  // namespace mirelo::icloud

namespace mirelo::notif {

// Converts both texts for the bridge and calls it; a text holding a NUL never reaches the bridge
// (it would be cut short there) and is answered {"ok": false, "error": <invalid characters>}.
Json icloud_write(const std::string& name, const std::string& text,
                  icloud::BridgeWrite bridge = &mrl_icloud_write);

}  // namespace mirelo::notif
