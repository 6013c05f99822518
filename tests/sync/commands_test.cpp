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

TEST(SyncCommands, FullUploadMarkMustBeAWholeNumber) {
  // The bridge is not reached: these could never be a mark the status report gave.
  for (const Json& mark : {Json(1.5), Json(-1e300), Json(std::uint64_t{1} << 63)}) {
    EXPECT_EQ(cmd_sync_full_upload_done(mark).json()["ok"], false) << mark.dump();
  }
}

}  // namespace
}  // namespace mirelo::sync
