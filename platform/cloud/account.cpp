/*
 * Turns the sync account file into a verdict: absent, refused with a fault and a problem text, or
 * valid with the account inside. The platform reader's own failures are passed on first; an
 * account it accepts must then have a usable server URL and database name.
 */
#include "platform/cloud/account.h"

#include "platform/cloud/url.h"

namespace mirelo::cloud {
namespace {

AccountRead refused(platform::AccountFault fault, std::string problem) {
  AccountRead read;
  read.state = AccountRead::State::Refused;
  read.problem = std::move(problem);
  read.fault = fault;
  return read;
}

}  // namespace

std::optional<std::filesystem::path> account_file_path(const platform::EnvLookup& env) {
  return platform::sync_account_path(env);
}

AccountRead read_account(const std::filesystem::path& file) {
  Account account = platform::read_sync_account_at(file);
  switch (account.state) {
    case Account::State::Missing:
      return {};
    case Account::State::Refused:
    case Account::State::Unreadable:
    case Account::State::Malformed:
      return refused(account.fault, account.problem);
    case Account::State::Ok:
      break;
  }
  using Fault = platform::AccountFault;
  // Emptiness is tested before the form, so an absent key is reported as missing and not as an
  // invalid URL or name.
  if (account.server.empty()) return refused(Fault::Server, "\"server\" is missing");
  if (account.database.empty()) return refused(Fault::Database, "\"database\" is missing");
  if (auto problem = server_url_problem(account.server)) {
    return refused(plain_http_elsewhere(account.server) ? Fault::PlainHttp : Fault::Server, *problem);
  }
  if (!valid_database_name(account.database)) {
    return refused(Fault::Database, "\"database\" is not a valid database name");
  }
  AccountRead read;
  read.state = AccountRead::State::Valid;
  // Moved from last, as the checks above still read the account.
  read.account = std::move(account);
  return read;
}

// Built from three fields; anything else the account holds stays out of the result.
Json identity_of(const Account& account) {
  return Json{{"server", account.server}, {"database", account.database}, {"user", account.user}};
}

}  // namespace mirelo::cloud
