#pragma once
// The C++ side of the notification bridge that other bridge files and the tests share.

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "notif_runtime.h"
#include "platform/notify/notifications.h"

namespace mirelo::bridge {

// The occurrence a notification belongs to: the "occId" it was scheduled with, else the second
// piece of an "mrl.{occId}.{fireAt}.0" id, else nothing.
std::optional<std::string> occIdOf(const notify::Request& request);

// Removes the pending and the shown notifications of these occurrences from the centre; answers
// why when the centre may not have done it.
std::optional<std::string> removeAll(notify::Notifications& centre, const std::set<std::string>& forOccIds);
// The same on the current centre; does nothing when notifications are unavailable.
void removeAll(const std::set<std::string>& forOccIds);

// What the exports answer where the schedule's holder did not answer, in the runtime's language.
std::string unanswered_text(const NotifRuntime& runtime);
// The one warning for `count` requests of a schedule the holder did not answer for.
std::string unanswered_schedule_text(const NotifRuntime& runtime, std::size_t count);

// How a response to a shown notification reaches the host: "complete" and "snooze15" first
// remove what is left of the occurrence's notifications, then every response is forwarded.
void handle_response(const NotifRuntime& runtime, notify::Notifications& centre,
                     const notify::Response& response);

}  // namespace mirelo::bridge
