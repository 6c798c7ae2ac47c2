// Two runs of vokra.exe over one tree at the same time, every command
// against every other: each page and backup ends as one run after the other
// would leave it, or as one run alone where the other said "Failed." for
// that page. The reported case first: -b and -m over a backed-up tree,
// which lost originals when -m took no lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/overlap_model.h"
#include "support/test_support.h"

namespace {

using namespace vokra_test;

struct Page {
  std::string name;  // as the run prints it
  std::string original, optimized;
};

std::vector<Page> writeTree(const TempDir& dir) {
  std::vector<Page> pages;
  for (int i = 0; i < 16; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "site\\p%02d.html", i);
    const std::size_t size = i % 5 == 2 ? 600000 : 4000;
    std::string text;
    while (text.size() < size) {
      text += "<p class=\"x\">  some   text  " + std::to_string(i) + "</p>\n";
      text += kSmallPage;
    }
    writeFile(dir / name, text);
    pages.push_back({name, text, optimized(text)});
  }
  return pages;
}

// Runs `early` and, after `delay`, `late` over a fresh tree (backed up
// first when `backedUp`), and checks every page.
void race(std::string_view early, std::string_view late, bool backedUp,
          std::chrono::microseconds delay) {
  TempDir dir;
  std::vector<Page> pages = writeTree(dir);
  PageState start;
  if (backedUp) {
    ASSERT_EQ(runVokra({"site", "-b"}, dir.path()).status, 1);
    start = afterCommand("-b", start);
  }
  RunResult one, two;
  std::thread first(
      [&] { one = runVokra(commandArguments("site", early), dir.path()); });
  std::this_thread::sleep_for(delay);
  two = runVokra(commandArguments("site", late), dir.path());
  first.join();
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(two.status, 1);
  std::vector<std::string> names;
  for (const Page& page : pages) names.push_back(page.name);
  auto oneBlocks = blocksByPage(one.out, names);
  auto twoBlocks = blocksByPage(two.out, names);
  for (const Page& page : pages) {
    PageState now{
        textOf(readFile(dir / page.name), page.original, page.optimized),
        textOf(readFile(dir / (page.name + ".Vokra.Save")), page.original,
               page.optimized)};
    std::vector<PageState> allowed =
        allowedStates(early, late, start, saysFailed(oneBlocks[page.name]),
                      saysFailed(twoBlocks[page.name]));
    EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), now) !=
                allowed.end())
        << page.name << " ends as no order of the runs leaves it:\n"
        << "first run:\n"
        << oneBlocks[page.name] << "second run:\n"
        << twoBlocks[page.name];
    EXPECT_FALSE(present(dir / (page.name + ".Vokra.Temporary")));
  }
}

TEST(OverlappingRuns, BackupAndMoveBackNeverLoseAnOriginal) {
  std::mt19937 random(4);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    race(round % 2 ? "-m" : "-b", round % 2 ? "-b" : "-m", true,
         std::chrono::microseconds(
             std::uniform_int_distribution<int>(0, 150000)(random)));
  }
}

TEST(OverlappingRuns, EveryPairEndsAsOneRunAfterTheOther) {
  const std::string_view commands[] = {"", "-b", "-r", "-d", "-m"};
  std::mt19937 random(22);
  for (std::size_t a = 0; a < std::size(commands); ++a) {
    for (std::size_t b = a; b < std::size(commands); ++b) {
      for (bool backedUp : {false, true}) {
        std::string trace = "'";
        trace.append(commands[a]).append("' and '").append(commands[b]);
        trace.append(backedUp ? "' over a backed-up tree" : "'");
        SCOPED_TRACE(trace);
        race(commands[a], commands[b], backedUp,
             std::chrono::microseconds(
                 std::uniform_int_distribution<int>(0, 100000)(random)));
      }
    }
  }
}

}  // namespace
