// The POSIX helpers of the file and command-line tests: temporary trees,
// running the real binary, and capturing what the program prints. The
// Windows build puts tests/windows/support/test_support.h in its place.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fixtures.h"

namespace vokra_test {

/// The argument vector that starts the real binary with `arguments`, for
/// execv after a fork (it is built before the fork: no allocation after).
class BinaryArguments {
 public:
  explicit BinaryArguments(const std::vector<std::string>& arguments)
      : words_{VOKRA_BINARY} {
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  BinaryArguments(const BinaryArguments&) = delete;
  BinaryArguments& operator=(const BinaryArguments&) = delete;

  /// Replaces the calling (child) process with the binary.
  void exec() { ::execv(pointers_[0], pointers_.data()); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};


/// The exit status of a run that ends with -1, as a POSIX shell sees it.
inline constexpr int kCommandLineErrorStatus = 255;

/// True where a page's temporary file is itself renamed into place, so
/// that nothing is left for the cleanup to delete after a replacement.
inline constexpr bool kTemporaryRenamedIntoPlace = true;

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  /// Under `base`, or under $TMPDIR (else /tmp) when `base` is empty.
  explicit TempDir(std::string base = {}) {
    if (base.empty()) {
      const char* variable = std::getenv("TMPDIR");
      base = variable && *variable ? variable : "/tmp";
    }
    std::string pattern = base + "/vokra-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    // Give back the permissions a test took away, so everything can go.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                        error);
      }
    }
    fs::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

/// True when something (a dangling link included) has the name `path`.
inline bool present(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

/// The permission bits of `path`, links followed.
inline unsigned modeOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return 0xffff;
  return info.st_mode & 07777;
}

/// True when the tests run with root's powers, which ignore permissions.
inline bool runningAsRoot() { return ::geteuid() == 0; }

inline std::string drain(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    ssize_t count = ::read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(block, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return text;
}

/// The user id and group id of "nobody", or nothing when it has none.
inline std::optional<std::pair<uid_t, gid_t>> nobodyUser() {
  const struct passwd* entry = ::getpwnam("nobody");
  if (!entry) return std::nullopt;
  return std::pair<uid_t, gid_t>(entry->pw_uid, entry->pw_gid);
}

/// Runs the real `vokra` binary with `arguments` in the directory `cwd`, as
/// the user and group `user` when given (which needs root). Exit status 126
/// means the child could not enter `cwd`, 125 that it could not change user.
inline RunResult runVokra(
    const std::vector<std::string>& arguments, const std::string& cwd,
    std::optional<std::pair<uid_t, gid_t>> user = std::nullopt) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  BinaryArguments binary(arguments);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 ||
                 ::setuid(user->first) != 0)) {
      ::_exit(125);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    binary.exec();
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  result.out = drain(out[0]);
  result.err = drain(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

/// Everything `action` prints on standard output, in this process.
inline std::string captureStdout(const std::function<void()>& action) {
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  int saved = ::dup(1);
  ::dup2(::fileno(sink), 1);
  action();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::rewind(sink);
  std::string text;
  char block[4096];
  while (std::size_t count = std::fread(block, 1, sizeof block, sink)) {
    text.append(block, count);
  }
  std::fclose(sink);
  return text;
}

}  // namespace vokra_test
