#include "files/console.h"

#include <cstdio>

namespace vokra {

namespace {

// Printed byte for byte; the program name in it is part of the text.
constexpr std::string_view kUsage =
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

}  // namespace

namespace {

thread_local std::string* capture = nullptr;

}  // namespace

void say(std::string_view text) {
  if (capture) {
    capture->append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

CapturedOutput::CapturedOutput(std::string& into) : previous_(capture) {
  capture = &into;
}

CapturedOutput::~CapturedOutput() { capture = previous_; }

void printNow(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void printError(std::string_view text) {
  say("ERROR: ");
  say(text);
  say("\n\n");
}

void printUsage() { say(kUsage); }

}  // namespace vokra
