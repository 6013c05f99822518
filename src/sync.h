#pragma once
// The native sync commands: command arguments become bridge calls, bridge answers become JSON
// values, and the bridge's remote-change callback becomes the event "sync-remote".

#include <cstddef>
#include <memory>

#include "bridge/mrl_sync.h"
#include "platform/framework/pool.h"
#include "src/answer.h"
#include "src/app_handle.h"

namespace mirelo::sync {

// Keeps the first hook and registers on_remote with the bridge.
void init(std::shared_ptr<AppHandle> app, void (*bridge_init)(mrl_sync_remote_callback) = &mrl_sync_init);

// The bridge's callback: emits "sync-remote" without payload; any thread.
void on_remote();

// The bridge calls, as seams for the tests.
using BridgeNoArg = char* (*)();
using BridgeTextIn = char* (*)(const char*);
using BridgePage = char* (*)(std::size_t offset, std::size_t limit);

// `items`: the list, or the JSON text of the list as the bulk lane delivers it.
Json enqueue(const Json& items, BridgeTextIn bridge = &mrl_sync_enqueue);
Json ack_inbox(const Json& items, BridgeTextIn bridge = &mrl_sync_ack_inbox);
Json peek_inbox(BridgeNoArg bridge = &mrl_sync_peek_inbox);
Json peek_inbox_page(std::size_t offset, std::size_t limit, BridgePage bridge = &mrl_sync_peek_inbox_page);

Answer cmd_sync_start(const std::string& device_id);
Answer cmd_sync_enqueue(const Json& items);
// Without arguments the whole inbox; with `offset` and `limit` (whole numbers, `limit` at least 1)
// one page of it, so a large inbox reaches the page in pieces it can parse between other work.
Answer cmd_sync_peek_inbox(const Json& args);
Answer cmd_sync_ack_inbox(const Json& items);
Answer cmd_sync_status();
// `mark` as the status report gave it: a whole number; any other number matches no deletion.
Answer cmd_sync_full_upload_done(const Json& mark);

// The fetch on every focus of the main window, on the pool; at most one is in flight.
void fetch_on_focus(framework::Pool& pool);

}  // namespace mirelo::sync
