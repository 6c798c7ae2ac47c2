// optimizeFile on POSIX: an output name held by a link, a directory or a
// FIFO is refused and what it leads to is left alone; a stop signal ends a
// pass on the spot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "files/optimize_file.h"
#include "files/stop_signals.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

TEST(OptimizeFile, RefusesAnOutputThatIsNoPlainFile) {
  TempDir dir;
  writeFile(dir / "in.html", kPage);
  writeFile(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  for (std::string_view name : {"link", "dangling", "folder", "fifo"}) {
    SCOPED_TRACE(name);
    std::string printed = captureStdout([&] {
      EXPECT_FALSE(vokra::optimizeFile(dir / "in.html", dir / name, {}));
    });
    EXPECT_EQ(printed, "ERROR: Cannot open output file.\n\n");
  }
  EXPECT_EQ(readFile(dir / "victim"), "precious");
  EXPECT_FALSE(present(dir / "nowhere"));
}

// The real files, processors to spare, and a SIGINT to the reading thread
// once so many bytes are read.
class InterruptingPlatform : public vokra::SystemPlatform {
 public:
  explicit InterruptingPlatform(std::int64_t after) : after_(after) {}
  unsigned processors() override { return 4; }
  std::unique_ptr<vokra::InputFile> openInput(const std::string& path,
                                              vokra::Links links) override {
    auto real = vokra::SystemPlatform::openInput(path, links);
    if (!real) return real;
    return std::make_unique<Input>(std::move(real), after_);
  }

 private:
  struct Input : vokra::InputFile {
    Input(std::unique_ptr<vokra::InputFile> real, std::int64_t left)
        : real_(std::move(real)), left_(left) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
      const std::ptrdiff_t count = real_->read(buffer, capacity);
      if (count > 0 && (left_ -= count) <= 0) ::raise(SIGINT);
      return count;
    }
    bool stamp(vokra::FileStamp& stamp) override { return real_->stamp(stamp); }
    std::unique_ptr<vokra::InputFile> real_;
    std::int64_t left_;
  };
  std::int64_t after_;
};

// Run in a child process of its own, as the signal stays asked for: the
// pass (and with it the threads that read and write for a large page)
// ends without a message, the partial output removed and the page as it
// was. A pass that does not end is ended by the alarm.
TEST(OptimizeFileDeathTest, StopSignalEndsThePassAndRemovesTheOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string page;
  while (page.size() < (std::size_t{6} << 20)) page += kPage;
  for (const bool overlapped : {false, true}) {
    SCOPED_TRACE(overlapped ? "overlapped" : "one thread");
    EXPECT_EXIT(
        {
          ::alarm(60);
          TempDir dir;
          writeFile(dir / "in.html", page);
          if (overlapped) vokra::overlappedPassFrom = 0;
          vokra::catchStopSignals();
          InterruptingPlatform interrupting(std::int64_t{2} << 20);
          vokra::ScopedPlatform scoped(interrupting);
          bool passed = true;
          std::string printed = captureStdout([&] {
            passed = vokra::optimizeFile(dir / "in.html", dir / "out", {});
          });
          const bool clean = !passed && printed.empty() &&
                             !present(dir / "out") &&
                             readFile(dir / "in.html") == page &&
                             vokra::stopSignal() == SIGINT;
          std::_Exit(clean ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
