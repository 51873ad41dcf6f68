// The bracket scan behind JsonNestingWithin. It walks the text the way the
// sequence and settings reader tokenises it: strings with their escapes, and
// the comments that reader accepts. A bracket the reader would never see (in
// a comment) must not count, and a quote in a comment must not open a
// string, or a crafted file could hide its nesting from the check.
#include "core/JsonDepth.h"

namespace {

// Index of the last character of the string that opens at `open` (its
// closing quote), or `size` when the string never ends.
size_t StringEnd(const char* text, size_t size, size_t open) {
  for (size_t i = open + 1; i < size; ++i) {
    if (text[i] == '\\')
      ++i;  // the escaped character cannot end the string
    else if (text[i] == '"')
      return i;
  }
  return size;
}

// Index of the last character of the comment that opens at `open` ("//" up
// to the end of its line, "/*" up to "*/"), `size` when it runs to the end,
// or `open` itself when no comment opens there.
size_t CommentEnd(const char* text, size_t size, size_t open) {
  if (open + 1 >= size) return open;
  if (text[open + 1] == '/') {
    size_t i = open + 2;
    while (i < size && text[i] != '\n' && text[i] != '\r') ++i;
    return i;
  }
  if (text[open + 1] == '*') {
    for (size_t i = open + 2; i + 1 < size; ++i)
      if (text[i] == '*' && text[i + 1] == '/') return i + 1;
    return size;
  }
  return open;
}

}  // namespace

bool JsonNestingWithin(const char* text, size_t size, int limit) {
  int depth = 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '"') {
      i = StringEnd(text, size, i);
    } else if (c == '/') {
      i = CommentEnd(text, size, i);
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}
