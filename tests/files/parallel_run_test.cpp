// A directory run on all processors prints the same bytes and leaves the
// same files as a run on one, and a stop signal ends it cleanly: what it
// printed is what the run one page after the other prints up to there,
// pages are old or complete, nothing of ours is left, and the process ends
// by the signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace vokra_test;

std::string treeBase() {
  return ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "";
}

// How a run ended, and what it printed.
struct Ended {
  std::string out;
  int status = 0;  // as waitpid gives it
};

// Runs the binary in `cwd`, on one processor when `oneCore`, as `user`
// when given; `signal` is sent once it has printed `after` bytes, when not 0.
Ended runOn(const std::vector<std::string>& arguments, const std::string& cwd,
            bool oneCore,
            std::optional<std::pair<uid_t, gid_t>> user = std::nullopt,
            int signal = 0, std::size_t after = 0) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
  BinaryArguments binary(arguments);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::dup2(out[1], 1);
    if (oneCore) {
      cpu_set_t one;
      CPU_ZERO(&one);
      // The first processor this process may use.
      cpu_set_t allowed;
      ::sched_getaffinity(0, sizeof allowed, &allowed);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &one);
          break;
        }
      }
      if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(124);
    }
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 ||
                 ::setuid(user->first) != 0)) {
      ::_exit(125);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    binary.exec();
    ::_exit(127);
  }
  ::close(out[1]);
  Ended ended;
  bool sent = signal == 0;
  char block[4096];
  for (;;) {
    ssize_t count = ::read(out[0], block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    ended.out.append(block, static_cast<std::size_t>(count));
    if (!sent && ended.out.size() >= after) {
      ::kill(child, signal);
      sent = true;
    }
  }
  ::close(out[0]);
  ::waitpid(child, &ended.status, 0);
  return ended;
}

// Every file under `top`, by path, with its content; directories and
// other entries by their kind alone.
std::map<std::string, std::string> snapshot(const std::string& top) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string path = entry.path().lexically_relative(top).string();
    if (entry.is_symlink()) {
      files[path] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[path] = readFile(entry.path().string()).value_or("(unreadable)");
    } else {
      files[path] = entry.is_directory() ? "(directory)" : "(other)";
    }
  }
  return files;
}

// The generated corpus, written once per test program.
const std::string& corpus() {
  static const TempDir place(treeBase());
  static const std::string path = [] {
    std::string where = place / "corpus";
    std::string command = "python3 " VOKRA_SOURCE_DIR
                          "/bench/make_corpus.py " +
                          where + " 3 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? where : std::string();
  }();
  return path;
}

// A copy of the corpus as "site", with what makes pages fail or meet
// each other: two names of one page, a page nobody may read, a
// directory nobody may list, a directory with a page's name, a FIFO and a
// link with pages' names.
void writeSite(const TempDir& dir, bool unreadable) {
  fs::copy(corpus(), dir / "site", fs::copy_options::recursive);
  writeFile(dir / "site/linked/a.html", kPage);
  fs::create_hard_link(dir / "site/linked/a.html", dir / "site/linked/b.html");
  writeFile(dir / "site/x.html/inside.html", kSmallPage);
  ASSERT_EQ(::mkfifo((dir / "site/fifo.html").c_str(), 0644), 0);
  fs::create_symlink("x.html/inside.html", dir / "site/link.html");
  if (unreadable) {
    writeFile(dir / "site/secret.html", kPage);
    fs::permissions(dir / "site/secret.html", fs::perms::none);
    writeFile(dir / "site/closed/c.html", kPage);
    fs::permissions(dir / "site/closed", fs::perms::none);
  }
  // The runs may go as another user, who must be able to change the tree.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_symlink() || entry.path().filename() == "secret.html" ||
        entry.path().filename() == "closed") {
      continue;
    }
    fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
}

TEST(ParallelRun, PrintsAndLeavesWhatOneCoreDoes) {
  if (corpus().empty()) GTEST_SKIP() << "no python3 to write the corpus";
  // Root reads and lists everything, so the refusals need another user.
  std::optional<std::pair<uid_t, gid_t>> user;
  if (runningAsRoot()) user = nobodyUser();
  const bool unreadable = !runningAsRoot() || user.has_value();
  const std::vector<std::vector<std::string>> sequences = {
      {""},         {"-b"},      {"--rdctm"}, {"-b", "--rdctmsa"},
      {"--s"},      {"--a"},     {"--c"},     {"-b;-r"},
      {"-b;-m"},    {"-b;-d"},
  };
  for (const std::vector<std::string>& sequence : sequences) {
    std::string name;
    for (const std::string& word : sequence) name += word + " ";
    SCOPED_TRACE(name);
    std::optional<std::map<std::string, std::string>> firstTree;
    std::vector<std::string> firstOutputs;
    for (bool oneCore : {true, false}) {
      TempDir dir(treeBase());
      fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
      writeSite(dir, unreadable);
      std::vector<std::string> outputs;
      // "-b;-r": a run with -b, then one with -r over what it left.
      std::vector<std::vector<std::string>> runs(1, {"site"});
      for (const std::string& word : sequence) {
        std::string::size_type at = 0;
        for (;;) {
          std::string::size_type semicolon = word.find(';', at);
          std::string part = word.substr(at, semicolon - at);
          if (!part.empty()) runs.back().push_back(part);
          if (semicolon == std::string::npos) break;
          runs.push_back({"site"});
          at = semicolon + 1;
        }
      }
      for (const std::vector<std::string>& arguments : runs) {
        Ended ended = runOn(arguments, dir.path(), oneCore, user);
        ASSERT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 1)
            << "status " << ended.status;
        outputs.push_back(ended.out);
      }
      std::error_code ignored;
      fs::permissions(dir / "site/secret.html", fs::perms::owner_all, ignored);
      fs::permissions(dir / "site/closed", fs::perms::owner_all, ignored);
      std::map<std::string, std::string> tree = snapshot(dir / "site");
      if (!firstTree) {
        firstTree = tree;
        firstOutputs = outputs;
        continue;
      }
      ASSERT_EQ(outputs.size(), firstOutputs.size());
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Compared as truths: the outputs are long.
        EXPECT_TRUE(outputs[i] == firstOutputs[i])
            << "run " << i << " printed otherwise on all cores";
      }
      EXPECT_TRUE(tree == *firstTree) << "the trees differ";
    }
  }
}

// Pages written out in the order of the walk, each with a distinct text.
struct Site {
  std::vector<std::string> pages;  // as the run names them
  std::map<std::string, std::string> original, optimized;
};

Site writeStopSite(const TempDir& dir) {
  Site site;
  for (int i = 0; i < 1600; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "site/d%d/p%04d.html", i / 160, i);
    std::string text = std::string(kPage) + "<p>page " + std::to_string(i) +
                       "</p>\n" + std::string(kSmallPage);
    writeFile(dir / name, text);
    site.pages.push_back(name);
    site.original[name] = text;
    site.optimized[name] = optimized(text);
  }
  return site;
}

TEST(StopSignal, EndsAtAPageAsTheSerialRunWouldAndLeavesNothing) {
  for (std::string_view command : {"", "-b"}) {
    SCOPED_TRACE(command.empty() ? "plain" : "-b");
    std::vector<std::string> arguments = {"site"};
    if (!command.empty()) arguments.emplace_back(command);
    // The whole run's output, from a run that is not stopped.
    TempDir whole(treeBase());
    const Site site = writeStopSite(whole);
    Ended full = runOn(arguments, whole.path(), false);
    ASSERT_TRUE(WIFEXITED(full.status) && WEXITSTATUS(full.status) == 1);
    // With more than a pipe's worth of output still to come, the run cannot
    // be over when its signal arrives.
    ASSERT_GT(full.out.size(), 3 * 64 * 1024u);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      for (int point = 1; point <= 3; ++point) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " after " +
                     std::to_string(point) + "/6 of the output");
        TempDir dir(treeBase());
        writeStopSite(dir);
        Ended stopped = runOn(arguments, dir.path(), false, std::nullopt,
                              signal, full.out.size() * point / 6);
        ASSERT_TRUE(WIFSIGNALED(stopped.status));
        EXPECT_EQ(WTERMSIG(stopped.status), signal);
        EXPECT_TRUE(full.out.starts_with(stopped.out))
            << "printed what the run one page after the other does not";
        EXPECT_EQ(stopped.out.find("Total saved"), std::string::npos);
        for (const std::string& page : site.pages) {
          std::optional<std::string> now = readFile(dir / page);
          const bool replaced =
              stopped.out.find("Replacing original file: " + page +
                               " ... Done.") != std::string::npos;
          EXPECT_TRUE(now == (replaced ? site.optimized.at(page)
                                       : site.original.at(page)))
              << page;
          std::optional<std::string> backup =
              readFile(dir / (page + ".Vokra.Save"));
          EXPECT_TRUE(!backup || backup == site.original.at(page)) << page;
        }
        for (const auto& entry :
             fs::recursive_directory_iterator(dir.path())) {
          const std::string file = entry.path().filename().string();
          EXPECT_FALSE(file.ends_with(".Vokra.Temporary") ||
                       file.starts_with(".vokra-copy-"))
              << "left behind: " << entry.path();
        }
      }
    }
  }
}

}  // namespace
