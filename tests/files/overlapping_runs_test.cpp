// Two runs over the same pages at the same time, a reader that goes away,
// and a file system without free inodes. Whatever overlaps, every page ends
// either as it was or optimized, every backup holds a page as it was, and
// each run says "Done." only for what it did: a run that finds a page held
// by the other leaves it alone and says so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/overlap_model.h"
#include "support/small_file_system.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

// Where the trees go: memory where the machine offers it, since these runs
// flush every new file and only their overlap matters.
std::string treeBase() {
  return ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "";
}

// Starts the real binary in `cwd` with its standard output going to `out`
// (or to the pipe end `outFd` when `out` is empty).
// With `processors` above 0, on that many of the processors this process
// may use (the first ones), as a small machine would run it.
pid_t startVokra(const std::vector<std::string>& arguments,
                 const std::string& cwd, const std::string& out,
                 int outFd = -1, int processors = 0) {
  BinaryArguments binary(arguments);
  cpu_set_t allowed, chosen;
  CPU_ZERO(&chosen);
  if (processors > 0 && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors;
         ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &chosen);
        ++taken;
      }
    }
  }
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = out.empty() ? outFd
                         : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                  0644);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (CPU_COUNT(&chosen) > 0 &&
        ::sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
      ::_exit(124);
    }
    binary.exec();
    ::_exit(127);
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// One page of a tree and the two texts it may hold.
struct Page {
  std::string name;  // as the run prints it
  std::string original, optimized;
};

// What one run may print for `page`; `backup` says whether it was "-b".
std::vector<std::string> allowedBlocks(const Page& page, bool backup) {
  std::vector<std::string> blocks;
  std::vector<Backup> backups = {Backup::None};
  if (backup) backups = {Backup::Made, Backup::Kept};
  for (Backup b : backups) {
    // Replaced, from the original or (after the other run) from the
    // optimized text, which optimizes to itself.
    blocks.push_back(optimizeLines(page.name, page.original, page.optimized, b));
    blocks.push_back(
        optimizeLines(page.name, page.optimized, page.optimized, b));
    // Not replaced: the other run replaced the page while we read it.
    blocks.push_back(
        optimizeLines(page.name, page.original, page.optimized, b, false));
  }
  // Left as it is: the other run had optimized it before it was read.
  if (!backup) blocks.push_back(unchangedLines(page.name));
  // The other run held the page.
  blocks.push_back(failedPassLines(page.name, "Cannot open output file."));
  return blocks;
}

// Checks that `out` is the banner, one allowed block per page in order and
// the total of the savings it printed; false (with a failure) otherwise.
void expectWholeBlocks(const std::string& out, const std::vector<Page>& pages,
                       bool backup, bool tree) {
  ASSERT_TRUE(out.starts_with(kBanner)) << out;
  std::size_t at = kBanner.size();
  std::int64_t total = 0;
  for (const Page& page : pages) {
    bool matched = false;
    // The longest block first, so one that ends in a savings line is not
    // taken for its shorter start.
    std::vector<std::string> blocks = allowedBlocks(page, backup);
    std::sort(blocks.begin(), blocks.end(),
              [](const std::string& a, const std::string& b) {
                return a.size() > b.size();
              });
    for (const std::string& block : blocks) {
      if (out.compare(at, block.size(), block) == 0) {
        at += block.size();
        matched = true;
        if (block.find(" saved.\n") != std::string::npos) {
          total += static_cast<std::int64_t>(page.original.size() -
                                             page.optimized.size());
        }
        break;
      }
    }
    ASSERT_TRUE(matched) << "unexpected lines for " << page.name << ":\n"
                         << out.substr(at, 600);
  }
  std::string rest = out.substr(at);
  std::string expectedTotal =
      tree && total != 0 ? "\nTotal saved: " + std::to_string(total) +
                               " bytes.\n"
                         : "";
  EXPECT_EQ(rest, expectedTotal);
}

// The pages of the trees below: each optimizes to a text that optimizes to
// itself, so a second run over a replaced page changes nothing.
std::string pageText(int index, std::size_t size) {
  std::string text;
  while (text.size() < size) {
    text += "<p class=\"x\">  some   text  " + std::to_string(index) +
            "</p>\n";
    text += kSmallPage;
  }
  return text;
}

struct Pair {
  std::string_view name;
  std::string_view first, second;  // the command arguments, "" for none
};

constexpr Pair kPairs[] = {
    {"two runs with a backup", "-b", "-b"},
    {"two runs without", "", ""},
    {"a run with a backup and one without", "-b", ""},
};

// Runs each pair `repetitions` times over a fresh copy of `files` (the
// target is a page or a directory), the second run started a random moment
// after the first, and checks pages, backups and both outputs.
void raceOver(const std::vector<std::pair<std::string, std::string>>& files,
              const std::string& target, int repetitions) {
  std::mt19937 random(14);
  for (const Pair& pair : kPairs) {
    for (int round = 0; round < repetitions; ++round) {
      SCOPED_TRACE(std::string(pair.name) + ", round " +
                   std::to_string(round));
      TempDir dir(treeBase());
      std::vector<Page> pages;
      for (const auto& [name, text] : files) {
        writeFile(dir / name, text);
        std::string after = optimized(text);
        ASSERT_EQ(optimized(after), after);
        pages.push_back({name, text, after});
      }
      pid_t first = startVokra(commandArguments(target, pair.first),
                               dir.path(), dir / "first.out");
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int>(0, 60000)(random)));
      pid_t second = startVokra(commandArguments(target, pair.second),
                                dir.path(), dir / "second.out");
      int firstStatus = waitFor(first);
      int secondStatus = waitFor(second);
      EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 1);
      EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 1);
      const bool tree = target.find(".html") == std::string::npos;
      expectWholeBlocks(*readFile(dir / "first.out"), pages,
                        !pair.first.empty(), tree);
      expectWholeBlocks(*readFile(dir / "second.out"), pages,
                        !pair.second.empty(), tree);
      const bool bothBackUp = !pair.first.empty() && !pair.second.empty();
      for (const Page& page : pages) {
        std::optional<std::string> now = readFile(dir / page.name);
        // Compared as truths, so that a failure does not print megabytes.
        EXPECT_TRUE(now == page.original || now == page.optimized)
            << page.name << " is damaged";
        std::optional<std::string> backup =
            readFile(dir / (page.name + ".Vokra.Save"));
        if (!pair.first.empty() || !pair.second.empty()) {
          // Two runs with a backup: one of them made it, of the page as it
          // was. Against a run without: the run with a backup may have found
          // the page held (no backup), or backed it up after the other run
          // replaced it (the optimized text), as one run after the other.
          EXPECT_TRUE(backup == page.original ||
                      (!bothBackUp && (!backup || backup == page.optimized)))
              << page.name << "'s backup is damaged";
        }
        EXPECT_FALSE(present(dir / (page.name + ".Vokra.Temporary")));
      }
    }
  }
}

TEST(OverlappingRuns, OneLargePage) {
  raceOver({{"p.html", pageText(0, 4 << 20)}}, "p.html", 6);
}

TEST(OverlappingRuns, ATree) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "site/%s/p%02d.html",
                  i % 2 ? "a" : "b", i);
    files.emplace_back(name, pageText(i, 8000 + 3000 * (i % 7)));
  }
  std::sort(files.begin(), files.end());
  raceOver(files, "site", 5);
}

// Every command against every other (see support/overlap_model.h).
Text textOf(const std::optional<std::string>& now, const Page& page) {
  Text text = vokra_test::textOf(now, page.original, page.optimized);
  if (text == Text::Other) {
    ADD_FAILURE() << page.name << " or its backup holds a text it never had";
  }
  return text;
}

std::vector<std::string> namesOf(const std::vector<Page>& pages) {
  std::vector<std::string> names;
  for (const Page& page : pages) names.push_back(page.name);
  return names;
}

// A tree with a few large pages among small ones, so that the runs meet on
// pages in every step.
std::vector<Page> writeRaceTree(const TempDir& dir) {
  std::vector<Page> pages;
  for (int i = 0; i < 24; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "site/p%02d.html", i);
    std::size_t size = i % 8 == 3 ? std::size_t{1} << 20 : 6000 + 2000 * (i % 5);
    std::string text = pageText(i, size);
    writeFile(dir / name, text);
    pages.push_back({name, text, optimized(text)});
  }
  return pages;
}

TEST(OverlappingCommands, EveryPairEndsAsOneRunAfterTheOther) {
  const std::string_view commands[] = {"", "-b", "-r", "-d", "-m"};
  std::mt19937 random(21);
  for (bool backedUp : {false, true}) {
    for (std::size_t a = 0; a < std::size(commands); ++a) {
      for (std::size_t b = a; b < std::size(commands); ++b) {
        for (int round = 0; round < 4; ++round) {
          const std::string_view first = commands[a], second = commands[b];
          SCOPED_TRACE("'" + std::string(first) + "' and '" +
                       std::string(second) + "'" +
                       (backedUp ? " over a backed-up tree" : "") +
                       ", round " + std::to_string(round));
          TempDir dir(treeBase());
          std::vector<Page> pages = writeRaceTree(dir);
          PageState start;
          if (backedUp) {
            ASSERT_EQ(runVokra({"site", "-b"}, dir.path()).status, 1);
            start = afterCommand("-b", start);
          }
          // Each side starts first in turn.
          const bool swap = round % 2 == 1;
          const std::string_view early = swap ? second : first;
          const std::string_view late = swap ? first : second;
          // On one processor and on two, where runs fall behind each other.
          const int processors = 1 + round % 2;
          pid_t one = startVokra(commandArguments("site", early), dir.path(),
                                 dir / "one.out", -1, processors);
          std::this_thread::sleep_for(std::chrono::microseconds(
              std::uniform_int_distribution<int>(0, 30000)(random)));
          pid_t two = startVokra(commandArguments("site", late), dir.path(),
                                 dir / "two.out", -1, processors);
          int oneStatus = waitFor(one);
          int twoStatus = waitFor(two);
          EXPECT_TRUE(WIFEXITED(oneStatus) && WEXITSTATUS(oneStatus) == 1);
          EXPECT_TRUE(WIFEXITED(twoStatus) && WEXITSTATUS(twoStatus) == 1);
          auto oneBlocks = blocksByPage(*readFile(dir / "one.out"),
                                        namesOf(pages));
          auto twoBlocks = blocksByPage(*readFile(dir / "two.out"),
                                        namesOf(pages));
          for (const Page& page : pages) {
            PageState now{textOf(readFile(dir / page.name), page),
                          textOf(readFile(dir / (page.name + ".Vokra.Save")),
                                 page)};
            std::vector<PageState> allowed = allowedStates(
                early, late, start, saysFailed(oneBlocks[page.name]),
                saysFailed(twoBlocks[page.name]));
            EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), now) !=
                        allowed.end())
                << page.name << " ends as no order of the runs leaves it:\n"
                << "first run:\n" << oneBlocks[page.name] << "second run:\n"
                << twoBlocks[page.name];
            EXPECT_FALSE(present(dir / (page.name + ".Vokra.Temporary")));
          }
        }
      }
    }
  }
}

// Three runs over a backed-up tree, as reported: a second "-b", a "-d" and
// a "-r" at once, on one or two processors (where the runs fall behind and
// meet most). No order of the three leaves a page holding the original
// while its backup holds the optimized text. On a real disk, since the
// flushes set the pace.
TEST(OverlappingCommands, BackupDeleteAndRestoreNeverInvertAPage) {
  std::mt19937 random(12);
  int inverted = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    std::vector<Page> pages;
    for (int i = 0; i < 200; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "site/p%03d.html", i);
      std::string text = pageText(i, i % 70 == 35 ? 2000000 : 3000);
      writeFile(dir / name, text);
      pages.push_back({name, text, optimized(text)});
    }
    ASSERT_EQ(runVokra({"site", "-b"}, dir.path()).status, 1);
    auto pause = [&] {
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int>(0, 30000)(random)));
    };
    const int processors = 1 + round % 2;
    pid_t backup =
        startVokra({"site", "-b"}, dir.path(), dir / "b.out", -1, processors);
    pause();
    pid_t remove =
        startVokra({"site", "-d"}, dir.path(), dir / "d.out", -1, processors);
    pause();
    pid_t restore =
        startVokra({"site", "-r"}, dir.path(), dir / "r.out", -1, processors);
    for (pid_t run : {backup, remove, restore}) {
      int status = waitFor(run);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    }
    for (const Page& page : pages) {
      Text now = textOf(readFile(dir / page.name), page);
      Text saved = textOf(readFile(dir / (page.name + ".Vokra.Save")), page);
      if (now == Text::Original && saved == Text::Optimized) ++inverted;
    }
  }
  EXPECT_EQ(inverted, 0) << "pages left inverted";
}

// A reader that goes away: the run finishes the page it is on, removes
// what it was writing, and ends by SIGPIPE, as a pipeline expects.
TEST(ReaderGoesAway, RunStopsAfterThePageByTheSignal) {
  TempDir dir(treeBase());
  constexpr int kPages = 1500;
  std::vector<Page> pages;
  for (int i = 0; i < kPages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "site/p%04d.html", i);
    std::string text = pageText(i, 300);
    writeFile(dir / name, text);
    pages.push_back({name, text, optimized(text)});
  }
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  pid_t run = startVokra({"site"}, dir.path(), "", pipeEnds[1]);
  ::close(pipeEnds[1]);
  ::close(pipeEnds[0]);  // nobody will read
  int status = waitFor(run);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  int done = 0;
  for (const Page& page : pages) {
    std::optional<std::string> now = readFile(dir / page.name);
    EXPECT_TRUE(now == page.original || now == page.optimized) << page.name;
    if (now == page.optimized) ++done;
  }
  EXPECT_LT(done, kPages) << "the run did not stop";
  for (const std::string& name : namesIn(dir / "site")) {
    EXPECT_TRUE(name.ends_with(".html")) << name << " was left behind";
  }
}

// No inode left: every page that says it was replaced is, and only those
// count; whatever fails says "Failed." and leaves the page as it was, and a
// backup that was the page's file under a second name is taken back.
TEST(NoFreeInodes, OnlyReplacedPagesCountAndNothingIsLeft) {
  struct Case {
    std::string_view command;
    int freeInodes;  // a temporary file at a time; with -b, a backup link
                     // too (tmpfs counts an inode for each link)
  };
  for (const Case c : {Case{"", 1}, Case{"-b", 2}}) {
    SCOPED_TRACE(c.command.empty() ? "plain" : "-b");
    SmallFileSystem disk("4m,nr_inodes=64");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    std::vector<Page> pages;
    for (int i = 0; i < 20; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "site/p%02d.html", i);
      std::string text = pageText(i, 2000);
      writeFile(disk / name, text);
      pages.push_back({name, text, optimized(text)});
    }
    int fillers = 0;
    for (;; ++fillers) {
      std::string filler = disk / (".filler" + std::to_string(fillers));
      int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd < 0) break;
      ::close(fd);
    }
    ASSERT_GE(fillers, c.freeInodes);
    for (int i = 1; i <= c.freeInodes; ++i) {
      fs::remove(disk / (".filler" + std::to_string(fillers - i)));
    }
    std::vector<std::string> arguments = {"site"};
    if (!c.command.empty()) arguments.emplace_back(c.command);
    RunResult run = runVokra(arguments, disk.path());
    EXPECT_EQ(run.status, 1);
    std::string expected(kBanner);
    std::int64_t total = 0;
    for (const Page& page : pages) {
      std::optional<std::string> now = readFile(disk / page.name);
      ASSERT_TRUE(now == page.original || now == page.optimized) << page.name;
      const bool replaced = now == page.optimized;
      std::string block =
          optimizeLines(page.name, page.original, page.optimized,
                        c.command.empty() ? Backup::None : Backup::Made,
                        replaced);
      // Not replaced, the page may also have found no inode for its
      // temporary file (taken by another page's, in a parallel run) or for
      // its backup link; it stays as it was either way.
      const std::string otherFailures[] = {
          failedPassLines(page.name, "Cannot open output file."),
          "Optimizing to file: " + page.name +
              ".Vokra.Temporary ... Done.\nCreating backup file: " +
              page.name + ".Vokra.Save ... Failed.\nCleanup ... Done.\n",
      };
      for (const std::string& failure : otherFailures) {
        if (!replaced &&
            run.out.compare(expected.size(), failure.size(), failure) == 0) {
          block = failure;
        }
      }
      expected += block;
      if (replaced) {
        total += static_cast<std::int64_t>(page.original.size() -
                                           page.optimized.size());
      }
      std::optional<std::string> backup =
          readFile(disk / (page.name + ".Vokra.Save"));
      EXPECT_TRUE(backup == (!c.command.empty() && replaced
                                 ? std::optional<std::string>(page.original)
                                 : std::nullopt));
    }
    if (total) {
      expected += "\nTotal saved: " + std::to_string(total) + " bytes.\n";
    }
    EXPECT_EQ(run.out, expected);
    for (const std::string& name : namesIn(disk / "site")) {
      EXPECT_TRUE(name.ends_with(".html") || name.ends_with(".Vokra.Save"))
          << name << " was left behind";
    }
  }
}

}  // namespace
