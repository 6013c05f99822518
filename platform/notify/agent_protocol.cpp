/*
 * Turns the values exchanged between the agent and its client into JSON text and back, and
 * describes the bus interface they travel over. Each writer has a reader that looks for the same
 * keys, so a key renamed on one side alone makes the reader reject the text. Readers check
 * presence and type before taking a value, and report unusable input through an empty optional or
 * a problem text. No state is kept between calls.
 */
#include "agent_protocol.h"

#include "platform/common/json_text.h"
#include "schedule.h"

namespace mirelo::notify::agent {

// The interface name is spelled out in this text, so it has to change together with kInterface.
// The returned pointer is to a string literal and stays valid for the whole run.
const char* introspection_xml() {
  return R"(<node>
  <interface name="app.mirelo.desktop.Agent">
    <method name="Attach"><arg type="b" name="english" direction="in"/><arg type="s" name="data_folder" direction="out"/></method>
    <method name="Status"><arg type="s" name="settings" direction="out"/></method>
    <method name="RequestAuthorization"><arg type="s" name="result" direction="out"/></method>
    <method name="Schedule"><arg type="s" name="requests" direction="in"/><arg type="s" name="refusal" direction="out"/></method>
    <method name="Pending"><arg type="s" name="requests" direction="out"/></method>
    <method name="Delivered"><arg type="s" name="requests" direction="out"/></method>
    <method name="RemovePending"><arg type="as" name="ids" direction="in"/></method>
    <method name="RemoveDelivered"><arg type="as" name="ids" direction="in"/></method>
    <method name="RemoveOccurrences"><arg type="as" name="occ_ids" direction="in"/></method>
    <method name="TakeActions"><arg type="s" name="actions" direction="out"/></method>
    <signal name="ActionsWaiting"/>
  </interface>
</node>)";
}

namespace {
// Text that does not parse and JSON of another kind, such as a list, both come back as null, so
// callers need only one is_object() test.
Json parsed_object(const std::string& text) {
  Json j = platform::parse_outside_json<Json>(text);
  return !j.is_discarded() && j.is_object() ? j : Json();
}

// Only a real JSON boolean passes: 1 or "true" gives false and leaves `out` untouched.
bool read_flag(const Json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}
}  // namespace

// Any state other than Authorized is written as false and read back as NotDetermined, so the round
// trip keeps only whether permission was given.
std::string settings_to_json(const Settings& s) {
  return Json{{"authorized", s.authorization == Authorization::Authorized},
              {"alert", s.alert},
              {"sound", s.sound},
              {"timeSensitive", s.time_sensitive}}
      .dump();
}

std::optional<Settings> settings_from_json(const std::string& text) {
  const Json j = parsed_object(text);
  if (!j.is_object()) return std::nullopt;
  Settings s;
  bool authorized = false;
  if (!read_flag(j, "authorized", authorized) || !read_flag(j, "alert", s.alert) ||
      !read_flag(j, "sound", s.sound) || !read_flag(j, "timeSensitive", s.time_sensitive)) {
    return std::nullopt;
  }
  s.authorization = authorized ? Authorization::Authorized : Authorization::NotDetermined;
  return s;
}

// With the replace handler, bytes in `detail` that are not valid UTF-8 become replacement
// characters; the default handler would throw.
std::string authorization_to_json(const AuthorizationResult& r) {
  return Json{{"granted", r.granted}, {"noServer", r.no_server}, {"detail", r.detail}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

std::optional<AuthorizationResult> authorization_from_json(const std::string& text) {
  const Json j = parsed_object(text);
  if (!j.is_object()) return std::nullopt;
  AuthorizationResult r;
  auto detail = j.find("detail");
  // The end test must precede the is_string() call, which dereferences the iterator.
  if (!read_flag(j, "granted", r.granted) || !read_flag(j, "noServer", r.no_server) || detail == j.end() ||
      !detail->is_string()) {
    return std::nullopt;
  }
  r.detail = detail->get<std::string>();
  return r;
}

std::string requests_to_json(const std::vector<Request>& requests) {
  // Starting from an explicit array makes an empty vector "[]"; a default Json would give "null",
  // which requests_from_json refuses.
  Json list = Json::array();
  for (const auto& r : requests) list.push_back(request_to_json(r));
  return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

RequestsReading requests_from_json(const std::string& text) {
  RequestsReading reading;
  const Json list = platform::parse_outside_json<Json>(text);
  if (list.is_discarded() || !list.is_array()) {
    reading.problem = "the requests are not a JSON list";
    return reading;
  }
  reading.requests.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string problem;
    auto r = request_from_json(list[i], &problem);
    if (!r) {
      // Requests already read are discarded, so a caller cannot act on half a list. The index
      // counts from zero: a bad third entry is reported as "request 2: ", and that prefix keeps
      // `problem` non-empty whatever the detail.
      reading.requests.clear();
      reading.problem = "request " + std::to_string(i) + ": " + problem;
      return reading;
    }
    reading.requests.push_back(std::move(*r));
  }
  return reading;
}

}  // namespace mirelo::notify::agent
