// The filter, end to end: "vokra -" with bytes on standard input, checked for
// exactly what it writes to standard output and standard error and how it
// ends, read and write errors and a reader that goes away included.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/settings.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

struct Filtered {
  std::string out, err;
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
};

// Runs the binary with `arguments` in `cwd`, standard input read from the
// file `input`; standard output goes to a pipe, or to `outFd` when given
// (then `out` stays empty).
Filtered filter(const std::vector<std::string>& arguments, const std::string& input,
                const std::string& cwd, int outFd = -1) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  BinaryArguments binary(arguments);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    const int in = ::open(input.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(outFd >= 0 ? outFd : out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    binary.exec();
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Filtered result;
  result.out = drain(out[0]);
  result.err = drain(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

struct Case {
  std::string_view name;
  std::vector<std::string> arguments;
  std::string_view input;
  std::string expectedOut;
  std::string_view expectedErr;
  int status;
};

vokra::Options letters(std::string_view text) {
  vokra::Options options;
  EXPECT_TRUE(vokra::takeOptionLetters(text, options));
  return options;
}

TEST(Filter, WritesTheOptimizedPageAndNothingElse) {
  TempDir dir;
  std::string big;
  while (big.size() < 3'000'000) big += kPage;
  // Inline lines: tens of thousands of small chunks, gathered into blocks.
  std::string inlines;
  while (inlines.size() < 1'000'000) inlines += "<b>x</b>\n<i>y  z</i>\n";
  const Case cases[] = {
      {"page", {"-"}, kPage, optimized(kPage), "", 0},
      {"options", {"-", "--rdct"}, kPage, optimized(kPage, letters("rdct")), "", 0},
      {"the command line's letter rules", {"-", "--sa"}, kPage,
       optimized(kPage, letters("a")), "", 0},
      {"empty input", {"-"}, "", "", "", 0},
      {"empty options group", {"-", "--"}, kSmallPage, optimized(kSmallPage), "", 0},
      // Much more than the pipe and the read block hold, so the output is
      // written while the input is still coming.
      {"long page", {"-", "--c"}, big, optimized(big, letters("c")), "", 0},
      {"many chunks", {"-"}, inlines, optimized(inlines), "", 0},
      // What the filter refuses, on standard error only.
      {"bad option", {"-", "--rS"}, kPage, "", "ERROR: Bad option :(\n\n", 2},
      {"a command", {"-", "-b"}, kPage, "", "ERROR: Bad command :(\n\n", 2},
      {"a command and options", {"-", "-b", "--r"}, kPage, "", "ERROR: Bad command :(\n\n", 2},
      {"options then more", {"-", "--r", "--d"}, kPage, "", "ERROR: Bad command :(\n\n", 2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string input = dir.path() + "/input";
    writeFile(input, row.input);
    const Filtered got = filter(row.arguments, input, dir.path());
    EXPECT_TRUE(got.out == row.expectedOut) << got.out.substr(0, 200);
    EXPECT_EQ(got.err, row.expectedErr);
    EXPECT_EQ(got.status, row.status);
  }
}

TEST(Filter, ReadAndWriteErrorsEndItWithStatusTwo) {
  TempDir dir;
  // A directory as standard input cannot be read.
  Filtered got = filter({"-"}, dir.path(), dir.path());
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "ERROR: Cannot read standard input.\n\n");
  EXPECT_EQ(got.status, 2);

  // A full device as standard output cannot be written.
  const std::string input = dir.path() + "/input";
  writeFile(input, kPage);
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  got = filter({"-"}, input, dir.path(), full);
  EXPECT_EQ(got.err, "ERROR: Cannot write standard output.\n\n");
  EXPECT_EQ(got.status, 2);
  // Chunks that come before the end are written before more input is read:
  // that write fails too.
  std::string inlines;
  while (inlines.size() < 200'000) inlines += "<b>x</b>\n<i>y</i>\n";
  writeFile(input, inlines);
  got = filter({"-"}, input, dir.path(), full);
  ::close(full);
  EXPECT_EQ(got.err, "ERROR: Cannot write standard output.\n\n");
  EXPECT_EQ(got.status, 2);
}

TEST(Filter, AReaderThatGoesAwayEndsItQuietly) {
  TempDir dir;
  const std::string input = dir.path() + "/input";
  writeFile(input, kPage);
  int closed[2];
  ASSERT_EQ(::pipe(closed), 0);
  ::close(closed[0]);  // nobody reads
  Filtered got = filter({"-"}, input, dir.path(), closed[1]);
  ::close(closed[1]);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.signal, SIGPIPE);
}

TEST(Filter, WritesOutputBeforeTheInputEnds) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  BinaryArguments binary({"-"});
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    binary.exec();
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // Two inline lines: the first is a chunk of its own once the second has
  // begun, with the look-ahead's worth of bytes after it.
  const std::string_view first = "<b>x</b>\n<i>y</i>\n<p>and more text after them\n";
  ASSERT_EQ(::write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  pollfd ready = {out[0], POLLIN, 0};
  const int polled = ::poll(&ready, 1, 20000);
  std::string early;
  if (polled == 1) {
    char block[64];
    const ssize_t got = ::read(out[0], block, sizeof block);
    if (got > 0) early.assign(block, static_cast<std::size_t>(got));
  }
  ::close(in[1]);
  const std::string rest = drain(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(polled, 1) << "no output while the input was still open";
  EXPECT_EQ(early, "<b>x</b>");
  EXPECT_EQ(early + rest, optimized(first));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Filter, AFileNamedDashIsReachedAsDotSlashDash) {
  TempDir dir;
  writeFile(dir.path() + "/-", kSmallPage);
  const std::string input = dir.path() + "/input";
  writeFile(input, kPage);
  // "-" stays the filter, though a file has that name ...
  Filtered got = filter({"-"}, input, dir.path());
  EXPECT_EQ(got.out, optimized(kPage));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(readFile(dir.path() + "/-"), std::string(kSmallPage));
  // ... and "./-" is the page.
  got = filter({"./-"}, input, dir.path());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, std::string(kBanner) + optimizeLines("./-", kSmallPage, optimized(kSmallPage)));
  EXPECT_EQ(readFile(dir.path() + "/-"), optimized(kSmallPage));
}

}  // namespace
