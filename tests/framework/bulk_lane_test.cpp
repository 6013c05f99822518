// The bulk lane's rules that need no window.

#include "platform/framework/bulk_lane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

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

}  // namespace
}  // namespace mirelo::framework
