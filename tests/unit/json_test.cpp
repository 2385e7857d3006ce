// Field reader: how values are found, cut and copied out of report text.
#include "report/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast_paths.h"

namespace {

struct ValueCase {
  const char *what;
  const char *text;
  SearchKey key;
  std::size_t capacity;
  const char *expected;  // nullptr: the key is not found
};

const ValueCase valueCases[] = {
    {"number with sign and point, ended by a comma", R"("a":-12.5,"b":1)", "a", 20, "-12.5"},
    {"number ended by the closing brace", R"("n":{"x":42})", "x", 20, "42"},
    {"true, false and null are words", R"("t":true,"f":false,"z":null)", "z", 20, "null"},
    {"string cut to capacity", R"("call":"GB7ABCDEFGH")", "call", 4, "GB7A"},
    {"empty string is found", R"("info":"","x":1)", "info", 20, ""},
    {"white space after the colon", "\"ttl\" : \t\n 7", "ttl", 20, "7"},
    {"key case is ignored", R"("TTL":9)", "ttl", 20, "9"},
    {"keys match whole words only", R"("l3Type":"NetRom","type":"NODES")", "type", 20, "NODES"},
    {"@type is not type", R"("@type":"L2Trace")", "type", 20, nullptr},
    {"key inside a nested array element", R"("nodes":[{"call":"G1ABC"}])", "call", 20, "G1ABC"},
    {"a string value equal to the key takes the next key's value", R"("type":"NODES","fromAlias":"WLN","nodes":[])",
     "nodes", 20, "WLN"},
    {"no colon after the key", R"("a","b")", "b", 20, nullptr},
    {"no escape processing: a backslash-quote ends the value", R"("s":"ab\"cd")", "s", 20, "ab\\"},
    {"an array or object value is empty", R"("a":[1,2])", "a", 20, ""},
    {"control bytes are shown as dots, TAB and UTF-8 kept", "\"s\":\"a\x1b[2J\x07\tb\x7f\xc3\xa9\"", "s", 20,
     "a.[2J.\tb.\xc3\xa9"},
    {"a string running to the end of the text", R"("s":"abc)", "s", 20, "abc"},
};

TEST(FieldReader, GetValue) {
  for (const ValueCase &c : valueCases) {
    char out[32] = "untouched";
    const char *result = json_getValue(c.text, c.key, out, c.capacity);
    if (c.expected == nullptr) {
      EXPECT_EQ(result, nullptr) << c.what;
      EXPECT_STREQ(out, "untouched") << c.what;
    } else {
      EXPECT_NE(result, nullptr) << c.what;
      EXPECT_STREQ(out, c.expected) << c.what;
    }
  }
}

TEST(FieldReader, GetValueReturnsThePositionAfterTheValue) {
  const char text[] = R"("a":"x","b":12,"c":7)";
  Field<8> out{};
  EXPECT_STREQ(json_getValue(text, "a", out), R"(,"b":12,"c":7)");
  EXPECT_STREQ(json_getValue(text, "b", out), R"("c":7)");
  // A value that runs to the end leaves the position on the terminator.
  const char *end = json_getValue(text, "c", out);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(json_getValue(end, "c", out), nullptr);
}

TEST(FieldReader, FindArray) {
  const char text[] = R"("x":1,"nodes" : [ {"a":1} ],"obj":{})";
  const char *array = json_findArray(text, "nodes");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(*array, '[');
  EXPECT_EQ(json_findArray(text, "obj"), nullptr);
  EXPECT_EQ(json_findArray(text, "missing"), nullptr);
}

TEST(FieldReader, ArrayElementsInOrderThenNone) {
  const char text[] = R"("nodes":[{"c":"A"}, {"c":"B","q":{"x":1}}, {"c":"C"}],"after":{"c":"D"})";
  Field<64> element{};
  const char *p = json_findArray(text, "nodes");
  ASSERT_NE(p, nullptr);
  const char *expected[] = {R"({"c":"A"})", R"({"c":"B","q":{"x":1})", R"({"c":"C"})"};
  for (const char *want : expected) {
    p = json_getNextArrayElement(p, element);
    ASSERT_NE(p, nullptr) << want;
    EXPECT_STREQ(element.data(), want);
  }
  // The nested object's closing brace cut the second element short; after
  // the last element comes the closing bracket, and the object behind the
  // array is never reached.
  EXPECT_EQ(json_getNextArrayElement(p, element), nullptr);
}

TEST(FieldReader, ArrayEdgeCases) {
  Field<8> element{};
  EXPECT_EQ(json_getNextArrayElement("[ ]", element), nullptr);
  EXPECT_EQ(json_getNextArrayElement("[", element), nullptr);
  // An element cut at the capacity, and one left open at the end of the text.
  ASSERT_NE(json_getNextArrayElement(R"([{"call":"GB7ABC"}])", element), nullptr);
  EXPECT_STREQ(element.data(), R"({"call":)");
  ASSERT_NE(json_getNextArrayElement(R"([{"a")", element), nullptr);
  EXPECT_STREQ(element.data(), R"({"a")");
}

// A walk over an array copies and returns, step by step, exactly what
// json_getNextArrayElement does from the last element it returned: nested
// and unbalanced braces, a ']' before the next '{' or inside an element, an
// element never closed, a NUL inside the text, and every cut of the copy.
TEST(FieldReader, AnArrayWalkStepsAsTheElementsAreFoundOneByOne) {
  const std::vector<std::string> texts{
      R"([{"c":"A"}, {"c":"B","q":{"x":1}}, {"c":"C"}],"after":{"c":"D"})",
      R"([{"a":[1,2]},{"b":2}])",
      R"([{"a":1} ] {"b":2}])",
      R"([ ] {"a":1})",
      R"([]{"a":1}])",
      R"([{"a":1}{"b":2}}}{"c":3)",
      R"([{"a":{"b":{"c":1}}},{"d":4}])",
      R"([}{"a":1},{"b":"]"},{"c":3}])",
      R"([{"a":1},{"b":2},{"c":[3]},{"d":4}])",
      R"([{"open")",
      R"([{"a":1},)",
      R"([,,,{},{},  {"x" : "y"}  ])",
      std::string(R"([{"a":1},{"b":")") + std::string(1, '\0') + R"("},{"c":3}])",
      R"([)",
      R"()",
      R"({"a":1},{"b":2}])",  // from an element's '{' rather than the '['
  };
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (const std::string &text : texts) {
      for (const std::size_t capacity :
           {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{9}, std::size_t{31}}) {
        std::array<char, 32> walked{};
        std::array<char, 32> stepped{};
        ArrayWalk walk = json_arrayWalk(text.c_str());
        const char *position = text.c_str();
        for (int step = 0;; ++step) {
          walked.fill('#');
          stepped.fill('#');
          const char *expected = json_getNextArrayElement(position, stepped.data(), capacity);
          const char *got = json_nextArrayElement(walk, walked.data(), capacity);
          ASSERT_EQ(got, expected) << (fast ? "fast" : "plain") << ": step " << step << ", capacity " << capacity
                                   << " in " << text;
          if (expected == nullptr) break;
          ASSERT_EQ(json_elementCopy(walk), walked.data());
          ASSERT_EQ(walked, stepped) << "step " << step << ", capacity " << capacity << " in " << text;
          position = expected;
        }
        // A walk that has ended stays ended.
        EXPECT_EQ(json_nextArrayElement(walk, walked.data(), capacity), nullptr) << text;
      }
    }
  }
  useFastPaths(true);
}

}  // namespace
