/*
 * Checks the boundary where text passes between C++ strings and the C strings of the native
 * bridge. Outgoing text goes through cstring, which must not let an embedded NUL cut it short.
 * Incoming text goes through take, which copies it, repairs bytes that are not UTF-8 and frees the
 * original, or through json_of, which parses it and answers a failure object when it cannot. Since
 * the callee frees what it is given, each case hands over a fresh heap copy from bridge_text.
 */
#include "src/ffi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/lang.h"

namespace mirelo {
namespace {

// A bridge answer: malloc'd like every text the bridge returns, so `take` may free it.
char* bridge_text(const std::string& bytes) {
  // One byte more than size() makes room for the terminator, which c_str() guarantees is there to
  // copy.
  auto* p = static_cast<char*>(std::malloc(bytes.size() + 1));
  std::memcpy(p, bytes.c_str(), bytes.size() + 1);
  return p;
}

TEST(FfiCString, PassesTheTextOrBracketsWhenItHoldsANul) {
  struct Case {
    std::string in;
    std::string passed;
  };
  // The last two inputs are given an explicit length because a plain literal would stop at its
  // first NUL. "a\0b" has 3 bytes and becomes "[]" as a whole, not the shortened "a".
  const std::vector<Case> cases = {
      {"mrl.occ-1.1700000000000.0", "mrl.occ-1.1700000000000.0"},
      {"", ""},
      {"[\"提醒\"]", "[\"提醒\"]"},
      {std::string("a\0b", 3), "[]"},
      {std::string("\0", 1), "[]"},
  };
  for (const auto& c : cases) {
    const auto arg = notif::ffi::cstring(c.in);
    ASSERT_NE(arg.get(), nullptr);
    EXPECT_EQ(std::strlen(arg.get()), c.passed.size());
    EXPECT_EQ(std::string(arg.get()), c.passed);
  }
}

TEST(FfiTake, CopiesRepairsAndFreesTheBridgeText) {
  EXPECT_EQ(notif::ffi::take(nullptr), "");
  const std::string fffd = "\xEF\xBF\xBD";
  // The byte FF cannot occur in UTF-8 and becomes one replacement character. E6 8F are the first
  // two bytes of a three-byte character; the unfinished sequence also becomes one, not two.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"ok\":true}", "{\"ok\":true}"},
      {"", ""},
      {"提醒\xFF", "提醒" + fffd},
      {"\xE6\x8F", fffd},
  };
  // The sanitizer build reports any of these pointers that `take` fails to free.
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(notif::ffi::take(bridge_text(bytes)), text);
  }
}

class JsonOf : public ::testing::Test {
 protected:
  void TearDown() override { lang::pin_language_for_tests(std::nullopt); }
};

TEST_F(JsonOf, AnswersWhateverParsesAndAReadableFailureOtherwise) {
  struct Case {
    const char* language;
    const char* text;  // nullptr: the bridge answered a null pointer
    Json expected;
  };
  // The text "null" is valid JSON and stays null, while a null pointer reads like an empty text
  // and gives a failure. Valid JSON followed by more text is refused whole.
  const std::vector<Case> cases = {
      {"en", "null", Json(nullptr)},
      {"en", "[1,\"a\"]", Json::array({1, "a"})},
      {"en", "{", Json{{"ok", false}, {"error", "Unreadable native response: {"}}},
      {"zh", "{", Json{{"ok", false}, {"error", "原生返回无法解析：{"}}},
      {"en", "", Json{{"ok", false}, {"error", "Unreadable native response: "}}},
      {"en", nullptr, Json{{"ok", false}, {"error", "Unreadable native response: "}}},
      {"zh", nullptr, Json{{"ok", false}, {"error", "原生返回无法解析："}}},
      {"en", "{\"ok\":true} trailing",
       Json{{"ok", false}, {"error", "Unreadable native response: {\"ok\":true} trailing"}}},
  };
  for (const auto& c : cases) {
    lang::pin_language_for_tests(c.language);
    const Json answer = sync::json_of(c.text ? bridge_text(c.text) : nullptr);
    // Dumps are compared instead of values so that the order of the keys counts too.
    EXPECT_EQ(answer.dump(), c.expected.dump()) << c.language << " " << (c.text ? c.text : "(null)");
  }
}

TEST_F(JsonOf, KeepsTheBridgesKeyOrderAndRepairsItsText) {
  // The keys are deliberately out of alphabetical order, so an object type that sorts them would
  // fail here.
  EXPECT_EQ(sync::json_of(bridge_text("{\"z\":1,\"ok\":true,\"a\":[]}")).dump(),
            "{\"z\":1,\"ok\":true,\"a\":[]}");
  // Two different repairs: here a raw byte that is not UTF-8, and below an escape for half a
  // surrogate pair, which is plain ASCII until it is decoded.
  EXPECT_EQ(sync::json_of(bridge_text("\"\xFF\"")), Json("\xEF\xBF\xBD"));
  EXPECT_EQ(sync::json_of(bridge_text(R"(["a\ud800",1])")), Json::array({"a\xEF\xBF\xBD", 1}));
}

TEST_F(JsonOf, ATextNestedPastTheBoundIsUnreadableNotACrash) {
  lang::pin_language_for_tests("en");
  // The brackets balance, so this is well-formed JSON and depth is the sole ground for refusing
  // it. A parser that recursed once per level could run out of stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Json answer = sync::json_of(bridge_text(deep));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "Unreadable native response: " + deep);
}

}  // namespace
}  // namespace mirelo
