// A character looked for in the text in use, by memchr up to its end,
// against std::strchr, the plain twin, from every position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fast_paths.h"
#include "report/json.h"
#include "report/quote_index.h"

namespace {

QuoteIndex index;

// Every position of `text` (framed as a report's text, with its terminator
// and padding), and of a copy of it that no index covers, for each
// character: the bounded search finds what std::strchr finds.
void expectBoundedFindsWhatStrchrFinds(const std::string &text) {
  std::vector<char> stored(text.begin(), text.end());
  stored.resize(text.size() + 1 + TextPadding, '\0');
  json_clearQuoteIndex(index);
  for (std::size_t i = 0; i < text.size(); ++i) json_indexCharacter(index, i, static_cast<unsigned char>(text[i]));
  json_finishQuoteIndex(index, stored.data());
  const std::vector<char> copy = stored;
  const QuoteIndexInUse inUse(stored.data(), text.size(), index);
  for (const char c : {'}', ']', '{', '"', ':', 'x'})
    for (std::size_t at = 0; at <= text.size(); ++at) {
      EXPECT_EQ(json_findCharacterBounded(stored.data() + at, c), std::strchr(stored.data() + at, c))
          << "'" << c << "' from " << at << " of " << text;
      EXPECT_EQ(json_findCharacter(stored.data() + at, c), std::strchr(stored.data() + at, c))
          << "'" << c << "' from " << at << " of " << text;
      EXPECT_EQ(json_findCharacterBounded(copy.data() + at, c), std::strchr(copy.data() + at, c))
          << "'" << c << "' from " << at << " of the copy of " << text;
    }
}

}  // namespace

// An array of routes, one cut short, one with a NUL byte where the text
// ends for lookups (and for strchr), and one with nothing looked for.
// With the fast paths and without (where the index is never in use).
TEST(BoundedSearch, FindsInTheTextInUseWhatStrchrFinds) {
  for (const bool fast : {true, false}) {
    useFastPaths(fast);
    for (const std::string &text : {
             std::string(R"("type":"NODES","nodes":[{"call":"A","qual":1},{"call":"B","qual":2}],"after":"x")"),
             std::string(R"("nodes":[{"call":"A","qual":1},{"call":"B")"),
             std::string(R"("nodes":[{"call":"A"},)") + std::string(1, '\0') + R"({"call":"B"}])",
             std::string("plain text"),
         })
      expectBoundedFindsWhatStrchrFinds(text);
  }
  useFastPaths(true);
}
