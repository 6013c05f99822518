#pragma once
// The iCloud Drive diagnostic probe of MIRELO_ICLOUD_PROBE: two lines on standard error, no window.

#include <ostream>

namespace mirelo::probe {

// A bridge export answering a newly allocated text (or null).
using BridgeCall = char* (*)();

// The environment switches count only when their value is exactly "1".
bool switch_on(const char* value);

// Writes "[icloud-probe] status = {json}" and "[icloud-probe] list = {json}", each answer read
// through sync::json_of.
void run(std::ostream& out, BridgeCall status, BridgeCall list);

}  // namespace mirelo::probe
