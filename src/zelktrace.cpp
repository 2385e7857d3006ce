// zelktrace: reads ZELK JSON trace reports on standard input and writes one
// readable AX.25 monitor trace per report. Run control lives here: settings,
// the output sink, start-up from the command line and the report stream loop.
#include "zelktrace.h"

#include <poll.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "decode/l2.h"
#include "report/number.h"

// ---------------------------------------------------------------------------
// Settings record and its load-time defaults.

const char VERSION[] = "1.0";
const char Margin[] = "\n    ";

std::int32_t DisplayWidth = 80;
std::int32_t TraceFlags = TRACE_DEFAULT;
std::int32_t PortFilter = 0;
FilterText ReportFilter{};
FilterText SrcFilter{};
FilterText DstFilter{};
FilterText AllFilter{};
FilterText ProtoFilter{};
FilterText TypeFilter{};
const char *CaptureFile = "";
std::FILE *FpCapture = nullptr;

namespace {

// Set once standard output has failed (its reader went away while a capture
// file keeps the run going): the screen is no longer written.
bool screenGone = false;

void writeScreen(const char *text, std::size_t length) {
  if (screenGone) return;
  fwrite_unlocked(text, 1, length, stdout);
  if (ferror_unlocked(stdout)) screenGone = true;
}

}  // namespace

namespace {

// Trace text is made of many small pieces, nearly all of them literal text
// and "%s" (with now and then "%c", "%d" and a width), so the sink expands
// those itself: the C library's general formatter costs more than the rest
// of a report's decode. The result is the same text as vsnprintf's.
// Returns the length, or nothing when the format holds anything else or
// the text would not fit `piece`; then vsnprintf does the work.
class PieceWriter {
 public:
  explicit PieceWriter(std::array<char, SinkCapacity> &piece) : piece_(piece) {}

  // Copies text up to its end or to `stop`; returns where it stopped, or
  // nullptr when the piece is full.
  const char *copyUntil(const char *s, char stop) {
    char *out = piece_.data() + length_;
    char *const last = piece_.data() + piece_.size() - 1;  // the terminator's place
    for (; *s != '\0' && *s != stop; ++s) {
      if (out == last) return nullptr;
      *out++ = *s;
    }
    length_ = static_cast<std::size_t>(out - piece_.data());
    return s;
  }
  bool text(const char *s, std::size_t n) {
    if (n > room()) return false;
    std::memcpy(piece_.data() + length_, s, n);
    length_ += n;
    return true;
  }
  bool fill(char c, std::size_t n) {
    if (n > room()) return false;
    for (std::size_t i = 0; i < n; ++i) piece_[length_ + i] = c;
    length_ += n;
    return true;
  }
  // A field of at least `width` characters, padded with spaces on the left,
  // or on the right when `left`.
  bool field(const char *s, std::size_t n, std::size_t width, bool left) {
    const std::size_t padding = width > n ? width - n : 0;
    return (left || fill(' ', padding)) && text(s, n) && (!left || fill(' ', padding));
  }
  std::size_t length() const { return length_; }

 private:
  // Room for text, leaving one place for the terminator as vsnprintf does.
  std::size_t room() const { return piece_.size() - 1 - length_; }

  std::array<char, SinkCapacity> &piece_;
  std::size_t length_ = 0;
};

constexpr std::size_t FieldWidthLimit = 64;  // wider fields go to vsnprintf

std::optional<std::size_t> expandPiece(std::array<char, SinkCapacity> &piece, const char *format, va_list args) {
  PieceWriter out(piece);
  for (const char *f = format;;) {
    f = out.copyUntil(f, '%');
    if (f == nullptr) return std::nullopt;
    if (*f == '\0') break;
    ++f;  // past the '%'
    if (*f == '%') {
      if (!out.text("%", 1)) return std::nullopt;
      ++f;
      continue;
    }
    bool left = false;
    bool zeros = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zeros = true;
      else
        break;
    }
    std::size_t width = 0;
    if (*f == '*') {  // the width is an argument; a negative one means '-'
      const int given = va_arg(args, int);
      if (given < 0) left = true;
      width = given < 0 ? 0U - static_cast<unsigned>(given) : static_cast<unsigned>(given);
      if (width > FieldWidthLimit) return std::nullopt;
      ++f;
    } else {
      for (; *f >= '0' && *f <= '9'; ++f) {
        width = width * 10 + static_cast<std::size_t>(*f - '0');
        if (width > FieldWidthLimit) return std::nullopt;
      }
    }
    switch (*f++) {
      case 's': {
        if (zeros) return std::nullopt;
        const char *s = va_arg(args, const char *);
        if (s == nullptr) s = "(null)";
        if (width == 0) {
          if (out.copyUntil(s, '\0') == nullptr) return std::nullopt;
        } else if (!out.field(s, std::strlen(s), width, left)) {
          return std::nullopt;
        }
        break;
      }
      case 'c': {
        if (zeros) return std::nullopt;
        const char c = static_cast<char>(va_arg(args, int));
        if (!out.field(&c, 1, width, left)) return std::nullopt;
        break;
      }
      case 'd': {
        const int value = va_arg(args, int);
        std::array<char, 12> digits;  // sign and ten digits
        std::size_t count = 0;
        auto magnitude = static_cast<unsigned>(value);
        if (value < 0) magnitude = 0U - magnitude;
        do {
          digits[digits.size() - ++count] = static_cast<char>('0' + magnitude % 10);
          magnitude /= 10;
        } while (magnitude != 0);
        const char *number = digits.data() + digits.size() - count;
        if (zeros && !left) {
          // Zeros go between the sign and the digits.
          const std::size_t signLength = value < 0 ? 1 : 0;
          const std::size_t padding = width > count + signLength ? width - count - signLength : 0;
          if ((value < 0 && !out.text("-", 1)) || !out.fill('0', padding) || !out.text(number, count))
            return std::nullopt;
        } else {
          if (value < 0) digits[digits.size() - ++count] = '-';
          if (!out.field(digits.data() + digits.size() - count, count, width, left)) return std::nullopt;
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  piece[out.length()] = '\0';
  return out.length();
}

}  // namespace

// The arguments are walked afresh (va_start again) for each expansion that
// needs them.
int uprintf(const char *format, ...) {
  std::array<char, SinkCapacity> piece;
  va_list args;
  va_start(args, format);
  const std::optional<std::size_t> expanded = expandPiece(piece, format, args);
  va_end(args);
  int length;
  if (expanded) {
    length = static_cast<int>(*expanded);
  } else {
    va_start(args, format);
    length = std::vsnprintf(piece.data(), piece.size(), format, args);
    va_end(args);
  }

  if (length >= 0 && static_cast<std::size_t>(length) < piece.size()) {
    if (FpCapture != nullptr) {
      std::fwrite(piece.data(), 1, static_cast<std::size_t>(length), FpCapture);
      std::fflush(FpCapture);
    }
    if (!traceOn(TRACE_QUIET)) writeScreen(piece.data(), static_cast<std::size_t>(length));
  } else if (length >= 0) {
    // Longer than the piece buffer: expand straight into each stream so that
    // nothing is lost.
    if (FpCapture != nullptr) {
      va_start(args, format);
      std::vfprintf(FpCapture, format, args);
      va_end(args);
      std::fflush(FpCapture);
    }
    if (!traceOn(TRACE_QUIET) && !screenGone) {
      va_start(args, format);
      std::vfprintf(stdout, format, args);
      va_end(args);
      if (std::ferror(stdout)) screenGone = true;
    }
  }
  return length;
}

// ---------------------------------------------------------------------------
// Start-up: banner, options, capture file, status lines.

namespace {

struct HelpLine {
  const char *field;
  const char *description;
};
constexpr std::array helpLines{
    HelpLine{"-3", "Don't trace NetRom layer 3 or above"},
    HelpLine{"-4", "Don't trace NetRom layer 4 or above"},
    HelpLine{"-a <callsign>", "Show ALL frames to or from <callsign>"},
    HelpLine{"-c", "Don't colourise the traces"},
    HelpLine{"-C", "Include colour information in capture file"},
    HelpLine{"-f <callsign>", "Show only frames addressed FROM <callsign>"},
    HelpLine{"-h", "Show this message and exit"},
    HelpLine{"-H", "Show header on separate line to trace"},
    HelpLine{"-i", "Don't trace contents of INP3 routing unicasts"},
    HelpLine{"-j", "Show the raw JSON before each trace"},
    HelpLine{"-k", "Don't show L3RTT info field"},
    HelpLine{"-l", "Suppress blank line between traces"},
    HelpLine{"-n", "Don't trace contents of NetRom nodes broadcasts"},
    HelpLine{"-o <file>", "Output trace to <file>"},
    HelpLine{"-p <portnum>", "Show reports only from <portnum>"},
    HelpLine{"-P <protocol>", "Show only frames with this L3 protocol"},
    HelpLine{"-q", "No display when capturing to file (quiet)"},
    HelpLine{"-r <callsign>", "Show reports only from <callsign>"},
    HelpLine{"-s", "Suppress time stamp"},
    HelpLine{"-t <callsign>", "Show only frames addressed TO <callsign>"},
    HelpLine{"-T <frametype>", "Show only this AX25 frametype, e.g. \"-T UI\""},
    HelpLine{"-u", "Don't display UI frames"},
    HelpLine{"-w <width>", "Display width (default 80 cols)"},
    HelpLine{"-W", "Enable warnings of missing/bad JSON fields"},
};

void showHelp() {
  std::fputs("Usage: zelktrace [options]\n\n", stdout);
  std::fputs("Options:\n\n", stdout);
  for (const HelpLine &line : helpLines) std::printf("   %-16s%s\n", line.field, line.description);
  std::fputs("\n", stdout);
}

// Options that only set or clear a switch.
struct SwitchOption {
  char letter;
  std::int32_t flag;
  bool sets;
};
constexpr std::array switchOptions{
    SwitchOption{'3', TRACE_NETROM, false}, SwitchOption{'4', TRACE_L4, false},
    SwitchOption{'c', TRACE_COLOUR, false}, SwitchOption{'C', TRACE_CAPCOLOUR, true},
    SwitchOption{'H', TRACE_HEADER, true},  SwitchOption{'i', TRACE_INP3, false},
    SwitchOption{'j', TRACE_JSON, true},    SwitchOption{'k', TRACE_L3RTT, false},
    SwitchOption{'l', TRACE_BLANK, false},  SwitchOption{'n', TRACE_NODES, false},
    SwitchOption{'q', TRACE_QUIET, true},   SwitchOption{'s', TRACE_TIME, false},
    SwitchOption{'u', TRACE_UI, false},     SwitchOption{'W', TRACE_WARN, true},
};

// Options that copy their argument into a filter.
struct FilterOption {
  char letter;
  FilterText *filter;
};
constexpr std::array filterOptions{
    FilterOption{'a', &AllFilter}, FilterOption{'f', &SrcFilter},   FilterOption{'P', &ProtoFilter},
    FilterOption{'r', &ReportFilter}, FilterOption{'t', &DstFilter}, FilterOption{'T', &TypeFilter},
};

// The leading '-' makes getopt hand back every word that is not an option
// (as option 1) instead of stopping there, so such words are ignored
// wherever they stand.
constexpr const char OptionLetters[] = "-34a:cCf:hHijklno:p:P:qr:st:T:uw:W";

void copyFilter(FilterText &filter, const char *argument) {
  std::size_t i = 0;
  for (; argument[i] != '\0' && i < FilterCapacity; ++i) filter[i] = argument[i];
  filter[i] = '\0';
}

// Returns false when -h has been handled and the run must end.
bool readOptions(int argc, char **argv) {
  for (int option; (option = getopt(argc, argv, OptionLetters)) != -1;) {
    bool handled = false;
    for (const SwitchOption &s : switchOptions) {
      if (s.letter != option) continue;
      TraceFlags = s.sets ? (TraceFlags | s.flag) : (TraceFlags & ~s.flag);
      handled = true;
    }
    for (const FilterOption &f : filterOptions) {
      if (f.letter != option) continue;
      copyFilter(*f.filter, optarg);
      handled = true;
    }
    if (handled) continue;
    switch (option) {
      case 'h':
        showHelp();
        return false;
      case 'o':
        CaptureFile = optarg;  // used exactly as given, never cut
        break;
      case 'p':
        PortFilter = decimalValue(optarg);
        break;
      case 'w':
        DisplayWidth = decimalValue(optarg);
        break;
      default:  // a word that is not an option, or one getopt has diagnosed
        break;
    }
  }
  return true;
}

// One start-up status line: shown for a set filter, a port filter, or a
// switch in the state named.
struct StatusLine {
  enum Kind { Filter, Port, SwitchClear, SwitchSet } kind;
  const FilterText *filter;
  std::int32_t flag;
  const char *before;  // text before the value (the whole line for switches)
  const char *after;   // text after the value
};
constexpr std::array statusLines{
    StatusLine{StatusLine::Filter, &ReportFilter, 0, "Showing reports from node '", "' only\n"},
    StatusLine{StatusLine::Port, nullptr, 0, "Showing frames to/from port (", ") only\n"},
    StatusLine{StatusLine::Filter, &SrcFilter, 0, "Showing frames with L2 source call '", "' only\n"},
    StatusLine{StatusLine::Filter, &DstFilter, 0, "Showing frames with L2 destination call '", "' only\n"},
    StatusLine{StatusLine::Filter, &AllFilter, 0, "Showing frames to/from L2 call '", "' only\n"},
    StatusLine{StatusLine::Filter, &TypeFilter, 0, "Showing '", "' frames only\n"},
    StatusLine{StatusLine::Filter, &ProtoFilter, 0, "Showing frames with L3 protocol '", "' only\n"},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_UI, "Not showing UI frames\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_NODES, "Not decoding NODES broadcasts\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_INP3, "Not decoding INP3 unicasts\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_NETROM, "Not decoding NetRom Layer 3 or above\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_L4, "Not decoding NetRom Layer 4 or above\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_L3RTT, "Not showing L3RTT frame contents\n", ""},
    StatusLine{StatusLine::SwitchSet, nullptr, TRACE_JSON, "Including JSON data\n", ""},
    StatusLine{StatusLine::SwitchClear, nullptr, TRACE_TIME, "Time stamp disabled\n", ""},
};

void writeStatusLines() {
  for (const StatusLine &line : statusLines) {
    switch (line.kind) {
      case StatusLine::Filter:
        if ((*line.filter)[0] != '\0') uprintf("%s%s%s", line.before, line.filter->data(), line.after);
        break;
      case StatusLine::Port:
        if (PortFilter != 0) uprintf("%s%d%s", line.before, PortFilter, line.after);
        break;
      case StatusLine::SwitchClear:
        if (!traceOn(line.flag)) uprintf("%s", line.before);
        break;
      case StatusLine::SwitchSet:
        if (traceOn(line.flag)) uprintf("%s", line.before);
        break;
    }
  }
}

// Standard output is fully buffered and flushed whenever the input falls
// idle, so a busy stream costs few writes and a quiet one shows each trace
// at once, even through a pipe.
constexpr std::size_t ScreenBufferSize = 1 << 16;
std::array<char, ScreenBufferSize> screenBuffer;

}  // namespace

std::optional<int> startup(int argc, char **argv) {
  std::setvbuf(stdout, screenBuffer.data(), _IOFBF, screenBuffer.size());

  uprintf("\n\"zelktrace\" JSON to AX25 Trace Decoder for ZELK\n");
  uprintf("Version %s, Copyright (C) 2026 the zelktrace developers\n\n", VERSION);
  if (argc <= 1) uprintf("Use 'zelktrace -h' to display help, Ctrl-C exits\n\n");

  if (!readOptions(argc, argv)) return 0;

  if (CaptureFile[0] != '\0') {
    FpCapture = std::fopen(CaptureFile, "w");
    if (FpCapture == nullptr) {
      std::printf("Can't open capture file '%s'\n", CaptureFile);
      return 255;
    }
    std::printf("Capturing traces to file '%s'\n", CaptureFile);
    // The capture must outlive the screen: when the reader of standard
    // output goes away, writes to it fail instead of ending the run.
    std::signal(SIGPIPE, SIG_IGN);
  }

  writeStatusLines();
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Report stream loop.

namespace {

// Bytes that end the framing's tight loop: braces, backslashes, and NUL
// bytes (which end the text for the field reader). Braces inside strings
// count for nothing, but they are rare, and testing for them whatever the
// state keeps each byte's test apart from the quotes before it.
#if defined(__SSE2__)
constexpr std::ptrdiff_t Block = 16;
constexpr std::size_t QuotesWithoutBranches = 4;
// The number of bits set in a byte (the machine need not count them itself).
constexpr std::array<std::uint8_t, 256> QuotesIn = [] {
  std::array<std::uint8_t, 256> counts{};
  for (std::size_t bits = 0; bits < counts.size(); ++bits)
    counts[bits] = static_cast<std::uint8_t>(std::popcount(bits));
  return counts;
}();
#endif

constexpr std::array<bool, 256> Stops = [] {
  std::array<bool, 256> stops{};
  stops['\\'] = stops['\0'] = stops['{'] = stops['}'] = true;
  return stops;
}();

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
      // Store ordinary bytes and quotes, as far as the buffer holds; the
      // quote bookkeeping is done without branches, since quotes come every
      // few bytes. The rest (and a full buffer, which drops the report) is
      // left to pushByte.
      const std::size_t room = ReportCapacity - 1 - r.length;
      const unsigned char *const limit = static_cast<std::size_t>(end - p) < room ? end : p + room;
      char *const out = r.text.data();
      std::uint16_t *const quotes = r.quotes.at.data();
      std::size_t length = r.length;
      std::size_t count = r.quotes.count;
      unsigned inString = r.inString ? 1 : 0;
#if defined(__SSE2__)
      // Sixteen bytes at a time: all are stored, those before the first
      // stop are taken, and the quotes among them noted.
      const __m128i openBrace = _mm_set1_epi8('{');
      const __m128i closeBrace = _mm_set1_epi8('}');
      const __m128i backslash = _mm_set1_epi8('\\');
      const __m128i nul = _mm_setzero_si128();
      const __m128i quoteByte = _mm_set1_epi8('"');
      while (limit - p >= Block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + length), bytes);
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, openBrace), _mm_cmpeq_epi8(bytes, closeBrace)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, nul)))));
        const unsigned taken = stops != 0 ? static_cast<unsigned>(std::countr_zero(stops)) : Block;
        unsigned quoteBits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quoteByte))) & ((1U << taken) - 1);
        const std::size_t found = QuotesIn[quoteBits & 0xFFU] + QuotesIn[quoteBits >> 8];
        // Noted without branches for the usual few quotes; the offsets
        // written past the count are overwritten later.
        for (std::size_t k = 0; k < QuotesWithoutBranches; ++k) {
          quotes[count + k] = static_cast<std::uint16_t>(length + static_cast<std::size_t>(std::countr_zero(quoteBits)));
          quoteBits &= quoteBits - 1;
        }
        for (std::size_t k = QuotesWithoutBranches; k < found; ++k) {
          quotes[count + k] = static_cast<std::uint16_t>(length + static_cast<std::size_t>(std::countr_zero(quoteBits)));
          quoteBits &= quoteBits - 1;
        }
        count += found;
        inString ^= static_cast<unsigned>(found) & 1U;
        length += taken;
        p += taken;
        if (stops != 0) break;
      }
#endif
      for (; p < limit; ++p) {
        const unsigned char byte = *p;
        if (Stops[byte]) break;
        out[length] = static_cast<char>(byte);
        quotes[count] = static_cast<std::uint16_t>(length);  // kept only if it is a quote
        const unsigned quote = byte == '"' ? 1 : 0;
        count += quote;
        inString ^= quote;
        ++length;
      }
      r.length = length;
      r.quotes.count = count;
      r.inString = inString != 0;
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

void feedReports(ReportAssembler &r, const unsigned char *data, std::size_t size) {
  while (size > 0) {
    const FramingStep step = frameBytes(r, data, size);
    data += step.used;
    size -= step.used;
    if (step.outcome == Framing::Report) {
      json_useQuoteIndex(r.text.data(), step.length, &r.quotes);
      process_json(r.text.data());
      json_useQuoteIndex(nullptr, 0, nullptr);
    } else if (step.outcome == Framing::TooLong) {  // the same byte is read again, between reports
      if (traceOn(TRACE_WARN)) std::fputs("[report too long]\n", stdout);
    }
  }
}

namespace {

constexpr std::size_t InputBlockSize = 1 << 16;

bool inputReady() {
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  return poll(&input, 1, 0) > 0;
}

}  // namespace

void runReportStream() {
  static ReportAssembler assembler;
  static std::array<unsigned char, InputBlockSize> block;
  for (;;) {
    // About to wait for input: let what has been traced so far be seen.
    if (!inputReady()) std::fflush(stdout);
    const ssize_t got = read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of input; a read error counts as one
    feedReports(assembler, block.data(), static_cast<std::size_t>(got));
  }
  std::fflush(stdout);
  if (FpCapture != nullptr) {
    std::fclose(FpCapture);
    FpCapture = nullptr;
  }
}

#ifndef ZELKTRACE_LIBRARY
int main(int argc, char **argv) {
  if (const std::optional<int> status = startup(argc, argv)) return *status;
  runReportStream();
  return 0;
}
#endif
