#include "src/telemetry/scrub.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace mirelo::telemetry {
namespace {

// Characters that can be part of a folder name next to the home path; a match must not touch
// one on either side (after it, only "/" or a separator may follow).
bool name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '-' || c == '~' || c == '+' || c == '@' || c == '%' || c == '#' ||
         c == '$' || c == '!' || c == '&' || c == '\\';
}

std::string password_home() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

// An explicit stack rather than recursion: a deeply nested event must not run out of call stack.
// Only string leaves are replaced, so the pointers to pending children stay valid.
void scrub_strings(Json& root, const std::vector<std::string>& homes) {
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      for (const auto& home : homes) *value = replace_home(value->get_ref<const std::string&>(), home);
    } else if (value->is_structured()) {
      for (auto& child : *value) pending.push_back(&child);
    }
  }
}

}  // namespace

std::string scrub_home(const platform::EnvLookup& env) {
  std::string home = env("HOME").value_or(password_home());
  while (!home.empty() && home.back() == '/') home.pop_back();
  if (home.empty() || home.front() != '/') return {};
  return home;
}

std::vector<std::string> scrub_homes(const platform::EnvLookup& env) {
  const std::string home = scrub_home(env);
  if (home.empty()) return {};
  std::vector<std::string> homes{home};
  if (char* real = ::realpath(home.c_str(), nullptr)) {
    const std::string resolved = real;
    std::free(real);
    if (resolved != home && resolved != "/") homes.push_back(resolved);
  }
  // The longer first: one spelling may be the other with a folder in front of it.
  std::sort(homes.begin(), homes.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return homes;
}

std::string replace_home(std::string_view text, std::string_view home) {
  if (home.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(home); at != std::string_view::npos; at = text.find(home, at + 1)) {
    if (at < from) continue;
    const std::size_t end = at + home.size();
    const bool starts_path = at == 0 || !name_char(text[at - 1]);
    const bool ends_component = end == text.size() || text[end] == '/' || !name_char(text[end]);
    if (!starts_path || !ends_component) continue;
    out.append(text.substr(from, at - from));
    out += '~';
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

Json scrub(Json event, const std::vector<std::string>& homes) {
  if (!event.is_object()) return event;
  event.erase("server_name");
  event.erase("user");
  if (auto contexts = event.find("contexts"); contexts != event.end() && contexts->is_object()) {
    if (auto device = contexts->find("device"); device != contexts->end() && device->is_object()) {
      device->erase("name");
    }
  }
  scrub_strings(event, homes);
  return event;
}

Json scrub(Json event) { return scrub(std::move(event), scrub_homes()); }

}  // namespace mirelo::telemetry
