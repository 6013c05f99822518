/*
 * Checks the headers of a bulk request and keeps the text of transfers that arrive in pieces
 * between one request and the next. The token, envelope and piece headers are judged first; a
 * valid piece then takes its transfer's buffer with check_out, and the read ends in check_in for a
 * middle piece or drop for the last or a refused one. The ticket from check_out ties a read to the
 * transfer it began for, so a late result cannot touch a restarted one.
 */
#include "platform/framework/bulk_lane.h"

#include <algorithm>
#include <charconv>
#include <random>

#include "platform/framework/assets.h"
#include "platform/framework/commands.h"

namespace mirelo::framework {

namespace {

// Only digits, the whole text, and within the type's range: no sign, space or other base.
template <typename Number>
bool plain_number(std::string_view text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end check refuses trailing text: "12x" returns false, yet `out` already holds 12, so
  // callers must go by the result.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string new_channel_token() {
  // std::random_device reads the kernel's random source on Linux.
  std::random_device source;
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (int i = 0; i < 8; ++i) {
    // One 32-bit word gives eight digits, lowest four bits first (0x1a becomes "a1000000"), so
    // eight words fill the 64.
    std::uint32_t word = source();
    for (int nibble = 0; nibble < 8; ++nibble) {
      token.push_back(kHex[word & 0xFU]);
      word >>= 4U;
    }
  }
  return token;
}

bool same_token(std::string_view expected, std::string_view given) {
  // An empty expected token matches nothing, not even an empty one given.
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    differ |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return differ == 0;
}

std::optional<std::string> decode_bulk_envelope(const char* header) {
  if (header == nullptr) return std::nullopt;
  const std::string_view text(header);
  // Percent-encoding spends up to three characters on a byte, hence the factor of 3. Text with few
  // escapes can pass this and still decode to more than the limit, so the size is checked again
  // after decoding.
  if (text.empty() || text.size() > kMaxBulkEnvelopeBytes * 3) return std::nullopt;
  std::optional<std::string> out = percent_decode(text);
  // A NUL would cut the text short for the JSON reader, so it is refused with the rest.
  if (!out || out->find('\0') != std::string::npos) return std::nullopt;
  if (out->size() > kMaxBulkEnvelopeBytes) return std::nullopt;
  return out;
}

std::size_t bulk_length_hint(const char* header) {
  std::uintmax_t size = 0;
  const bool plain = header != nullptr && plain_number(header, size);
  return plain && size <= kMaxBulkBodyBytes ? static_cast<std::size_t>(size) : 0;
}

std::optional<PieceOf> piece_of(const char* transfer_header, const char* piece_header) {
  if (transfer_header == nullptr && piece_header == nullptr) return std::nullopt;
  PieceOf piece;
  if (transfer_header == nullptr || piece_header == nullptr) return piece;
  const std::string_view name(transfer_header);
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  const std::string_view place(piece_header);
  const std::size_t slash = place.find('/');
  // 512 MiB in pieces of 1 MiB, plus one: 513 is the highest count taken.
  constexpr std::size_t kMostPieces = kMaxBulkBodyBytes / kBulkPieceBytes + 1;
  // The slash test must come first, since the substrings depend on it. "2/3" passes; "3/3", "0/0"
  // and "1/2/3" do not.
  const bool placed = slash != std::string_view::npos && plain_number(place.substr(0, slash), piece.index) &&
                      plain_number(place.substr(slash + 1), piece.count) && piece.index < piece.count &&
                      piece.count <= kMostPieces;
  if (name.empty() || name.size() > kMaxBulkTransferName || !plain || !placed) return piece;
  piece.valid = true;
  piece.transfer = std::string(name);
  return piece;
}

BulkTransfers::Out BulkTransfers::check_out(const PieceOf& piece, Clock::time_point now) {
  // A page that went away mid-transfer (a reload, a crash) leaves its buffer here until it is idle
  // long enough.
  std::erase_if(transfers_,
                [&](const auto& entry) { return now - entry.second.touched > kTransferIdleLimit; });
  Out out;
  auto found = transfers_.find(piece.transfer);
  // The old transfer goes before the limit is tested, so restarting one of four open transfers is
  // not refused as a fifth.
  if (piece.index == 0) {
    // A name used again starts over; a read still under way for the old one is let go of.
    if (found != transfers_.end()) transfers_.erase(found);
    if (transfers_.size() >= kMaxOpenTransfers) {
      out.refusal = Refusal::TooMany;
      return out;
    }
    found = transfers_.emplace(piece.transfer, Transfer{}).first;
    found->second.count = piece.count;
  } else if (found == transfers_.end() || found->second.checked_out || found->second.next != piece.index ||
             found->second.count != piece.count) {
    // Erasing the entry also voids a read still under way, whose check_in will then find nothing.
    if (found != transfers_.end()) transfers_.erase(found);
    out.refusal = Refusal::Invalid;
    return out;
  }
  std::uintmax_t held = 0;
  for (const auto& entry : transfers_) held += entry.second.held;
  // With 511.5 MiB held against a limit of 512 MiB, the piece may add half a mebibyte; at the
  // limit the budget is 0 and the first byte read is too much.
  out.budget = held >= limit_ ? 0 : std::min<std::uintmax_t>(kBulkPieceBytes, limit_ - held);
  // Counted across all transfers and raised before use, so a restarted name gets a new ticket.
  out.ticket = ++last_ticket_;
  found->second.ticket = out.ticket;
  found->second.checked_out = true;
  found->second.touched = now;
  // `held` keeps the size while the text is away, so other transfers' budgets still count it.
  out.text = std::move(found->second.text);
  return out;
}

void BulkTransfers::check_in(const std::string& transfer, std::uint64_t ticket, std::string text,
                             Clock::time_point now) {
  auto found = transfers_.find(transfer);
  if (found == transfers_.end() || !found->second.checked_out || found->second.ticket != ticket) return;
  // The size has to be taken before the text is moved.
  found->second.held = text.size();
  found->second.text = std::move(text);
  found->second.checked_out = false;
  found->second.touched = now;
  // Only a finished read advances the place, so piece 2 is refused until piece 1 is checked in.
  ++found->second.next;
}

// Needs no check_in first: the last piece's transfer is still checked out when it ends here.
bool BulkTransfers::drop(const std::string& transfer, std::uint64_t ticket) {
  auto found = transfers_.find(transfer);
  if (found == transfers_.end() || found->second.ticket != ticket) return false;
  transfers_.erase(found);
  return true;
}

std::string bulk_refusal_text(std::string_view command, BulkBody::Refusal refusal) {
  switch (refusal) {
    case BulkBody::Refusal::TooLarge:
      return invalid_args(command, "the text is larger than 512 MB");
    case BulkBody::Refusal::NotUtf8:
      return invalid_args(command, "the text is not valid UTF-8");
    case BulkBody::Refusal::Unreadable:
      return invalid_args(command, "the text could not be read");
    case BulkBody::Refusal::None:
      break;
  }
  return {};
}

}  // namespace mirelo::framework
