#include "files/file_commands.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "files/console.h"
#include "files/optimize_file.h"
#include "files/platform.h"
#include "files/settings.h"
#include "files/stop_signals.h"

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

// What stands at a backup's name. Only a regular file reached without a
// link is a backup: a link could lead out of the tree, and a directory or
// FIFO holds no page. Such an entry is never followed, copied, deleted or
// given new permissions.
enum class BackupState { Missing, Present, NotAFile };

BackupState backupState(const std::string& backup) {
  PathInfo info = platform().query(backup, Links::Refuse);
  if (!info.exists) return BackupState::Missing;
  return info.regular ? BackupState::Present : BackupState::NotAFile;
}

// The opening shared by the three backup commands: false when there is no
// backup to work with, after saying so.
bool backupUsable(const std::string& backup) {
  switch (backupState(backup)) {
    case BackupState::Missing:
      say(kMissingBackup);
      return false;
    case BackupState::NotAFile:
      say("Failed.\n");
      return false;
    case BackupState::Present:
      break;
  }
  return true;
}

// True when `path` still names the file that was read, unchanged since it
// was opened.
bool unchangedSinceOpened(const std::string& path, Links links,
                          const PassOutcome& pass) {
  FileStamp now;
  return pass.openStamped && !pass.changedWhileRead &&
         platform().stamp(path, links, now) && now.unchangedFrom(pass.opened);
}

// Makes a read-only file writable where the platform will not replace or
// delete it otherwise. A POSIX rename or unlink needs the directory's
// permission, not the file's, so there nothing is given: a file with other
// names keeps its mode for all of them.
void allowChanges(const std::string& path, Links links) {
  if (platform().readOnlyBlocksChanges()) clearReadOnly(path, links);
}

bool deleteFile(const std::string& path, Links links) {
  allowChanges(path, links);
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

namespace {

// Durability in batches. A page must be either as it was or complete after
// a crash or power cut, so its new bytes (and those of a backup that is its
// old file under a second name) must be on disk before the rename that puts
// them in place. Flushing each file fully (fsync) makes every page wait for
// the device. Instead, the first half of each page only starts writing its
// bytes out (sync_file_range, without waiting, so the disk works on many
// pages at once), and a directory run gathers the pages ready for their
// second halves into batches (flushBatch): it waits for each page's
// write-out and then runs one fsync, of one of their files, which also
// commits the file system's journal and flushes the device's cache, and
// with that makes every page of the batch stable. No page is renamed into
// place before the flush that covers it has returned. A page outside any
// batch (a single page), or after a failed batch flush, flushes its own
// file. Where the write-out call is missing, each file is fsynced on its
// own worker instead.

// Waits for the write-outs the first half of `job` started, so that the
// full flush after it covers their bytes.
void awaitWriteOuts(PageJob& job) {
  if (job.pass.output) job.pass.output->writeOut();
  if (job.sourceWriteOut && job.pass.input) job.pass.input->writeOut();
  if (job.copy) job.copy->writeOut();
}

// Runs the flush that covers `job`, through `flush` (a full flush of one
// of its files), unless one already did; false when it failed.
template <typename Flush>
bool flushFor(PageJob& job, Flush flush) {
  if (job.flushFailed) return false;
  if (job.durable || job.flushed) return true;
  awaitWriteOuts(job);
  if (!flush()) return false;
  job.flushed = true;
  return true;
}

// Puts the backup's copy over the page: the one the first half wrote, once
// its flush is done, or a copy made now. The copy goes in only while the
// backup's name still leads to the file that was copied, as it was: a
// backup changed, replaced or removed meanwhile fails the step and leaves
// the page as it is.
bool restoreFrom(PageJob& job, const std::string& backup) {
  allowChanges(job.path, job.links);
  if (!job.copy) return platform().copyReplacing(backup, job.path, job.links);
  PendingCopy& copy = *job.copy;
  FileStamp copied, now;
  return flushFor(job, [&copy] { return copy.flushToDisk(); }) &&
         copy.source(copied) && platform().stamp(backup, Links::Refuse, now) &&
         now.unchangedFrom(copied) && platform().placeCopy(copy);
}

// Takes the page's lock for `job`; false, with `job.lockFailed` set, when
// another run holds it (or `heldOnly` is false and the page cannot be
// opened to lock it).
bool lockFor(PageJob& job, bool heldOnly) {
  Platform& files = platform();
  if (files.outputLocksPage() &&
      (selectedCommand == Command::Optimize ||
       selectedCommand == Command::OptimizeWithBackup)) {
    return true;
  }
  LockRefused why = LockRefused::Held;
  job.lock = files.lockPage(job.path, job.temporary, job.links, why);
  if (job.lock) return true;
  if (heldOnly && why == LockRefused::Unopened) return true;
  job.lockFailed = true;
  return false;
}

}  // namespace

std::int64_t PassBudget::acquire(std::int64_t bytes) {
  std::int64_t taken = bytes < limit_ ? bytes : limit_;
  if (taken < 0) taken = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return inUse_ == 0 || inUse_ + taken <= limit_; });
  inUse_ += taken;
  return taken;
}

void PassBudget::release(std::int64_t taken) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inUse_ -= taken;
  }
  room_.notify_all();
}

void prepareFile(PageJob& job, PassBudget* budget) {
  Platform& files = platform();
  job.temporary = job.path + std::string(kTemporarySuffix);
  // A page whose temporary name would pass the file system's limit for one
  // name gets a short hidden one of ours instead.
  const bool hiddenTemporary = !files.nameFits(job.temporary);
  if (selectedCommand == Command::Restore ||
      selectedCommand == Command::MoveBackup ||
      selectedCommand == Command::RemoveBackup) {
    // Under the page's lock from before the backup is looked at until the
    // second half's last change: no other run's command on this page can
    // come between.
    if (!lockFor(job, false)) return;
    const std::string backup = job.path + std::string(kBackupSuffix);
    if (selectedCommand == Command::RemoveBackup) {
      // Removed here, under the lock, so that the removals of many pages
      // overlap; the second half only says what happened, in walk order.
      switch (backupState(backup)) {
        case BackupState::Missing:
          job.removal = PageJob::Removal::Missing;
          break;
        case BackupState::NotAFile:
          job.removal = PageJob::Removal::NotAFile;
          break;
        case BackupState::Present:
          job.removal = deleteFile(backup, Links::Refuse)
                            ? PageJob::Removal::Removed
                            : PageJob::Removal::Failed;
          break;
      }
      return;
    }
    if (backupState(backup) != BackupState::Present) return;
    if (selectedCommand == Command::MoveBackup) {
      job.copy = files.prepareMove(backup, job.path, job.links);
    }
    if (!job.copy) job.copy = files.prepareCopy(backup, job.path, job.links);
    job.durable = job.copy && job.copy->onDisk();
    return;
  }
  if (selectedCommand != Command::Optimize &&
      selectedCommand != Command::OptimizeWithBackup) {
    return;
  }
  sayStep("Optimizing to file: ", job.temporary);
  // A page that cannot be opened is left to the pass, which says so.
  bool passed = false;
  if (lockFor(job, true)) {
    // The pass also locks the temporary file, against a run that takes no
    // page lock of its own.
    // The size before is the page's as it is opened (the pass's snapshot);
    // the budget goes by the size the walk can see before that.
    std::int64_t taken = 0;
    if (budget) {
      taken = budget->acquire(job.lock && job.lock->pageStamped
                                  ? job.lock->page.size
                                  : fileSize(job.path, job.links));
    }
    passed = optimizeFile(job.path, job.temporary, pageOptions, job.links,
                          &job.pass, hiddenTemporary);
    if (budget) budget->release(taken);
  } else {
    // Held by another run, as when its temporary file is held.
    printError("Cannot open output file.");
  }
  if (!passed) {
    if (abandonPage()) {
      job.abandoned = true;
      return;
    }
    job.passFailed = true;
    say("Failed.\n\n");
    printUsage();
    return;
  }
  say("Done.\n");
  // The size before: the page's as it was locked, or else a probe of it.
  job.sizeBefore = job.lock && job.lock->pageStamped
                       ? job.lock->page.size
                       : fileSize(job.path, job.links);
  // A page that is already optimized is left as it is: nothing to flush.
  if (selectedCommand == Command::Optimize && job.pass.unchanged) {
    job.durable = true;
    return;
  }
  if (!job.pass.output->startWriteOut()) {
    // No batch write-out here: each file is flushed on its own. A failed
    // flush fails the replacement.
    job.durable = job.pass.output->flushToDisk();
    job.flushFailed = !job.durable;
  }
  if (selectedCommand == Command::OptimizeWithBackup) {
    job.sourceWriteOut = job.pass.input->startWriteOut();
  }
  // Some systems will not move a file over one that is still open. Where
  // they do, the input stays open past the replacement, so that freeing the
  // old page's file happens where the input is closed (a directory run
  // closes it on a worker), not in the rename.
  if (!files.replacesOpenFiles()) job.pass.input.reset();
}

std::int64_t bytesToFlush(const PageJob& job) {
  if (job.durable || job.flushed || job.flushFailed) return 0;
  if (job.copy) return 1;
  if (!job.pass.output) return 0;
  std::int64_t bytes = job.pass.written > 0 ? job.pass.written : 1;
  if (job.sourceWriteOut) bytes += job.pass.opened.size;
  return bytes;
}

void flushBatch(PageJob* const* jobs, std::size_t count) {
  PageJob* last = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    PageJob& job = *jobs[i];
    if (bytesToFlush(job) == 0) continue;
    awaitWriteOuts(job);
    last = &job;
  }
  if (!last) return;
  const bool flushed = last->copy ? last->copy->flushToDisk()
                                  : last->pass.output->flushToDisk();
  if (!flushed) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (bytesToFlush(*jobs[i]) != 0) jobs[i]->flushed = true;
  }
}

void discardFile(PageJob& job) {
  job.copy.reset();
  if (job.pass.output) {
    platform().removeFile(job.temporary);
    job.pass.output.reset();
  }
  job.lock.reset();
  job.pass = {};
}

void finishFile(PageJob& job) {
  const std::string& path = job.path;
  const Links links = job.links;
  const std::string& temporary = job.temporary;
  const std::string backup = path + std::string(kBackupSuffix);
  // The temporary name is predictable, so a link planted there must not make
  // us read, chmod or size another file.
  constexpr Links kTemporaryLinks = Links::Refuse;

  switch (selectedCommand) {
    case Command::MoveBackup:
      sayStep("Moving backup to original location: ", backup);
      if (job.lockFailed) break;
      if (!backupUsable(backup)) return;
      if (!restoreFrom(job, backup)) break;
      // A backup moved over the page is gone with that; a copy leaves it.
      sayOutcome((job.copy && job.copy->movesSource()) ||
                 deleteFile(backup, Links::Refuse));
      return;

    case Command::RemoveBackup:
      sayStep("Removing backup file: ", backup);
      switch (job.removal) {
        case PageJob::Removal::None:  // held by another run
        case PageJob::Removal::NotAFile:
        case PageJob::Removal::Failed:
          break;
        case PageJob::Removal::Missing:
          say(kMissingBackup);
          return;
        case PageJob::Removal::Removed:
          say("Done.\n");
          return;
      }
      break;

    case Command::Restore:
      sayStep("Restoring original file: ", path);
      if (job.lockFailed) break;
      if (!backupUsable(backup)) return;
      sayOutcome(restoreFrom(job, backup));
      return;

    case Command::Optimize:
    case Command::OptimizeWithBackup:
      break;
  }
  if (selectedCommand != Command::Optimize &&
      selectedCommand != Command::OptimizeWithBackup) {
    // Held by another run, or the copy over the page failed.
    say("Failed.\n");
    return;
  }
  if (job.passFailed || job.abandoned) return;

  PassOutcome& pass = job.pass;
  if (selectedCommand == Command::Optimize && pass.unchanged) {
    // Already optimized: the page keeps its file, and with it its number,
    // times and place on disk.
    sayStep("Replacing original file: ", path);
    say("Skipped. File unchanged.\n");
    say("Cleanup ... ");
    sayOutcome(deleteFile(temporary, kTemporaryLinks));
    pass.output.reset();
    return;
  }
  OutputFile& output = *pass.output;
  const bool flushed =
      flushFor(job, [&output] { return output.flushToDisk(); });
  // What was written is the temporary file's size; asking the file system
  // would need a second open of a file we hold locked.
  const std::int64_t sizeAfter = pass.written;

  // The backup is never overwritten, so after several runs with a backup it
  // still holds the page as it was before the first.
  NewCopy backupMade = NewCopy::Failed;
  FileStamp madeStamp;
  bool madeStamped = false;
  if (selectedCommand == Command::OptimizeWithBackup) {
    sayStep("Creating backup file: ", backup);
    // A backup is made only of the page that was read, whole: a page
    // changed since it was opened would be kept in a state it never had
    // along with our text, or lose the change.
    if (unchangedSinceOpened(path, links, pass)) {
      backupMade = platform().copyNew(path, backup, links,
                                      job.sourceWriteOut && flushed);
    }
    if (backupMade != NewCopy::Failed) {
      madeStamped = platform().stamp(backup, Links::Refuse, madeStamp);
      say("Done.\n");
    } else if (unchangedSinceOpened(path, links, pass) &&
               backupState(backup) == BackupState::Present) {
      say("Skipped. File already exists.\n");
    } else {
      // No backup could be written (a full disk, say, or something that is
      // not a file holds its name), or the page changed. Replacing the page
      // now would lose the text the user asked us to keep, so it stays.
      say("Failed.\n");
      say("Cleanup ... ");
      sayOutcome(deleteFile(temporary, kTemporaryLinks));
      pass.output.reset();
      return;
    }
  }
  sayStep("Replacing original file: ", path);
  // A page that another program changed while we worked is not replaced:
  // the optimized text would lose that change. The temporary file holds
  // exactly the new page, so it is renamed into place itself where the
  // platform allows, and copied where not.
  // The rename itself checks that the page is as it was opened, with the
  // one status query it needs anyway.
  bool replaced = false;
  bool renamed = false;
  if (flushed && pass.openStamped && !pass.changedWhileRead) {
    switch (platform().renameOver(*pass.output, temporary, path, links,
                                  &pass.opened)) {
      case Renamed::Done:
        replaced = renamed = true;
        break;
      case Renamed::Failed:
        break;
      case Renamed::NotHere:
        // Checked before the page is made writable, which moves its change
        // time.
        if (unchangedSinceOpened(path, links, pass)) {
          allowChanges(path, links);
          replaced = platform().copyReplacing(temporary, path, links);
        }
        break;
    }
  }
  sayOutcome(replaced);
  if (!replaced && backupMade == NewCopy::Linked) {
    // The backup is the page's own file under a second name; left so, an
    // edit of the page would change the backup too. If the page is another
    // file by now (or gone), the backup is the only name of the text that
    // was read, and it stays.
    FileStamp named, now;
    if (platform().stamp(backup, Links::Refuse, named) &&
        platform().stamp(path, links, now) && named.sameFile(now)) {
      platform().removeFile(backup);
    }
  } else if (!replaced && backupMade == NewCopy::Copied && madeStamped &&
             !unchangedSinceOpened(path, links, pass)) {
    // A copy of a page that changed while it was copied may hold neither
    // state; the one just made goes while it is still ours as made.
    FileStamp now;
    if (platform().stamp(backup, Links::Refuse, now) && now == madeStamp) {
      platform().removeFile(backup);
    }
  }
  say("Cleanup ... ");
  sayOutcome(renamed || deleteFile(temporary, kTemporaryLinks));
  pass.output.reset();  // lets go of the temporary file's lock
  if (replaced) reportSavings(job.sizeBefore, sizeAfter);
}

bool processFile(const std::string& path, Links links) {
  PageJob job;
  job.path = path;
  job.links = links;
  prepareFile(job);
  finishFile(job);
  job.copy.reset();
  job.lock.reset();
  return !job.passFailed && !job.abandoned;
}

}  // namespace vokra
