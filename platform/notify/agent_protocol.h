#pragma once
// The session agent's private interface on the session bus, shared by the agent and its client
// in the application. Only processes of the agent's own user are answered.
//
// Methods (texts are JSON in the forms of schedule.h and action_queue.h):
//   Attach(b english) -> (s data_folder)   the caller is the application: it hears of actions
//                                          (signal ActionsWaiting) and sets the button language
//   Status() -> (s settings)               RequestAuthorization() -> (s result)
//   Schedule(s requests) -> (s refusal)    empty refusal: all kept; a malformed list is refused
//                                          whole with InvalidArgs naming the request and field
//   Pending() -> (s requests)              Delivered() -> (s requests)
//   RemovePending(as ids)                  RemoveDelivered(as ids)
//   RemoveOccurrences(as occ_ids)          every notification of these occurrences: pending,
//                                          being shown, or shown
//   TakeActions() -> (s actions)           the queued actions, oldest first, taken out

#include <optional>
#include <string>
#include <vector>

#include "request.h"

namespace mirelo::notify::agent {

inline constexpr const char* kBusName = "app.mirelo.desktop.Agent";
inline constexpr const char* kObjectPath = "/app/mirelo/desktop/Agent";
inline constexpr const char* kInterface = "app.mirelo.desktop.Agent";
inline constexpr const char* kLockFile = "mirelo-agent.lock";
inline constexpr const char* kExecutable = "mirelo-agent";

// The introspection data of the interface.
const char* introspection_xml();

std::string settings_to_json(const Settings& settings);
std::optional<Settings> settings_from_json(const std::string& text);
std::string authorization_to_json(const AuthorizationResult& result);
std::optional<AuthorizationResult> authorization_from_json(const std::string& text);

std::string requests_to_json(const std::vector<Request>& requests);
struct RequestsReading {
  std::vector<Request> requests;
  std::string problem;  // empty when the whole list was read
};
// Every member must be a well-formed request; the first one that is not is named in `problem`
// and nothing is read.
RequestsReading requests_from_json(const std::string& text);

}  // namespace mirelo::notify::agent
