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

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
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

// A page changed between two blocks of its read: the text read is then
// that of no state the page ever had, whole.
class ChangingReadPlatform : public vokra::SystemPlatform {
 public:
  std::function<void(const std::string& path)> betweenBlocks;

  std::unique_ptr<vokra::InputFile> openInput(const std::string& path,
                                              vokra::Links links) override {
    auto real = vokra::SystemPlatform::openInput(path, links);
    if (!real) return real;
    return std::make_unique<Changing>(std::move(real), *this, path);
  }

 private:
  struct Changing : vokra::InputFile {
    Changing(std::unique_ptr<vokra::InputFile> real,
             ChangingReadPlatform& owner, std::string path)
        : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}
    std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
      if (reads_++ == 1 && owner_.betweenBlocks) owner_.betweenBlocks(path_);
      return real_->read(buffer, capacity);
    }
    bool stamp(vokra::FileStamp& stamp) override {
      return real_->stamp(stamp);
    }
    bool writeOut() override { return real_->writeOut(); }
    std::unique_ptr<vokra::InputFile> real_;
    ChangingReadPlatform& owner_;
    std::string path_;
    int reads_ = 0;
  };
};

TEST(PageChangedWhileRead, IsNeitherBackedUpNorReplaced) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string& page)> change;
  };
  const Case cases[] = {
      {"truncated", [](const std::string& page) { ::truncate(page.c_str(), 0); }},
      {"cut in half",
       [](const std::string& page) {
         ::truncate(page.c_str(), static_cast<off_t>(fs::file_size(page) / 2));
       }},
      {"rewritten in place, same size",
       [](const std::string& page) {
         std::string text = *readFile(page);
         std::fill(text.begin(), text.begin() + 200, 'x');
         std::FILE* file = std::fopen(page.c_str(), "r+b");
         std::fwrite(text.data(), 1, text.size(), file);
         std::fclose(file);
       }},
  };
  // Larger than a read block, so that the pass reads it in several.
  std::string text;
  while (text.size() < 300000) text += kPage;
  for (const Case& c : cases) {
    for (Command command : {Command::Optimize, Command::OptimizeWithBackup}) {
      const bool withBackup = command == Command::OptimizeWithBackup;
      SCOPED_TRACE(std::string(c.name) + (withBackup ? ", -b" : ""));
      TempDir dir;
      const std::string page = dir / "page.html";
      writeFile(page, text);
      // An hour old, so that a write in the same clock tick as the open
      // still moves the modification time.
      struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
      ::utimensat(AT_FDCWD, page.c_str(), old, 0);
      ChangingReadPlatform platform;
      std::optional<std::string> changed;
      platform.betweenBlocks = [&](const std::string& path) {
        c.change(path);
        changed = readFile(path);
      };
      vokra::ScopedPlatform scoped(platform);
      vokra::selectedCommand = command;
      vokra::totalSaved = 0;
      std::string printed =
          captureStdout([&] { vokra::processFile(page, vokra::Links::Refuse); });
      vokra::selectedCommand = Command::Optimize;
      EXPECT_EQ(printed, withBackup ? backupFailedLines(page)
                                    : optimizeLines(page, text, "",
                                                    Backup::None, false));
      EXPECT_EQ(vokra::totalSaved, 0);
      EXPECT_EQ(readFile(page), changed);
      EXPECT_FALSE(present(page + ".Vokra.Save"));
      EXPECT_FALSE(present(page + ".Vokra.Temporary"));
    }
  }
}

// A second name of another file at a sidecar's name: nothing is written
// through it and its mode stays; only our own names change.
TEST(SecondNameAtASidecar, IsNeverWrittenNorGivenPermissions) {
  const std::string text = "<p class=\"x\">\n  text  here\n</p>\n";
  struct Case {
    std::string_view sidecar;
    std::string_view command;
    std::string_view lines;  // after the banner; %s is the page
    std::string_view page;   // what the page holds afterwards; "" its text
    bool sidecarStays;
  };
  const Case cases[] = {
      {".Vokra.Temporary", "", "", "", false},
      {".Vokra.Save", "-r", "Restoring original file: s/p.html ... Done.\n",
       "outside\n", true},
      {".Vokra.Save", "-m",
       "Moving backup to original location: s/p.html.Vokra.Save ... Done.\n",
       "outside\n", false},
      {".Vokra.Save", "-d",
       "Removing backup file: s/p.html.Vokra.Save ... Done.\n", "", false},
  };
  for (const Case& c : cases) {
    for (const std::string target : {"s/p.html", "s"}) {
      SCOPED_TRACE(std::string(c.sidecar) + " " + std::string(c.command) +
                   ", target " + target);
      TempDir dir;
      writeFile(dir / "s/p.html", text);
      writeFile(dir / "out", "outside\n");
      fs::permissions(dir / "out", static_cast<fs::perms>(0444));
      const std::string sidecar = dir / ("s/p.html" + std::string(c.sidecar));
      fs::create_hard_link(dir / "out", sidecar);
      std::vector<std::string> arguments = {target};
      if (!c.command.empty()) arguments.emplace_back(c.command);
      RunResult run = runVokra(arguments, dir.path());
      EXPECT_EQ(run.status, 1);
      const std::string after = optimized(text);
      std::string expected(kBanner);
      expected += c.command.empty() ? optimizeLines("s/p.html", text, after)
                                    : std::string(c.lines);
      if (c.command.empty() && target == "s") {
        expected += "\nTotal saved: " +
                    std::to_string(text.size() - after.size()) + " bytes.\n";
      }
      EXPECT_EQ(run.out, expected);
      EXPECT_EQ(readFile(dir / "out"), "outside\n");
      EXPECT_EQ(modeOf(dir / "out"), 0444u);
      EXPECT_EQ(present(sidecar), c.sidecarStays);
      EXPECT_EQ(readFile(dir / "s/p.html"),
                c.page.empty() ? (c.command.empty() ? after : text)
                               : std::string(c.page));
      struct stat page, outside;
      ASSERT_EQ(::stat((dir / "s/p.html").c_str(), &page), 0);
      ASSERT_EQ(::stat((dir / "out").c_str(), &outside), 0);
      EXPECT_NE(page.st_ino, outside.st_ino);
    }
  }
}

// Names near the file system's limit of 255 bytes: the temporary name would
// pass it, so the temporary file gets a short hidden name; the backup's
// name would pass it too, so -b leaves the page as it was.
TEST(LongPageName, IsOptimizedThroughAShortHiddenTemporaryFile) {
  TempDir dir;
  const std::string name = std::string(245, 'n') + ".html";
  const std::string text = "<p class=\"x\">\n  text  here\n</p>\n";
  const std::string after = optimized(text);
  writeFile(dir / ("s/" + name), text);
  const std::string page = "s/" + name;

  RunResult run = runVokra({page, "-b"}, dir.path());
  EXPECT_EQ(run.out, std::string(kBanner) + backupFailedLines(page));
  EXPECT_EQ(readFile(dir / page), text);

  run = runVokra({"s"}, dir.path());
  EXPECT_EQ(run.out, std::string(kBanner) + optimizeLines(page, text, after) +
                         "\nTotal saved: " +
                         std::to_string(text.size() - after.size()) +
                         " bytes.\n");
  EXPECT_EQ(readFile(dir / page), after);
  EXPECT_EQ(namesIn(dir / "s"), std::vector<std::string>{name});

  for (std::string_view command : {"-r", "-d", "-m"}) {
    run = runVokra({page, std::string(command)}, dir.path());
    EXPECT_TRUE(run.out.ends_with(" ... Skipping. Backup file does not exist.\n"))
        << run.out;
  }
  EXPECT_EQ(namesIn(dir / "s"), std::vector<std::string>{name});
}

// Another run holds the page (its lock is the flock() of the page's file):
// every command says "Failed." for its step and leaves page and backup.
TEST(PageHeldByAnotherRun, EveryCommandFailsAndChangesNothing) {
  struct Case {
    Command command;
    std::function<std::string(const std::string& page)> lines;
  };
  const Case cases[] = {
      {Command::Optimize,
       [](const std::string& page) {
         return failedPassLines(page, "Cannot open output file.");
       }},
      {Command::OptimizeWithBackup,
       [](const std::string& page) {
         return failedPassLines(page, "Cannot open output file.");
       }},
      {Command::Restore,
       [](const std::string& page) {
         return "Restoring original file: " + page + " ... Failed.\n";
       }},
      {Command::RemoveBackup,
       [](const std::string& page) {
         return "Removing backup file: " + page + ".Vokra.Save ... Failed.\n";
       }},
      {Command::MoveBackup,
       [](const std::string& page) {
         return "Moving backup to original location: " + page +
                ".Vokra.Save ... Failed.\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    TempDir dir;
    const std::string page = dir / "page.html";
    writeFile(page, kPage);
    writeFile(page + ".Vokra.Save", "<p>backup</p>\n");
    int held = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    vokra::selectedCommand = c.command;
    std::string printed =
        captureStdout([&] { vokra::processFile(page, vokra::Links::Refuse); });
    vokra::selectedCommand = Command::Optimize;
    ::close(held);
    EXPECT_EQ(printed, c.lines(page));
    EXPECT_EQ(readFile(page), kPage);
    EXPECT_EQ(readFile(page + ".Vokra.Save"), "<p>backup</p>\n");
    EXPECT_FALSE(present(page + ".Vokra.Temporary"));
  }
}

// A backup replaced or changed after it was copied and before the copy goes
// over the page: the step fails and the page stays as it was.
TEST(BackupChangedWhileRestoring, PageIsLeftAsItWas) {
  struct BackupChange {
    std::string_view name;
    std::function<void(const std::string& backup)> change;
  };
  const BackupChange changes[] = {
      {"replaced",
       [](const std::string& backup) {
         writeFile(backup + ".new", "<p>another backup</p>\n");
         fs::rename(backup + ".new", backup);
       }},
      {"deleted", [](const std::string& backup) { fs::remove(backup); }},
      {"appended to",
       [](const std::string& backup) {
         std::FILE* file = std::fopen(backup.c_str(), "ab");
         std::fputs("<p>more</p>\n", file);
         std::fclose(file);
       }},
  };
  for (const BackupChange& c : changes) {
    for (Command command : {Command::Restore, Command::MoveBackup}) {
      SCOPED_TRACE(std::string(c.name) +
                   (command == Command::Restore ? ", -r" : ", -m"));
      TempDir dir;
      const std::string page = dir / "page.html";
      const std::string backup = page + ".Vokra.Save";
      writeFile(page, "<p>page</p>");
      writeFile(backup, "<p>backup</p>\n");
      FailingPlatform platform;
      std::optional<std::string> changed;
      platform.afterPrepareCopy = [&](const std::string& source) {
        c.change(source);
        changed = readFile(source);
      };
      vokra::ScopedPlatform scoped(platform);
      vokra::selectedCommand = command;
      std::string printed = captureStdout(
          [&] { vokra::processFile(page, vokra::Links::Refuse); });
      vokra::selectedCommand = Command::Optimize;
      // A backup that is gone is missing, as for any run; one that is
      // there but not the file copied fails the step.
      EXPECT_TRUE(changed ? printed.ends_with(" ... Failed.\n")
                          : printed.ends_with(
                                " ... Skipping. Backup file does not "
                                "exist.\n"))
          << printed;
      EXPECT_EQ(readFile(page), "<p>page</p>");
      EXPECT_EQ(readFile(backup), changed);
      EXPECT_EQ(namesIn(dir.path()).size(), changed ? 2u : 1u);
    }
  }
}

}  // namespace
