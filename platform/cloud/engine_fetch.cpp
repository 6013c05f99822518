// The changes feed: pages of changes since the stored token, the losing revisions of documents
// in conflict, the checks that keep a bad token or a missing revision from stopping incoming
// changes, and the device's marker that tells a deleted (and created again) database.

#include <algorithm>
#include <charconv>

#include "platform/cloud/couch.h"
#include "platform/cloud/engine.h"
#include "platform/cloud/url.h"
#include "platform/common/json_text.h"
#include "platform/common/log.h"

namespace mirelo::cloud {
namespace {

void log(const std::string& line) { platform::log_line("sync", line); }

bool succeeded(const HttpResponse& r) { return r.ok() && r.status >= 200 && r.status < 300; }

Error not_signed_in() { return Error{kNotAuthenticated, "Not signed in to the sync server", {}}; }

// The number a sequence begins with: CouchDB's are "<n>-<opaque>", PouchDB's plain numbers.
std::optional<std::uint64_t> leading_number(const std::string& seq) {
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(seq.data(), seq.data() + seq.size(), n);
  if (error != std::errc() || end == seq.data()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<Error> Engine::do_fetch() {
  const auto account = login();
  if (!account) return not_signed_in();
  std::string since;
  bool check_marker = false;
  std::string marker_url;
  std::vector<std::string> recheck;
  {
    std::lock_guard lock(mutex_);
    since = since_;
    recheck.assign(recheck_.begin(), recheck_.end());
    check_marker = !since_.empty() && marker_written_;
    marker_url = account->db + "/_local/" + percent_encode("mirelo-device-" + marker_);
  }
  if (check_marker) {
    Error failure;
    const auto present = marker_present(*account, marker_url, failure);
    if (!present) {
      deliver(DidFetchRecordZoneChanges{failure});
      return failure;
    }
    if (!*present) {
      // The database was deleted (and maybe created again) since the last fetch.
      deliver(FetchedDatabaseChanges{true});
      {
        std::lock_guard lock(mutex_);
        forget_database_locked();
      }
      deliver_state();
      since.clear();
    }
  }
  bool zone_missing = false;
  if (auto error = fetch_pages(*account, since)) {
    if (error->code != kZoneNotFound) {
      deliver(DidFetchRecordZoneChanges{*error});
      return error;
    }
    // No database: nothing to fetch. One that existed at the last fetch was deleted.
    zone_missing = true;
    if (!since.empty()) {
      deliver(FetchedDatabaseChanges{true});
      {
        std::lock_guard lock(mutex_);
        forget_database_locked();
      }
      deliver_state();
    }
  }
  // Documents left with an unread revision by an earlier fetch (not this one: "later").
  if (!zone_missing) recheck_conflicts(*account, recheck);
  bool need_marker = false;
  {
    std::lock_guard lock(mutex_);
    need_marker = !marker_written_ && !zone_missing;
  }
  if (need_marker && write_marker(*account, marker_url)) {
    {
      std::lock_guard lock(mutex_);
      marker_written_ = true;
    }
    deliver_state();
  }
  deliver(DidFetchRecordZoneChanges{});
  deliver(DidFetchChanges{});
  return std::nullopt;
}

std::optional<Error> Engine::fetch_pages(const Login& account, std::string since) {
  const bool from_token = !since.empty();
  bool restarted = false;
  std::size_t rows = 0;
  // The merge rules make records delivered again harmless, so a token the server cannot serve
  // is dropped for a fetch from the start rather than kept, which would stop incoming changes.
  auto restart = [&](const std::string& why) {
    log(why + "; fetching from the start");
    {
      std::lock_guard lock(mutex_);
      since_.clear();
    }
    deliver_state();
    since.clear();
    restarted = true;
  };
  while (true) {
    const std::string url = account.db + "/_changes?include_docs=true&conflicts=true&limit=" +
                            std::to_string(options_.page_size) +
                            "&since=" + percent_encode(since.empty() ? "0" : since);
    const HttpResponse r = request(account, "GET", url);
    if (r.ok() && r.status == 400 && !since.empty() && !restarted) {
      restart("the server refused the changes token " + since + " (HTTP 400)");
      continue;
    }
    if (r.ok() && r.status == 404) return missing_database(account, "_changes");
    if (!succeeded(r)) return error_of_response(r, "_changes");
    auto page = read_changes_page(r.body);
    if (!page) return unreadable_answer("_changes");
    rows += page->raw_rows;
    FetchedRecordZoneChanges changes;
    Conflicts found;
    for (auto& row : page->rows) {
      if (row.deleted) {
        changes.deletions.push_back(row.id);
        continue;
      }
      if (!row.record) continue;
      changes.modifications.push_back(std::move(*row.record));
      if (auto error = read_losing(account, row.id, row.conflicts, changes, found)) return error;
    }
    if ((!changes.modifications.empty() || !changes.deletions.empty()) && !keep_fetched(changes, found)) {
      return Error{kInternalError, "The fetched changes could not be stored", {}};
    }
    {
      std::lock_guard lock(mutex_);
      since_ = page->last_seq;
    }
    deliver_state();
    if (page->raw_rows < options_.page_size || page->last_seq == since) {
      if (rows == 0 && from_token && !restarted && token_ahead_of_database(account, page->last_seq)) {
        restart("the changes token " + page->last_seq + " is ahead of the database");
        continue;
      }
      return std::nullopt;
    }
    since = page->last_seq;
  }
}

std::optional<Error> Engine::read_losing(const Login& account, const std::string& id,
                                         const std::vector<std::string>& revs,
                                         FetchedRecordZoneChanges& changes, Conflicts& found) {
  std::vector<std::string> read;
  const std::string document_url = account.db + "/" + percent_encode(id) + "?rev=";
  for (const auto& rev : revs) {
    const HttpResponse c = request(account, "GET", document_url + percent_encode(rev));
    if (c.ok() && c.status == 404) {
      // Only the database's own 404 means that it is gone. The rest of the page is delivered and
      // this document is read again after the next fetch.
      std::string line = "skip missing revision ";
      line += rev;
      line += " of ";
      line += id;
      line += ", to be read again later";
      log(line);
      found.missing.push_back(id);
      continue;
    }
    if (!succeeded(c)) return error_of_response(c, "a conflicting revision");
    const Json doc = platform::parse_outside_json<Json>(c.body);
    if (!doc.is_object()) return unreadable_answer("a conflicting revision");
    if (auto deleted = doc.find("_deleted");
        deleted != doc.end() && deleted->is_boolean() && deleted->get<bool>()) {
      continue;
    }
    Record losing = record_of_document(doc);
    losing.name = id;
    if (losing.rev.empty()) losing.rev = rev;
    changes.losing.push_back(std::move(losing));
    read.push_back(rev);
  }
  if (!read.empty()) found.losing[id] = std::move(read);
  return std::nullopt;
}

bool Engine::keep_fetched(const FetchedRecordZoneChanges& changes, const Conflicts& found) {
  if (!deliver(changes)) return false;
  std::lock_guard lock(mutex_);
  for (const auto& [id, revs] : found.losing) {
    auto& kept = losing_[id];
    for (const auto& rev : revs) {
      if (std::find(kept.begin(), kept.end(), rev) == kept.end()) kept.push_back(rev);
    }
  }
  for (const auto& record : changes.modifications) {
    if (std::find(found.missing.begin(), found.missing.end(), record.name) != found.missing.end()) {
      recheck_.insert(record.name);
    } else {
      recheck_.erase(record.name);
    }
  }
  return true;
}

void Engine::recheck_conflicts(const Login& account, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const HttpResponse r =
        request(account, "GET", account.db + "/" + percent_encode(name) + "?conflicts=true");
    if (r.ok() && r.status == 404) {
      std::lock_guard lock(mutex_);
      recheck_.erase(name);
      continue;
    }
    const Json doc = succeeded(r) ? platform::parse_outside_json<Json>(r.body) : Json();
    if (!doc.is_object()) continue;  // read again after the next fetch
    Record winner = record_of_document(doc);
    winner.name = name;
    std::vector<std::string> revs;
    if (auto conflicts = doc.find("_conflicts"); conflicts != doc.end() && conflicts->is_array()) {
      for (const auto& rev : *conflicts) {
        if (rev.is_string()) revs.push_back(rev.get<std::string>());
      }
    }
    FetchedRecordZoneChanges changes;
    Conflicts found;
    changes.modifications.push_back(std::move(winner));
    if (read_losing(account, name, revs, changes, found)) continue;
    keep_fetched(changes, found);
  }
  if (!names.empty()) deliver_state();
}

Error Engine::missing_database(const Login& account, const std::string& what) {
  const HttpResponse head = request(account, "HEAD", account.db);
  if (head.ok() && head.status == 404) return Error{kZoneNotFound, "HTTP 404 on the database", {}};
  if (succeeded(head)) {
    // A proxy or a server fault, not a deletion: tried again later like any passing failure.
    return Error{kServiceUnavailable, "HTTP 404 on " + what + " although the database exists", {}};
  }
  return error_of_response(head, "the database");
}

bool Engine::token_ahead_of_database(const Login& account, const std::string& token) {
  const HttpResponse r = request(account, "GET", account.db);
  if (!succeeded(r)) return false;
  const Json info = platform::parse_outside_json<Json>(r.body);
  if (!info.is_object() || !info.contains("update_seq")) return false;
  const auto update_seq = sequence_text(info["update_seq"]);
  const auto database = update_seq ? leading_number(*update_seq) : std::nullopt;
  if (!database) return false;
  const auto mine = leading_number(token);
  return !mine || *mine > *database;
}

std::optional<bool> Engine::marker_present(const Login& account, const std::string& url, Error& failure) {
  // A single 404 may be a proxy's or the server's slip; a deleted database answers it every time.
  for (int read = 0; read < 2; ++read) {
    const HttpResponse r = request(account, "GET", url);
    if (succeeded(r)) return true;
    if (!r.ok() || r.status != 404) {
      failure = error_of_response(r, "_local");
      return std::nullopt;
    }
  }
  return false;
}

bool Engine::write_marker(const Login& account, const std::string& url) {
  // The marker may be there after all (a 404 that was not a deletion): it is replaced on its
  // current revision, since a write without one would be refused as a conflict every time.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Json body = Json::object();
    const HttpResponse current = request(account, "GET", url);
    if (succeeded(current)) {
      const Json doc = platform::parse_outside_json<Json>(current.body);
      if (doc.is_object() && doc.contains("_rev") && doc["_rev"].is_string()) body["_rev"] = doc["_rev"];
    } else if (!current.ok() || current.status != 404) {
      return false;
    }
    body["purpose"] = "mirelo device marker";
    const HttpResponse put = request(account, "PUT", url, body.dump());
    if (succeeded(put)) return true;
    if (!put.ok() || put.status != 409) return false;
  }
  return false;
}

}  // namespace mirelo::cloud
