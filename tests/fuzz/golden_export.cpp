// Writes the seed corpus of the fuzz target: every golden case's input,
// behind the settings prefix that its command line amounts to, and once more
// with every switch on. Usage: golden_export <directory> (emptied first).
//
// The real start-up runs on each case's words, so every file it names is
// put in a scratch directory of the export's own (its working directory
// meanwhile, removed at the end): start-up may create, truncate or replace a
// file it is given, and a device of the machine's must never be one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/sink.h"
#include "fuzz_settings.h"
#include "run/mqtt.h"
#include "run/startup.h"
#include "support/golden.h"

namespace {

// Settings as at load time, and getopt ready to start afresh.
void resetStartup() {
  resetSettings();
  optind = 0;
}

std::uint8_t widthIndex(std::int32_t width) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < fuzz::Widths.size(); ++i)
    if (std::llabs(std::int64_t{fuzz::Widths[i]} - width) < std::llabs(std::int64_t{fuzz::Widths[best]} - width))
      best = i;
  return static_cast<std::uint8_t>(best);
}

// The filter table entry for the first filter the settings hold, if any.
std::uint8_t filterIndex() {
  // The first item of each filter: the settings prefix names one item.
  const auto firstItem = [](const FilterList &list) { return list.count != 0 ? list.items[0].text.data() : ""; };
  const std::pair<fuzz::FilterKind, const char *> set[] = {
      {fuzz::FilterKind::Report, firstItem(ReportFilter)}, {fuzz::FilterKind::Port, firstItem(PortFilter)},
      {fuzz::FilterKind::Src, firstItem(SrcFilter)},       {fuzz::FilterKind::Dst, firstItem(DstFilter)},
      {fuzz::FilterKind::All, firstItem(AllFilter)},       {fuzz::FilterKind::Proto, firstItem(ProtoFilter)},
      {fuzz::FilterKind::Type, firstItem(TypeFilter)}};
  for (const auto &[kind, text] : set) {
    if (text[0] == '\0') continue;
    for (std::size_t i = 0; i < fuzz::Filters.size(); ++i)
      if (fuzz::Filters[i].kind == kind && std::strcmp(fuzz::Filters[i].text, text) == 0)
        return static_cast<std::uint8_t>(i);
    return 0;
  }
  return 0;
}

std::string prefix(std::int32_t flags, std::uint8_t width, std::uint8_t filter, fuzz::Capture capture) {
  const std::int32_t bits = flags ^ TRACE_DEFAULT;
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF), static_cast<char>(width),
          static_cast<char>((filter << 4) | static_cast<int>(capture))};
}

// The scratch directory every file of a case goes in.
std::string scratchDir;

// `arg` with each file the golden harness would make for the case, and any
// word naming a device, put in the scratch directory. A placeholder may
// stand alone or inside a word ("-o@CAPTURE", "--heard-file=@CAPTURE").
std::string scratchWord(std::string arg) {
  for (const std::string placeholder : {"@CAPTURE", "@FIFO"})
    for (std::size_t at = arg.find(placeholder); at != std::string::npos; at = arg.find(placeholder, at))
      arg.replace(at, placeholder.size(), scratchDir + "/file");
  if (const std::size_t at = arg.find("/dev/"); at != std::string::npos && (at == 0 || arg[at - 1] == '='))
    arg.replace(at, arg.size() - at, scratchDir + "/device");
  return arg;
}

// The prefix equal to a golden case's command line, found by running the
// real start-up on it.
std::string prefixFor(const GoldenCase &c) {
  resetStartup();
  std::vector<std::string> words{"zelktrace"};
  for (const std::string &arg : c.args) words.push_back(scratchWord(arg));
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  startup(static_cast<int>(words.size()), argv.data());
  const bool captured = capturing();
  dropCapture();
  // A client start-up readied for --mqtt (never connected) is let go, as
  // the next case readies its own.
  closeMqttInput();
  const std::string bytes = prefix(
      TraceFlags & 0xFFFF, static_cast<std::uint8_t>(widthIndex(DisplayWidth) | static_cast<int>(PayloadText) << 4),
      filterIndex(), captured ? fuzz::Capture::Checked : fuzz::Capture::None);
  resetStartup();
  return bytes;
}

std::string fileName(const std::string &name) {
  std::string out;
  for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: golden_export <directory>\n");
    return 2;
  }
  // Start-up writes its banner and status lines; they are not wanted here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  // Nor are the lines it writes on standard error for the cases that fail on
  // purpose (getopt's diagnostics, ignored words, a capture file that cannot
  // be opened): in the build's output they would read like failures.
  opterr = 0;
  const int errors = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (errors < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) return 1;
  close(null);

  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const char *temp = std::getenv("TMPDIR");
  std::string scratch = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/golden-export-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) {
    dprintf(errors, "golden_export: no scratch directory\n");
    return 1;
  }
  scratchDir = scratch;
  const std::string everythingOn = prefix(0xFFFF & ~TRACE_QUIET, widthIndex(20), 0, fuzz::Capture::Checked);
  std::size_t n = 0;
  for (const GoldenCase *c : goldenRegistry()) {
    const std::string base = std::to_string(n++) + "_" + fileName(c->name);
    std::ofstream(dir / base, std::ios::binary) << prefixFor(*c) << c->input;
    std::ofstream(dir / (base + "_all"), std::ios::binary) << everythingOn << c->input;
  }
  if (chdir("/") != 0) return 1;
  std::error_code gone;
  std::filesystem::remove_all(scratchDir, gone);
  // Quiet on success: the build's own line says what this step does.
  if (n == 0) {
    dprintf(errors, "golden_export: no golden cases to export\n");
    return 1;
  }
  return 0;
}
