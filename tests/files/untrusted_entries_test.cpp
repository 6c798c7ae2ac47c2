// Entries that are not what their names promise: a backup name held by a
// link, a directory or a FIFO; a page that another program changes while we
// work on it; a FIFO, device or socket named as the page. None of them is
// followed, read or changed, and each step says "Failed." for what it could
// not do.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_commands.h"
#include "files/settings.h"
#include "support/failing_platform.h"
#include "support/test_support.h"

namespace {

using vokra::Command;
using namespace vokra_test;

// Binds a Unix socket at `path`; the socket stays on disk once closed.
bool makeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool bound =
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      0;
  ::close(fd);
  return bound;
}

// What can stand at a page's backup name without being a backup.
struct NotABackup {
  std::string_view name;
  std::function<void(const std::string& at, const std::string& outside)> make;
};

const NotABackup kNotBackups[] = {
    {"link to a read-only file outside",
     [](const std::string& at, const std::string& outside) {
       fs::create_symlink(outside, at);
     }},
    {"dangling link",
     [](const std::string& at, const std::string&) {
       fs::create_symlink("nowhere", at);
     }},
    {"directory",
     [](const std::string& at, const std::string&) {
       fs::create_directory(at);
     }},
    {"FIFO",
     [](const std::string& at, const std::string&) {
       ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
     }},
};

TEST(BackupNameNotAFile, NoCommandTakesItForABackup) {
  struct CommandCase {
    std::string_view argument;
    std::string (*lines)(const std::string& page);
  };
  const CommandCase commands[] = {
      {"-b",
       [](const std::string& page) {
         return "Optimizing to file: " + page +
                ".Vokra.Temporary ... Done.\n"
                "Creating backup file: " +
                page +
                ".Vokra.Save ... Failed.\n"
                "Cleanup ... Done.\n";
       }},
      {"-r",
       [](const std::string& page) {
         return "Restoring original file: " + page + " ... Failed.\n";
       }},
      {"-m",
       [](const std::string& page) {
         return "Moving backup to original location: " + page +
                ".Vokra.Save ... Failed.\n";
       }},
      {"-d",
       [](const std::string& page) {
         return "Removing backup file: " + page + ".Vokra.Save ... Failed.\n";
       }},
  };
  const std::string text = "<p class=\"x\">\n  text\n</p>\n";
  for (const NotABackup& entry : kNotBackups) {
    for (const CommandCase& command : commands) {
      // The page named on the command line, and found by the walk.
      for (const std::string target : {"s/p.html", "s"}) {
        SCOPED_TRACE(std::string(entry.name) + ", " +
                     std::string(command.argument) + ", target " + target);
        TempDir dir;
        writeFile(dir / "s/p.html", text);
        writeFile(dir / "out", "s");
        fs::permissions(dir / "out", static_cast<fs::perms>(0444));
        entry.make(dir / "s/p.html.Vokra.Save", dir / "out");
        const std::vector<std::string> before = namesIn(dir / "s");

        RunResult run = runVokra({target, std::string(command.argument)},
                                 dir.path());
        EXPECT_EQ(run.out,
                  std::string(kBanner) + command.lines("s/p.html"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readFile(dir / "s/p.html"), text);
        EXPECT_EQ(namesIn(dir / "s"), before);
        EXPECT_EQ(readFile(dir / "out"), "s");
        EXPECT_EQ(modeOf(dir / "out"), 0444u);
      }
    }
  }
}

TEST(PageNotAFile, NamedOnTheCommandLineGivesTheInputErrorAtOnce) {
  struct Case {
    std::string_view name;
    std::function<bool(const std::string& at)> make;
  };
  const Case cases[] = {
      {"FIFO",
       [](const std::string& at) { return ::mkfifo(at.c_str(), 0644) == 0; }},
      {"link to a character device",
       [](const std::string& at) {
         fs::create_symlink("/dev/null", at);
         return true;
       }},
      {"socket", makeSocket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(c.make(dir / "p.html"));
    for (std::string_view command : {"", "-b"}) {
      std::vector<std::string> arguments = {"p.html"};
      if (!command.empty()) arguments.emplace_back(command);
      RunResult run = runVokra(arguments, dir.path());
      EXPECT_EQ(run.out, std::string(kBanner) +
                             failedPassLines("p.html", "Cannot open input file."));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"p.html"});
    }
  }
}

// Another program changes the page between our read and our replacement:
// the change is kept, the optimized text is thrown away, and nothing is
// counted as saved. A backup that is the page's own file under a second
// name goes with the failed replacement, so that page and backup are never
// one file; one that holds the text we read while the page is another file
// by now (or none) stays.
struct Change {
  std::string_view name;
  std::function<void(const std::string& page)> change;
  bool inPlace;  // the page is still the file that was read
};

const Change kChanges[] = {
    {"lines appended",
     [](const std::string& page) {
       std::FILE* file = std::fopen(page.c_str(), "ab");
       std::fputs("<p>appended   line</p>\n", file);
       std::fclose(file);
     },
     true},
    {"rewritten in place, same size",
     [](const std::string& page) {
       std::string text = *readFile(page);
       text[0] = 'X';
       std::FILE* file = std::fopen(page.c_str(), "r+b");
       std::fwrite(text.data(), 1, text.size(), file);
       std::fclose(file);
       // A second later by the clock, should the file system keep only
       // seconds: the same size, another modification time.
       struct stat info;
       ::stat(page.c_str(), &info);
       struct timespec times[2] = {{0, UTIME_OMIT},
                                   {info.st_mtim.tv_sec + 1, 0}};
       ::utimensat(AT_FDCWD, page.c_str(), times, 0);
     },
     true},
    {"replaced by another file",
     [](const std::string& page) {
       writeFile(page + ".new", "<p>another   page</p>\n");
       fs::rename(page + ".new", page);
     },
     false},
    {"deleted", [](const std::string& page) { fs::remove(page); }, false},
};

// Runs one optimize command on a fresh page.html with `platform` in place;
// what it printed, and the page and backup as they are afterwards.
struct ChangedRun {
  std::string printed;
  std::optional<std::string> page, backup, temporary;
};

ChangedRun runChanged(FailingPlatform& platform, Command command,
                      const TempDir& dir) {
  const std::string page = dir / "page.html";
  writeFile(page, kPage);
  vokra::ScopedPlatform scoped(platform);
  vokra::selectedCommand = command;
  vokra::totalSaved = 0;
  ChangedRun run;
  run.printed =
      captureStdout([&] { vokra::processFile(page, vokra::Links::Refuse); });
  vokra::selectedCommand = Command::Optimize;
  EXPECT_EQ(vokra::totalSaved, 0);
  run.page = readFile(page);
  run.backup = readFile(page + ".Vokra.Save");
  run.temporary = readFile(page + ".Vokra.Temporary");
  return run;
}

TEST(PageChangedWhileWorking, AfterThePassIsNotReplaced) {
  const std::string after = optimized(kPage);
  for (const Change& c : kChanges) {
    for (Command command : {Command::Optimize, Command::OptimizeWithBackup}) {
      const bool withBackup = command == Command::OptimizeWithBackup;
      SCOPED_TRACE(std::string(c.name) + (withBackup ? ", -b" : ""));
      TempDir dir;
      const std::string page = dir / "page.html";
      FailingPlatform platform;
      std::optional<std::string> changed;
      platform.afterOutputClosed = [&](const std::string&) {
        c.change(page);
        changed = readFile(page);
      };
      ChangedRun run = runChanged(platform, command, dir);
      std::string expected;
      if (withBackup) {
        // No backup is made of a page that changed since it was opened
        // (or is gone), so nothing replaces it either.
        expected = backupFailedLines(page);
      } else {
        expected = optimizeLines(page, kPage, after,
                                 withBackup ? Backup::Made : Backup::None,
                                 false);
      }
      EXPECT_EQ(run.printed, expected);
      EXPECT_EQ(run.page, changed);
      EXPECT_EQ(run.temporary, std::nullopt);
      // The backup was taken of the changed page, as its second name.
      EXPECT_EQ(run.backup, std::nullopt);
    }
  }
}

TEST(PageChangedWhileWorking, AfterTheBackupIsNotReplaced) {
  const std::string after = optimized(kPage);
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string page = dir / "page.html";
    FailingPlatform platform;
    std::optional<std::string> changed;
    platform.afterCopyNew = [&](const std::string&) {
      c.change(page);
      changed = readFile(page);
    };
    ChangedRun run = runChanged(platform, Command::OptimizeWithBackup, dir);
    EXPECT_EQ(run.printed,
              optimizeLines(page, kPage, after, Backup::Made, false));
    EXPECT_EQ(run.page, changed);
    EXPECT_EQ(run.temporary, std::nullopt);
    // Changed in place, the page's file is the backup's too, and the
    // backup goes; otherwise it keeps the text that was read.
    EXPECT_EQ(run.backup,
              c.inPlace ? std::nullopt : std::optional<std::string>(kPage));
  }
}

}  // namespace

namespace {

// What a directory run does with entries named like our hidden copies:
// only a regular file of exactly our pattern that nobody holds is removed.
TEST(HiddenCopies, OnlyAbandonedOnesOfOursAreRemoved) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string& at, const std::string& outside)>
        make;
    bool removed;
  };
  const Case cases[] = {
      {".vokra-copy-Ab3xY9",
       [](const std::string& at, const std::string&) { writeFile(at, "x"); },
       true},
      {".vokra-copy-Ab3xY",  // one character short
       [](const std::string& at, const std::string&) { writeFile(at, "x"); },
       false},
      {".vokra-copy-Ab3xY9.html.bak",
       [](const std::string& at, const std::string&) { writeFile(at, "x"); },
       false},
      {".vokra-copy-L1nk00",  // a link is never followed nor removed
       [](const std::string& at, const std::string& outside) {
         fs::create_symlink(outside, at);
       },
       false},
      {".vokra-copy-D1rect",
       [](const std::string& at, const std::string&) {
         fs::create_directory(at);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "site/p.html", kSmallPage);
    writeFile(dir / "outside", "keep");
    c.make(dir / ("site/" + std::string(c.name)), dir / "outside");
    RunResult run = runVokra({"site"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(present(dir / ("site/" + std::string(c.name))), !c.removed);
    EXPECT_EQ(readFile(dir / "outside"), "keep");
  }
}

// A hidden copy that another run holds (it locks its copies while it
// writes them) is still being written, and stays.
TEST(HiddenCopies, OneHeldByAnotherRunStays) {
  TempDir dir;
  writeFile(dir / "site/p.html", kSmallPage);
  const std::string copy = dir / "site/.vokra-copy-Held01";
  writeFile(copy, "half");
  int fd = ::open(copy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  RunResult run = runVokra({"site"}, dir.path());
  ::close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(copy), "half");
}

}  // namespace
