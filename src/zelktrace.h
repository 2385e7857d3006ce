// zelktrace: run control — the settings record, the output sink and the
// framing of standard input into JSON trace reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "report/json.h"

// ---------------------------------------------------------------------------
// Settings record. Written only while start-up reads the command line, read
// everywhere afterwards.

// Trace switches, the bits of TraceFlags.
inline constexpr std::int32_t TRACE_UI = 0x0001;         // UI frames are traced
inline constexpr std::int32_t TRACE_NETROM = 0x0002;     // NET/ROM layer 3 and above
inline constexpr std::int32_t TRACE_L3RTT = 0x0004;      // L3RTT payload shown
inline constexpr std::int32_t TRACE_NODES = 0x0008;      // NODES contents decoded
inline constexpr std::int32_t TRACE_INP3 = 0x0010;       // INP3 contents decoded
inline constexpr std::int32_t TRACE_L4 = 0x0020;         // NET/ROM layer 4 decoded
inline constexpr std::int32_t TRACE_IP = 0x0040;         // IP headers decoded
inline constexpr std::int32_t TRACE_ARP = 0x0080;        // ARP decoded
inline constexpr std::int32_t TRACE_COLOUR = 0x0100;     // colour sequence per trace
inline constexpr std::int32_t TRACE_TIME = 0x0200;       // time stamp per trace
inline constexpr std::int32_t TRACE_BLANK = 0x0400;      // blank line before a trace
inline constexpr std::int32_t TRACE_HEADER = 0x0800;     // header on a line of its own
inline constexpr std::int32_t TRACE_JSON = 0x1000;       // raw report before a trace
inline constexpr std::int32_t TRACE_QUIET = 0x2000;      // nothing to the screen
inline constexpr std::int32_t TRACE_CAPCOLOUR = 0x4000;  // colour into the capture file
inline constexpr std::int32_t TRACE_WARN = 0x8000;       // warn about bad reports

inline constexpr std::int32_t TRACE_DEFAULT = 0x07FF;

// A filter holds at most 15 characters; empty means "no filter".
inline constexpr std::size_t FilterCapacity = 15;
using FilterText = std::array<char, FilterCapacity + 1>;

extern const char VERSION[];
extern const char Margin[];  // newline and four spaces: starts a continuation line

extern std::int32_t DisplayWidth;
extern std::int32_t TraceFlags;
extern std::int32_t PortFilter;
extern FilterText ReportFilter;
extern FilterText SrcFilter;
extern FilterText DstFilter;
extern FilterText AllFilter;
extern FilterText ProtoFilter;
extern FilterText TypeFilter;
// The capture file name exactly as given on the command line ("" = none).
extern const char *CaptureFile;
extern std::FILE *FpCapture;

inline bool traceOn(std::int32_t flag) { return (TraceFlags & flag) != 0; }

// ---------------------------------------------------------------------------
// Output sink. Expands printf-style into one piece of trace text and writes it
// to the capture file (flushed at once) and, unless TRACE_QUIET, to standard
// output. Returns the length of the expanded text, written or not.
inline constexpr std::size_t SinkCapacity = 4096;
[[gnu::format(printf, 1, 2)]] int uprintf(const char *format, ...);

// ---------------------------------------------------------------------------
// Report framing. Cuts a byte stream into reports at the outermost braces:
// braces inside strings, and any byte after a backslash, do not count.
inline constexpr std::size_t ReportCapacity = 4096;  // 4095 characters + terminator

static_assert(ReportCapacity <= QuoteIndexCapacity);

struct ReportAssembler {
  std::array<char, ReportCapacity> text{};
  std::size_t length = 0;
  QuoteIndex quotes{};  // where the quotes of `text` stand, for the field reader
  std::int32_t depth = 0;
  bool escape = false;
  bool inString = false;
};

enum class Framing {
  More,      // the byte was consumed, no report is complete yet
  Report,    // the byte closed a report: its text is terminated in `text`
  TooLong,   // the report outgrew the buffer and was dropped; the byte was not consumed
};

// Takes one byte of the stream. On Framing::TooLong the assembler is back
// between reports and the same byte must be pushed again.
inline Framing pushByte(ReportAssembler &r, unsigned char byte) {
  if (r.depth == 0) {
    if (byte == '{') {
      r.depth = 1;
      r.length = 0;
      json_clearQuoteIndex(r.quotes);
    }
    return Framing::More;
  }
  if (byte == '}' && !r.escape && !r.inString) {
    if (--r.depth == 0) {
      r.text[r.length] = '\0';
      json_finishQuoteIndex(r.quotes, r.text.data());
      r.length = 0;
      return Framing::Report;
    }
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
// refused, or all `size` are used. The same as pushing each byte in turn,
// but between reports everything up to the next "{" is passed over at once,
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

// Frames `size` bytes of input and decodes every report they complete.
void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size);

// Start-up: banner, options, capture file and status lines. Returns nothing
// when the run goes on, otherwise the exit status to end it with (0 after
// the help text, 255 when the capture file cannot be opened).
std::optional<int> startup(int argc, char **argv);

// Reads standard input to its end, decoding every report; closes the capture.
void runReportStream();
