// run() in this process: which settings each argument list leaves behind,
// and how a directory run reports a listing that fails.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_commands.h"
#include "files/settings.h"
#include "support/failing_platform.h"
#include "support/test_support.h"

namespace {

using vokra::Command;
using namespace vokra_test;

void resetSettings() {
  vokra::selectedCommand = Command::Optimize;
  vokra::pageOptions = {};
  vokra::totalSaved = 0;
}

int runWith(std::vector<std::string> arguments,
            std::string* printed = nullptr) {
  arguments.insert(arguments.begin(), "vokra");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  int status = 0;
  std::string out = captureStdout([&] {
    status = vokra::run(static_cast<int>(arguments.size()), argv.data());
  });
  if (printed) *printed = out;
  return status;
}

// The seven flags as a string of their letters, for readable failures.
std::string lettersOf(const vokra::Options& options) {
  std::string letters;
  if (options.replaceStrongEm) letters += 'r';
  if (options.dropClosingPLi) letters += 'd';
  if (options.smartComments) letters += 'c';
  if (options.capitalizeTags) letters += 't';
  if (options.dropMetaContentType) letters += 'm';
  if (options.squeezeAltSpaces) letters += 's';
  if (options.dropAlt) letters += 'a';
  return letters;
}

TEST(Run, SetsTheCommandAndTheOptionFlags) {
  struct Case {
    std::vector<std::string> slots;  // after the target
    Command command;
    std::string_view flags;  // the letters of the flags left on
    int status;
  };
  const Case cases[] = {
      {{}, Command::Optimize, "", 1},
      {{"-b"}, Command::OptimizeWithBackup, "", 1},
      {{"-B"}, Command::OptimizeWithBackup, "", 1},
      {{"-r"}, Command::Restore, "", 1},
      {{"-R"}, Command::Restore, "", 1},
      {{"-d"}, Command::RemoveBackup, "", 1},
      {{"-D"}, Command::RemoveBackup, "", 1},
      {{"-m"}, Command::MoveBackup, "", 1},
      {{"-M"}, Command::MoveBackup, "", 1},
      {{"-l"}, Command::Optimize, "", 1},
      // Every letter, in both cases where both are accepted.
      {{"--rdctmsa"}, Command::Optimize, "rdctma", 1},
      {{"-b", "--RDCTM"}, Command::OptimizeWithBackup, "rdctm", 1},
      {{"--r"}, Command::Optimize, "r", 1},
      {{"--D"}, Command::Optimize, "d", 1},
      {{"--c"}, Command::Optimize, "c", 1},
      {{"--T"}, Command::Optimize, "t", 1},
      {{"--m"}, Command::Optimize, "m", 1},
      // "a" clears "s", but a later "s" sets it again.
      {{"--s"}, Command::Optimize, "s", 1},
      {{"--a"}, Command::Optimize, "a", 1},
      {{"--sa"}, Command::Optimize, "a", 1},
      {{"--as"}, Command::Optimize, "sa", 1},
      {{"--rrtt"}, Command::Optimize, "rt", 1},
      // Groups that do not count.
      {{"--rd", "-m"}, Command::Optimize, "", 1},
      {{"-m", "rd"}, Command::MoveBackup, "", 1},
      {{"x-y"}, Command::Optimize, "", 1},
      // Flags before a bad letter stay set, but nothing runs.
      {{"--rdX"}, Command::Optimize, "rd", -1},
      {{"-b", "--cS"}, Command::OptimizeWithBackup, "c", -1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {dir.path()};
    arguments.insert(arguments.end(), c.slots.begin(), c.slots.end());
    SCOPED_TRACE(testing::PrintToString(arguments));
    resetSettings();
    EXPECT_EQ(runWith(arguments), c.status);
    EXPECT_EQ(vokra::selectedCommand, c.command);
    EXPECT_EQ(lettersOf(vokra::pageOptions), c.flags);
  }
  resetSettings();
}

TEST(Run, ListingsThatFailAreReportedOnceAndTheWalkGoesOn) {
  TempDir dir;
  writeFile(dir / "tree/a/a.html", kPage);
  writeFile(dir / "tree/b/b.html", kPage);
  writeFile(dir / "tree/c/c.html", kPage);
  FailingPlatform faults;
  vokra::ScopedPlatform scoped(faults);
  resetSettings();

  // A subdirectory: its pages are skipped, the others are handled.
  faults.failListing = dir / "tree/b";
  std::string printed;
  EXPECT_EQ(runWith({dir / "tree", "-r"}, &printed), 1);
  const std::string skip = " ... Skipping. Backup file does not exist.\n";
  EXPECT_EQ(printed,
            std::string(kBanner) +
                "Restoring original file: " + (dir / "tree/a/a.html") + skip +
                "ERROR: Unknown error during directory browsing.\n\n" +
                "Restoring original file: " + (dir / "tree/c/c.html") + skip);

  // The top directory: nothing is handled and no total is printed.
  faults.failListing = dir / "tree";
  resetSettings();
  EXPECT_EQ(runWith({dir / "tree"}, &printed), 1);
  EXPECT_EQ(printed, std::string(kBanner) +
                         "ERROR: Unknown error during directory browsing.\n\n");
  EXPECT_EQ(readFile(dir / "tree/a/a.html"), kPage);
  resetSettings();
}

TEST(Run, NegativeTotalIsPrintedWithItsSign) {
  TempDir dir;
  // Sixteen bytes that lose their line feed, probed as ten before the pass.
  writeFile(dir / "tree/a.html", "<b>12345678</b>\n");
  FailingPlatform faults;
  faults.sizes[dir / "tree/a.html"] = 10;
  vokra::ScopedPlatform scoped(faults);
  resetSettings();
  std::string printed;
  EXPECT_EQ(runWith({dir / "tree"}, &printed), 1);
  EXPECT_TRUE(printed.ends_with(
      "\n  -5 bytes (-50.00%) saved.\n\n\nTotal saved: -5 bytes.\n"))
      << printed;
  resetSettings();
}

}  // namespace
