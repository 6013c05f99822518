#pragma once
// The bulk lane of the command channel: a call whose text is large (the data file, a backup, a
// sync inbox) travels as the body of a request to the app's own scheme instead of as a script
// message, and its answer as the response's body. Script messages are copied, converted between
// UTF-8 and UTF-16 and parsed as JSON inside JSON on the main thread; a body is read off it,
// checked once for UTF-8 and handed on as the bytes it is. This file holds the lane's rules that
// need no window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo::framework {

// The path of the scheme that takes bulk calls; never a path of the embedded assets.
inline constexpr std::string_view kBulkPath = "/__bulk";
// The request header carrying the call's envelope, percent-encoded JSON.
inline constexpr std::string_view kBulkEnvelopeHeader = "X-Mirelo-Invoke";
// The request header carrying the channel's token: only the bridge script knows it, so only the
// page's own invoke() can make a bulk call (a form or an image cannot set a header).
inline constexpr std::string_view kBulkTokenHeader = "X-Mirelo-Channel";
// The request header giving the body's size in bytes, when the page knows it. The request has no
// Content-Length, so without it the body is read into a buffer that doubles as it grows: at
// tens of megabytes, several copies and twice the fresh pages. Only a hint: the body read is
// what counts.
inline constexpr std::string_view kBulkLengthHeader = "X-Mirelo-Length";
// The response header telling the page how to read the body (see BulkReply).
inline constexpr std::string_view kBulkReplyHeader = "X-Mirelo-Reply";
// The largest envelope taken: the call's small arguments, not its text.
inline constexpr std::size_t kMaxBulkEnvelopeBytes = std::size_t{1} << 20;
// The largest body taken; the data file's own cap, so nothing is written that could not be read.
inline constexpr std::uintmax_t kMaxBulkBodyBytes = std::uintmax_t{512} * 1024 * 1024;

// A fresh random token for one channel (64 hex digits).
std::string new_channel_token();

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool same_token(std::string_view expected, std::string_view given);

// The envelope's JSON text from the header's percent-encoded form; nothing when the header is
// missing, too long or not a valid encoding.
std::optional<std::string> decode_bulk_envelope(const char* header);

// The size the length header gives: 0 when it is missing, not a plain decimal number, or more
// than a body may be.
std::size_t bulk_length_hint(const char* header);

// What reading a body came to: its text, or why it was refused.
struct BulkBody {
  enum class Refusal { None, TooLarge, NotUtf8, Unreadable };
  Refusal refusal = Refusal::None;
  std::string text;
};

// The framework's error text for a refused body of `command`.
std::string bulk_refusal_text(std::string_view command, BulkBody::Refusal refusal);

}  // namespace mirelo::framework
