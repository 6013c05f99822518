#pragma once
// The bulk lane of the command channel: a call whose text is large (the data file, a backup, a
// sync inbox) travels as the body of a request to the app's own scheme instead of as a script
// message, and its answer as the response's body. Script messages are copied, converted between
// UTF-8 and UTF-16 and parsed as JSON inside JSON on the main thread; a body is read off it,
// checked once for UTF-8 and handed on as the bytes it is. This file holds the lane's rules that
// need no window.

#include <chrono>
#include <cstdint>
#include <map>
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
// The request header giving the body's size in bytes (a text sent in pieces: the whole text's),
// when the page knows it. The request has no Content-Length, so without it the body is read into
// a buffer that doubles as it grows: at tens of megabytes, several copies and twice the fresh
// pages. Only a hint: the body read is what counts.
inline constexpr std::string_view kBulkLengthHeader = "X-Mirelo-Length";
// The request headers of a text sent in pieces: the transfer's name, chosen by the page, and the
// piece's place in it as "index/count", from 0. Each piece carries the call's envelope; the last
// one's read makes the call.
inline constexpr std::string_view kBulkTransferHeader = "X-Mirelo-Transfer";
inline constexpr std::string_view kBulkPieceHeader = "X-Mirelo-Piece";
// The largest piece: the size of each but the last. WebKit copies a request's whole body on the
// main thread before the scheme sees it (about 3 ms a megabyte here), so a data file of tens of
// megabytes sent whole would freeze the window for as long.
inline constexpr std::size_t kBulkPieceBytes = std::size_t{1} << 20;
// The response header telling the page how to read the body (see BulkReply).
inline constexpr std::string_view kBulkReplyHeader = "X-Mirelo-Reply";
// The largest envelope taken: the call's small arguments, not its text.
inline constexpr std::size_t kMaxBulkEnvelopeBytes = std::size_t{1} << 20;
// The largest body taken; the data file's own cap, so nothing is written that could not be read.
inline constexpr std::uintmax_t kMaxBulkBodyBytes = std::uintmax_t{512} * 1024 * 1024;

// The longest transfer name taken.
inline constexpr std::size_t kMaxBulkTransferName = 64;
// How many texts may be arriving in pieces at once, and how long one may wait for its next piece.
inline constexpr std::size_t kMaxOpenTransfers = 4;
inline constexpr std::chrono::seconds kTransferIdleLimit{60};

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

// Which piece a request carries: nothing when it has neither piece header; `valid` false when a
// header is missing, the name is empty, too long or not plain ASCII letters, digits, '-' and
// '_', or the place is not "index/count" in plain decimals with the index below the count and no
// more pieces than a body of the limit's size takes.
struct PieceOf {
  bool valid = false;
  std::string transfer;
  std::size_t index = 0;
  std::size_t count = 0;
  bool last() const { return index + 1 == count; }
};
std::optional<PieceOf> piece_of(const char* transfer_header, const char* piece_header);

// The texts arriving in pieces (main thread only). A piece is read into its transfer's buffer,
// which is checked out for that read (with a ticket) and checked in again once it is read; the
// last piece's read ends the transfer. Pieces come one after the other, so anything else (a
// piece out of order or repeated, a piece while the one before is still being read, a transfer
// unknown or gone stale) is refused and drops the transfer, and nothing of it is handed on.
class BulkTransfers {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Refusal { None, Invalid, TooMany };
  explicit BulkTransfers(std::uintmax_t limit = kMaxBulkBodyBytes) : limit_(limit) {}
  struct Out {
    Refusal refusal = Refusal::None;
    std::uint64_t ticket = 0;
    std::string text;  // the pieces read so far
    // How many bytes this piece may add: a piece's size at most, and no more than the body limit
    // leaves of what all open transfers hold.
    std::uintmax_t budget = 0;
  };

  // Takes the buffer for `piece`; piece 0 starts its transfer afresh.
  Out check_out(const PieceOf& piece, Clock::time_point now);
  // Gives the buffer back with one more piece read into it; nothing when the transfer was dropped
  // or started over while the piece was read.
  void check_in(const std::string& transfer, std::uint64_t ticket, std::string text, Clock::time_point now);
  // Ends the transfer the ticket was taken for (its last piece was read, or a piece was refused);
  // false when it had already ended or started over.
  bool drop(const std::string& transfer, std::uint64_t ticket);

  std::size_t open() const { return transfers_.size(); }

 private:
  struct Transfer {
    std::string text;
    std::size_t held = 0;  // the text's size, also while it is checked out
    std::size_t next = 0;
    std::size_t count = 0;
    bool checked_out = false;
    std::uint64_t ticket = 0;
    Clock::time_point touched;
  };
  std::uintmax_t limit_;
  std::map<std::string, Transfer, std::less<>> transfers_;
  std::uint64_t last_ticket_ = 0;
};

// The framework's error text for a refused body of `command`.
std::string bulk_refusal_text(std::string_view command, BulkBody::Refusal refusal);

}  // namespace mirelo::framework
