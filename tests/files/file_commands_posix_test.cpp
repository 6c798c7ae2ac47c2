// processFile and clearReadOnly on POSIX: a page that opens but cannot be
// read, and the permission bits that making a file writable adds.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "files/file_commands.h"
#include "files/settings.h"
#include "support/test_support.h"

namespace {

using vokra::Command;
using namespace vokra_test;

TEST(ProcessFile, PageThatCannotBeReadFailsAndLeavesNoTemporary) {
  TempDir dir;
  // A directory opens for reading, but reading it fails: a real read error.
  const std::string directory = dir / "folder.html";
  fs::create_directory(directory);
  vokra::selectedCommand = Command::Optimize;
  bool result = true;
  std::string printed =
      captureStdout([&] { result = vokra::processFile(directory); });
  EXPECT_EQ(printed, failedPassLines(directory, "Cannot read input file."));
  EXPECT_FALSE(result);
  EXPECT_FALSE(present(directory + ".Vokra.Temporary"));
}

TEST(ClearReadOnly, AddsOnlyTheOwnersWritePermission) {
  TempDir dir;
  const std::string page = dir / "page.html";
  writeFile(page, kPage);
  struct Case {
    std::string_view name;
    unsigned mode;
    unsigned expected;
  };
  const Case cases[] = {
      {"read-only for all", 0444, 0644},
      {"owner read only", 0400, 0600},
      {"already writable", 0640, 0640},
      {"group writable only", 0464, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(page, static_cast<fs::perms>(c.mode));
    vokra::clearReadOnly(page);
    EXPECT_EQ(modeOf(page), c.expected);
  }
  vokra::clearReadOnly(dir / "missing.html");
  EXPECT_FALSE(present(dir / "missing.html"));
}

}  // namespace
