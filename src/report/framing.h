// Report framing: cuts a byte stream into JSON trace reports at the
// outermost braces, noting the quotes of each report as it is stored.
// The stream loop needs only frameStream, endStream and FramedReport; the
// rest is the framing's working, for its tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "report/json.h"
#include "report/quote_index.h"

// Braces inside strings, and any byte after a backslash, do not count.
static_assert(ReportCapacity <= QuoteIndexCapacity);

// How many times a stretch of input may be framed again after reports in
// it were dropped (see frameStream): each byte is framed at most this many
// times more than once.
inline constexpr std::size_t ReframePasses = 4;

struct ReportAssembler {
  std::array<char, ReportCapacity + TextPadding> text{};  // the padding is for the quote index
  std::size_t length = 0;
  QuoteIndex quotes{};  // where the quotes of `text` stand, for the field reader
  std::int32_t depth = 0;
  bool escape = false;
  bool inString = false;

  // Re-framing, for frameStream only. `replay` holds the bytes of a dropped
  // report from its first inner "{" on, framed again before any new input.
  std::array<unsigned char, ReportCapacity> replay{};
  std::size_t replayAt = 0;
  std::size_t replayEnd = 0;
  std::uint64_t taken = 0;     // bytes of new input framed so far
  std::uint64_t reframed = 0;  // bytes looked at again by re-framing passes
  // Where in the input the last ReframePasses passes ended (0: none yet);
  // the oldest of them is at `oldestPass`.
  std::array<std::uint64_t, ReframePasses> passEnds{};
  std::size_t oldestPass = 0;
};

enum class Framing {
  More,     // the byte was consumed, no report is complete yet
  Report,   // the byte closed a report: its text is terminated in `text`
  TooLong,  // the report outgrew the buffer and was dropped; the byte was not consumed
};

// A report's opening brace: its text starts afresh.
inline void openReport(ReportAssembler &r) {
  r.depth = 1;
  r.length = 0;
  json_clearQuoteIndex(r.quotes);
}

// The report's own closing brace: its text is terminated and its quotes
// readied for lookups; returns the text's length. The assembler is then
// between reports.
inline std::size_t closeReport(ReportAssembler &r) {
  const std::size_t length = r.length;
  r.text[length] = '\0';
  json_finishQuoteIndex(r.quotes, r.text.data());
  r.length = 0;
  r.depth = 0;
  return length;
}

// Takes one byte of the stream. On Framing::TooLong the assembler is back
// between reports and the same byte must be pushed again.
inline Framing pushByte(ReportAssembler &r, unsigned char byte) {
  if (r.depth == 0) {
    if (byte == '{') openReport(r);
    return Framing::More;
  }
  if (byte == '}' && !r.escape && !r.inString) {
    if (r.depth == 1) {
      closeReport(r);
      return Framing::Report;
    }
    --r.depth;
  }
  if (r.length == ReportCapacity - 1) {
    // A report that cannot be whole is dropped rather than decoded in part;
    // resynchronising here also stops one unbalanced quote from swallowing
    // every report after it.
    r.length = 0;
    r.depth = 0;
    r.escape = false;
    r.inString = false;
    return Framing::TooLong;
  }
  json_indexCharacter(r.quotes, r.length, byte);
  r.text[r.length++] = static_cast<char>(byte);
  if (byte == '{' && !r.escape && !r.inString) {
    ++r.depth;
  } else if (r.escape) {
    r.escape = false;
  } else if (byte == '\\') {
    r.escape = true;
  } else if (byte == '"') {
    r.inString = !r.inString;
  }
  return Framing::More;
}

// Frames bytes from `data` until one of them completes a report or is
// refused, or all `size` are used. The same as pushing each byte in turn
// (which is what it does without fast paths, see fast_paths.h), but
// between reports everything up to the next "{" is passed over at once,
// and inside a report a tight loop stores the bytes and notes the quotes up
// to the next brace, backslash or NUL byte, which pushByte then takes.
struct FramingStep {
  std::size_t used;  // bytes consumed
  // More: all bytes were used. Report: the last byte used closed a report of
  // `length` characters, now terminated in the assembler's text. TooLong:
  // the byte after those used was refused and must be framed again.
  Framing outcome;
  std::size_t length;
};
FramingStep frameBytes(ReportAssembler &r, const unsigned char *data, std::size_t size);

// The plain twin of frameBytes: the same steps, every byte pushed in turn.
FramingStep frameByteAtATime(ReportAssembler &r, const unsigned char *data, std::size_t size);

// Frames the input stream, re-framing after a drop: the same steps as
// frameBytes, except that when a report is dropped (as too long, or by
// endStream), framing starts again at the first "{" after its opening brace,
// over the bytes already taken, and only then goes on with new input. The
// reports found there are returned as Report steps with nothing `used`. So
// a cut report costs only itself: the reports after it are framed as if it
// were not there, as far as the bound on passes (framing.cpp) allows.
FramingStep frameStream(ReportAssembler &r, const unsigned char *data, std::size_t size);

// At end of input: drops the report still open, if any, and sets up its
// bytes to be framed again by the next frameStream calls (with no new
// input). Returns false when no report was open.
bool endStream(ReportAssembler &r);

// The report a frameStream step completed (Framing::Report), ready to be
// decoded: while it lives, lookups in its text go through the quote index
// the framing filled as it stored the text (see QuoteIndexInUse). Decode
// it before framing on: the next step overwrites the text.
class FramedReport {
 public:
  FramedReport(ReportAssembler &r, const FramingStep &step)
      : index_(r.text.data(), step.length, r.quotes), text_(r.text.data()) {}
  const char *text() const { return text_; }

 private:
  QuoteIndexInUse index_;
  const char *text_;
};
