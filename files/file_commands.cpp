#include "files/file_commands.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "files/console.h"
#include "files/optimize_file.h"
#include "files/platform.h"
#include "files/settings.h"

namespace vokra {

std::int64_t totalSaved = 0;

namespace {

constexpr std::string_view kTemporarySuffix = ".Vokra.Temporary";
constexpr std::string_view kBackupSuffix = ".Vokra.Save";
constexpr std::string_view kMissingBackup =
    "Skipping. Backup file does not exist.\n";

// Prints a progress opening such as "Removing backup file: <path> ... ".
void sayStep(std::string_view step, const std::string& path) {
  say(step);
  say(path);
  say(" ... ");
}

void sayOutcome(bool done) { say(done ? "Done.\n" : "Failed.\n"); }

bool exists(const std::string& path, Links links) {
  return platform().query(path, links).exists;
}

// Copies a sidecar file over the page; `links` is the page's.
bool copyOver(const std::string& source, const std::string& destination,
              Links links) {
  clearReadOnly(destination, links);
  return platform().copyReplacing(source, destination, links);
}

bool deleteFile(const std::string& path, Links links) {
  clearReadOnly(path, links);
  return platform().removeFile(path);
}

// The percentage of `saved` in `sizeBefore`, truncated to hundredths, as
// "PP.HH" with at least two digits before the point. Done by long division
// on the magnitudes so that no size, however large, can overflow.
std::string percentText(std::uint64_t saved, std::uint64_t sizeBefore) {
  std::uint64_t whole = saved / sizeBefore;
  std::uint64_t remainder = saved % sizeBefore;
  int digits[4];
  for (int& digit : digits) {
    // remainder < sizeBefore <= 2^63, so adding it ten times stays in range.
    std::uint64_t next = 0;
    digit = 0;
    for (int i = 0; i < 10; ++i) {
      next += remainder;
      if (next >= sizeBefore) {
        next -= sizeBefore;
        ++digit;
      }
    }
    remainder = next;
  }
  char text[48];
  if (whole > 0) {
    std::snprintf(text, sizeof text, "%" PRIu64 "%d%d.%d%d", whole, digits[0],
                  digits[1], digits[2], digits[3]);
  } else {
    std::snprintf(text, sizeof text, "%d%d.%d%d", digits[0], digits[1],
                  digits[2], digits[3]);
  }
  return text;
}

}  // namespace

std::int64_t fileSize(const std::string& path, Links links) {
  std::int64_t size = platform().probeSize(path, links);
  return size < 0 ? 0 : size;
}

void clearReadOnly(const std::string& path, Links links) {
  PathInfo info = platform().query(path, links);
  if (info.exists && !info.isDirectory && info.readOnly) {
    platform().makeWritable(path, links);
  }
}

std::string savingsReport(std::int64_t sizeBefore, std::int64_t sizeAfter) {
  std::int64_t saved = sizeBefore - sizeAfter;
  if (saved == 0) return {};
  // A negative saving gets one minus sign in front of the whole percentage.
  // A page of size 0 (or one whose size could not be probed) has no
  // percentage; it prints 00.00 rather than dividing by zero.
  std::string percent = "00.00";
  if (sizeBefore > 0) {
    std::uint64_t magnitude = saved < 0 ? 0 - static_cast<std::uint64_t>(saved)
                                        : static_cast<std::uint64_t>(saved);
    percent = percentText(magnitude, static_cast<std::uint64_t>(sizeBefore));
    if (saved < 0) percent.insert(0, 1, '-');
  }
  char count[32];
  std::snprintf(count, sizeof count, "%" PRId64, saved);
  std::string line = "\n  ";
  line += count;
  line += " bytes (";
  line += percent;
  line += "%) saved.\n\n";
  return line;
}

void reportSavings(std::int64_t sizeBefore, std::int64_t sizeAfter) {
  totalSaved += sizeBefore - sizeAfter;
  say(savingsReport(sizeBefore, sizeAfter));
}

bool processFile(const std::string& path, Links links) {
  const std::string temporary = path + std::string(kTemporarySuffix);
  const std::string backup = path + std::string(kBackupSuffix);
  // The temporary name is predictable, so a link planted there between the
  // pass and the copy must not make us read, chmod or size another file.
  constexpr Links kTemporaryLinks = Links::Refuse;

  switch (selectedCommand) {
    case Command::MoveBackup:
      sayStep("Moving backup to original location: ", backup);
      if (!exists(backup, links)) {
        say(kMissingBackup);
        return true;
      }
      if (!copyOver(backup, path, links)) {
        say("Failed.\n");
        return true;
      }
      sayOutcome(deleteFile(backup, links));
      return true;

    case Command::RemoveBackup:
      sayStep("Removing backup file: ", backup);
      if (!exists(backup, links)) {
        say(kMissingBackup);
        return true;
      }
      sayOutcome(deleteFile(backup, links));
      return true;

    case Command::Restore:
      sayStep("Restoring original file: ", path);
      if (!exists(backup, links)) {
        say(kMissingBackup);
        return true;
      }
      sayOutcome(copyOver(backup, path, links));
      return true;

    case Command::Optimize:
    case Command::OptimizeWithBackup:
      break;
  }

  sayStep("Optimizing to file: ", temporary);
  const std::int64_t sizeBefore = fileSize(path, links);
  if (!optimizeFile(path, temporary, pageOptions, links)) {
    say("Failed.\n\n");
    printUsage();
    return false;
  }
  say("Done.\n");
  const std::int64_t sizeAfter = fileSize(temporary, kTemporaryLinks);

  // The backup is never overwritten, so after several runs with a backup it
  // still holds the page as it was before the first.
  if (selectedCommand == Command::OptimizeWithBackup) {
    sayStep("Creating backup file: ", backup);
    if (platform().copyNew(path, backup, links)) {
      say("Done.\n");
    } else if (exists(backup, links)) {
      say("Skipped. File already exists.\n");
    } else {
      // No backup could be written (a full disk, say). Replacing the page
      // now would lose the text the user asked us to keep, so it stays.
      say("Failed.\n");
      say("Cleanup ... ");
      sayOutcome(deleteFile(temporary, kTemporaryLinks));
      return true;
    }
  }
  sayStep("Replacing original file: ", path);
  sayOutcome(copyOver(temporary, path, links));
  say("Cleanup ... ");
  sayOutcome(deleteFile(temporary, kTemporaryLinks));
  reportSavings(sizeBefore, sizeAfter);
  return true;
}

}  // namespace vokra
