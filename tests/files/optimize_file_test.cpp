// optimizeFile: the file entry point must give the bytes the in-memory entry
// point gives, however the input arrives, and must open its files in order.
#include "files/optimize_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/failing_platform.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

// Hands out the input a few bytes at a time, as a slow pipe would.
class TricklePlatform : public vokra::SystemPlatform {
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
    bool stamp(vokra::FileStamp& stamp) override {
      return real_->stamp(stamp);
    }
    std::unique_ptr<vokra::InputFile> real_;
  };
};

// A page larger than one read block, so blocks meet inside the text.
std::string largePage() {
  std::string page;
  while (page.size() < 200 * 1024) {
    page += kPage;
    page += kSmallPage;
  }
  return page;
}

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "in.html", c.page);
    // A stale output longer than the result shows the output is truncated.
    writeFile(dir / "out", std::string(300 * 1024, 'x'));
    std::optional<vokra::ScopedPlatform> scoped;
    if (c.trickle) scoped.emplace(trickle);
    std::string printed = captureStdout([&] {
      EXPECT_TRUE(vokra::optimizeFile(dir / "in.html", dir / "out", c.options));
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(readFile(dir / "out"), vokra::optimize(c.page, c.options));
    EXPECT_EQ(readFile(dir / "in.html"), c.page);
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
