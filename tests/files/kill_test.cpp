// Killing a run at any moment, with or without a backup, leaves every page
// either as it was or fully optimized and every backup either absent or
// complete, and a second run leaves nothing of ours behind. The real binary
// (a parallel run, one worker per processor) is killed with SIGKILL at many
// points over a tree of pages; the points are counted in the system calls
// that can change the tree, of all its threads, stopped under ptrace. Where
// tracing is not allowed the points are spread over the run's duration
// instead.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace vokra_test;

constexpr int kPageCount = 40;
constexpr int kKillPoints = 16;  // per command
// The most pages a run can have in flight at once: a few per worker, one
// worker per processor.
const int kMostInFlight =
    std::max(8, 4 * static_cast<int>(std::thread::hardware_concurrency()));

// One page of the tree and the only two texts it may ever hold.
struct Page {
  std::string path;  // relative to the test directory
  std::string original;
  std::string optimized;
};

// Splits a path into its names, so that comparing two splits gives the walk's
// order: names in byte order, each subdirectory where its name comes.
std::vector<std::string> namesOf(const std::string& path) {
  std::vector<std::string> names;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type slash = path.find('/', start);
    names.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return names;
    start = slash + 1;
  }
}

// Forty different pages of 2 KB to about 120 KB, some one or two levels
// down, in the order the walk takes them.
std::vector<Page> makePages() {
  std::vector<Page> pages;
  double size = 2000;
  for (int i = 0; i < kPageCount; ++i, size *= 1.11) {
    std::string directory = "site";
    if (i % 3 == 0) directory += "/sub" + std::to_string(i % 4);
    if (i % 7 == 0) directory += "/deep";
    std::string text;
    for (int part = 0; text.size() < static_cast<std::size_t>(size); ++part) {
      text += kPage;
      text += "<P>page " + std::to_string(i) + ", part " +
              std::to_string(part) + "</P>\r\n";
      text += kSmallPage;
    }
    char name[16];
    std::snprintf(name, sizeof name, "/p%02d.html", i);
    pages.push_back({directory + name, text, optimized(text)});
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) {
    return namesOf(a.path) < namesOf(b.path);
  });
  return pages;
}

const std::vector<Page>& pages() {
  static const std::vector<Page> instance = makePages();
  return instance;
}

// Where the trees go: memory where the machine offers it, since a run makes
// two synced copies per page and a kill does not care where the disk is.
std::string treeBase() {
  return ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "";
}

void writeTree(const TempDir& dir) {
  for (const Page& page : pages()) writeFile(dir / page.path, page.original);
}

// The system calls that can change the tree, each a point to kill at. A
// kill just before one of them is the same as a kill just after the one that
// changed something before it, so these points cover every state the tree
// can pass through; skipping reads and status queries makes a traced run
// cheap.
constexpr int kChangingCalls[] = {
    __NR_openat,    __NR_write,     __NR_close,   __NR_fsync,
    __NR_ftruncate, __NR_fchmod,    __NR_fchown,  __NR_fchmodat,
    __NR_linkat,    __NR_renameat2, __NR_renameat, __NR_unlinkat,
#ifdef __NR_open
    __NR_open,      __NR_link,      __NR_rename,  __NR_unlink,
    __NR_chmod,
#endif
};

// Asks for a tracer stop before each call of kChangingCalls.
bool traceChangingCalls() {
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                             offsetof(struct seccomp_data, nr)));
  for (int call : kChangingCalls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                               static_cast<unsigned>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter = {static_cast<unsigned short>(program.size()),
                       program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Starts the binary in `cwd` with its output thrown away; traced when asked.
pid_t start(const std::vector<std::string>& arguments, const std::string& cwd,
            bool traced) {
  BinaryArguments binary(arguments);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    int sink = ::open("/dev/null", O_WRONLY);
    ::dup2(sink, 1);
    ::dup2(sink, 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    // The leak checker cannot work under a tracer; leaks are checked by the
    // ordinary runs of the other tests.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (traced && (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 ||
                   ::raise(SIGSTOP) != 0 || !traceChangingCalls())) {
      ::_exit(124);
    }
    binary.exec();
    ::_exit(127);
  }
  return child;
}

// Runs the binary under ptrace and kills it just before its `killAt`th call
// that can change the tree, or lets it finish when `killAt` is 0. Gives the
// number of such calls met, or -1 when this machine does not allow tracing.
long runAndKillAtCall(const std::vector<std::string>& arguments,
                      const std::string& cwd, long killAt) {
  pid_t child = start(arguments, cwd, true);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return -1;  // PTRACE_TRACEME was refused
  // Every thread of the run is traced (the filter holds for all of them,
  // and a call it sends to no tracer fails), and their calls are counted
  // together, in the order the tracer sees them.
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
  ::ptrace(PTRACE_CONT, child, nullptr, 0);
  long calls = 0;
  for (;;) {
    pid_t thread = ::waitpid(-1, &status, __WALL);
    if (thread < 0) return calls;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (thread != child) continue;
      // 124: the filter could not be installed.
      return WIFEXITED(status) && WEXITSTATUS(status) == 124 ? -1 : calls;
    }
    int pending = 0;
    const int event = status >> 16;
    if (event == PTRACE_EVENT_SECCOMP) {
      if (++calls == killAt) {
        ::kill(child, SIGKILL);
        // A traced leader's death is reported only once its other threads
        // are reaped, so every thread's last report is waited for.
        for (;;) {
          pid_t gone = ::waitpid(-1, &status, __WALL);
          if (gone < 0 ||
              (gone == child && (WIFEXITED(status) || WIFSIGNALED(status)))) {
            return calls;
          }
        }
      }
    } else if (event == 0 && WSTOPSIG(status) != SIGTRAP &&
               WSTOPSIG(status) != SIGSTOP) {
      // An ordinary signal: deliver it. (The exec's SIGTRAP and the stop a
      // new thread starts with are ours.)
      pending = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_CONT, thread, nullptr, pending);
  }
}

// Runs the binary and kills it after `delay`, unless it is done by then.
void runAndKillAfter(const std::vector<std::string>& arguments,
                     const std::string& cwd, std::chrono::microseconds delay) {
  pid_t child = start(arguments, cwd, false);
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Checks every page and backup against the states a run may leave, killed
// or not, and that nothing else but one page's leftovers is in the tree.
void expectAllowedStates(const TempDir& dir, bool withBackup) {
  bool reachedUntouched = false;
  bool pastFirstUntouched = false;
  std::vector<std::string> known;
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.path);
    const std::string backupPath = page.path + ".Vokra.Save";
    known.push_back(page.path);
    known.push_back(backupPath);
    struct stat info;
    ASSERT_EQ(::lstat((dir / page.path).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    const std::optional<std::string> now = readFile(dir / page.path);
    const std::optional<std::string> backup = readFile(dir / backupPath);
    ASSERT_TRUE(now);
    const bool done = *now == page.optimized;
    EXPECT_TRUE(done || *now == page.original) << "the page is damaged";
    EXPECT_TRUE(!backup || *backup == page.original) << "the backup is damaged";
    if (!withBackup) {
      EXPECT_FALSE(backup) << "a backup nobody asked for";
    } else if (done) {
      // The backup is made before the page is replaced.
      EXPECT_TRUE(backup) << "optimized, no backup";
    }
    // One page at a time, in walk order: after the first page left as it
    // was come only pages left as they were, and only that first one may
    // already have its backup.
    if (reachedUntouched) {
      EXPECT_FALSE(done) << "optimized after a page that was not";
      if (pastFirstUntouched) {
        EXPECT_FALSE(backup) << "backup made too early";
      }
      pastFirstUntouched = true;
    }
    if (!done) reachedUntouched = true;
  }
  std::sort(known.begin(), known.end());
  int temporaries = 0;
  int copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_directory()) continue;
    const std::string path =
        entry.path().lexically_relative(dir.path()).string();
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kTemporary = ".Vokra.Temporary";
    if (std::binary_search(known.begin(), known.end(), path)) continue;
    if (name.starts_with(".vokra-copy-")) {
      ++copies;
    } else if (path.ends_with(kTemporary) &&
               std::binary_search(
                   known.begin(), known.end(),
                   path.substr(0, path.size() - kTemporary.size()))) {
      ++temporaries;
    } else {
      ADD_FAILURE() << "unexpected file " << path;
    }
  }
  // A kill interrupts the pages in flight: a few per worker can have their
  // temporary files, and one its hidden copy (the steps that make one run
  // one page at a time).
  EXPECT_LE(temporaries, kMostInFlight);
  EXPECT_LE(copies, 1);
}

// After a kill, a second run over the tree finishes the work and leaves
// nothing of ours behind: stale temporary files are reused and removed, and
// hidden copies that nobody holds are removed.
void expectRerunLeavesNothing(const TempDir& dir, bool withBackup,
                              const std::vector<std::string>& arguments) {
  RunResult rerun = runVokra(arguments, dir.path());
  EXPECT_EQ(rerun.status, 1);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.ends_with(".html") ||
                (withBackup && name.ends_with(".html.Vokra.Save")))
        << "left behind: " << entry.path();
    ++files;
  }
  EXPECT_EQ(files, pages().size() * (withBackup ? 2 : 1));
  for (const Page& page : pages()) {
    EXPECT_EQ(readFile(dir / page.path), page.optimized) << page.path;
  }
}

TEST(KillDuringRun, EveryPageAndBackupIsWholeWhereverTheRunDies) {
  for (const Page& page : pages()) ASSERT_NE(page.original, page.optimized);
  for (bool withBackup : {false, true}) {
    SCOPED_TRACE(withBackup ? "with backup" : "without backup");
    std::vector<std::string> arguments = {"site"};
    if (withBackup) arguments.push_back("-b");

    // A whole run first: every page optimized, nothing left over, and the
    // number of calls or the time over which to spread the kills.
    TempDir whole(treeBase());
    writeTree(whole);
    const long calls = runAndKillAtCall(arguments, whole.path(), 0);
    const auto began = std::chrono::steady_clock::now();
    if (calls < 0) runVokra(arguments, whole.path());
    const auto duration = std::chrono::steady_clock::now() - began;
    for (const Page& page : pages()) {
      SCOPED_TRACE(page.path);
      EXPECT_EQ(readFile(whole / page.path), page.optimized);
      EXPECT_EQ(readFile(whole / (page.path + ".Vokra.Save")),
                withBackup ? std::optional<std::string>(page.original)
                           : std::nullopt);
    }
    ASSERT_NO_FATAL_FAILURE(expectAllowedStates(whole, withBackup));

    for (int point = 1; point <= kKillPoints; ++point) {
      TempDir dir(treeBase());
      writeTree(dir);
      if (calls > 0) {
        // Evenly over the run, offset so the two commands meet different
        // steps at the same fraction.
        const long killAt =
            1 + (calls - 1) * (2 * point - (withBackup ? 1 : 0)) /
                    (2 * kKillPoints + 1);
        SCOPED_TRACE("killed before changing call " + std::to_string(killAt) +
                     " of " + std::to_string(calls));
        runAndKillAtCall(arguments, dir.path(), killAt);
        ASSERT_NO_FATAL_FAILURE(expectAllowedStates(dir, withBackup));
        expectRerunLeavesNothing(dir, withBackup, arguments);
      } else {
        const auto delay =
            std::chrono::duration_cast<std::chrono::microseconds>(
                duration * point / (kKillPoints + 1));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        runAndKillAfter(arguments, dir.path(), delay);
        ASSERT_NO_FATAL_FAILURE(expectAllowedStates(dir, withBackup));
        expectRerunLeavesNothing(dir, withBackup, arguments);
      }
    }
  }
}

}  // namespace
