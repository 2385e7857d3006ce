// Report framing: the bulk path that stores runs of bytes at once and
// leaves NUL bytes, the report's closing brace and (in the plain loop, or
// where a block cannot follow them) other braces and backslashes to the
// byte-wise step.
#include "report/framing.h"

#include <cstring>

#include "fast_paths.h"
#include "report/framing_block.h"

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

#if ZELKTRACE_SIMD
// The bytes that a run must leave to the byte-wise step before it starts:
// the block step counts braces itself, and follows an escape only from a
// backslash it takes.
constexpr std::array<bool, 256> RunStops = [] {
  std::array<bool, 256> stops{};
  stops['\\'] = stops['\0'] = true;
  return stops;
}();
#else
constexpr const std::array<bool, 256> &RunStops = Stops;
#endif

// Stores ordinary bytes and quotes up to `limit` or the first stop byte;
// the quote bookkeeping is done without branches, since quotes come every
// few bytes.
#ifdef ZELKTRACE_NEON_STEP
// The block step compiled for NEON, for a 32-bit ARM machine that has it.
ZELKTRACE_NEON_STEP void storeBlocksNeon(StoreRun &run, const unsigned char *limit, char *out, std::uint16_t *quotes) {
  storeBlocks<simd::Neon>(run, limit, out, quotes);
}
#endif

void storeRun(StoreRun &run, const unsigned char *limit, char *out, std::uint16_t *quotes) {
#ifdef ZELKTRACE_NEON_STEP
  if (simd::neonInUse())
    storeBlocksNeon(run, limit, out, quotes);
  else
    storeBlocks<simd::Native>(run, limit, out, quotes);
#elif ZELKTRACE_SIMD
  storeBlocks<simd::Native>(run, limit, out, quotes);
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

FramingStep frameByteAtATime(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  for (std::size_t used = 0; used < size;) {
    const std::size_t length = r.length;
    switch (pushByte(r, data[used])) {
      case Framing::More:
        ++used;
        break;
      case Framing::Report:
        return {used + 1, Framing::Report, length};
      case Framing::TooLong:
        return {used, Framing::TooLong, 0};
    }
  }
  return {size, Framing::More, 0};
}

FramingStep frameBytes(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  if (!fastPathsOn()) return frameByteAtATime(r, data, size);
  const unsigned char *p = data;
  const unsigned char *const end = data + size;
  const auto used = [&] { return static_cast<std::size_t>(p - data); };
  while (p < end) {
    if (r.depth == 0) {
      // Between reports only an opening brace counts. It is most often the
      // byte after a line's end, looked at before a search is set up.
      const unsigned char *brace = p;
      if (*brace != '{' && (++brace == end || *brace != '{')) {
        brace = static_cast<const unsigned char *>(std::memchr(brace, '{', static_cast<std::size_t>(end - brace)));
        if (brace == nullptr) return {size, Framing::More, 0};
      }
      // The report opens: pushByte's first step, taken here.
      p = brace + 1;
      openReport(r);
      continue;
    }
    if (!r.escape && !RunStops[*p]) {
      // Store as far as the buffer holds; a full buffer, which drops the
      // report, is left to pushByte. A stop byte next goes to pushByte at
      // once: a run would take nothing.
      const std::size_t room = ReportCapacity - 1 - r.length;
      const unsigned char *const limit = static_cast<std::size_t>(end - p) < room ? end : p + room;
      StoreRun run{p, r.length, r.quotes.count, r.inString ? 1U : 0U, r.depth};
      storeRun(run, limit, r.text.data(), r.quotes.at.data());
      p = run.p;
      r.depth = run.depth;
      r.length = run.length;
      r.quotes.count = run.count;
      r.inString = run.inString != 0;
      if (p == end) break;
      if (*p == '}' && r.depth == 1 && !r.inString) {
        // The report's own closing brace, which the run stopped at: it
        // closes the report as pushByte would (the escape is off after a
        // run), without taking the byte through it.
        ++p;
        return {used(), Framing::Report, closeReport(r)};
      }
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

// Re-framing after a drop.
//
// A report is dropped when it outgrows the buffer or the input ends inside
// it. Its opening brace may have been a fragment (a cut datagram, a stray
// `{"`) that swallowed good reports after it, so framing starts again at the
// first "{" after that brace: a pass over the dropped bytes, copied to
// `replay` because framing them overwrites `text`. A report begun in the
// replay holds fewer bytes than the replay, which is shorter than the
// buffer, so it is never dropped inside the replay; if it is still open when
// the replay ends it goes on with new input, and may be dropped there in
// turn, giving a pass over its own bytes.
//
// Why the work stays linear. Number the passes in order; pass i looks at the
// input bytes [from_i, end_i), where from_i is the first byte after the
// dropped report's opening brace and end_i is how far the input had been
// taken when it was dropped, so end_i never decreases. A pass is made only
// if the pass ReframePasses (K) before it ended no later than from_i:
// from_i >= end_(i-K). If passes i and j >= i + K both looked at byte x,
// then x >= from_j >= end_(j-K) >= end_i > x, which cannot be. So every byte
// is looked at by at most K passes besides its first framing, and all the
// framing of a stream is at most K + 1 times its length, whatever the
// bytes. A pass that finds no "{" counts too, since it scanned.
//
// A report the bound forbids to frame again is dropped as it would be
// without re-framing: framing goes on between reports with new input, and
// the reports inside it are lost. A pass that started later instead, from
// where the bound allows, would most often begin at the next fragment and
// lose the reports after it in turn. Fragments closer together than about a
// buffer divided by K lose reports this way; further apart they lose none.

namespace {

// Sets up a pass over the `length` bytes in `text`, which were the input
// just before offset `r.taken`, unless the bound forbids it.
void startPass(ReportAssembler &r, std::size_t length) {
  r.replayAt = r.replayEnd = 0;
  if (r.passEnds[r.oldestPass] > r.taken - length) return;
  r.passEnds[r.oldestPass] = r.taken;
  r.oldestPass = (r.oldestPass + 1) % ReframePasses;
  r.reframed += length;
  const void *brace = std::memchr(r.text.data(), '{', length);
  if (brace == nullptr) return;
  const auto at = static_cast<std::size_t>(static_cast<const char *>(brace) - r.text.data());
  std::memcpy(r.replay.data(), r.text.data() + at, length - at);
  r.replayEnd = length - at;
}

}  // namespace

FramingStep frameStream(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  if (r.replayAt < r.replayEnd) {
    const FramingStep step = frameBytes(r, r.replay.data() + r.replayAt, r.replayEnd - r.replayAt);
    r.replayAt += step.used;
    if (step.outcome != Framing::More) return {0, step.outcome, step.length};
  }
  const FramingStep step = frameBytes(r, data, size);
  r.taken += step.used;
  // pushByte has put the assembler between reports; the dropped bytes are
  // still in `text`.
  if (step.outcome == Framing::TooLong) startPass(r, ReportCapacity - 1);
  return step;
}

bool endStream(ReportAssembler &r) {
  if (r.depth == 0) return false;
  const std::size_t length = r.length;
  r.length = 0;
  r.depth = 0;
  r.escape = false;
  r.inString = false;
  startPass(r, length);
  return true;
}
