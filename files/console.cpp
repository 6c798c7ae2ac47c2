#include "files/console.h"

#include <array>
#include <cstdio>
#include <mutex>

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

thread_local std::string* capture = nullptr;

// Set only while a RoutedConsole lives; the threads that say things while
// it does are started after it and joined before it ends.
MessageFunction routedTo = nullptr;
void* routedUser = nullptr;
StepCounts* counting = nullptr;
bool routed = false;
std::mutex routedMutex;
thread_local bool inMessage = false;

// The openings of each command's first step on a page, and of the later
// steps. A path follows each opening as a piece of its own, and " ... "
// follows the path; the outcome is the next piece that is one.
constexpr std::array<std::string_view, 4> kPageSteps = {
    "Optimizing to file: ", "Moving backup to original location: ",
    "Removing backup file: ", "Restoring original file: "};
constexpr std::array<std::string_view, 2> kLaterSteps = {
    "Creating backup file: ", "Replacing original file: "};

// What this thread said last, so that a path that looks like a message
// counts as nothing.
enum class Said { Other, Opening, Ellipsis };
thread_local Said said = Said::Other;

void count(std::string_view text, StepCounts& counts) {
  if (said == Said::Opening) {
    said = Said::Other;  // the path, whatever it holds
    return;
  }
  if (said == Said::Ellipsis) {
    // An error line may come between the ellipsis and the outcome, so
    // anything else leaves the outcome still to come.
    std::atomic<std::uint64_t>* outcome = nullptr;
    if (text.starts_with("Done.")) {
      outcome = &counts.done;
    } else if (text.starts_with("Failed.")) {
      outcome = &counts.failed;
    } else if (text.starts_with("Skipped") || text.starts_with("Skipping")) {
      outcome = &counts.skipped;
    }
    if (outcome) {
      ++*outcome;
      said = Said::Other;
      return;
    }
  }
  if (text == " ... " || text == "Cleanup ... ") {
    said = Said::Ellipsis;
    return;
  }
  for (std::string_view step : kPageSteps) {
    if (text == step) {
      ++counts.pages;
      said = Said::Opening;
      return;
    }
  }
  for (std::string_view step : kLaterSteps) {
    if (text == step) said = Said::Opening;
  }
}

void emit(std::string_view text) {
  if (!routed) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  if (routedTo == nullptr || text.empty()) return;
  std::lock_guard<std::mutex> lock(routedMutex);
  inMessage = true;
  routedTo(routedUser, text.data(), text.size());
  inMessage = false;
}

}  // namespace

void say(std::string_view text) {
  if (counting) count(text, *counting);
  if (capture) {
    capture->append(text);
    return;
  }
  emit(text);
}

CapturedOutput::CapturedOutput(std::string& into) : previous_(capture) {
  capture = &into;
}

CapturedOutput::~CapturedOutput() { capture = previous_; }

RoutedConsole::RoutedConsole(MessageFunction message, void* user,
                             StepCounts& counts) {
  routedTo = message;
  routedUser = user;
  counting = &counts;
  routed = true;
  said = Said::Other;
}

RoutedConsole::~RoutedConsole() {
  routed = false;
  counting = nullptr;
  routedTo = nullptr;
  routedUser = nullptr;
}

bool inMessageFunction() { return inMessage; }

void printNow(std::string_view text) {
  if (routed) {
    emit(text);
    return;
  }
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
