/*
 * Converts a sync item between its JSON form and a cloud record, decides which of two versions
 * wins, and reads and writes the metadata text. Readers here answer nullopt for input of the wrong
 * shape instead of throwing, so the event handlers can skip one bad record and go on. A record's
 * revision travels as a base64 archive: archive_of makes it, the metadata keeps it by record name,
 * and record_of decodes it again for the next save. The functions share no state and take no lock.
 */
#include "sync_item.h"

#include <glib.h>

#include <cctype>
#include <functional>

#include "platform/common/glib_ptr.h"
#include "platform/common/locale_source.h"

namespace mirelo::bridge::sync {
namespace {

// The bound is inclusive on both sides; up to it a double holds every integer exactly.
constexpr std::int64_t kMaxSafe = (std::int64_t{1} << 53);

template <typename J>
std::optional<std::int64_t> safe_integer(const J& value) {
  std::int64_t n = 0;
  // is_number_integer is also true for unsigned values, so they are excluded here and compared
  // before the cast below: 2^64-1 would otherwise turn into -1 and pass. Floats such as 1.0 are
  // refused.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    n = value.template get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    if (value.template get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxSafe)) return std::nullopt;
    n = static_cast<std::int64_t>(value.template get<std::uint64_t>());
  } else {
    return std::nullopt;
  }
  if (n > kMaxSafe || n < -kMaxSafe) return std::nullopt;
  return n;
}

// The pointer leads into the object itself, so it is valid only while that object lives unchanged.
template <typename J>
const std::string* text_at(const J& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->template get_ptr<const std::string*>() : nullptr;
}

}  // namespace

template <typename J>
std::optional<SyncItem> item_of_json(const J& value) {
  if (!value.is_object()) return std::nullopt;
  const auto* name = text_at(value, "recordName");
  const auto* kind = text_at(value, "kind");
  const auto* payload = text_at(value, "payload");
  const auto* by = text_at(value, "updatedBy");
  auto at = value.find("updatedAt");
  if (name == nullptr || kind == nullptr || payload == nullptr || by == nullptr || at == value.end()) {
    return std::nullopt;
  }
  auto stamp = safe_integer(*at);
  if (!stamp) return std::nullopt;
  return SyncItem{*name, *kind, *payload, *stamp, *by};
}

// The template's body is visible only in this file, so each JSON type that callers use needs its
// instantiation here.
template std::optional<SyncItem> item_of_json<Json>(const Json& value);
template std::optional<SyncItem> item_of_json<nlohmann::json>(const nlohmann::json& value);

Json json_of_item(const SyncItem& item) {
  return Json{{"recordName", item.record_name},
              {"kind", item.kind},
              {"payload", item.payload},
              {"updatedAt", item.updated_at},
              {"updatedBy", item.updated_by}};
}

std::size_t SyncItemHash::operator()(const SyncItem& item) const noexcept {
  std::size_t h = std::hash<std::string>{}(item.record_name);
  for (std::size_t part :
       {std::hash<std::string>{}(item.kind), std::hash<std::string>{}(item.payload),
        std::hash<std::int64_t>{}(item.updated_at), std::hash<std::string>{}(item.updated_by)}) {
    // Mixing in the running hash makes the order of the fields count, so equal texts in swapped
    // fields normally hash differently.
    h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

// The later clock wins, and a tie goes to the greater updated_by, so devices comparing the same
// two versions pick the same one. At stamp 1000, "b" beats "a". Identical stamps and writers
// answer true both ways, which lets a saved record clear its own outbox entry.
bool at_least_as_new(const SyncItem& a, const SyncItem& b) {
  if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
  return a.updated_by >= b.updated_by;
}

std::optional<SyncItem> item_from(const cloud::Record& record) {
  if (record.type != "Item" || !record.fields.is_object()) return std::nullopt;
  const auto* kind = text_at(record.fields, "kind");
  const auto* payload = text_at(record.fields, "payload");
  auto at = record.fields.find("updatedAt");
  if (kind == nullptr || payload == nullptr || at == record.fields.end()) return std::nullopt;
  auto stamp = safe_integer(*at);
  if (!stamp) return std::nullopt;
  // Unlike item_of_json, a missing writer is accepted here; as an empty string it loses a tie
  // against any named writer.
  const auto* by = text_at(record.fields, "updatedBy");
  return SyncItem{record.name, *kind, *payload, *stamp, by != nullptr ? *by : std::string()};
}

cloud::Record record_of(const SyncItem& item, const std::optional<std::string>& archive) {
  cloud::Record record;
  record.name = item.record_name;
  // Without an archive, or with one that does not decode, the revision stays empty and the item is
  // still sent.
  if (archive) record.rev = revision_of_archive(*archive).value_or("");
  record.fields = Json{{"kind", item.kind},
                       {"payload", item.payload},
                       {"updatedAt", item.updated_at},
                       {"updatedBy", item.updated_by}};
  return record;
}

std::string archive_of(const cloud::Record& record) {
  platform::GCharPtr encoded(
      g_base64_encode(reinterpret_cast<const guchar*>(record.rev.data()), record.rev.size()));
  return encoded ? std::string(encoded.get()) : std::string();
}

std::optional<std::string> revision_of_archive(const std::string& archive) {
  // GLib's decoder skips characters outside the alphabet instead of failing, so a damaged archive
  // has to be caught before decoding. "MS1hYmM=" gives "1-abc".
  if (archive.empty() ||
      archive.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
          std::string::npos) {
    return std::nullopt;
  }
  gsize size = 0;
  platform::GCharPtr raw(reinterpret_cast<char*>(g_base64_decode(archive.c_str(), &size)));
  if (!raw || size == 0) return std::nullopt;
  std::string rev(raw.get(), size);
  // A revision is "<generation>-<hash>" in printable ASCII.
  for (char c : rev) {
    // Bytes above 127 fail whether char is signed (negative, so below the space) or unsigned
    // (above '~').
    if (c <= ' ' || c > '~') return std::nullopt;
  }
  if (rev.find('-') == std::string::npos) return std::nullopt;
  return rev;
}

// zoneCreated and systemFields are required, while deviceId and lastSyncAt may be absent or null.
// A wrong type in any of these four refuses the whole metadata; a wrong fullUploadNeeded is merely
// ignored.
std::optional<Meta> meta_of_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  Meta meta;
  auto device = value.find("deviceId");
  if (device != value.end() && !device->is_null()) {
    if (!device->is_string()) return std::nullopt;
    meta.device_id = device->get<std::string>();
  }
  auto zone = value.find("zoneCreated");
  if (zone == value.end() || !zone->is_boolean()) return std::nullopt;
  meta.zone_created = zone->get<bool>();
  auto last = value.find("lastSyncAt");
  if (last != value.end() && !last->is_null()) {
    if (!last->is_number_integer()) return std::nullopt;
    meta.last_sync_at = last->get<std::int64_t>();
  }
  auto fields = value.find("systemFields");
  if (fields == value.end() || !fields->is_object()) return std::nullopt;
  for (auto it = fields->begin(); it != fields->end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    meta.system_fields[it.key()] = it.value().get<std::string>();
  }
  // Our own addition after the four keys; a file without it needs no full upload.
  auto full = value.find("fullUploadNeeded");
  if (full != value.end() && full->is_number_integer()) meta.full_upload_needed = full->get<std::int64_t>();
  return meta;
}

std::string meta_text(const Meta& meta) {
  Json head = Json::object();
  if (meta.device_id) head["deviceId"] = *meta.device_id;
  head["zoneCreated"] = meta.zone_created;
  if (meta.last_sync_at) head["lastSyncAt"] = *meta.last_sync_at;
  std::string text = head.dump(-1, ' ', false, Json::error_handler_t::replace);
  // zoneCreated is always in the head, so the comma that follows is valid: {"zoneCreated":true}
  // goes on as {"zoneCreated":true,"systemFields":{.
  text.pop_back();  // the closing brace; systemFields follows
  text += R"(,"systemFields":{)";
  bool first = true;
  for (const auto& [name, archive] : meta.system_fields) {
    if (!first) text += ',';
    first = false;
    text += Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
    text += ':';
    // This dump throws on invalid UTF-8, unlike the one for the name, which replaces bad bytes;
    // archives from archive_of are plain ASCII.
    text += Json(archive).dump();
  }
  text += '}';
  if (meta.full_upload_needed) text += R"(,"fullUploadNeeded":)" + std::to_string(*meta.full_upload_needed);
  text += '}';
  return text;
}

// The first non-empty entry alone decides: "zh-Hans" before "en" gives Chinese, "de" gives
// English, and an empty list gives Chinese.
bool sync_is_en_for(const std::vector<std::string>& preferred) {
  for (const auto& entry : preferred) {
    if (entry.empty()) continue;
    // tolower is undefined for negative values, hence the casts to unsigned char.
    const bool zh = entry.size() >= 2 && std::tolower(static_cast<unsigned char>(entry[0])) == 'z' &&
                    std::tolower(static_cast<unsigned char>(entry[1])) == 'h';
    return !zh;
  }
  return false;
}

std::string sync_l(std::string_view zh, std::string_view en) {
  return std::string(sync_is_en_for(platform::preferred_languages()) ? en : zh);
}

std::string describe(int status) {
  switch (status) {
    case 0:
      return sync_l("无法确定", "could not determine");
    case 2:
      return sync_l("受限", "restricted");
    case 3:
      return sync_l("没有登录同步服务器", "not signed in to the sync server");
    case 4:
      return sync_l("暂时不可用", "temporarily unavailable");
    default:
      return sync_l("未知 " + std::to_string(status), "unknown " + std::to_string(status));
  }
}

}  // namespace mirelo::bridge::sync
