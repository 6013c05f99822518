/*
 * Turns a place name into addresses and hands them to the main loop to be opened. The export trims
 * the query, builds the list in the order it is to be tried, and queues an idle source that owns
 * the list. Nothing is queued when the query is blank or no address can be built.
 */
#include "bridge/maps.h"

#include <glib.h>

#include <memory>

#include "bridge/mrl_maps.h"
#include "bridge/util.h"
#include "platform/common/glib_ptr.h"
#include "platform/open/uri_opener.h"

#ifndef MIRELO_MAPS_WEB_BASE
#define MIRELO_MAPS_WEB_BASE ""
#endif

namespace mirelo::bridge {

namespace {

// GLib counts U+0085, the next-line character, as a control character rather than a space, so it
// is named here.
bool is_space(gunichar c) { return g_unichar_isspace(c) != FALSE || c == 0x85; }

std::string escaped(const std::string& text) {
  // Letting no reserved character and no raw UTF-8 through makes "a&b é" come out as
  // "a%26b%20%C3%A9".
  platform::GCharPtr out(g_uri_escape_string(text.c_str(), nullptr, FALSE));
  return out ? std::string(out.get()) : std::string{};
}

// Only a plain https address may serve as the web base; anything else is not built.
bool usable_web_base(std::string_view base) {
  // maps_addresses appends "?q=" itself, so a base with its own query or fragment would give a
  // broken address.
  if (base.empty() || base.find_first_of("?#") != std::string_view::npos) return false;
  const std::string text(base);
  platform::ErrorOut error;
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, error.out());
  if (parsed == nullptr) return false;
  const bool https = g_strcmp0(g_uri_get_scheme(parsed), "https") == 0 && g_uri_get_host(parsed) != nullptr &&
                     *g_uri_get_host(parsed) != '\0';
  // Scheme and host point into the parsed URI, so it is released only after the last look at them.
  g_uri_unref(parsed);
  return https;
}

}  // namespace

std::string trim_query(std::string_view query) {
  const char* begin = query.data();
  const char* end = query.data() + query.size();
  while (begin < end && is_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back by whole characters, since the byte 0x85 can also be the tail of another letter;
    // the text must be valid UTF-8.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !is_space(g_utf8_get_char(last))) break;
    end = last;
  }
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::vector<std::string> maps_addresses(const std::string& query, bool maps_handler,
                                        std::string_view web_base) {
  std::vector<std::string> out;
  const std::string value = escaped(query);
  if (value.empty()) return out;
  if (maps_handler) out.push_back("maps:q=" + value);
  if (usable_web_base(web_base)) out.push_back(std::string(web_base) + "?q=" + value);
  return out;
}

}  // namespace mirelo::bridge

extern "C" void mrl_open_maps(const char* query) noexcept {
  mirelo::bridge::guarded([query] {
    const std::string trimmed = mirelo::bridge::trim_query(mirelo::bridge::read_text(query));
    if (trimmed.empty()) return;
    // On the heap because the list must outlive this call; release() below passes it to GLib.
    auto addresses = std::make_unique<std::vector<std::string>>(mirelo::bridge::maps_addresses(
        trimmed, mirelo::platform::open::has_handler("maps"), MIRELO_MAPS_WEB_BASE));
    if (addresses->empty()) return;
    // The opening happens later, on the main thread, after the command has answered. The list
    // is released with the idle source, whether it ran or the loop ended first.
    using List = std::vector<std::string>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          mirelo::platform::open::open_first(std::move(*static_cast<List*>(data)));
          return G_SOURCE_REMOVE;
        },
        addresses.release(), +[](gpointer data) { std::unique_ptr<List> owned(static_cast<List*>(data)); });
  });
}
