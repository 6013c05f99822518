/*
 * Tests the steps that JSON text goes through around parsing: the nesting bound, the repair of
 * lone surrogate escapes and the rewriting of text as pure ASCII. The first two are checked on
 * their own and again through parse_outside_json, which must discard text that is too deep and
 * still read a document with one broken title. The ASCII form is optional, so its tests pin down
 * when it is made as well as what it contains.
 */
#include "platform/common/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using mirelo::platform::ascii_json_text;
using mirelo::platform::json_depth_within;
using mirelo::platform::parse_outside_json;
using mirelo::platform::repair_lone_surrogate_escapes;
using Json = nlohmann::json;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, BoundIsInclusiveAndStringsDoNotCount) {
  // Without a second argument the bound is 256 levels.
  EXPECT_TRUE(json_depth_within(nested(256)));
  EXPECT_FALSE(json_depth_within(nested(257)));
  // Only the outer object counts here, one level; the escaped quote in the second string must not
  // end it early. The next text has three levels, two objects and a list, against a bound of 2.
  EXPECT_TRUE(json_depth_within(R"({"a":"[[[[[[[[[[[[","b":"\"[[[["})", 2));
  EXPECT_FALSE(json_depth_within(R"({"a":{"b":[1]}})", 2));
}

TEST(JsonDepth, HundredThousandLevelsAreRefusedWithoutRecursion) {
  EXPECT_TRUE(parse_outside_json<Json>(nested(100000)).is_discarded());
  EXPECT_FALSE(parse_outside_json<Json>(nested(200)).is_discarded());
}

TEST(LoneSurrogates, RepairedEscapesOnlyInsideStrings) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In the fourth case the first high surrogate is followed by another high one, so it is
  // replaced, while the second still pairs with the low one after it.
  const Case cases[] = {
      {R"(["a\ud800"])", R"(["a\ufffd"])"},
      {R"(["\udc00x"])", R"(["\ufffdx"])"},
      {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},  // a pair stays
      {R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
      {R"(["\\ud800"])", R"(["\\ud800"])"},  // an escaped backslash, not an escape
      {R"(["\u0041\"\ud800"])", R"(["\u0041\"\ufffd"])"},
      {R"(["\ud80"])", R"(["\ud80"])"},  // malformed: left for the parser
  };
  for (const auto& c : cases) EXPECT_EQ(repair_lone_surrogate_escapes(c.in), c.out) << c.in;
}

TEST(LoneSurrogates, OneBadTitleNoLongerFailsTheWholeDocument) {
  const Json parsed = parse_outside_json<Json>(R"([{"title":"a\ud800"},{"title":"b"}])");
  ASSERT_FALSE(parsed.is_discarded());
  // The three bytes are the UTF-8 form of U+FFFD, the replacement character.
  EXPECT_EQ(parsed[0]["title"], "a\xEF\xBF\xBD");
  EXPECT_EQ(parsed[1]["title"], "b");
}

TEST(AsciiJsonText, EscapesWhatLiesBeyondAsciiOrLeavesTheText) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  // An escape takes six bytes against two per UTF-16 unit. The mostly Chinese text has 12 units,
  // 24 bytes, but would need 8 + 4 * 6 = 32 escaped, so it is left alone.
  const Case cases[] = {
      {R"({"title":"开会 at 3","n":1})", R"({"title":"\u5f00\u4f1a at 3","n":1})"},
      {R"({"t":"café"})", R"({"t":"caf\u00e9"})"},
      {R"({"t":"x😀y"})", R"({"t":"x\ud83d\ude00y"})"},  // beyond the first plane: a pair
      {R"({"t":"\\开"})", R"({"t":"\\\u5f00"})"},       // an escaped backslash before it
      {R"({"t":"plain ASCII"})", std::nullopt},
      {R"({"t":"\开"})", std::nullopt},       // a broken escape stays broken
      {R"({"t":"开会了吗"})", std::nullopt},  // mostly Chinese: larger than the two-byte form
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_json_text(c.in, 1000), c.out) << c.in;
}

// However the backslashes before a character fall across the eight-byte words it reads.
TEST(AsciiJsonText, CountsTheBackslashesBeforeACharacterAtEveryOffset) {
  // Sixteen paddings move the backslashes through each position in an eight-byte word twice.
  for (std::size_t pad = 0; pad < 16; ++pad) {
    const std::string head = R"({"t":")" + std::string(pad, 'a') + std::string(20, ' ');
    // Three backslashes are one escaped backslash and one that wrongly escapes the character, so
    // there is no result. Four are two escaped backslashes, and the character is free to be
    // rewritten.
    EXPECT_FALSE(ascii_json_text(head + R"(\\\开"})", 1000).has_value()) << pad;
    EXPECT_EQ(ascii_json_text(head + R"(\\\\开"})", 1000), head + R"(\\\\\u5f00"})") << pad;
  }
}

TEST(AsciiJsonText, ParsesToTheSameValue) {
  const std::string text =
      R"({"tasks":[{"title":"明天下午3点开会","place":"Zürich 🏔"}],"n":[1,2.5,null]})" +
      std::string(200, ' ');
  const auto ascii = ascii_json_text(text, 10000);
  ASSERT_TRUE(ascii.has_value());
  EXPECT_TRUE(std::all_of(ascii->begin(), ascii->end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80U; }));
  EXPECT_EQ(Json::parse(*ascii), Json::parse(text));
}

TEST(AsciiJsonText, NeverLongerThanTheLimit) {
  const std::string text = "[\"开\"" + std::string(20, ' ') + "]";  // 25 units, 30 escaped
  // The limit is inclusive and applies to the escaped length of 30, not to the 25 units of the
  // input.
  EXPECT_TRUE(ascii_json_text(text, 30).has_value());
  EXPECT_FALSE(ascii_json_text(text, 29).has_value());
}

}  // namespace
