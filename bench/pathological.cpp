// Time and peak memory of the engine on pathological pages: each page is
// made on the fly as the pass reads it, so the memory measured is the
// engine's own. Every case runs in a child process at two sizes; time per MB
// that stays flat from the small size to the large one shows linear cost.
//
// Usage: vokra_pathological [MB]   (the large size, 50 by default)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "optimizer/optimizer.h"

namespace {

/// A page: a prefix, a unit repeated to fill the size, and a suffix.
struct Page {
  const char* name;
  std::string prefix;
  std::string unit;
  std::string suffix;
  const char* options = "";
};

std::string randomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::uint64_t x = 88172645463325252ull;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return bytes;
}

vokra::Options parse(std::string_view letters) {
  vokra::Options o;
  for (char c : letters) {
    if (c == 'r') o.replaceStrongEm = true;
    if (c == 'd') o.dropClosingPLi = true;
    if (c == 'c') o.smartComments = true;
    if (c == 't') o.capitalizeTags = true;
    if (c == 'm') o.dropMetaContentType = true;
    if (c == 's') o.squeezeAltSpaces = true;
    if (c == 'a') o.dropAlt = true;
  }
  return o;
}

/// Runs `page` at `size` bytes in this process; returns seconds.
double runPage(const Page& page, std::uint64_t size, std::uint64_t& written) {
  const std::uint64_t body = size - std::min<std::uint64_t>(size, page.prefix.size() + page.suffix.size());
  std::uint64_t offset = 0;
  const std::uint64_t total = page.prefix.size() + body + page.suffix.size();
  auto byteAt = [&](std::uint64_t i) -> char {
    if (i < page.prefix.size()) return page.prefix[i];
    i -= page.prefix.size();
    if (i < body) return page.unit[i % page.unit.size()];
    return page.suffix[i - body];
  };
  vokra::Optimizer optimizer;
  written = 0;
  const auto start = std::chrono::steady_clock::now();
  optimizer.run(
      [&](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        std::size_t n = 0;
        while (n < capacity && offset < total) buffer[n++] = byteAt(offset++);
        return static_cast<std::ptrdiff_t>(n);
      },
      [&](std::string_view chunk) {
        written += chunk.size();
        return true;
      },
      parse(page.options));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Runs `page` in a child process and prints its time and peak memory.
void measure(const Page& page, std::uint64_t size) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    std::uint64_t written = 0;
    const double seconds = runPage(page, size, written);
    const double values[2] = {seconds, static_cast<double>(written)};
    ssize_t ignored = write(pipeFds[1], values, sizeof values);
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  double values[2] = {0, 0};
  ssize_t got = read(pipeFds[0], values, sizeof values);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (got != static_cast<ssize_t>(sizeof values)) {
    std::printf("%-28s %6.1f MB  failed\n", page.name, size / 1e6);
    return;
  }
  const double mb = size / 1e6;
  std::printf("%-28s %6.1f MB  %8.3f s  %8.2f ms/MB  %8.1f MB/s  peak %7.1f MB  out %7.1f MB\n",
              page.name, mb, values[0], values[0] * 1e3 / mb, mb / values[0],
              usage.ru_maxrss / 1024.0, values[1] / 1e6);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double largeMb = argc > 1 ? std::atof(argv[1]) : 50;
  const Page pages[] = {
      {"one line of text", "", "lorem ipsum dolor sit amet ", ""},
      {"one tag", "<a ", "x=y  title ", ">"},
      {"one attribute value", "<a title=\"", "value with spaces ", "\">"},
      {"script body, closed", "<script>", "var a = b + c; // c\n", "</script>"},
      {"script body, unclosed", "<script>", "if (a) { f(\"s\", /x/g); }\n", ""},
      {"one comment", "<!--", " comment text\n", "-->"},
      {"one comment, option c", "<!--", " comment text\n", "-->", "c"},
      {"a million tiny tags", "", "<b>", ""},
      {"deep PRE nesting", "", "<pre>", ""},
      {"NUL bytes", "", std::string(1, '\0'), ""},
      {"a run of '<'", "", "<", ""},
      {"CR-only line ends", "", "word\r", ""},
      {"random binary", "", randomBytes(1 << 16), ""},
      {"random binary, all options", "", randomBytes(1 << 16), "", "rdctms"},
  };
  std::printf("Each page at %.0f MB and at %.0f MB, one child process each;\n"
              "peak is the child's peak resident memory.\n\n",
              largeMb / 5, largeMb);
  for (const Page& page : pages) {
    measure(page, static_cast<std::uint64_t>(largeMb / 5 * 1e6));
    measure(page, static_cast<std::uint64_t>(largeMb * 1e6));
  }
  return 0;
}
