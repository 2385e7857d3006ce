// Runs the zelktrace binary for one golden case and compares its output bytes.
#include "support/golden.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char **environ;

namespace {

const std::string HintLine = "Use 'zelktrace -h' to display help, Ctrl-C exits\n\n";
const std::string CapturePlaceholder = "@CAPTURE";

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string scratchPath(const std::string &what) {
  std::string path = testing::TempDir() + "zelk-" + what + "-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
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
  setenv("TZ", "UTC", 1);
  const std::string inputPath = scratchPath("in");
  const std::string outputPath = scratchPath("out");
  const std::string capturePath = scratchPath("capture");
  unlink(capturePath.c_str());  // the case decides whether it exists
  {
    std::ofstream(inputPath, std::ios::binary) << c.input;
  }

  std::vector<std::string> words{ZELKTRACE_BINARY};
  for (const std::string &arg : c.args) words.push_back(replaceAll(arg, CapturePlaceholder, capturePath));
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus)) << "zelktrace died with signal " << WTERMSIG(wstatus);

  EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
  std::string expected = c.output;
  if (!c.wholeOutput) expected = Banner + (c.args.empty() ? HintLine : "") + expected;
  EXPECT_EQ(readFile(outputPath), replaceAll(expected, CapturePlaceholder, capturePath));
  const bool namesCapture = std::any_of(c.args.begin(), c.args.end(), [](const std::string &arg) {
    return arg.find(CapturePlaceholder) != std::string::npos;
  });
  if (c.capture) {
    EXPECT_EQ(access(capturePath.c_str(), F_OK), 0) << "no capture file was written";
    EXPECT_EQ(readFile(capturePath), replaceAll(*c.capture, CapturePlaceholder, capturePath));
  } else if (namesCapture) {
    EXPECT_NE(access(capturePath.c_str(), F_OK), 0) << "a capture file was written";
  }
  unlink(inputPath.c_str());
  unlink(outputPath.c_str());
  unlink(capturePath.c_str());
}
