#include "cli/run.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/filter.h"
#include "cli/printers.h"
#include "files/directory_walk.h"
#include "files/file_commands.h"
#include "files/paths.h"
#include "files/platform.h"
#include "files/settings.h"
#include "files/stop_signals.h"
#include "files/tree_run.h"

namespace vokra {

namespace {

constexpr int kReachedTarget = 1;
constexpr int kCommandLineError = -1;
constexpr int kAnswered = 0;  // --help or --version

struct CommandArgument {
  std::string_view text;
  Command command;
};

constexpr std::array<CommandArgument, 8> kCommandArguments = {{
    {"-b", Command::OptimizeWithBackup},
    {"-B", Command::OptimizeWithBackup},
    {"-r", Command::Restore},
    {"-R", Command::Restore},
    {"-d", Command::RemoveBackup},
    {"-D", Command::RemoveBackup},
    {"-m", Command::MoveBackup},
    {"-M", Command::MoveBackup},
}};

bool isLicenceArgument(std::string_view argument) {
  return argument == "-l" || argument == "-L";
}

// Sets the command named by `argument`, or prints the licence line for
// "-l"; false when the argument is no command at all.
bool takeCommand(std::string_view argument) {
  for (const CommandArgument& candidate : kCommandArguments) {
    if (argument == candidate.text) {
      selectedCommand = candidate.command;
      return true;
    }
  }
  if (isLicenceArgument(argument)) {
    printLicence();
    say("\n");
    return true;
  }
  return false;
}

// Sets the flags of an options group such as "--rdct"; false at the first
// letter that names no option. An argument without the leading "--" is no
// options group and is ignored.
bool takeOptions(std::string_view group) {
  if (!group.starts_with("--")) return true;
  return takeOptionLetters(group.substr(2), pageOptions);
}

int failWith(std::string_view error) {
  printError(error);
  printUsage();
  return kCommandLineError;
}

}  // namespace

bool runTarget(const std::string& target, unsigned workers) {
  PathInfo info = platform().query(target, Links::Follow);
  if (info.exists && info.isDirectory) {
    runTree(trimDirectoryArgument(target), workers);
    // A run stopped by a signal ends where it stopped, without a total.
    if (totalSaved != 0 && stopSignal() == 0) {
      char total[64];
      std::snprintf(total, sizeof total, "\nTotal saved: %lld bytes.\n",
                    static_cast<long long>(totalSaved));
      say(total);
    }
    return true;
  }
  if (info.exists) {
    // A page the user named is followed if it is a link: its target is
    // rewritten and the link stays.
    processFile(target, Links::Follow);
    return true;
  }
  return false;
}

int run(int argc, const char* const* argv) {
  // The filter's standard output is the page alone: no banner.
  if (asksForFilter(argc, argv)) return runFilter(argc, argv);
  printBanner();

  // The command slot is examined for every count above two, even those
  // rejected next; an argument whose second byte is '-' is never a command.
  if (argc > 2) {
    std::string_view slot = argv[2];
    if ((slot.size() < 2 || slot[1] != '-') && !takeCommand(slot)) {
      return failWith("Bad command :(");
    }
  }

  const char* group = nullptr;
  if (argc == 4) {
    group = argv[3];
  } else if (argc == 3) {
    group = argv[2];
  } else if (argc != 2) {
    printUsage();
    return kCommandLineError;
  }
  if (group && !takeOptions(group)) return failWith("Bad option :(");

  std::string target = argv[1];
  if (runTarget(target, platform().processors())) return kReachedTarget;
  if (isLicenceArgument(target)) {
    printLicence();
    return kReachedTarget;
  }
  // Alone on the command line, and only when no file has that name (as
  // for "-l"): the usage text, or the banner alone, which names the version.
  if (argc == 2 && (target == "--help" || target == "-h")) {
    printUsage();
    return kAnswered;
  }
  if (argc == 2 && (target == "--version" || target == "-V")) {
    return kAnswered;
  }
  return failWith("Invalid file name specified.");
}

}  // namespace vokra
