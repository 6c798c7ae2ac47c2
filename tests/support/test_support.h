// Helpers shared by the file and command-line tests: temporary trees, file
// contents, running the real binary, and capturing what the program prints.
#pragma once

#include <fcntl.h>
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
#include <vector>

#include "files/file_commands.h"
#include "optimizer/optimizer.h"

namespace vokra_test {

/// The banner every run starts with.
inline constexpr std::string_view kBanner =
    "Vokra 1.0.0 - HTML optimizer\n"
    "Makes HTML pages smaller in place.\n"
    "\n";

/// The licence pointer line.
inline constexpr std::string_view kLicence =
    "Vokra is free software under the MIT License; see the LICENSE file.\n";

/// The usage text, 32 lines.
inline constexpr std::string_view kUsage =
    R"usage(Usage: Vokra.exe file.html [-command] [--options]
       Vokra.exe <directory> [-command] [--options]

Commands: (only one command may be used in the same time)

  b - optimize and keep backup file(s)
  r - restore from backup file(s)
  d - remove backup file(s)
  m - replace original file(s) with backup file(s)
  l - display license information

  file.html - file to be optimized
  <directory> - directory to be optimized recursively

Options: (give no effect with r, d and m commands)

  r - replace <(/)STRONG> with <(/)B> and <(/)EM> with <(/)I>
  d - delete closing </P> and </LI>
  c - <!-- --> smart removal (leaves scripts and correct SSI)
  t - capitalize tags
  m - remove <META HTTP-EQUIV="Content-Type" ...
  s - remove spaces from ALT attribute of tags (not recommended)
  a - remove ALT attributes of tags (not recommended)

Examples:

  Vokra.exe . -b --rdct (optimizes all files from current directory with backup)
  Vokra.exe . -r (restores original files from backup)
  Vokra.exe c: (optimizes all *.htm? files on drive c: with no backup)
  Vokra.exe file.html --rdctmsa (uses all tag optimization)

WARNING: By default optimizing without backup(s) and option(s).
)usage";

/// A page with something for every rule to bite on, CRLF line ends included.
inline constexpr std::string_view kPage =
    "<HTML>\r\n<HEAD>\r\n  <TITLE>My  page</TITLE>\r\n"
    "  <SCRIPT language=\"JavaScript\">\r\n  <!--\r\n"
    "  function show(a, b) {\r\n    // say it\r\n    alert(\"a  b\" + a);\r\n"
    "  }\r\n  //-->\r\n  </SCRIPT>\r\n</HEAD>\r\n<BODY bgcolor=\"#FFFFFF\">\r\n"
    "<!-- main part -->\r\n<P>Hello,\r\n   <strong>dear</strong>   reader.\r\n"
    "<IMG src=\"logo.gif\" alt=\"Our logo\" width=10>\r\n</P>\r\n<PRE>\r\n"
    "  keep   this\r\n</PRE>\r\n</BODY>\r\n</HTML>\r\n";

/// A second, smaller page, so two pages of a tree differ.
inline constexpr std::string_view kSmallPage =
    "<p>Some <b>bold</b>   text,\n   and a <a href=\"x.html\">link</a>.</p>\n";

namespace fs = std::filesystem;

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/vokra-test-XXXXXX";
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

/// Writes `content` to `path`, creating its parent directories.
inline void writeFile(const std::string& path, std::string_view content) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) std::abort();
}

/// The content of `path`, or nothing when it cannot be read.
inline std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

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

/// Names in `directory`, sorted, for checking that nothing was left behind.
inline std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// True when the tests run with root's powers, which ignore permissions.
inline bool runningAsRoot() { return ::geteuid() == 0; }

/// What a run of the binary printed, and how it ended.
struct RunResult {
  std::string out;  ///< Everything on standard output.
  std::string err;  ///< Everything on standard error.
  int status = -1;  ///< The exit status, or -1 when it did not exit.
};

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

/// Runs the real `vokra` binary with `arguments` in the directory `cwd`.
inline RunResult runVokra(const std::vector<std::string>& arguments,
                          const std::string& cwd) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
  std::vector<std::string> words = {VOKRA_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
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

/// What the backup step of an optimize run prints.
enum class Backup { None, Made, Kept };

/// The lines printed for optimizing `page` (a path as the program names it)
/// from `before` to `after`, the latter computed by the in-memory engine;
/// `replaced` and `cleanedUp` give the outcomes of those two steps.
inline std::string optimizeLines(const std::string& page,
                                 std::string_view before,
                                 std::string_view after,
                                 Backup backup = Backup::None,
                                 bool replaced = true, bool cleanedUp = true) {
  std::string text =
      "Optimizing to file: " + page + ".Vokra.Temporary ... Done.\n";
  if (backup != Backup::None) {
    text += "Creating backup file: " + page + ".Vokra.Save ... ";
    text +=
        backup == Backup::Made ? "Done.\n" : "Skipped. File already exists.\n";
  }
  text += "Replacing original file: " + page + " ... ";
  text += replaced ? "Done.\n" : "Failed.\n";
  text += cleanedUp ? "Cleanup ... Done.\n" : "Cleanup ... Failed.\n";
  text += vokra::savingsReport(static_cast<std::int64_t>(before.size()),
                               static_cast<std::int64_t>(after.size()));
  return text;
}

/// The text after optimizing `page` with `options`, as the engine gives it.
inline std::string optimized(std::string_view page,
                             const vokra::Options& options = {}) {
  return vokra::optimize(page, options);
}

/// The opening of the "Optimizing" step and what follows a failed pass.
inline std::string failedPassLines(const std::string& page,
                                   std::string_view error) {
  return "Optimizing to file: " + page +
         ".Vokra.Temporary ... ERROR: " + std::string(error) +
         "\n\nFailed.\n\n" + std::string(kUsage);
}

}  // namespace vokra_test
