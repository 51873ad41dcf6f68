// The nesting measure readers check before they parse: brackets in strings,
// after escapes and in comments do not count, the limit is inclusive.
#include <gtest/gtest.h>

#include <string>

#include "core/JsonDepth.h"

TEST(JsonDepth, CountsOpenArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  };
  const Case cases[] = {
      {"", 0, true},
      {"42", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {"{\"a\":[{}]}", 3, true},
      {"{\"a\":[{}]}", 2, false},
      {"[[],[],[]]", 2, true},
      {"\"[[[[\"", 1, true},
      {"[\"\\\"[[[\"]", 1, true},
      {"[\"\\\\\",[[]]]", 2, false},
      {"]]]]][[", 2, true},
      {"]]]]][[[", 2, false},
      {"\"[[[", 0, true},
      {std::string(256, '[') + std::string(256, ']'), 256, true},
      {std::string(257, '['), 256, false},
      {std::string(100000, '['), 256, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsonNestingWithin(c.text.data(), c.text.size(), c.limit), c.within) << c.text.substr(0, 40) << " " << c.limit;
  const std::string deep(300, '{');
  EXPECT_FALSE(JsonNestingWithin(deep.data(), deep.size()));
  EXPECT_EQ(kJsonNestingLimit, 256);
}

// The sequence and settings reader accepts comments, so the check reads
// them as it does: a quote in a comment opens no string (which would hide
// the brackets after it), and brackets in a comment are never parsed.
TEST(JsonDepth, CommentsAreSkippedAsTheReaderSkipsThem) {
  struct Case {
    const char* what;
    std::string text;
    int limit;
    bool within;
  };
  const std::string deep = std::string(900, '[') + std::string(900, ']');
  const Case cases[] = {
      {"quote in a line comment, deep file after it", "// don't \"\n" + deep, 256, false},
      {"quote in a block comment, deep file after it", "/* \" */" + deep, 256, false},
      {"quote in a comment ending with a carriage return", "// \"\r" + deep, 256, false},
      {"brackets in a line comment", "// [[[[[[\n{\"a\": 1}", 1, true},
      {"brackets in a block comment", "{/* [[[[ {{{{ */ \"a\": [1]}", 2, true},
      {"block comment spanning lines", "[/* [[\n[[ */]", 1, true},
      {"line comment ends at its line", "// x\n[[]]", 1, false},
      {"block comment ends at its close", "/* [ */ [[]]", 1, false},
      {"comment markers in a string are text", "[\"//\", [[]]]", 2, false},
      {"comment markers in a string do not open a comment", "[\"/*\", [1]]", 2, true},
      {"unterminated block comment ends the scan", "[/* [[[[[[", 1, true},
      {"a lone slash is no comment", "[/[[]]]", 2, false},
      {"a slash at the very end", "[]/", 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonNestingWithin(c.text.data(), c.text.size(), c.limit), c.within) << c.what;
}
