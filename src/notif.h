#pragma once
// The notification commands and the queue of actions taken on shown notifications.
//
// The host plans nothing and reads no notification content: it converts between command
// arguments and the JSON texts of the notification bridge, and turns the bridge's action
// callback into a queue plus the event "notif-action".

#include <memory>
#include <string>
#include <vector>

#include "bridge/mrl_notif.h"
#include "src/answer.h"
#include "src/app_handle.h"

namespace mirelo::notif {

// Installs the action hook (the first call only) and registers on_action with the bridge;
// answers whether notifications are available.
bool init(std::shared_ptr<AppHandle> app, bool (*bridge_init)(mrl_notif_action_callback) = &mrl_notif_init);

// The bridge's action callback: queues one NotifAction, then shows the window for "open" and
// emits "notif-action". Any thread.
void on_action(const char* text);

// The queued actions, oldest first; the queue is empty afterwards.
Json drain_actions();

// The bridge calls, as seams: tests hand in fakes to see how each answer is read.
using BridgeNoArg = char* (*)();
using BridgeTextIn = char* (*)(const char*);

// Where the session agent holding the schedule did not answer, the bridge says so with
// {"error": text} (the text in the UI language), and these commands fail with that text rather
// than answer something that may not be so.
Json status(BridgeNoArg bridge = &mrl_notif_status);
Json request(BridgeNoArg bridge = &mrl_notif_request);
// `list` holds NotifRequest objects already checked by read_requests.
std::vector<std::string> schedule(const Json& list, BridgeTextIn bridge = &mrl_notif_schedule);
// Null once done; an unreadable bridge answer is an error too.
Answer cancel(const std::vector<std::string>& ids, BridgeTextIn bridge = &mrl_notif_cancel);
Answer cancel_occ(const std::vector<std::string>& occ_ids, BridgeTextIn bridge = &mrl_notif_cancel_occ);
// The list of texts; any other readable answer is an empty list.
Answer pending(BridgeNoArg bridge = &mrl_notif_pending);

// The NotifRequest list of a notif_schedule argument in the bridge's key order ("sound" null and
// "actions" true when absent), or the argument error when any request lacks a required field.
bool read_requests(const Json& list, Json& requests, std::string& error);

Answer cmd_notif_status(BridgeNoArg bridge = &mrl_notif_status);
Answer cmd_notif_request();
Answer cmd_notif_schedule(const Json& list);
Answer cmd_notif_cancel(const Json& ids);
Answer cmd_notif_cancel_occ(const Json& occ_ids);
Answer cmd_notif_pending();
Answer cmd_notif_drain_actions();
Answer cmd_open_notification_settings();
Answer cmd_sound_preview(const std::string& name);

}  // namespace mirelo::notif
