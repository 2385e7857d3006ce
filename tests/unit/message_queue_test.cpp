// Message queue: the room each kind of line may take while standard error
// has stopped taking text, and the line that counts those that found none.
#include "core/message_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/message_line.h"

namespace {

// A line of `length` bytes, its newline included.
std::string lineOf(std::size_t length, char fill) { return std::string(length - 1, fill) + "\n"; }

// Standard error on a pipe of one page that nobody reads until `drain`,
// and back where it was at the end.
class StalledStandardError {
 public:
  StalledStandardError() {
    saved_ = dup(STDERR_FILENO);
    EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
    fcntl(ends_[1], F_SETPIPE_SZ, 4096);
    EXPECT_EQ(dup2(ends_[1], STDERR_FILENO), STDERR_FILENO);
    close(ends_[1]);
  }
  ~StalledStandardError() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  // Reads until the queue is closed and standard error is put back.
  std::string drain() {
    std::string text;
    std::thread reader([&] {
      char block[4096];
      for (ssize_t got; (got = read(ends_[0], block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    });
    closeMessageQueue();
    dup2(saved_, STDERR_FILENO);  // the pipe's last writer gone: the reader ends
    reader.join();
    close(ends_[0]);
    return text;
  }

 private:
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

// The first line, longer than the pipe holds, keeps the writer in one
// write: nothing leaves the ring until the test reads, so the room each
// kind may take is exact. Summaries fill the ring up to the room kept for
// notes and failures; two of the longest notes still fit there, and two of
// the longest failures after them, and the lines that did not fit are
// counted in a line of their own.
TEST(MessageQueue, NotesAndFailuresKeepTheirRoomAndTheRestIsCounted) {
  StalledStandardError stalled;
  openMessageQueue();
  const std::string first = lineOf(6000, 'f');
  ASSERT_TRUE(queueMessage(first.data(), first.size(), MessageKind::Summary));
  const std::string summary = lineOf(1000, 's');
  std::size_t summaries = 0;
  while (queueMessage(summary.data(), summary.size(), MessageKind::Summary)) ++summaries;
  EXPECT_GT(summaries, 20U);
  const std::string longest = lineOf(MessageCapacity, 'n');
  EXPECT_TRUE(queueMessage(longest.data(), longest.size(), MessageKind::Note));
  EXPECT_TRUE(queueMessage(longest.data(), longest.size(), MessageKind::Note));
  EXPECT_FALSE(queueMessage(longest.data(), longest.size(), MessageKind::Note));
  const std::string failure = lineOf(MessageCapacity, 'e');
  EXPECT_TRUE(queueMessage(failure.data(), failure.size(), MessageKind::Failure));
  EXPECT_TRUE(queueMessage(failure.data(), failure.size(), MessageKind::Failure));
  EXPECT_FALSE(queueMessage(failure.data(), failure.size(), MessageKind::Failure));
  const std::string said = stalled.drain();
  std::string expected = first;
  for (std::size_t i = 0; i < summaries; ++i) expected += summary;
  expected += longest + longest + failure + failure;
  expected += "zelktrace: 3 messages not written: standard error fell behind\n";
  // Whole streams of lines: a mismatch is reported without dumping them.
  EXPECT_EQ(said.size(), expected.size());
  EXPECT_TRUE(said == expected) << said.substr(said.size() > 100 ? said.size() - 100 : 0);
}

}  // namespace
