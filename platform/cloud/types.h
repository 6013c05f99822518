#pragma once
// What the sync engine hands its owner: records, errors with their codes, and the events of a
// fetch, a send or an account change, delivered one at a time in order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirelo::cloud {

using Json = nlohmann::ordered_json;

// Error codes, as the sync core knows them (plain numbers: they travel in texts and errors).
inline constexpr int kInternalError = 1;
inline constexpr int kPartialFailure = 2;
inline constexpr int kNetworkUnavailable = 3;
inline constexpr int kNetworkFailure = 4;
inline constexpr int kServiceUnavailable = 6;
inline constexpr int kRequestRateLimited = 7;
inline constexpr int kNotAuthenticated = 9;
inline constexpr int kPermissionFailure = 10;
inline constexpr int kUnknownItem = 11;
inline constexpr int kServerRecordChanged = 14;
inline constexpr int kZoneNotFound = 26;
inline constexpr int kLimitExceeded = 27;

// One document of the database. `type` is "Item" for the application's records; design
// documents are another type. `rev` is the server's revision, the system fields a save is made
// against; `fields` holds the document's own keys (those not beginning with "_"), unchecked.
struct Record {
  std::string name;
  std::string type = "Item";
  std::string rev;
  Json fields = Json::object();
};

struct Error;
struct Error {
  int code = kInternalError;
  std::string description;
  std::vector<Record> server_record;  // the server's version carried by a 14: zero or one
};

// True for failures that pass by themselves: the request is tried again later.
bool is_transient(int code);

struct StateUpdate {
  Json serialization;
};
struct AccountChange {
  enum class Kind { SignIn, SignOut, SwitchAccounts };
  Kind kind;
};
struct FetchedDatabaseChanges {
  bool zone_deleted = false;
};
struct FetchedRecordZoneChanges {
  std::vector<Record> modifications;
  std::vector<std::string> deletions;
  // Losing revisions of documents among the modifications (the server keeps several leaves when
  // devices saved without seeing each other). Their revisions are not a save's base: the next
  // save of the document is made on the winner and deletes them.
  std::vector<Record> losing;
};
struct SentDatabaseChanges {
  bool zone_saved = false;
  std::optional<Error> zone_failure;
};
struct FailedSave {
  std::string name;
  Error error;
};
struct SentRecordZoneChanges {
  std::vector<Record> saved;
  std::vector<FailedSave> failed;
};
struct DidFetchRecordZoneChanges {
  std::optional<Error> error;
};
struct DidFetchChanges {};
// The end of a send. `clean`: every save went through or was repaired (a conflict decided, a
// record created anew); `error`: the failure of the whole send, if any; `requested`: the owner
// asked for this send (and learns its error from the call); `failed_rounds`: automatic sends
// that failed in a row.
struct DidSendChanges {
  bool clean = true;
  std::optional<Error> error;
  bool requested = false;
  int failed_rounds = 0;
};

using Event = std::variant<StateUpdate, AccountChange, FetchedDatabaseChanges, FetchedRecordZoneChanges,
                           SentDatabaseChanges, SentRecordZoneChanges, DidFetchRecordZoneChanges,
                           DidFetchChanges, DidSendChanges>;

class Engine;

// The engine's owner. Both calls come from the engine's own thread without any lock of the
// engine held, so they may call the engine again.
class Delegate {
 public:
  virtual ~Delegate() = default;
  // Answers false when the owner could not keep what the event brought (a file write failed):
  // a fetch then stops without moving its token past these changes.
  virtual bool handle_event(const Event& event, Engine& engine) = 0;
  // The record to save under `name`, or nothing (the save is then dropped).
  virtual std::optional<Record> record_to_save(const std::string& name, Engine& engine) = 0;
};

}  // namespace mirelo::cloud
