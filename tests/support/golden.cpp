// Runs the zelktrace binary for one golden case and compares its output bytes.
#include "support/golden.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "support/process.h"

namespace {

const std::string HintLine = "Use 'zelktrace -h' to display help, Ctrl-C exits\n\n";
const std::string CapturePlaceholder = "@CAPTURE";
const std::string ProgramPlaceholder = "@PROGRAM";

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::vector<const GoldenCase *> &goldenRegistry() {
  static std::vector<const GoldenCase *> cases;
  return cases;
}

std::string goldenTestName(const testing::TestParamInfo<GoldenCase> &info) {
  std::string name = info.param.name;
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

void runGoldenCase(const GoldenCase &c) {
  using namespace zelktest;
  setenv("TZ", "UTC", 1);
  const std::string inputPath = scratchFile(testing::TempDir(), "zelk-in");
  const std::string outputPath = scratchFile(testing::TempDir(), "zelk-out");
  const std::string capturePath = scratchFile(testing::TempDir(), "zelk-capture");
  const std::string errorPath = c.errors ? scratchFile(testing::TempDir(), "zelk-err") : "";
  ASSERT_FALSE(inputPath.empty() || outputPath.empty() || capturePath.empty() || (c.errors && errorPath.empty()))
      << "no scratch files";
  unlink(capturePath.c_str());  // the case decides whether it exists
  ASSERT_TRUE(writeFile(inputPath, c.input));

  std::vector<std::string> words{ZELKTRACE_BINARY};
  for (const std::string &arg : c.args) words.push_back(replaceAll(arg, CapturePlaceholder, capturePath));
  Child child;
  std::string error;
  ASSERT_TRUE(spawnChild(words, Redirect{.input = inputPath, .output = outputPath, .error = errorPath}, child, error)) << error;
  const int wstatus = finishChild(child);
  ASSERT_NE(wstatus, -1) << "cannot wait for zelktrace";
  ASSERT_TRUE(WIFEXITED(wstatus)) << "zelktrace died with signal " << WTERMSIG(wstatus);

  EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
  std::string expected = c.output;
  if (!c.wholeOutput) expected = Banner + (c.args.empty() ? HintLine : "") + expected;
  EXPECT_EQ(readFile(outputPath), replaceAll(expected, CapturePlaceholder, capturePath));
  const bool namesCapture = std::any_of(c.args.begin(), c.args.end(), [](const std::string &arg) {
    return arg.find(CapturePlaceholder) != std::string::npos;
  });
  if (c.capture) {
    EXPECT_TRUE(fileExists(capturePath)) << "no capture file was written";
    EXPECT_EQ(readFile(capturePath), replaceAll(*c.capture, CapturePlaceholder, capturePath));
  } else if (namesCapture) {
    EXPECT_FALSE(fileExists(capturePath)) << "a capture file was written";
  }
  if (c.errors) {
    EXPECT_EQ(readFile(errorPath), replaceAll(*c.errors, ProgramPlaceholder, ZELKTRACE_BINARY)) << "standard error";
    unlink(errorPath.c_str());
  }
  unlink(inputPath.c_str());
  unlink(outputPath.c_str());
  unlink(capturePath.c_str());
}
