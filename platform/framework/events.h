#pragma once
// Named events from the host to the page. The script that delivers one carries the event name
// and the payload's JSON text as JSON string literals, so no payload can ever become code.

#include <string>
#include <string_view>

#include "platform/framework/response.h"

namespace mirelo::framework {

std::string event_script(std::string_view event, const Json& payload);

}  // namespace mirelo::framework
