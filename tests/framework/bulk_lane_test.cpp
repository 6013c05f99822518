// The bulk lane's rules that need no window.

#include "platform/framework/bulk_lane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace mirelo::framework {
namespace {

// The length header only sizes the buffer: anything but a plain size a body may have is no hint,
// so a page cannot make the host set aside more than a body could take.
TEST(BulkLengthHint, TakesOnlyAPlainSizeWithinTheBodyLimit) {
  const std::string limit = std::to_string(kMaxBulkBodyBytes);
  const std::string over = std::to_string(kMaxBulkBodyBytes + 1);
  struct Case {
    const char* header;
    std::size_t hint;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"17000000", 17000000},
      {"0", 0},
      {limit.c_str(), static_cast<std::size_t>(kMaxBulkBodyBytes)},
      {over.c_str(), 0},
      {"99999999999999999999999", 0},
      {"-5", 0},
      {"+5", 0},
      {" 5", 0},
      {"5 ", 0},
      {"12abc", 0},
      {"0x10", 0},
      {"1e6", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bulk_length_hint(c.header), c.hint) << (c.header == nullptr ? "(none)" : c.header);
  }
}

TEST(PieceOf, TakesOnlyAPlainNameAndAPlaceWithinTheCount) {
  struct Case {
    const char* transfer;
    const char* piece;
    bool some;
    bool valid;
    std::size_t index;
    std::size_t count;
  } cases[] = {
      {nullptr, nullptr, false, false, 0, 0},
      {"t1", "0/3", true, true, 0, 3},
      {"tab-12_X", "2/3", true, true, 2, 3},
      {"t1", nullptr, true, false, 0, 0},
      {nullptr, "0/3", true, false, 0, 0},
      {"", "0/3", true, false, 0, 0},
      {"t 1", "0/3", true, false, 0, 0},
      {"t/1", "0/3", true, false, 0, 0},
      {"名", "0/3", true, false, 0, 0},
      {"t1", "3/3", true, false, 0, 0},
      {"t1", "0/0", true, false, 0, 0},
      {"t1", "0", true, false, 0, 0},
      {"t1", "/3", true, false, 0, 0},
      {"t1", "0/", true, false, 0, 0},
      {"t1", "-1/3", true, false, 0, 0},
      {"t1", "0/3 ", true, false, 0, 0},
      {"t1", "0/99999999999999999999999", true, false, 0, 0},
      // More pieces than a body of the limit's size is cut into.
      {"t1", "0/514", true, false, 0, 0},
  };
  const std::string long_name(kMaxBulkTransferName + 1, 'a');
  for (const Case& c : cases) {
    const std::optional<PieceOf> piece = piece_of(c.transfer, c.piece);
    const std::string label = std::string(c.transfer == nullptr ? "(none)" : c.transfer) + " " +
                              (c.piece == nullptr ? "(none)" : c.piece);
    ASSERT_EQ(piece.has_value(), c.some) << label;
    if (!piece) continue;
    EXPECT_EQ(piece->valid, c.valid) << label;
    if (!c.valid) continue;
    EXPECT_EQ(piece->index, c.index) << label;
    EXPECT_EQ(piece->count, c.count) << label;
  }
  EXPECT_FALSE(piece_of(long_name.c_str(), "0/2")->valid);
}

// A transfer's pieces in the order they are checked out and in. Each step is one piece: checked
// out (and, unless the step says otherwise, read and checked in, or for the last piece ended).
// Anything but the next piece of a known transfer drops it, so its last piece is never handed on.
TEST(BulkTransfers, HandsOnATextOnlyWhenEveryPieceCameInOrder) {
  using Refusal = BulkTransfers::Refusal;
  struct Step {
    const char* transfer;
    std::size_t index;
    std::size_t count;
    Refusal refusal;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string handed_on;  // what the last piece's transfer held, "-" when nothing was handed on
  };
  const Case cases[] = {
      {"in order",
       {{"a", 0, 3, Refusal::None}, {"a", 1, 3, Refusal::None}, {"a", 2, 3, Refusal::None}},
       "012"},
      {"the first missing", {{"a", 1, 3, Refusal::Invalid}, {"a", 2, 3, Refusal::Invalid}}, "-"},
      {"one missing",
       {{"a", 0, 3, Refusal::None}, {"a", 2, 3, Refusal::Invalid}, {"a", 2, 3, Refusal::Invalid}},
       "-"},
      {"one repeated",
       {{"a", 0, 3, Refusal::None},
        {"a", 1, 3, Refusal::None},
        {"a", 1, 3, Refusal::Invalid},
        {"a", 2, 3, Refusal::Invalid}},
       "-"},
      {"the count changed", {{"a", 0, 3, Refusal::None}, {"a", 1, 2, Refusal::Invalid}}, "-"},
      {"started over",
       {{"a", 0, 3, Refusal::None}, {"a", 0, 2, Refusal::None}, {"a", 1, 2, Refusal::None}},
       "01"},
      {"two at once",
       {{"a", 0, 2, Refusal::None},
        {"b", 0, 2, Refusal::None},
        {"b", 1, 2, Refusal::None},
        {"a", 1, 2, Refusal::None}},
       "01"},
  };
  for (const Case& c : cases) {
    BulkTransfers transfers;
    const auto now = BulkTransfers::Clock::now();
    std::string handed_on = "-";
    for (const Step& step : c.steps) {
      BulkTransfers::Out out = transfers.check_out(PieceOf{true, step.transfer, step.index, step.count}, now);
      ASSERT_EQ(out.refusal, step.refusal) << c.name << ": piece " << step.index << " of " << step.transfer;
      if (out.refusal != Refusal::None) continue;
      EXPECT_EQ(out.budget, kBulkPieceBytes) << c.name;
      out.text += std::to_string(step.index);
      if (step.index + 1 < step.count) {
        transfers.check_in(step.transfer, out.ticket, std::move(out.text), now);
      } else if (transfers.drop(step.transfer, out.ticket)) {
        handed_on = out.text;
      }
    }
    EXPECT_EQ(handed_on, c.handed_on) << c.name;
    EXPECT_EQ(transfers.open(), 0U) << c.name;
  }
}

// A piece that arrives while the one before it is still being read, or a name used again then,
// lets go of the read under way: its check-in and its end do nothing.
TEST(BulkTransfers, AReadOverTakenByAnotherPieceIsLetGo) {
  const auto now = BulkTransfers::Clock::now();
  BulkTransfers transfers;
  BulkTransfers::Out first = transfers.check_out(PieceOf{true, "a", 0, 3}, now);
  ASSERT_EQ(first.refusal, BulkTransfers::Refusal::None);
  EXPECT_EQ(transfers.check_out(PieceOf{true, "a", 1, 3}, now).refusal, BulkTransfers::Refusal::Invalid);
  transfers.check_in("a", first.ticket, "0", now);
  EXPECT_EQ(transfers.open(), 0U);

  BulkTransfers::Out old = transfers.check_out(PieceOf{true, "b", 0, 2}, now);
  transfers.check_in("b", old.ticket, "0", now);
  BulkTransfers::Out last = transfers.check_out(PieceOf{true, "b", 1, 2}, now);
  BulkTransfers::Out again = transfers.check_out(PieceOf{true, "b", 0, 2}, now);
  ASSERT_EQ(again.refusal, BulkTransfers::Refusal::None);
  EXPECT_FALSE(transfers.drop("b", last.ticket));
  EXPECT_EQ(transfers.open(), 1U);
}

// At most a few transfers are open at once, one left unfinished is let go of once it has waited
// long enough, and together they hold no more than one body's limit.
TEST(BulkTransfers, OpenTransfersAreBoundedInNumberTimeAndSize) {
  auto now = BulkTransfers::Clock::now();
  BulkTransfers transfers;
  for (std::size_t i = 0; i < kMaxOpenTransfers; ++i) {
    const std::string name = "t" + std::to_string(i);
    BulkTransfers::Out out = transfers.check_out(PieceOf{true, name, 0, 2}, now);
    ASSERT_EQ(out.refusal, BulkTransfers::Refusal::None);
    transfers.check_in(name, out.ticket, "x", now);
  }
  EXPECT_EQ(transfers.check_out(PieceOf{true, "more", 0, 2}, now).refusal, BulkTransfers::Refusal::TooMany);

  now += kTransferIdleLimit + std::chrono::seconds(1);
  EXPECT_EQ(transfers.check_out(PieceOf{true, "more", 0, 2}, now).refusal, BulkTransfers::Refusal::None);
  EXPECT_EQ(transfers.open(), 1U);
  EXPECT_EQ(transfers.check_out(PieceOf{true, "t0", 1, 2}, now).refusal, BulkTransfers::Refusal::Invalid);

  // A transfer holding all but half a piece of the limit leaves the next piece of any only that.
  const std::uintmax_t limit = 3 * kBulkPieceBytes;
  BulkTransfers sized(limit);
  BulkTransfers::Out big = sized.check_out(PieceOf{true, "big", 0, 4}, now);
  sized.check_in("big", big.ticket, std::string(limit - kBulkPieceBytes / 2, 'x'), now);
  EXPECT_EQ(sized.check_out(PieceOf{true, "small", 0, 2}, now).budget, kBulkPieceBytes / 2);
  EXPECT_EQ(sized.check_out(PieceOf{true, "big", 1, 4}, now).budget, kBulkPieceBytes / 2);
}

}  // namespace
}  // namespace mirelo::framework
