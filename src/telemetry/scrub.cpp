#include "src/telemetry/scrub.h"

#include <pwd.h>
#include <unistd.h>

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
void scrub_strings(Json& root, std::string_view home) {
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      *value = replace_home(value->get_ref<const std::string&>(), home);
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

Json scrub(Json event, std::string_view home) {
  if (!event.is_object()) return event;
  event.erase("server_name");
  event.erase("user");
  if (auto contexts = event.find("contexts"); contexts != event.end() && contexts->is_object()) {
    if (auto device = contexts->find("device"); device != contexts->end() && device->is_object()) {
      device->erase("name");
    }
  }
  scrub_strings(event, home);
  return event;
}

Json scrub(Json event) { return scrub(std::move(event), scrub_home()); }

}  // namespace mirelo::telemetry
