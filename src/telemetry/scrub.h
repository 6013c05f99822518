#pragma once
// What is taken out of a crash report before it leaves the process: the machine's name, the user
// record, and the user's home folder wherever it appears in a text (replaced by "~").

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/common/env.h"

namespace mirelo::telemetry {

using Json = nlohmann::ordered_json;

// The home folder to hide, without trailing slashes: HOME, or the password database's entry
// when HOME is unset. Empty when there is none or it is "/" (every path would match).
std::string scrub_home(const platform::EnvLookup& env = platform::process_env());

// Every spelling of the home folder that paths in a report may use: scrub_home as written and,
// when it differs, the same folder with every link resolved (a symlinked /home/ann ->
// /var/home/ann shows as the latter in the program's own path and its libraries'). Longest first;
// empty when there is no home folder to hide.
std::vector<std::string> scrub_homes(const platform::EnvLookup& env = platform::process_env());

// Replaces each occurrence of home that is a whole path (it starts a path and is followed by
// "/" or by a character that cannot continue a folder name), so "/home/al" never eats part of
// "/home/alice". An empty home leaves the text as it is.
std::string replace_home(std::string_view text, std::string_view home);

// Removes server_name, user and the device's name, then replaces each home in every text of the
// event: messages, exception values, every frame of every stack trace, every loaded-image
// record and every other string. Never drops the event.
Json scrub(Json event, const std::vector<std::string>& homes);
Json scrub(Json event);

}  // namespace mirelo::telemetry
