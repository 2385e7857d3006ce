// Runs the zelktrace binary for one golden case and compares its output bytes.
#include "support/golden.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "support/process.h"

namespace {

// A case's bytes go through scratch files: the input is written to one, the child process runs
// with its streams redirected to others, and the results are read back and compared once it has
// finished. Markers in the case's words and expected texts are swapped for the real paths on both
// sides, so the comparison stays exact although the paths differ from run to run. The environment
// and working directory are changed in the test process itself for the child to inherit, so cases
// must run one at a time within a process.
const std::string HintLine = "Use 'zelktrace -h' to display help, Ctrl-C exits\n\n";
const std::string CapturePlaceholder = "@CAPTURE";
const std::string FifoPlaceholder = "@FIFO";

// The search goes on after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, or the loop never ends.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The names in `directory`, "." and ".." aside.
std::vector<std::string> entriesOf(const std::string &directory) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(directory.c_str())) {
    while (const dirent *entry = readdir(dir))
      if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
        names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// The case's environment for the program: set while it is started, and
// taken back afterwards.
struct CaseEnvironment {
  explicit CaseEnvironment(const std::vector<std::string> &settings) {
    unsetenv("NO_COLOR");
    unsetenv("ZELKTRACE_COLOURS");
    for (const std::string &setting : settings) {
      // Only the first '=' splits: "A=b=c" sets A to "b=c", and a bare "A" sets it to the empty
      // string.
      const std::size_t equals = setting.find('=');
      names.push_back(setting.substr(0, equals));
      setenv(names.back().c_str(), equals == std::string::npos ? "" : setting.c_str() + equals + 1, 1);
    }
  }
  ~CaseEnvironment() {
    // Variables are removed, not put back to earlier values. A case that sets TZ changes it for
    // its own run only, because runGoldenCase sets UTC again at each start.
    for (const std::string &name : names) unsetenv(name.c_str());
  }
  std::vector<std::string> names;
};

}  // namespace

std::vector<const GoldenCase *> &goldenRegistry() {
  // Built on the first call, so suites that register during static initialisation find it ready
  // whatever the order of their files. It holds pointers into the case tables, which must stay in
  // place.
  static std::vector<const GoldenCase *> cases;
  return cases;
}

std::string goldenTestName(const testing::TestParamInfo<GoldenCase> &info) {
  std::string name = info.param.name;
  // GoogleTest takes only letters, digits and underscores here, and wants names unique: "a-b" and
  // "a b" both become "a_b" and would clash.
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

  // A named pipe of the case's own, where a case needs a file that is not
  // a regular one: never a device of the machine's, which a fault in the
  // program could replace.
  const bool namesFifo = std::any_of(c.args.begin(), c.args.end(), [](const std::string &arg) {
    return arg.find(FifoPlaceholder) != std::string::npos;
  });
  const std::string fifoPath = namesFifo ? scratchFile(testing::TempDir(), "zelk-fifo") : "";
  if (namesFifo) {
    ASSERT_FALSE(fifoPath.empty()) << "no scratch name for the pipe";
    // mkfifo fails on a path that already exists.
    unlink(fifoPath.c_str());
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0) << "no named pipe";
  }
  const auto placed = [&](const std::string &text) {
    return replaceAll(replaceAll(text, CapturePlaceholder, capturePath), FifoPlaceholder, fifoPath);
  };

  std::vector<std::string> words{ZELKTRACE_BINARY};
  for (const std::string &arg : c.args) words.push_back(placed(arg));
  // A word taken for a file name (a mistyped option) would land here.
  std::string workDir = testing::TempDir() + "zelk-cwd-XXXXXX";
  // mkdtemp fills in the X's in place, so workDir holds the real name from here on.
  ASSERT_NE(mkdtemp(workDir.data()), nullptr) << "no working directory";
  std::array<char, 4096> home{};
  ASSERT_NE(getcwd(home.data(), home.size()), nullptr);
  ASSERT_EQ(chdir(workDir.c_str()), 0);
  Child child;
  std::string error;
  bool started = false;
  {
    // Needed only until the child has started with its own copy; the block's end takes the
    // settings back before the wait.
    const CaseEnvironment environment(c.environment);
    started = spawnChild(words, Redirect{.input = inputPath, .output = outputPath, .error = errorPath}, child, error);
  }
  const int wstatus = started ? finishChild(child) : -1;
  EXPECT_EQ(chdir(home.data()), 0);
  const std::vector<std::string> left = entriesOf(workDir);
  for (const std::string &name : left) {
    ADD_FAILURE() << "a file was created in the working directory: " << name;
    // Emptied name by name, because rmdir removes only an empty directory.
    unlink((workDir + "/" + name).c_str());
  }
  rmdir(workDir.c_str());
  // A failed ASSERT returns from the function, so these wait until the working directory is
  // restored and cleared.
  ASSERT_TRUE(started) << error;
  ASSERT_NE(wstatus, -1) << "cannot wait for zelktrace";
  ASSERT_TRUE(WIFEXITED(wstatus)) << "zelktrace died with signal " << WTERMSIG(wstatus);

  EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
  std::string expected = c.output;
  // With no arguments the program is expected to print the banner, the hint, then the case's text.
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
    EXPECT_EQ(readFile(errorPath), replaceAll(*c.errors, FifoPlaceholder, fifoPath)) << "standard error";
    unlink(errorPath.c_str());
  }
  unlink(inputPath.c_str());
  unlink(outputPath.c_str());
  unlink(capturePath.c_str());
  if (namesFifo) {
    struct stat status {};
    // lstat does not follow links, so a link or regular file put in the pipe's place is noticed.
    EXPECT_TRUE(lstat(fifoPath.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) << "the named pipe was replaced";
    unlink(fifoPath.c_str());
  }
}
