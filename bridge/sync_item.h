#pragma once
// The sync core's record, MireloSyncItem, its JSON form, its clock order and its mapping to and
// from the engine's documents; the core's metadata and texts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/types.h"

namespace mirelo::bridge::sync {

using Json = nlohmann::ordered_json;

struct SyncItem {
  std::string record_name;
  std::string kind;
  std::string payload;
  std::int64_t updated_at = 0;
  std::string updated_by;

  bool operator==(const SyncItem&) const = default;
};

struct SyncItemHash {
  std::size_t operator()(const SyncItem& item) const noexcept;
};

// The five keys, all required, of the right types; other keys are ignored. An `updatedAt`
// beyond ±2^53 does not read: it could not cross to the web side unchanged.
// Both JSON flavours: files with thousands of keys are read into the map-based one, whose
// insertion does not search the keys linearly.
template <typename J>
std::optional<SyncItem> item_of_json(const J& value);
Json json_of_item(const SyncItem& item);

// Clock order: updatedAt, then updatedBy; equal clocks count as at least as new.
bool at_least_as_new(const SyncItem& a, const SyncItem& b);

// item(from:): a record of type "Item" with text "kind" and "payload" and an integer
// "updatedAt"; "updatedBy" reads as "" unless it is a text.
std::optional<SyncItem> item_from(const cloud::Record& record);

// The record to save for an item, made against the archived revision when there is one.
cloud::Record record_of(const SyncItem& item, const std::optional<std::string>& archive);

// The archived system fields of a record (Base64 of its revision) and back; nothing when the
// archive does not decode to a revision.
std::string archive_of(const cloud::Record& record);
std::optional<std::string> revision_of_archive(const std::string& archive);

struct Meta {
  std::optional<std::string> device_id;
  bool zone_created = false;
  std::optional<std::int64_t> last_sync_at;
  std::map<std::string, std::string> system_fields;
  // Set when the server's database was deleted: everything the web side holds must go up again.
  // The mark (milliseconds, growing) lets the web side clear exactly the deletion it answered.
  std::optional<std::int64_t> full_upload_needed;
};

std::optional<Meta> meta_of_json(const nlohmann::json& value);
// The JSON text of the metadata (systemFields may hold one entry per record).
std::string meta_text(const Meta& meta);

// The core's language rule: the first preferred language that is not empty decides (Chinese
// when it begins with "zh"); Chinese when there is none.
bool sync_is_en_for(const std::vector<std::string>& preferred);
std::string sync_l(std::string_view zh, std::string_view en);

// The account status texts.
std::string describe(int status);

}  // namespace mirelo::bridge::sync
