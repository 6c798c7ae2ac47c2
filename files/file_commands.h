// The file commands: what a run does to one page and its sidecar files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "files/optimize_file.h"
#include "files/platform.h"

namespace vokra {

/// Bytes saved by all pages optimized in this run, negative savings included.
extern std::int64_t totalSaved;

/// One page's work, carried from its first half to its second.
struct PageJob {
  std::string path;           ///< The page.
  Links links = Links::Follow;  ///< As for processFile.
  // What the first half found and left.
  std::unique_ptr<PageLock> lock;  ///< The page's lock, held to the end.
  bool lockFailed = false;    ///< Another run holds the page, or it could
                              ///< not be opened to be locked.
  std::string temporary;      ///< The temporary file's path.
  bool passFailed = false;    ///< The pass failed and said so.
  bool abandoned = false;     ///< A stop signal ended the pass.
  std::int64_t sizeBefore = 0;
  PassOutcome pass;           ///< The locked temporary file and the input.
  bool durable = false;       ///< The temporary file is on disk already.
  bool flushFailed = false;   ///< Flushing it failed: it is not replaced.
  bool sourceWriteOut = false;  ///< The page's own bytes are being written
                                ///< out, for a backup that is its file.
  bool flushed = false;       ///< A batch flush covered what it wrote.
  /// For -r and -m: the backup's copy, written beside the page.
  std::unique_ptr<PendingCopy> copy;
  /// For -d: what the first half found at the backup's name and did.
  enum class Removal { None, Missing, NotAFile, Removed, Failed };
  Removal removal = Removal::None;
};

/// Bounds the bytes of the pages that are in their passes at once: the
/// pass's memory can grow with its page. A page larger than what is left
/// waits, unless no other page is in its pass.
class PassBudget {
 public:
  /// At most `bytes` at once.
  explicit PassBudget(std::int64_t bytes) : limit_(bytes) {}
  /// Takes `bytes` (at most the whole budget), waiting for room.
  std::int64_t acquire(std::int64_t bytes);
  /// Gives back what acquire took.
  void release(std::int64_t taken);

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::int64_t limit_;
  std::int64_t inUse_ = 0;
};

/// The first half of the selected command on `job.path`: for the optimize
/// commands, the pass into the locked temporary file and the write-out of
/// its bytes; for -r and -m, the copy of the backup beside the page and its
/// write-out. Changes nothing that others see; may run for several pages at
/// once, each taking its size from `budget` during its pass.
void prepareFile(PageJob& job, PassBudget* budget = nullptr);

/// The second half: the batch flush when one is due, then every step that
/// changes what others see (backup, replacement, cleanup, the saving), and
/// the whole of the backup commands. Runs for one page at a time, in the
/// walk's order. Leaves `job.pass.input` open, `job.copy` and `job.lock` held
/// for the caller to let go: closing any can free a replaced page's old file
/// or a removed backup.
void finishFile(PageJob& job);

/// Gives up a prepared page without changing anything: its temporary file
/// is removed, nothing is printed.
void discardFile(PageJob& job);

/// The bytes a prepared page still has to get on disk before its second
/// half; 0 when it needs no flush.
std::int64_t bytesToFlush(const PageJob& job);

/// Gets what the prepared `jobs` wrote on disk with one full flush: waits
/// for each one's write-out, then flushes one of their files, which makes
/// all of them stable. Jobs that need no flush are passed over; after a
/// failed flush each job flushes on its own in its second half.
void flushBatch(PageJob* const* jobs, std::size_t count);

/// Carries out the selected command on the page `path`, printing each step.
/// `links` is `Follow` for a page the user named and `Refuse` for one the
/// walk found; the temporary file is never reached through a link.
/// False only when the optimizer pass failed.
bool processFile(const std::string& path, Links links);

/// The size of the file in bytes; 0 when it cannot be opened.
std::int64_t fileSize(const std::string& path, Links links);

/// Gives an existing read-only file its owner's write permission.
void clearReadOnly(const std::string& path, Links links);

/// The savings line for a page of `sizeBefore` bytes optimized to
/// `sizeAfter`, or an empty string when nothing was saved.
std::string savingsReport(std::int64_t sizeBefore, std::int64_t sizeAfter);

/// Prints the savings line and adds the saving to `totalSaved`.
void reportSavings(std::int64_t sizeBefore, std::int64_t sizeAfter);

}  // namespace vokra
