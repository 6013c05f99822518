// The host's sync module between command arguments and the bridge's texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "src/sync.h"

namespace mirelo::sync {
namespace {

std::string last_text;

char* copy(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* out = static_cast<char*>(std::malloc(size));
  std::memcpy(out, text, size);
  return out;
}

char* fake_enqueue(const char* text) {
  last_text = text;
  return copy(R"({"ok":true})");
}

TEST(SyncCommands, ItemsCrossWholeEvenWithANulInsideAText) {
  // JSON escapes the NUL, so the C text is not cut short at it.
  const Json items = Json::array({Json{{"recordName", std::string("task:a\0b", 8)}}});
  EXPECT_EQ(enqueue(items, &fake_enqueue), Json({{"ok", true}}));
  EXPECT_EQ(last_text, R"([{"recordName":"task:a\u0000b"}])");
  EXPECT_EQ(ack_inbox(Json::array(), &fake_enqueue), Json({{"ok", true}}));
  EXPECT_EQ(last_text, "[]");
}

// Through the bulk lane the items arrive as the page's JSON text and reach the bridge as that
// text; a NUL in it (which JSON never writes) is refused before the bridge.
TEST(SyncCommands, ItemsSentAsTextReachTheBridgeUnparsed) {
  last_text.clear();
  const std::string text = R"([{"recordName":"task:a","payload":"{\"t\":\"大\"}"}])";
  EXPECT_EQ(enqueue(Json(text), &fake_enqueue), Json({{"ok", true}}));
  EXPECT_EQ(last_text, text);
  last_text.clear();
  EXPECT_EQ(ack_inbox(Json(std::string("[\"a\0b\"]", 7)), &fake_enqueue)["ok"], false);
  EXPECT_EQ(last_text, "");
}

TEST(SyncCommands, UnreadableInboxIsAnEmptyList) {
  EXPECT_EQ(peek_inbox([] { return copy("[{"); }), Json::array());
  EXPECT_EQ(peek_inbox([] { return copy(R"([{"recordName":"task:a"}])"); }).size(), 1u);
}

// A page is asked by two whole numbers; anything else is refused before the bridge.
TEST(SyncCommands, InboxPageRangeMustBeWholeNumbers) {
  const Json bad[] = {
      Json{{"offset", 0}},
      Json{{"limit", 5}},
      Json{{"offset", -1}, {"limit", 5}},
      Json{{"offset", 0}, {"limit", 0}},
      Json{{"offset", 1.5}, {"limit", 5}},
      Json{{"offset", 0}, {"limit", "5"}},
  };
  for (const Json& args : bad) EXPECT_FALSE(cmd_sync_peek_inbox(args).ok()) << args.dump();
}

TEST(SyncCommands, InboxPageReachesTheBridgeAsAsked) {
  static std::size_t asked_offset = 0;
  static std::size_t asked_limit = 0;
  const Json page = peek_inbox_page(5000, 2500, [](std::size_t offset, std::size_t limit) {
    asked_offset = offset;
    asked_limit = limit;
    return copy(R"([{"recordName":"task:a"}])");
  });
  EXPECT_EQ(page.size(), 1u);
  EXPECT_EQ(asked_offset, 5000u);
  EXPECT_EQ(asked_limit, 2500u);
  EXPECT_EQ(peek_inbox_page(0, 1, [](std::size_t, std::size_t) { return copy("[{"); }), Json::array());
}

TEST(SyncCommands, FullUploadMarkMustBeAWholeNumber) {
  // The bridge is not reached: these could never be a mark the status report gave.
  for (const Json& mark : {Json(1.5), Json(-1e300), Json(std::uint64_t{1} << 63)}) {
    EXPECT_EQ(cmd_sync_full_upload_done(mark).json()["ok"], false) << mark.dump();
  }
}

}  // namespace
}  // namespace mirelo::sync
