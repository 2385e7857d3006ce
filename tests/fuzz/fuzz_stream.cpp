// Fuzz target: arbitrary bytes through the report framing and every decoder,
// under the settings that the input's first bytes choose. Besides crashes and
// sanitizer reports it checks three promises the decoder makes about hostile
// input: the framer never outgrows its buffer, any input at all is followed
// by a clean start within one buffer's worth of bytes, and no raw control
// byte from a report reaches the trace text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decode/l2.h"
#include "fuzz_settings.h"
#include "core/settings.h"
#include "core/sink.h"
#include "run/framing.h"
#include "run/stream.h"
#include "report/quote_index.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A colour sequence as the decoder writes it: ESC '[' digits and ';' then 'm'.
bool isColourSequence(std::string_view piece) {
  if (piece.size() < 3 || piece[0] != '\033' || piece[1] != '[' || piece.back() != 'm') return false;
  for (const char c : piece.substr(2, piece.size() - 3))
    if (!((c >= '0' && c <= '9') || c == ';')) return false;
  return true;
}

// Bytes that may stand in trace text: printable ones, bytes from 0x80 up
// (UTF-8), and the layout bytes TAB, LF and CR.
bool safeForTerminal(unsigned char c) {
  return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r';
}

// The capture of a checked run: every piece the sink expands arrives here
// whole and is inspected, then dropped.
void checkPiece(const char *data, std::size_t size) {
  const std::string_view piece(data, size);
  if (isColourSequence(piece)) return;
  for (const char c : piece)
    if (!safeForTerminal(static_cast<unsigned char>(c))) fail("control byte in trace text");
}

void setFilter(FilterText &filter, const char *text) {
  std::strncpy(filter.data(), text, FilterCapacity);
  filter[FilterCapacity] = '\0';
}

void applySettings(const fuzz::Settings &s) {
  TraceFlags = s.flags;
  DisplayWidth = s.width;
  PortFilter = 0;
  for (FilterText *f : {&ReportFilter, &SrcFilter, &DstFilter, &AllFilter, &ProtoFilter, &TypeFilter})
    (*f)[0] = '\0';
  switch (s.filter.kind) {
    case fuzz::FilterKind::None: break;
    case fuzz::FilterKind::Report: setFilter(ReportFilter, s.filter.text); break;
    case fuzz::FilterKind::Port: PortFilter = std::atoi(s.filter.text); break;
    case fuzz::FilterKind::Src: setFilter(SrcFilter, s.filter.text); break;
    case fuzz::FilterKind::Dst: setFilter(DstFilter, s.filter.text); break;
    case fuzz::FilterKind::All: setFilter(AllFilter, s.filter.text); break;
    case fuzz::FilterKind::Proto: setFilter(ProtoFilter, s.filter.text); break;
    case fuzz::FilterKind::Type: setFilter(TypeFilter, s.filter.text); break;
  }
  switch (s.capture) {
    case fuzz::Capture::None: break;
    case fuzz::Capture::Checked:
    case fuzz::Capture::CheckedToo: tapCapture(checkPiece); break;
    case fuzz::Capture::DevNull: useCapture(open("/dev/null", O_WRONLY | O_CLOEXEC), "/dev/null"); break;
  }
}

void decodeStream(const unsigned char *data, std::size_t size, std::size_t chunk) {
  static ReportAssembler assembler;
  assembler = ReportAssembler{};
  if (chunk == 0) chunk = size;
  for (std::size_t at = 0; at < size; at += chunk)
    feedReports(assembler, data + at, size - at < chunk ? size - at : chunk);
}

// Pushes one byte as the stream loop does, checking the framer's state.
Framing pushChecked(ReportAssembler &r, unsigned char byte) {
  Framing result = pushByte(r, byte);
  if (result == Framing::TooLong) {
    if (r.depth != 0 || r.inString || r.escape) fail("framer not reset after an over-long report");
    result = pushByte(r, byte);
  }
  if (r.length >= ReportCapacity) fail("report buffer overrun");
  if (r.depth < 0) fail("negative nesting depth");
  if (result == Framing::Report && std::strlen(r.text.data()) >= ReportCapacity)
    fail("report text not terminated inside its buffer");
  return result;
}

// Whatever state the input leaves the framer in, one buffer's worth of
// ordinary bytes brings it back between reports, and the next report is
// framed exactly.
void checkFraming(const unsigned char *data, std::size_t size) {
  static ReportAssembler r;
  r = ReportAssembler{};
  for (std::size_t i = 0; i < size; ++i) pushChecked(r, data[i]);
  for (std::size_t i = 0; i < ReportCapacity; ++i) pushChecked(r, 'x');
  if (r.depth != 0 || r.inString || r.escape) fail("framer did not resynchronise");
  constexpr std::string_view probe = "{\"k\":1}";
  Framing last = Framing::More;
  for (const char c : probe) last = pushChecked(r, static_cast<unsigned char>(c));
  if (last != Framing::Report || std::string_view(r.text.data()) != "\"k\":1")
    fail("report after resynchronisation not framed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Trace text is checked through the capture; the screen copy, written in
  // the sink's large blocks, is thrown away.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < fuzz::PrefixSize) return 0;
  const fuzz::Settings settings = fuzz::decodePrefix(data, TRACE_DEFAULT);
  const unsigned char *stream = data + fuzz::PrefixSize;
  const std::size_t streamSize = size - fuzz::PrefixSize;

  applySettings(settings);
  decodeStream(stream, streamSize, settings.chunk);
  tapCapture(nullptr);
  dropCapture();

  checkFraming(stream, streamSize);
  return 0;
}
