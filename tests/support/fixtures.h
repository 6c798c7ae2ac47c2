// What the file and command-line tests expect on every platform: the
// program's fixed texts, the sample pages, the lines a run prints, and file
// contents. support/test_support.h adds the system's own helpers on top.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

/// `path` with each '/' turned into the system's separator, as the program
/// prints the paths that the walk builds.
inline std::string native(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '/',
               static_cast<char>(fs::path::preferred_separator));
  return text;
}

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

/// Names in `directory`, sorted, for checking that nothing was left behind.
inline std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// What a run of the binary printed, and how it ended.
struct RunResult {
  std::string out;  ///< Everything on standard output.
  std::string err;  ///< Everything on standard error.
  int status = -1;  ///< The exit status as the system gives it.
};

/// What the backup step of an optimize run prints.
enum class Backup { None, Made, Kept };

/// The lines printed for optimizing `page` (a path as the program names it)
/// from `before` to `after`, the latter computed by the in-memory engine;
/// `replaced` and `cleanedUp` give the outcomes of those two steps; only a
/// replaced page reports its saving.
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
  if (!replaced) return text;
  text += vokra::savingsReport(static_cast<std::int64_t>(before.size()),
                               static_cast<std::int64_t>(after.size()));
  return text;
}

/// The text after optimizing `page` with `options`, as the engine gives it.
inline std::string optimized(std::string_view page,
                             const vokra::Options& options = {}) {
  return vokra::optimize(page, options);
}

/// The lines printed for optimizing `page` when its optimized text is its
/// text: the page is left as it is.
inline std::string unchangedLines(const std::string& page) {
  return "Optimizing to file: " + page +
         ".Vokra.Temporary ... Done.\nReplacing original file: " + page +
         " ... Skipped. File unchanged.\nCleanup ... Done.\n";
}

/// The lines printed for optimizing `page` with "-b" when no backup could
/// be made of it (or it changed since it was opened): the page stays.
inline std::string backupFailedLines(const std::string& page) {
  return "Optimizing to file: " + page +
         ".Vokra.Temporary ... Done.\nCreating backup file: " + page +
         ".Vokra.Save ... Failed.\nCleanup ... Done.\n";
}

/// The opening of the "Optimizing" step and what follows a failed pass.
inline std::string failedPassLines(const std::string& page,
                                   std::string_view error) {
  return "Optimizing to file: " + page +
         ".Vokra.Temporary ... ERROR: " + std::string(error) +
         "\n\nFailed.\n\n" + std::string(kUsage);
}

}  // namespace vokra_test
