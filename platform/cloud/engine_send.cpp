// Saves: the zone (the database) first, then the pending records in batches of _bulk_docs, each
// made on the revision the owner archived and deleting the document's losing revisions; the
// answers become the report of saved and failed records. A send that fails holds the automatic
// ones back with a growing wait.

#include <unordered_set>

#include "platform/cloud/couch.h"
#include "platform/cloud/engine.h"
#include "platform/cloud/url.h"
#include "platform/common/json_text.h"

namespace mirelo::cloud {
namespace {

using Clock = std::chrono::steady_clock;

bool succeeded(const HttpResponse& r) { return r.ok() && r.status >= 200 && r.status < 300; }

Error not_signed_in() { return Error{kNotAuthenticated, "Not signed in to the sync server", {}}; }

// Failures the owner repairs by itself: they are part of a send that went through.
bool repaired(const Error& error) {
  return error.code == kUnknownItem || error.code == kZoneNotFound ||
         (error.code == kServerRecordChanged && !error.server_record.empty());
}

}  // namespace

struct Engine::SendRound {
  SentRecordZoneChanges report;
  std::vector<std::string> retry;  // offered again by the engine once the wait is over
  std::vector<std::string> last_pass;
  bool any_failed = false;
  bool unresolved = false;  // a failure that was not repaired
  bool looping = false;     // repairs offered the same saves again in every pass

  void fail(const std::string& name, Error error) {
    any_failed = true;
    if (!repaired(error)) unresolved = true;
    report.failed.push_back({name, std::move(error)});
  }
};

std::optional<Error> Engine::save_zone(const Login& account) {
  const HttpResponse head = request(account, "HEAD", account.db);
  if (head.ok() && head.status == 200) return std::nullopt;
  if (!head.ok() || head.status != 404) return error_of_response(head, "the database");
  const HttpResponse put = request(account, "PUT", account.db);
  if (put.ok() && (put.status == 201 || put.status == 202 || put.status == 412)) return std::nullopt;
  Error error = error_of_response(put, "creating the database");
  // Creating a database needs more rights than using one: a refusal is not a sign-out.
  if (error.code == kNotAuthenticated) error.code = kPermissionFailure;
  return error;
}

std::optional<Error> Engine::do_send(bool requested) {
  const auto account = login();
  if (!account) return not_signed_in();
  SendRound round;
  bool zone = false;
  {
    std::lock_guard lock(mutex_);
    zone = zone_pending_;
  }
  if (zone) {
    auto error = save_zone(*account);
    if (error && is_transient(error->code)) {
      end_send_round(round, error, requested);
      return error;
    }
    {
      std::lock_guard lock(mutex_);
      zone_pending_ = false;
    }
    deliver(SentDatabaseChanges{!error, error});
    if (error) {
      round.unresolved = true;
      end_send_round(round, std::nullopt, requested);
      return error;
    }
  }
  // Saves offered again by this send's own reports get further passes, a bounded number.
  constexpr int kPasses = 3;
  for (int pass = 0; pass < kPasses; ++pass) {
    std::vector<std::pair<std::string, std::uint64_t>> names;
    {
      std::lock_guard lock(mutex_);
      names.reserve(pending_order_.size());
      for (const auto& [seq, name] : pending_order_) names.emplace_back(name, seq);
    }
    if (names.empty()) break;
    round.last_pass.clear();
    for (const auto& [name, seq] : names) round.last_pass.push_back(name);
    // Several batches make one report, so the owner rewrites its files once for all of them.
    std::size_t batches = 0;
    auto flush = [&] {
      if (!round.report.saved.empty() || !round.report.failed.empty()) deliver(round.report);
      round.report = {};
      batches = 0;
    };
    for (std::size_t i = 0; i < names.size(); i += options_.batch_size) {
      const auto end =
          names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), i + options_.batch_size));
      std::vector<std::pair<std::string, std::uint64_t>> batch(names.begin() + static_cast<std::ptrdiff_t>(i),
                                                               end);
      if (auto error = send_batch(*account, batch, round)) {
        flush();
        end_send_round(round, error, requested);
        return error;
      }
      if (++batches >= options_.batches_per_report) flush();
    }
    flush();
    if (pass + 1 == kPasses) {
      std::lock_guard lock(mutex_);
      for (const auto& name : round.last_pass) round.looping = round.looping || pending_.count(name) > 0;
    }
  }
  end_send_round(round, std::nullopt, requested);
  if (round.any_failed) return Error{kPartialFailure, "Some records were not saved", {}};
  return std::nullopt;
}

void Engine::end_send_round(SendRound& round, const std::optional<Error>& error, bool requested) {
  const bool failed = error.has_value() || !round.retry.empty() || round.looping;
  int failures = 0;
  {
    std::lock_guard lock(mutex_);
    if (failed) {
      send_blocked_until_ = Clock::now() + send_backoff_.fail();
      failures = send_backoff_.failures();
    } else {
      send_backoff_.reset();
      send_blocked_until_.reset();
    }
  }
  if (!round.retry.empty()) {
    add_pending_saves(round.retry);
  } else if (failed) {
    std::lock_guard lock(mutex_);
    if (zone_pending_ || !pending_.empty()) schedule_send_locked(std::chrono::milliseconds(0));
  }
  deliver(DidSendChanges{!failed && !round.unresolved, error, requested, failures});
}

Error Engine::fetch_server_version(const Login& account, const std::string& name) {
  const HttpResponse r = request(account, "GET", account.db + "/" + percent_encode(name));
  if (r.ok() && r.status == 404) {
    return Error{kUnknownItem, "The record " + name + " is no longer on the server", {}};
  }
  if (!succeeded(r)) return error_of_response(r, "the conflicting record");
  const Json doc = platform::parse_outside_json<Json>(r.body);
  if (!doc.is_object()) return unreadable_answer("the conflicting record");
  Record server = record_of_document(doc);
  server.name = name;
  return Error{kServerRecordChanged, "The server holds another version of " + name, {std::move(server)}};
}

std::optional<Error> Engine::send_batch(const Login& account,
                                        const std::vector<std::pair<std::string, std::uint64_t>>& batch,
                                        SendRound& round) {
  std::vector<Record> records;
  std::vector<std::uint64_t> seqs;
  std::vector<std::vector<std::string>> deletions;
  std::string body = R"({"docs":[)";
  bool first = true;
  auto add = [&](const Json& doc) {
    if (!first) body += ',';
    first = false;
    body += doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  for (const auto& [name, seq] : batch) {
    auto record = delegate_.record_to_save(name, *this);
    if (!record) continue;
    add(document_of_record(*record));
    std::vector<std::string> revs;
    {
      std::lock_guard lock(mutex_);
      if (auto it = losing_.find(name); it != losing_.end()) revs = it->second;
    }
    // The losing leaves go in the same request, so the document is left with one leaf.
    for (const auto& rev : revs) add(Json{{"_id", name}, {"_rev", rev}, {"_deleted", true}});
    records.push_back(std::move(*record));
    seqs.push_back(seq);
    deletions.push_back(std::move(revs));
  }
  body += "]}";
  if (records.empty()) return std::nullopt;
  auto settle = [&] {
    // Saves added again while the batch was under way stay pending.
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < records.size(); ++i) {
      auto it = pending_.find(records[i].name);
      if (it != pending_.end() && it->second == seqs[i]) {
        pending_order_.erase(it->second);
        pending_.erase(it);
      }
    }
  };
  const HttpResponse r = request(account, "POST", account.db + "/_bulk_docs", std::move(body));
  if (!r.ok() || !(r.status == 200 || r.status == 201 || r.status == 202 || r.status == 417)) {
    // Only the database's own 404 means that it is gone.
    Error error = r.ok() && r.status == 404 ? missing_database(account, "_bulk_docs")
                                            : error_of_response(r, "_bulk_docs");
    if (is_transient(error.code)) return error;
    for (const auto& record : records) round.fail(record.name, error);
    settle();
    return std::nullopt;
  }
  auto results = read_save_results(r.body);
  if (!results) return unreadable_answer("_bulk_docs");
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < records.size(); ++i) index.emplace(records[i].name, i);
  // The answers follow the documents: the first under an id is the record's save, the others
  // are its deletions, whose failure leaves the leaf to be found by a later fetch.
  std::unordered_set<std::string> answered;
  for (const auto& result : *results) {
    auto it = index.find(result.id);
    if (it == index.end() || !answered.insert(result.id).second) continue;
    const std::size_t i = it->second;
    const Record& sent = records[i];
    if (!result.rev.empty() && result.error.empty()) {
      Record saved = sent;
      saved.rev = result.rev;
      round.report.saved.push_back(std::move(saved));
      std::lock_guard lock(mutex_);
      phantom_conflicts_.erase(sent.name);
      if (auto held = losing_.find(sent.name); held != losing_.end()) {
        std::erase_if(held->second, [&](const std::string& rev) {
          return std::find(deletions[i].begin(), deletions[i].end(), rev) != deletions[i].end();
        });
        if (held->second.empty()) losing_.erase(held);
      }
    } else if (result.error == "conflict") {
      Error error = fetch_server_version(account, sent.name);
      bool phantom = false;
      if (error.code == kUnknownItem) {
        std::lock_guard lock(mutex_);
        phantom = ++phantom_conflicts_[sent.name] >= 2;
      }
      if (phantom) {
        // Once may be a deletion between the two requests; again is a server that contradicts
        // itself, and saving anew would meet the same conflict at once.
        error = Error{kServiceUnavailable,
                      "The sync server reports a conflict on " + sent.name + " but does not hold it",
                      {}};
      }
      if (phantom || is_transient(error.code)) round.retry.push_back(sent.name);
      round.fail(sent.name, std::move(error));
    } else {
      round.fail(sent.name, Error{code_of_save_error(result.error),
                                  "Saving " + sent.name + ": " + result.error +
                                      (result.reason.empty() ? "" : " (" + result.reason + ")"),
                                  {}});
    }
  }
  settle();
  for (const auto& record : records) {
    if (answered.count(record.name) != 0) continue;
    round.retry.push_back(record.name);
    round.fail(record.name,
               Error{kServiceUnavailable, "The sync server did not answer for " + record.name, {}});
  }
  return std::nullopt;
}

}  // namespace mirelo::cloud
