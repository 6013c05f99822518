#include "platform/common/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mirelo::platform::json_depth_within;
using mirelo::platform::parse_outside_json;
using mirelo::platform::repair_lone_surrogate_escapes;
using Json = nlohmann::json;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, BoundIsInclusiveAndStringsDoNotCount) {
  EXPECT_TRUE(json_depth_within(nested(256)));
  EXPECT_FALSE(json_depth_within(nested(257)));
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
  EXPECT_EQ(parsed[0]["title"], "a\xEF\xBF\xBD");
  EXPECT_EQ(parsed[1]["title"], "b");
}

}  // namespace
