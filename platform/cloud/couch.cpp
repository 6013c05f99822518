/*
 * Translates between the server's JSON and the engine's records, pages and error codes, keeping no
 * state between calls. Answers from outside are checked member by member: an answer without its
 * required frame yields nothing, while a damaged part is skipped or given a default where the rest
 * still makes sense. Failed requests take another path, from transport result or HTTP status to an
 * Error whose code is_transient can then judge.
 */
#include "platform/cloud/couch.h"

#include "platform/common/json_text.h"

namespace mirelo::cloud {
namespace {

// Prefers the explanatory "reason" to the short "error" word. A body that is not a JSON object, or
// has neither as text, gives an empty string, and the description then carries the status alone.
std::string server_reason(const std::string& body) {
  const Json parsed = platform::parse_outside_json<Json>(body);
  if (parsed.is_object()) {
    auto reason = parsed.find("reason");
    auto error = parsed.find("error");
    if (reason != parsed.end() && reason->is_string()) return reason->get<std::string>();
    if (error != parsed.end() && error->is_string()) return error->get<std::string>();
  }
  return {};
}

// The pointer leads into `object` itself, so it holds only while that value lives unchanged. A
// member of another type counts as absent.
const std::string* text_at(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

bool is_transient(int code) {
  return code == kNetworkUnavailable || code == kNetworkFailure || code == kServiceUnavailable ||
         code == kRequestRateLimited;
}

// The transport is looked at first, because a status means something only when an answer arrived.
// A cancelled request shares its code with a lost connection, so is_transient is true for it as
// well.
Error error_of_response(const HttpResponse& response, const std::string& what) {
  using T = HttpResponse::Transport;
  switch (response.transport) {
    case T::Connect:
      return {kNetworkUnavailable, "Cannot reach the sync server (" + response.detail + ")", {}};
    case T::Timeout:
      return {kNetworkFailure, "The sync server did not answer in time (" + what + ")", {}};
    case T::Reset:
      return {kNetworkFailure, "The connection to the sync server was lost (" + what + ")", {}};
    case T::TooLarge:
      return {kInternalError, "The sync server's answer to " + what + " is too long", {}};
    case T::Cancelled:
      return {kNetworkFailure, "The request " + what + " was cancelled", {}};
    case T::Other:
      return {kNetworkFailure, "Network error (" + response.detail + ")", {}};
    case T::Ok:
      break;
  }
  const long s = response.status;
  const std::string reason = server_reason(response.body);
  const std::string detail =
      "HTTP " + std::to_string(s) + " on " + what + (reason.empty() ? "" : ": " + reason);
  if (s == 401) return {kNotAuthenticated, detail, {}};
  if (s == 403) return {kPermissionFailure, detail, {}};
  // The code does not depend on what was asked for: a 404 for a single document also comes out as
  // a missing zone, and a caller that reads documents has to tell the two apart.
  if (s == 404) return {kZoneNotFound, detail, {}};
  if (s == 413) return {kLimitExceeded, detail, {}};
  if (s == 429) return {kRequestRateLimited, detail, {}};
  // Server errors such as 500 or 503 count as transient; statuses not matched here, such as 400 or
  // 409, become an internal error, which does not.
  if (s >= 500) return {kServiceUnavailable, detail, {}};
  return {kInternalError, detail, {}};
}

Error unreadable_answer(const std::string& what) {
  return {kInternalError, "The sync server's answer to " + what + " is not readable JSON", {}};
}

// Expects a JSON object. Members starting with an underscore are the server's own: "_id" and
// "_rev" go to name and rev, and others such as "_conflicts" are kept out of the fields.
Record record_of_document(const Json& document) {
  Record record;
  if (const auto* id = text_at(document, "_id")) record.name = *id;
  if (const auto* rev = text_at(document, "_rev")) record.rev = *rev;
  if (record.name.rfind("_design/", 0) == 0) record.type = "design";
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (it.key().empty() || it.key()[0] != '_') record.fields[it.key()] = it.value();
  }
  return record;
}

Json document_of_record(const Record& record) {
  Json document = Json::object();
  document["_id"] = record.name;
  if (!record.rev.empty()) document["_rev"] = record.rev;
  for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
    // Underscore names are reserved by CouchDB, so a field with such a name is left out; it could
    // otherwise overwrite the "_id" or "_rev" set above.
    if (it.key().empty() || it.key()[0] != '_') document[it.key()] = it.value();
  }
  return document;
}

// The integer 42 becomes "42" and "42-abc" stays as it is; a fraction, null or array gives
// nothing, and read_changes_page then refuses the page, having no point to continue from.
std::optional<std::string> sequence_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  return std::nullopt;
}

std::optional<ChangesPage> read_changes_page(const std::string& body) {
  const Json parsed = platform::parse_outside_json<Json>(body);
  if (!parsed.is_object()) return std::nullopt;
  auto results = parsed.find("results");
  auto last = parsed.find("last_seq");
  if (results == parsed.end() || !results->is_array() || last == parsed.end()) return std::nullopt;
  ChangesPage page;
  auto seq = sequence_text(*last);
  if (!seq) return std::nullopt;
  page.last_seq = *seq;
  // Counted before the loop drops anything: 5000 rows with 3 unreadable ones give 4997 entries in
  // rows but still 5000 here.
  page.raw_rows = results->size();
  for (const auto& row : *results) {
    if (!row.is_object()) continue;
    const auto* id = text_at(row, "id");
    if (id == nullptr || id->empty()) continue;
    ChangeRow out;
    out.id = *id;
    auto deleted = row.find("deleted");
    out.deleted = deleted != row.end() && deleted->is_boolean() && deleted->get<bool>();
    auto doc = row.find("doc");
    if (doc != row.end() && doc->is_object()) {
      out.record = record_of_document(*doc);
      // The row's id was checked above, whereas the document's "_id" may be absent, so the row
      // decides the name.
      out.record->name = *id;
      auto conflicts = doc->find("_conflicts");
      if (conflicts != doc->end() && conflicts->is_array()) {
        for (const auto& rev : *conflicts) {
          if (rev.is_string()) out.conflicts.push_back(rev.get<std::string>());
        }
      }
    }
    page.rows.push_back(std::move(out));
  }
  return page;
}

// Stricter than read_changes_page: one row without a text id makes the whole answer unreadable,
// since its result could not be matched to a document.
std::optional<std::vector<SaveResult>> read_save_results(const std::string& body) {
  const Json parsed = platform::parse_outside_json<Json>(body);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<SaveResult> out;
  for (const auto& row : parsed) {
    if (!row.is_object()) return std::nullopt;
    SaveResult result;
    const auto* id = text_at(row, "id");
    if (id == nullptr) return std::nullopt;
    result.id = *id;
    if (const auto* rev = text_at(row, "rev")) result.rev = *rev;
    if (const auto* error = text_at(row, "error")) result.error = *error;
    if (const auto* reason = text_at(row, "reason")) result.reason = *reason;
    // A row with neither revision nor error must not pass for a save; "unknown" then becomes
    // kInternalError in code_of_save_error.
    if (result.rev.empty() && result.error.empty()) result.error = "unknown";
    out.push_back(std::move(result));
  }
  return out;
}

int code_of_save_error(const std::string& error) {
  if (error == "forbidden" || error == "unauthorized") return kPermissionFailure;
  if (error == "not_found") return kUnknownItem;
  if (error == "too_large" || error == "document_too_large") return kLimitExceeded;
  return kInternalError;
}

}  // namespace mirelo::cloud
