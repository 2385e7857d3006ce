// A key set with a key that is not catalogued, which must not compile: the
// unit.KeySet.AnUncataloguedKeyDoesNotCompile test compiles this file and
// looks for the compiler's message saying what to do.
#include "report/key.h"

namespace {

constexpr std::array<SearchKey, 2> keys{"call", "cald"};
constexpr KeySet set = keySetOf<keys>();

}  // namespace

int main() { return static_cast<int>(set.size); }
