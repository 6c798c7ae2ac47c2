// optimizeFile on POSIX: an output name held by a link, a directory or a
// FIFO is refused and what it leads to is left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files/optimize_file.h"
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

}  // namespace
