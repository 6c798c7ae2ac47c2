// The file services the file commands need, behind one small interface, so
// the logic carries no platform code and tests can put a failing fake in place
// of the real file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vokra {

/// Whether a call may go through a symbolic link at the path's last name.
/// A page the user named is followed; a page the walk found and every
/// sidecar file are not, so nothing outside the tree or beside the page is
/// ever read, written or given new permissions.
enum class Links {
  Follow,  ///< A link is followed to its target.
  Refuse,  ///< A link, or anything but a regular file to read or replace, is
           ///< refused (on Windows: any reparse point).
};

/// What the file commands ask about a path.
struct PathInfo {
  bool exists = false;       ///< The path names a file or a directory.
  bool isDirectory = false;  ///< It is a directory.
  bool readOnly = false;     ///< It may not be written (see makeWritable).
  bool regular = false;      ///< It is a regular file (with `Links::Refuse`,
                             ///< one not reached through a link).
};

/// Which file a name led to and how that file stood: equal stamps mean the
/// same file, unchanged in size, modification time and (where the system
/// keeps one) change time.
struct FileStamp {
  std::uint64_t device = 0;     ///< The file system (volume) it lies on.
  std::uint64_t file = 0;       ///< The file's number there.
  std::int64_t size = 0;        ///< Its size in bytes.
  std::int64_t modified = 0;    ///< Its modification time, in the system's
                                ///< finest unit.
  std::int64_t changed = 0;     ///< Its change time (any change of the file,
                                ///< its names and permissions included), or
                                ///< 0 where the system has none.
  std::uint64_t names = 0;      ///< How many names (hard links) it has.
  bool operator==(const FileStamp&) const = default;
  /// True when both name the same file, whatever its state.
  bool sameFile(const FileStamp& other) const {
    return device == other.device && file == other.file;
  }
  /// True when both name the same file with the same size and modification
  /// time.
  bool sameContent(const FileStamp& other) const {
    return sameFile(other) && size == other.size && modified == other.modified;
  }
  /// True when this is `earlier`'s file, not written since: same content
  /// stamps and, for a file with one name then and now, the same change
  /// time, so that bytes put back in place under an old modification time
  /// still count as a change. A file with more names is told by its content
  /// stamps alone: adding or removing a name (a backup under a second
  /// name, the replacement of another name of it) moves its change time.
  bool unchangedFrom(const FileStamp& earlier) const {
    return sameContent(earlier) &&
           (changed == earlier.changed || names != 1 || earlier.names != 1);
  }
};

/// A page held against every other run's command on it for as long as the
/// object lives; let go when it is destroyed, also when the process dies.
class PageLock {
 public:
  virtual ~PageLock() = default;
  /// The page's file as it stood when it was locked, where the lock knows.
  FileStamp page;
  /// True when `page` is known.
  bool pageStamped = false;
};

/// Why lockPage gave no lock.
enum class LockRefused {
  Held,       ///< Another run holds the page.
  Unopened,   ///< The page could not be opened (missing, unreadable, a link
              ///< refused).
};

/// How copyNew made its copy.
enum class NewCopy {
  Failed,  ///< No copy; the destination was not created by us.
  Copied,  ///< The bytes were written to a new file.
  Linked,  ///< The source's own file was given the new name as well.
};

/// What a directory entry itself is; a symbolic link is `Other`.
enum class EntryKind { Directory, RegularFile, Other };

/// One entry of a directory listing.
struct DirectoryEntry {
  std::string name;                   ///< The name, without any directory part.
  EntryKind kind = EntryKind::Other;  ///< The entry's own kind.
};

/// A file open for reading; closed when destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// Reads up to `capacity` bytes; returns the count, 0 at the end, -1 on
  /// error.
  virtual std::ptrdiff_t read(char* buffer, std::size_t capacity) = 0;
  /// True when readAt can read the file at any offset.
  virtual bool readsAt() const { return false; }
  /// Reads up to `capacity` bytes at `offset` without moving where `read`
  /// goes on, also while another thread reads; returns the count, 0 at
  /// the end, -1 on error.
  virtual std::ptrdiff_t readAt(std::uint64_t /*offset*/, char* /*buffer*/,
                                std::size_t /*capacity*/) {
    return -1;
  }
  /// Which file is open and how it stands now; false when it cannot tell.
  virtual bool stamp(FileStamp& stamp) = 0;
  /// How it stood when it was opened; false when it cannot tell.
  virtual bool openedStamp(FileStamp& stamp) { return this->stamp(stamp); }
  /// Writes the file's changed bytes out to the disk and waits for that,
  /// without the device's cache flush (see OutputFile::flushToDisk); false
  /// when the system has no such call.
  virtual bool writeOut() { return false; }
  /// Starts that write-out without waiting for it; false when the system
  /// has no such call.
  virtual bool startWriteOut() { return false; }
};

/// A file open for writing, which no other run can open for writing while
/// this object lives: the lock is held until it is destroyed, also after
/// `close`.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Writes all of `data`; false on a write error.
  virtual bool write(std::string_view data) = 0;
  /// Ends writing: writes out what is buffered; false when the system
  /// reports that written data could not be kept. The file stays locked.
  virtual bool close() = 0;
  /// After close: writes the file's bytes out to the disk and waits for
  /// that, without the device's cache flush; false when the system has no
  /// such call (flushToDisk then does it all).
  virtual bool writeOut() = 0;
  /// After close: starts that write-out without waiting for it, so the disk
  /// works on many files at once; writeOut then waits for what is left.
  /// False when the system has no such call.
  virtual bool startWriteOut() { return false; }
  /// Flushes the file to stable storage, the device's cache and the file
  /// system's journal included, which also makes everything written out
  /// before it stable; false on failure.
  virtual bool flushToDisk() = 0;
  /// The platform's own file behind a wrapper (a test's); itself otherwise.
  virtual OutputFile& underlying() { return *this; }
};

/// A copy written in full beside its destination and not yet in its place;
/// removed when the object goes, unless placeCopy put it in place.
class PendingCopy {
 public:
  virtual ~PendingCopy() = default;
  /// True when its bytes are on disk already; otherwise they were written
  /// out and need the next full flush (see OutputFile::flushToDisk).
  virtual bool onDisk() const = 0;
  /// How the source stood when it was read, to tell before the copy is put
  /// in place whether the source's name still leads to what was copied;
  /// false when it could not be told.
  virtual bool source(FileStamp& stamp) const = 0;
  /// Flushes it to stable storage, and with it all that was written out
  /// before; false on failure.
  virtual bool flushToDisk() = 0;
  /// Waits for the write-out of its bytes, where that was only started.
  virtual bool writeOut() { return true; }
  /// True when it is the source itself, which placeCopy moves over the
  /// destination: the source's name is gone once it is placed.
  virtual bool movesSource() const { return false; }
};

/// What renameOver did.
enum class Renamed {
  Done,     ///< The file now has the destination's name.
  Failed,   ///< Nothing changed.
  NotHere,  ///< The platform cannot rename it there; nothing changed.
};

/// The file services. Every call reports failure through its result.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Existence, directory and read-only facts about `path`; with
  /// `Links::Refuse` a link is described itself: existing, neither a
  /// directory nor read-only.
  virtual PathInfo query(const std::string& path, Links links) = 0;

  /// Makes `path` writable: POSIX adds the owner's write permission, Windows
  /// sets the attributes to FILE_ATTRIBUTE_ARCHIVE alone. With
  /// `Links::Refuse` only a regular file reached without a link is changed.
  virtual bool makeWritable(const std::string& path, Links links) = 0;

  /// Copies `source` over `destination` so that the destination is either
  /// untouched or complete: a new file is written in the destination's
  /// directory and renamed into place. A replaced file keeps its permission
  /// bits and, where permitted, its owner and group; a new one takes the
  /// source's permission bits. The source (a sidecar file) must be a regular
  /// file and is never read through a link. `destinationLinks` says what a
  /// link at the destination means: `Follow` replaces its target (the link
  /// stays a link), `Refuse` fails, as for anything but a regular file.
  virtual bool copyReplacing(const std::string& source,
                             const std::string& destination,
                             Links destinationLinks) = 0;

  /// Copies `source` to `destination` only if nothing has that name, also
  /// when another process creates it meanwhile; the copy is complete or
  /// absent. `sourceLinks` says whether the source may be read through a
  /// link; with `Refuse` it must also be a regular file. Where the system
  /// allows, a source with no other name that its owner may write is not
  /// copied but given `destination` as a second name (`NewCopy::Linked`),
  /// so a caller must afterwards replace the source only through
  /// copyReplacing (which puts a new file in its place), never write into
  /// it, and must remove that name again if the source cannot be replaced.
  /// `sourceOnDisk` says that the source's bytes are known to be on disk
  /// already, so a second name needs no flush of its own.
  virtual NewCopy copyNew(const std::string& source,
                          const std::string& destination, Links sourceLinks,
                          bool sourceOnDisk = false) = 0;

  /// Puts the written and closed `file`, named `temporary`, in the place of
  /// the regular file `destination` by a rename, after giving it the
  /// destination's permission bits and, where permitted, its owner and
  /// group. `links` is the destination's, as for copyReplacing. With
  /// `unchangedFrom`, the destination must still be that file, unchanged
  /// (FileStamp::unchangedFrom), or nothing is done.
  virtual Renamed renameOver(OutputFile& file, const std::string& temporary,
                             const std::string& destination, Links links,
                             const FileStamp* unchangedFrom = nullptr) = 0;

  /// The first half of copyReplacing: writes the copy of `source` beside
  /// `destination` and writes its bytes out, changing nothing that others
  /// see; null when it cannot (or the platform copies only in one step).
  virtual std::unique_ptr<PendingCopy> prepareCopy(
      const std::string& source, const std::string& destination,
      Links destinationLinks) = 0;

  /// The second half: renames `copy` over its destination, giving it the
  /// destination's permission bits and, where permitted, owner and group as
  /// the destination stands now; false when nothing changed.
  virtual bool placeCopy(PendingCopy& copy) = 0;

  /// As prepareCopy, for a source that is to go after the copy (-m): where
  /// the source has no other name, no copy is made and placeCopy renames
  /// the source itself over the destination, once its bytes are on disk.
  /// Null where that cannot be done; then prepareCopy is the way.
  virtual std::unique_ptr<PendingCopy> prepareMove(const std::string&,
                                                   const std::string&, Links) {
    return nullptr;
  }

  /// True for the name of a hidden copy of ours (see removeAbandonedCopy).
  virtual bool isHiddenCopyName(std::string_view name) = 0;

  /// Removes `path` if it is a hidden copy that a run left when it was
  /// killed: a regular file, reached without a link, that no run holds.
  virtual bool removeAbandonedCopy(const std::string& path) = 0;

  /// How many processors this process may run on.
  virtual unsigned processors() = 0;

  /// True when a file may be renamed over another that is still open.
  virtual bool replacesOpenFiles() = 0;

  /// Deletes the file `path` (never a directory); a link goes itself, never
  /// its target.
  virtual bool removeFile(const std::string& path) = 0;

  /// The size of the file `path` in bytes, or -1 when it cannot be opened
  /// (with `Links::Refuse`, also when it is a link).
  virtual std::int64_t probeSize(const std::string& path, Links links) = 0;

  /// Which file `path` names and how it stands; false when there is none
  /// (with `Links::Refuse`, also when it is a link).
  virtual bool stamp(const std::string& path, Links links,
                     FileStamp& stamp) = 0;

  /// Fills `entries` with the directory's entries, "." and ".." left out,
  /// sorted by the bytes of their names on POSIX and in the file system's
  /// own order on Windows; false when it cannot be listed.
  virtual bool listDirectory(const std::string& path,
                             std::vector<DirectoryEntry>& entries) = 0;

  /// Opens `path` for reading, or gives null; a FIFO, a socket or a device
  /// gives null too, and with `Links::Refuse` so does a link.
  virtual std::unique_ptr<InputFile> openInput(const std::string& path,
                                               Links links) = 0;

  /// Creates `path`, or truncates it if it is a regular file, for writing,
  /// and locks it for as long as the result lives. Null when a symbolic link
  /// or anything but a regular file has that name, or when another holder
  /// has it locked (which is then left as it is). A file at that name with
  /// other names too is never written: its name is removed and a new file
  /// made.
  virtual std::unique_ptr<OutputFile> openOutput(const std::string& path) = 0;

  /// Creates a new file with a short hidden name of ours (see
  /// isHiddenCopyName) in the directory of `beside`, for writing, locked as
  /// openOutput's are; its path goes to `path`. Null where it cannot.
  virtual std::unique_ptr<OutputFile> openHiddenOutput(
      const std::string& beside, std::string& path) = 0;

  /// True when the last name of `path` is within the file system's limit
  /// for one name.
  virtual bool nameFits(const std::string& path) = 0;

  /// Takes the page's lock, which every command of every run takes before
  /// it looks at the page or its backup and keeps until its last change is
  /// made. `lockName` is the name a platform that locks through a file of
  /// its own uses (the temporary file's). Passes of this process on the same
  /// file under two names share the lock. Null, with `why` set, when
  /// another run holds it or the page cannot be opened.
  virtual std::unique_ptr<PageLock> lockPage(const std::string& page,
                                             const std::string& lockName,
                                             Links links, LockRefused& why) = 0;

  /// True where the optimize commands' temporary file, held while it is
  /// written, is itself the page's lock, so they take no other.
  virtual bool outputLocksPage() { return false; }

  /// True where a read-only file must be made writable before it is
  /// replaced or deleted.
  virtual bool readOnlyBlocksChanges() { return false; }
};

/// The file services of a POSIX system.
class PosixPlatform : public Platform {
 public:
  PathInfo query(const std::string& path, Links links) override;
  bool makeWritable(const std::string& path, Links links) override;
  bool copyReplacing(const std::string& source, const std::string& destination,
                     Links destinationLinks) override;
  NewCopy copyNew(const std::string& source, const std::string& destination,
                  Links sourceLinks, bool sourceOnDisk = false) override;
  Renamed renameOver(OutputFile& file, const std::string& temporary,
                     const std::string& destination, Links links,
                     const FileStamp* unchangedFrom = nullptr) override;
  std::unique_ptr<PendingCopy> prepareCopy(const std::string& source,
                                           const std::string& destination,
                                           Links destinationLinks) override;
  bool placeCopy(PendingCopy& copy) override;
  std::unique_ptr<PendingCopy> prepareMove(const std::string& source,
                                           const std::string& destination,
                                           Links destinationLinks) override;
  bool isHiddenCopyName(std::string_view name) override;
  bool removeAbandonedCopy(const std::string& path) override;
  unsigned processors() override;
  bool replacesOpenFiles() override;
  bool removeFile(const std::string& path) override;
  std::int64_t probeSize(const std::string& path, Links links) override;
  bool stamp(const std::string& path, Links links, FileStamp& stamp) override;
  bool listDirectory(const std::string& path,
                     std::vector<DirectoryEntry>& entries) override;
  std::unique_ptr<InputFile> openInput(const std::string& path,
                                       Links links) override;
  std::unique_ptr<OutputFile> openOutput(const std::string& path) override;
  std::unique_ptr<OutputFile> openHiddenOutput(const std::string& beside,
                                               std::string& path) override;
  bool nameFits(const std::string& path) override;
  std::unique_ptr<PageLock> lockPage(const std::string& page,
                                     const std::string& lockName, Links links,
                                     LockRefused& why) override;
};

/// The file services of Windows, over the Win32 calls.
class Win32Platform : public Platform {
 public:
  bool outputLocksPage() override { return true; }
  bool readOnlyBlocksChanges() override { return true; }
  PathInfo query(const std::string& path, Links links) override;
  bool makeWritable(const std::string& path, Links links) override;
  bool copyReplacing(const std::string& source, const std::string& destination,
                     Links destinationLinks) override;
  NewCopy copyNew(const std::string& source, const std::string& destination,
                  Links sourceLinks, bool sourceOnDisk = false) override;
  Renamed renameOver(OutputFile& file, const std::string& temporary,
                     const std::string& destination, Links links,
                     const FileStamp* unchangedFrom = nullptr) override;
  std::unique_ptr<PendingCopy> prepareCopy(const std::string& source,
                                           const std::string& destination,
                                           Links destinationLinks) override;
  bool placeCopy(PendingCopy& copy) override;
  bool isHiddenCopyName(std::string_view name) override;
  bool removeAbandonedCopy(const std::string& path) override;
  unsigned processors() override;
  bool replacesOpenFiles() override;
  bool removeFile(const std::string& path) override;
  std::int64_t probeSize(const std::string& path, Links links) override;
  bool stamp(const std::string& path, Links links, FileStamp& stamp) override;
  bool listDirectory(const std::string& path,
                     std::vector<DirectoryEntry>& entries) override;
  std::unique_ptr<InputFile> openInput(const std::string& path,
                                       Links links) override;
  std::unique_ptr<OutputFile> openOutput(const std::string& path) override;
  std::unique_ptr<OutputFile> openHiddenOutput(const std::string& beside,
                                               std::string& path) override;
  bool nameFits(const std::string& path) override;
  std::unique_ptr<PageLock> lockPage(const std::string& page,
                                     const std::string& lockName, Links links,
                                     LockRefused& why) override;
};

#if defined(_WIN32)
/// The file services of the system the program is built for.
using SystemPlatform = Win32Platform;
#else
/// The file services of the system the program is built for.
using SystemPlatform = PosixPlatform;
#endif

/// The platform in use: the system's own unless a test has put another one
/// in its place.
Platform& platform();

/// Puts another platform in place for the guard's lifetime.
class ScopedPlatform {
 public:
  /// `replacement` must outlive the guard.
  explicit ScopedPlatform(Platform& replacement);
  /// Puts the previous platform back.
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace vokra
