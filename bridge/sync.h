#pragma once
// The sync bridge's helpers, open to the tests: the occurrences whose notifications a remote
// change silences at once, and the background fetch.

#include <set>
#include <string>
#include <vector>

#include "sync_item.h"

namespace mirelo::bridge::sync {

// The ids of occurrences completed, snoozed, skipped, archived or silenced (and of deleted
// occurrences) among the arriving items.
std::set<std::string> occurrences_to_silence(const std::vector<SyncItem>& items);

// The backstop's fetch: nothing but an account check unless started and signed in; then a
// fetch, and a send when records are pending. Blocks the calling thread.
void fetch_in_background(const std::string& reason);

}  // namespace mirelo::bridge::sync
