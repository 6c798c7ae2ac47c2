// optimizeFile: the file entry point must give the bytes the in-memory entry
// point gives, however the input arrives, and must open its files in order.
#include "files/optimize_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/failing_platform.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

// A machine with processors to spare, so a large page is read ahead and
// written behind on threads of their own.
class SparePlatform : public vokra::SystemPlatform {
 public:
  unsigned processors() override { return 4; }
};

// Hands out the input a few bytes at a time, as a slow pipe would.
class TricklePlatform : public SparePlatform {
 public:
  std::unique_ptr<vokra::InputFile> openInput(const std::string& path,
                                              vokra::Links links) override {
    auto real = vokra::SystemPlatform::openInput(path, links);
    if (!real) return real;
    return std::make_unique<Trickle>(std::move(real));
  }

 private:
  struct Trickle : vokra::InputFile {
    explicit Trickle(std::unique_ptr<vokra::InputFile> real)
        : real_(std::move(real)) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
      return real_->read(buffer, std::min<std::size_t>(capacity, 3));
    }
    bool stamp(vokra::FileStamp& stamp) override { return real_->stamp(stamp); }
    std::unique_ptr<vokra::InputFile> real_;
  };
};

// A page of at least `size` bytes, larger than one read block, so blocks
// meet inside the text.
std::string largePage(std::size_t size = 200 * 1024) {
  std::string page;
  while (page.size() < size) {
    page += kPage;
    page += kSmallPage;
  }
  return page;
}

// Takes every page, however small, through the threads that read ahead and
// write behind, while it lives.
class EveryPageOverlapped {
 public:
  EveryPageOverlapped() : kept_(vokra::overlappedPassFrom) {
    vokra::overlappedPassFrom = 0;
  }
  ~EveryPageOverlapped() { vokra::overlappedPassFrom = kept_; }

 private:
  std::int64_t kept_;
};

TEST(OptimizeFile, GivesTheInMemoryResultWhateverTheReads) {
  struct Case {
    std::string_view name;
    std::string page;
    vokra::Options options;
    bool trickle;
  };
  vokra::Options all;
  all.replaceStrongEm = all.dropClosingPLi = all.smartComments = true;
  all.capitalizeTags = all.dropMetaContentType = all.dropAlt = true;
  const Case cases[] = {
      {"sample page", std::string(kPage), {}, false},
      {"sample page, every option", std::string(kPage), all, false},
      {"empty page", "", {}, false},
      {"large page", largePage(), {}, false},
      {"large page, short reads", largePage(), {}, true},
      // More than the blocks the threads keep in flight, so they go round.
      {"page of many blocks", largePage(2 << 20), {}, false},
      {"bytes 0 to 255",
       [] {
         std::string bytes;
         for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
         return bytes;
       }(),
       {},
       false},
  };
  TempDir dir;
  TricklePlatform trickle;
  SparePlatform spare;
  for (const bool overlapped : {false, true}) {
    std::optional<EveryPageOverlapped> overlap;
    if (overlapped) overlap.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (overlapped ? ", overlapped" : ""));
      writeFile(dir / "in.html", c.page);
      // A stale output longer than the result shows the output is truncated.
      writeFile(dir / "out", std::string(300 * 1024, 'x'));
      std::optional<vokra::ScopedPlatform> scoped;
      if (c.trickle) {
        scoped.emplace(trickle);
      } else if (overlapped) {
        scoped.emplace(spare);
      }
      const std::string expected = vokra::optimize(c.page, c.options);
      vokra::PassOutcome outcome;
      std::string printed = captureStdout([&] {
        EXPECT_TRUE(vokra::optimizeFile(dir / "in.html", dir / "out", c.options,
                                        vokra::Links::Follow, &outcome));
      });
      EXPECT_EQ(printed, "");
      EXPECT_EQ(outcome.written, static_cast<std::int64_t>(expected.size()));
      EXPECT_EQ(outcome.unchanged, expected == c.page);
      outcome = {};  // lets go of the files
      EXPECT_TRUE(readFile(dir / "out") == expected);
      EXPECT_TRUE(readFile(dir / "in.html") == c.page);
    }
  }
}

// Passes each page through optimizeFile on both thread paths and expects
// it told unchanged exactly when it is `done`.
void expectUnchangedOnlyFor(const std::string& done,
                            std::initializer_list<std::string> pages,
                            const vokra::Options& options) {
  TempDir dir;
  SparePlatform spare;
  vokra::ScopedPlatform scoped(spare);
  for (const bool overlapped : {false, true}) {
    std::optional<EveryPageOverlapped> overlap;
    if (overlapped) overlap.emplace();
    int index = 0;
    for (const std::string& page : pages) {
      SCOPED_TRACE("page " + std::to_string(index++) +
                   (overlapped ? ", overlapped" : ""));
      writeFile(dir / "in.html", page);
      vokra::PassOutcome outcome;
      EXPECT_TRUE(vokra::optimizeFile(dir / "in.html", dir / "out", options,
                                      vokra::Links::Follow, &outcome));
      EXPECT_EQ(outcome.unchanged, page == done);
    }
  }
}

// A page already optimized is told apart from one whose last bytes change,
// however it is read and written.
TEST(OptimizeFile, TellsAnUnchangedPage) {
  const std::string done = vokra::optimize(largePage(2 << 20), {});
  ASSERT_EQ(vokra::optimize(done, {}), done);
  ASSERT_NE(vokra::optimize(done + "a  b", {}), done + "a  b");
  expectUnchangedOnlyFor(done, {done, done + "a  b"}, {});
}

// So is a page of one line of megabytes, whose output comes only at its
// end: the output is then compared with the file, not with a copy of it,
// whether the change is at the end or in the middle of the line, and also
// where it leaves the length as it was (capitalized tags).
TEST(OptimizeFile, TellsAnUnchangedPageOfOneLongLine) {
  std::string line;
  while (line.size() < (std::size_t{6} << 20)) line += "<p>Some <b>text</b> of a long line. ";
  vokra::Options capitalize;
  capitalize.capitalizeTags = true;
  const std::string done = vokra::optimize(line, capitalize);
  ASSERT_EQ(vokra::optimize(done, capitalize), done);
  ASSERT_EQ(done.find('\n'), std::string::npos);
  std::string lowerTag = done;
  lowerTag.replace(lowerTag.find("<B>", lowerTag.size() / 2), 3, "<b>");
  std::string middle = done;
  middle.insert(middle.size() / 2 + 3, "a  b");
  ASSERT_EQ(vokra::optimize(lowerTag, capitalize).size(), lowerTag.size());
  expectUnchangedOnlyFor(done, {done, lowerTag, middle, done + "a  b"},
                         capitalize);
}

// The real files with a read or a write that fails once so many bytes have
// gone through, and processors to spare.
class FaultAfterPlatform : public SparePlatform {
 public:
  std::int64_t readsFailAfter = -1;   ///< -1: reads never fail
  std::int64_t writesFailAfter = -1;  ///< -1: writes never fail
  bool closeFails = false;

  std::unique_ptr<vokra::InputFile> openInput(const std::string& path,
                                              vokra::Links links) override {
    auto real = SparePlatform::openInput(path, links);
    if (!real || readsFailAfter < 0) return real;
    return std::make_unique<Input>(std::move(real), readsFailAfter);
  }
  std::unique_ptr<vokra::OutputFile> openOutput(
      const std::string& path) override {
    auto real = SparePlatform::openOutput(path);
    if (!real) return real;
    return std::make_unique<Output>(std::move(real), writesFailAfter,
                                    closeFails);
  }

 private:
  struct Input : vokra::InputFile {
    Input(std::unique_ptr<vokra::InputFile> real, std::int64_t left)
        : real_(std::move(real)), left_(left) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
      if (left_ <= 0) return -1;
      const std::ptrdiff_t count = real_->read(
          buffer,
          std::min<std::size_t>(capacity, static_cast<std::size_t>(left_)));
      if (count > 0) left_ -= count;
      return count;
    }
    bool stamp(vokra::FileStamp& stamp) override { return real_->stamp(stamp); }
    std::unique_ptr<vokra::InputFile> real_;
    std::int64_t left_;
  };
  // Writes through to the real file, so a partial file exists to be removed.
  struct Output : vokra::OutputFile {
    Output(std::unique_ptr<vokra::OutputFile> real, std::int64_t left,
           bool closeFails)
        : real_(std::move(real)), left_(left), closeFails_(closeFails) {}
    bool write(std::string_view data) override {
      if (!real_->write(data)) return false;
      if (left_ < 0) return true;
      left_ -= static_cast<std::int64_t>(data.size());
      return left_ >= 0;
    }
    bool close() override { return real_->close() && !closeFails_; }
    bool writeOut() override { return real_->writeOut(); }
    bool startWriteOut() override { return real_->startWriteOut(); }
    bool flushToDisk() override { return real_->flushToDisk(); }
    vokra::OutputFile& underlying() override { return real_->underlying(); }
    std::unique_ptr<vokra::OutputFile> real_;
    std::int64_t left_;
    bool closeFails_;
  };
};

// A failed read or write stops the pass with its error line and leaves no
// output, wherever in the page it comes and on either path.
TEST(OptimizeFile, FailedReadsAndWritesLeaveNoOutput) {
  struct Case {
    std::string_view name;
    std::int64_t readsFailAfter, writesFailAfter;
    bool closeFails;
    std::string_view printed;
  };
  constexpr std::string_view kRead = "ERROR: Cannot read input file.\n\n";
  constexpr std::string_view kWrite = "ERROR: Cannot write output file.\n\n";
  const Case cases[] = {
      {"first read", 0, -1, false, kRead},
      {"read in the middle", 3 << 19, -1, false, kRead},
      {"first write", -1, 0, false, kWrite},
      {"write in the middle", -1, 1 << 20, false, kWrite},
      {"close", -1, -1, true, kWrite},
  };
  const std::string page = largePage(3 << 20);
  TempDir dir;
  writeFile(dir / "in.html", page);
  for (const bool overlapped : {false, true}) {
    std::optional<EveryPageOverlapped> overlap;
    if (overlapped) overlap.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (overlapped ? ", overlapped" : ""));
      FaultAfterPlatform faults;
      faults.readsFailAfter = c.readsFailAfter;
      faults.writesFailAfter = c.writesFailAfter;
      faults.closeFails = c.closeFails;
      vokra::ScopedPlatform scoped(faults);
      std::string printed = captureStdout([&] {
        EXPECT_FALSE(vokra::optimizeFile(dir / "in.html", dir / "out", {}));
      });
      EXPECT_EQ(printed, c.printed);
      EXPECT_FALSE(present(dir / "out"));
      EXPECT_TRUE(readFile(dir / "in.html") == page);
    }
  }
}

TEST(OptimizeFile, MissingInputLeavesTheOutputUntouched) {
  TempDir dir;
  writeFile(dir / "out", "before");
  std::string printed = captureStdout([&] {
    EXPECT_FALSE(vokra::optimizeFile(dir / "missing", dir / "out", {}));
  });
  EXPECT_EQ(printed, "ERROR: Cannot open input file.\n\n");
  EXPECT_EQ(readFile(dir / "out"), "before");
}

}  // namespace
