// Report framing: the bulk path that stores runs of ordinary bytes at once
// and leaves braces, backslashes and NUL bytes to the byte-wise step.
#include "run/framing.h"

#include <cstring>

#include "run/framing_block.h"

namespace {

// Bytes that end the framing's tight loop: braces, backslashes, and NUL
// bytes (which end the text for the field reader). Braces inside strings
// count for nothing, but they are rare, and testing for them whatever the
// state keeps each byte's test apart from the quotes before it.
constexpr std::array<bool, 256> Stops = [] {
  std::array<bool, 256> stops{};
  stops['\\'] = stops['\0'] = stops['{'] = stops['}'] = true;
  return stops;
}();

// Stores ordinary bytes and quotes up to `limit` or the first stop byte;
// the quote bookkeeping is done without branches, since quotes come every
// few bytes.
void storeRun(StoreRun &run, const unsigned char *limit, char *out, std::uint16_t *quotes) {
#if ZELKTRACE_BLOCK_FRAMING
  storeBlocks(run, limit, out, quotes);
#endif
  for (; run.p < limit; ++run.p) {
    const unsigned char byte = *run.p;
    if (Stops[byte]) break;
    out[run.length] = static_cast<char>(byte);
    quotes[run.count] = static_cast<std::uint16_t>(run.length);  // kept only if it is a quote
    const unsigned quote = byte == '"' ? 1 : 0;
    run.count += quote;
    run.inString ^= quote;
    ++run.length;
  }
}

}  // namespace

FramingStep frameBytes(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  const unsigned char *p = data;
  const unsigned char *const end = data + size;
  const auto used = [&] { return static_cast<std::size_t>(p - data); };
  while (p < end) {
    if (r.depth == 0) {
      // Between reports only an opening brace counts.
      const void *brace = std::memchr(p, '{', static_cast<std::size_t>(end - p));
      if (brace == nullptr) return {size, Framing::More, 0};
      p = static_cast<const unsigned char *>(brace);
    } else if (!r.escape) {
      // Store as far as the buffer holds; a full buffer, which drops the
      // report, is left to pushByte.
      const std::size_t room = ReportCapacity - 1 - r.length;
      const unsigned char *const limit = static_cast<std::size_t>(end - p) < room ? end : p + room;
      StoreRun run{p, r.length, r.quotes.count, r.inString ? 1U : 0U};
      storeRun(run, limit, r.text.data(), r.quotes.at.data());
      p = run.p;
      r.length = run.length;
      r.quotes.count = run.count;
      r.inString = run.inString != 0;
      if (p == end) break;
    }
    const std::size_t length = r.length;
    switch (pushByte(r, *p)) {
      case Framing::More:
        ++p;
        break;
      case Framing::Report:
        ++p;
        return {used(), Framing::Report, length};
      case Framing::TooLong:
        return {used(), Framing::TooLong, 0};
    }
  }
  return {used(), Framing::More, 0};
}
