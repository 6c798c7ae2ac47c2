// processFile and clearReadOnly on POSIX: a page that opens but cannot be
// read, a link planted at the temporary name, and the permission bits that
// making a file writable adds.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "files/file_commands.h"
#include "files/settings.h"
#include "support/failing_platform.h"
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
  std::string printed = captureStdout(
      [&] { result = vokra::processFile(directory, vokra::Links::Follow); });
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
  // A plain file is made writable alike whether links would be followed.
  for (vokra::Links links : {vokra::Links::Follow, vokra::Links::Refuse}) {
    SCOPED_TRACE(links == vokra::Links::Follow ? "following" : "refusing");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      fs::permissions(page, static_cast<fs::perms>(c.mode));
      vokra::clearReadOnly(page, links);
      EXPECT_EQ(modeOf(page), c.expected);
    }
    vokra::clearReadOnly(dir / "missing.html", links);
    EXPECT_FALSE(present(dir / "missing.html"));
  }
}

TEST(ProcessFile, LinkPlantedAtTheTemporaryNameAfterThePassIsNeverFollowed) {
  // Someone sharing the directory swaps the temporary file for a link to a
  // read-only file of theirs between the pass and the copy. Sizing it,
  // copying from it and making it writable would all reach that file.
  struct Case {
    std::string_view name;
    Command command;
    vokra::Links links;  // a page named by the user, or found by the walk
    Backup backup;
  };
  const Case cases[] = {
      {"named page", Command::Optimize, vokra::Links::Follow, Backup::None},
      {"named page, with backup", Command::OptimizeWithBackup,
       vokra::Links::Follow, Backup::Made},
      {"walked page", Command::Optimize, vokra::Links::Refuse, Backup::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = dir / "page.html";
    const std::string temporary = page + ".Vokra.Temporary";
    const std::string victim = dir / "victim.txt";
    writeFile(page, kPage);
    writeFile(victim, kSmallPage);
    fs::permissions(victim, static_cast<fs::perms>(0444));
    FailingPlatform platform;
    platform.afterOutputClosed = [&](const std::string& output) {
      fs::remove(output);
      fs::create_symlink(victim, output);
    };
    vokra::ScopedPlatform scoped(platform);
    vokra::selectedCommand = c.command;
    vokra::totalSaved = 0;
    std::string printed =
        captureStdout([&] { vokra::processFile(page, c.links); });
    vokra::selectedCommand = Command::Optimize;
    // The page is not replaced, so no saving is reported.
    EXPECT_EQ(printed, optimizeLines(page, kPage, "", c.backup,
                                     /*replaced=*/false));
    EXPECT_EQ(readFile(page), kPage);
    EXPECT_EQ(readFile(victim), kSmallPage);
    EXPECT_EQ(modeOf(victim), 0444u);
    EXPECT_FALSE(present(temporary));
  }
}

}  // namespace
