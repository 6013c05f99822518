#pragma once
// What is taken out of a crash report before it leaves the process: the machine's name, the user
// record, and the user's home folder wherever it appears in a text (replaced by "~").

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/common/env.h"

namespace mirelo::telemetry {

using Json = nlohmann::ordered_json;

// The home folder to hide, without trailing slashes: HOME, or the password database's entry
// when HOME is unset. Empty when there is none or it is "/" (every path would match).
std::string scrub_home(const platform::EnvLookup& env = platform::process_env());

// Replaces each occurrence of home that is a whole path (it starts a path and is followed by
// "/" or by a character that cannot continue a folder name), so "/home/al" never eats part of
// "/home/alice". An empty home leaves the text as it is.
std::string replace_home(std::string_view text, std::string_view home);

// Removes server_name, user and the device's name, then replaces home in every text of the
// event: messages, exception values, every frame of every stack trace, every loaded-image
// record and every other string. Never drops the event.
Json scrub(Json event, std::string_view home);
Json scrub(Json event);

}  // namespace mirelo::telemetry
