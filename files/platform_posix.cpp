// The file services on POSIX systems (Linux first).
//
// Two choices shape this file. Copies onto a page or a backup never write
// into the destination itself: a new file is written beside it and renamed
// into place, so a copy that fails halfway leaves the destination as it was.
// And nothing here follows a symbolic link that a user did not name: the
// listing reports links as links; under Links::Refuse (pages the walk found,
// sidecar files) every open takes O_NOFOLLOW, the read-only test uses
// lstat(), a permission change goes to the very file that was checked, and a
// replacement renames onto the directory entry itself; the temporary output
// and every copy source refuse links always; and a backup is created by
// link() or a rename that refuses to replace, which also fail on a dangling
// link. A link swapped in behind our back is then refused, not followed.
// Where it can, a backup is the page's own file under a second name, which
// costs no copy: the page is then replaced by a new file. An optimized page
// is its temporary file itself, renamed over the page.
//
// Hidden copies (".vokra-copy-" and six characters) are held under flock()
// from their creation until they are renamed or removed, so a later run
// that meets one nobody holds knows it was left by a run that died, and
// removes it.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/platform.h"

namespace vokra {

namespace {

constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;
// Output is written in blocks of this size, whatever the pass's chunks.
constexpr std::size_t kWriteBlock = std::size_t{256} * 1024;
constexpr std::string_view kHiddenCopyPrefix = ".vokra-copy-";

// Owns a file descriptor; closes it unless it was released or closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::ptrdiff_t readSome(int fd, char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t count = ::read(fd, buffer, capacity);
    if (count >= 0 || errno != EINTR) return count;
  }
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// Takes the open file's lock without waiting; false when someone holds it.
bool lockNow(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

// True when `path` names the file whose status is `open`.
bool namedAs(const struct stat& open, const std::string& path) {
  struct stat named;
  return ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// True when `path` still names the file open as `fd`.
bool stillNamed(int fd, const std::string& path) {
  struct stat open;
  return ::fstat(fd, &open) == 0 && namedAs(open, path);
}

// The status of `path`, or with `Links::Refuse` of the entry itself when it
// is a link; false when there is none.
bool statusOf(const std::string& path, Links links, struct stat& info) {
  return (links == Links::Follow ? ::stat(path.c_str(), &info)
                                 : ::lstat(path.c_str(), &info)) == 0;
}

// Starts writing the file's dirty pages out, without waiting; false where
// the call is missing.
bool startWriteOutFile(int fd) {
  for (;;) {
    if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The batch write-out: the file's dirty pages are written and waited for,
// with no flush of the device's cache; false where the call is missing.
bool writeOutFile(int fd) {
  for (;;) {
    if (::sync_file_range(fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
      return true;
    }
    if (errno != EINTR) return false;
  }
}

std::string directoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where a copy onto `destination` must land: the destination itself, or,
// under `Links::Follow`, the target of the symbolic link it is, so the link
// stays a link.
bool resolveDestination(const std::string& destination, Links links,
                        std::string& target) {
  target = destination;
  if (links == Links::Refuse) return true;
  struct stat info;
  if (::lstat(destination.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    return true;
  }
  char* resolved = ::realpath(destination.c_str(), nullptr);
  if (!resolved) return false;
  target = resolved;
  std::free(resolved);
  return true;
}

// Creates a new file with a hidden name of ours in `directory`, locked from
// its creation, and gives its path in `path`; an invalid descriptor when it
// cannot.
Descriptor createHidden(const std::string& directory, std::string& path) {
  Descriptor out(-1);
  for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
    path = directory + "/" + std::string(kHiddenCopyPrefix) + "XXXXXX";
    out = Descriptor(::mkostemp(path.data(), O_CLOEXEC));
    if (!out.valid()) return out;
    // Between its creation and our lock a sweeping run may have removed
    // it as abandoned; then make another.
    if (!lockNow(out.get()) || !stillNamed(out.get(), path)) out = Descriptor(-1);
  }
  return out;
}

// Writes everything `source` gives into a new file in `directory`, with the
// permission bits `mode` and, when `owner` is given, its owner and group.
// Returns the new file's path, or an empty string after any failure, in
// which case nothing is left behind.
// The new file stays open and locked in `keeper` until the caller has
// renamed or linked it, so that no other run takes it for abandoned.
std::string writeNewCopy(int source, const std::string& directory, mode_t mode,
                         const struct stat* owner, Descriptor& keeper,
                         bool* writtenOutOnly = nullptr) {
  std::string path;
  Descriptor out = createHidden(directory, path);
  if (!out.valid()) return {};
  // Owner before permissions: changing the owner may clear set-id bits.
  if (owner && ::fchown(out.get(), owner->st_uid, owner->st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  bool ok = ::fchmod(out.get(), mode) == 0;
  std::vector<char> block(kCopyBlock);
  while (ok) {
    std::ptrdiff_t count = readSome(source, block.data(), block.size());
    if (count <= 0) {
      ok = count == 0;
      break;
    }
    ok = writeAll(out.get(), block.data(), static_cast<std::size_t>(count));
  }
  // Written out for a later flush where the caller asks and the system
  // can, else flushed now.
  if (ok && writtenOutOnly) *writtenOutOnly = writeOutFile(out.get());
  if (ok && !(writtenOutOnly && *writtenOutOnly)) {
    ok = ::fsync(out.get()) == 0;
  }
  if (!ok) {
    ::unlink(path.c_str());
    return {};
  }
  // Closing a duplicate reports what closing reports; the lock stays.
  int kept = ::fcntl(out.get(), F_DUPFD_CLOEXEC, 0);
  if (kept < 0 || !out.close()) {
    if (kept >= 0) ::close(kept);
    ::unlink(path.c_str());
    return {};
  }
  keeper = Descriptor(kept);
  return path;
}

// Gives the open file `fd` (whose status is `own`) the permission bits of
// the file whose status is `target` and, where permitted, its owner and
// group; false when the bits cannot be set. Owner before permissions:
// changing the owner may clear set-id bits, and a set-id bit is dropped
// where the owner cannot follow, so that it never goes to another owner.
bool takeOwnerAndMode(int fd, const struct stat& own,
                      const struct stat& target) {
  mode_t mode = target.st_mode & 07777;
  const bool chowned =
      own.st_uid != target.st_uid || own.st_gid != target.st_gid;
  if (chowned && ::fchown(fd, target.st_uid, target.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  return (!chowned && (own.st_mode & 07777) == mode) || ::fchmod(fd, mode) == 0;
}

// Writes the copy of the open `source` (whose status is `sourceInfo`) that
// is to replace `target`: a regular file there gives the copy its
// permission bits and, where permitted, its owner and group; where nothing
// has that name the copy takes the source's permission bits. Empty, with
// nothing left behind, when `target` is anything but a regular file or the
// copy fails; otherwise as writeNewCopy.
std::string writeCopyFor(int source, const struct stat& sourceInfo,
                         const std::string& target, Links links,
                         Descriptor& keeper, bool* writtenOutOnly = nullptr) {
  struct stat targetInfo;
  const bool replacing = statusOf(target, links, targetInfo);
  if (replacing && !S_ISREG(targetInfo.st_mode)) return {};
  return writeNewCopy(
      source, directoryOf(target),
      replacing ? targetInfo.st_mode & 07777 : sourceInfo.st_mode & 0777,
      replacing ? &targetInfo : nullptr, keeper, writtenOutOnly);
}

FileStamp stampOf(const struct stat& info);

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, const struct stat& opened)
      : fd_(fd), opened_(stampOf(opened)) {}
  bool openedStamp(FileStamp& stamp) override {
    stamp = opened_;
    return true;
  }
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    return readSome(fd_.get(), buffer, capacity);
  }
  bool readsAt() const override { return true; }
  std::ptrdiff_t readAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t count = ::pread(fd_.get(), buffer, capacity, static_cast<off_t>(offset));
      if (count >= 0 || errno != EINTR) return count;
    }
  }
  bool stamp(FileStamp& stamp) override {
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) return false;
    stamp = stampOf(info);
    return true;
  }
  bool writeOut() override { return writeOutFile(fd_.get()); }
  bool startWriteOut() override { return startWriteOutFile(fd_.get()); }

 private:
  Descriptor fd_;
  FileStamp opened_;
};

// The lock is the open file's flock(), which belongs to the open file
// description: it lasts until the last descriptor of it goes, whatever
// closes in between, and two opens of the same file conflict even in one
// process. Writes are gathered into large blocks; a chunk of a block or
// more goes out directly.
class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  bool write(std::string_view data) override {
    if (closed_ || failed_) return false;
    if (buffer_.size() + data.size() >= kWriteBlock) {
      if (!drain()) return false;
      if (data.size() >= kWriteBlock) {
        failed_ = !writeAll(fd_.get(), data.data(), data.size());
        return !failed_;
      }
    }
    if (buffer_.capacity() == 0) buffer_.reserve(kWriteBlock);
    buffer_.append(data);
    return true;
  }
  // Closing a descriptor is where some file systems report a write they
  // could not keep; a duplicate keeps the lock meanwhile.
  bool close() override {
    if (closed_) return false;
    closed_ = true;
    bool ok = drain();
    std::string().swap(buffer_);
    int keeper = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (keeper < 0) return false;
    ok = ::close(fd_.release()) == 0 && ok;
    fd_ = Descriptor(keeper);
    return ok;
  }
  bool writeOut() override { return writeOutFile(fd_.get()); }
  bool startWriteOut() override { return startWriteOutFile(fd_.get()); }
  bool flushToDisk() override {
    for (;;) {
      if (::fsync(fd_.get()) == 0) return true;
      if (errno != EINTR) return false;
    }
  }
  int descriptor() const { return fd_.get(); }

 private:
  bool drain() {
    if (failed_) return false;
    failed_ = !writeAll(fd_.get(), buffer_.data(), buffer_.size());
    buffer_.clear();
    return !failed_;
  }

  Descriptor fd_;
  std::string buffer_;
  bool closed_ = false;
  bool failed_ = false;
};

class PosixPendingCopy : public PendingCopy {
 public:
  PosixPendingCopy(Descriptor keeper, Descriptor source, std::string path,
                   std::string target, Links links, bool onDisk,
                   const FileStamp& stamp)
      : keeper_(std::move(keeper)),
        sourceFd_(std::move(source)),
        path_(std::move(path)),
        target_(std::move(target)),
        links_(links),
        onDisk_(onDisk),
        source_(stamp) {}
  ~PosixPendingCopy() override {
    if (!placed_ && !moving_) ::unlink(path_.c_str());
  }
  bool onDisk() const override { return onDisk_; }
  bool writeOut() override { return !moving_ || writeOutFile(keeper_.get()); }
  bool movesSource() const override { return moving_; }
  bool source(FileStamp& stamp) const override {
    stamp = source_;
    return true;
  }
  bool flushToDisk() override {
    for (;;) {
      if (::fsync(keeper_.get()) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

  Descriptor keeper_;
  // The source stays open while the copy lives, so that removing the
  // source's last name (-m) frees its file only when the copy goes, which
  // a directory run lets a worker do.
  Descriptor sourceFd_;
  std::string path_, target_;
  Links links_;
  bool onDisk_;
  FileStamp source_;
  bool placed_ = false;
  bool moving_ = false;  // path_ is the source itself, not a copy
};

// Clears O_NONBLOCK, which was only there to keep a FIFO from hanging the
// open; false when the descriptor cannot be switched back.
bool blockAgain(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Opens `path` for reading only when it is a regular file reached without
// a link (a sidecar file or a copy source that must not lead elsewhere),
// giving its status in `info`; -1 otherwise.
int openRegular(const std::string& path, struct stat& info) {
  Descriptor fd(::open(
      path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !blockAgain(fd.get())) {
    return -1;
  }
  return fd.release();
}

EntryKind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::RegularFile;
  return EntryKind::Other;
}

FileStamp stampOf(const struct stat& info) {
  return {.device = static_cast<std::uint64_t>(info.st_dev),
          .file = static_cast<std::uint64_t>(info.st_ino),
          .size = static_cast<std::int64_t>(info.st_size),
          .modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) *
                          1000000000 +
                      info.st_mtim.tv_nsec,
          .changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) *
                         1000000000 +
                     info.st_ctim.tv_nsec,
          .names = static_cast<std::uint64_t>(info.st_nlink)};
}

}  // namespace

PathInfo PosixPlatform::query(const std::string& path, Links links) {
  struct stat info;
  if (!statusOf(path, links, info)) return {};
  if (S_ISLNK(info.st_mode)) return {.exists = true};
  return {.exists = true,
          .isDirectory = S_ISDIR(info.st_mode),
          .readOnly = (info.st_mode & S_IWUSR) == 0,
          .regular = S_ISREG(info.st_mode)};
}

bool PosixPlatform::makeWritable(const std::string& path, Links links) {
  struct stat info;
  if (links == Links::Follow) {
    if (::stat(path.c_str(), &info) != 0) return false;
    return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
  }
  // An O_PATH descriptor pins the entry itself, a link included, without
  // needing read permission on a file that may have none. fchmod() does not
  // take such a descriptor, but its /proc name reaches exactly the file that
  // was checked, whatever the path has been swapped for meanwhile.
  Descriptor fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return false;
  }
  const std::string pinned = "/proc/self/fd/" + std::to_string(fd.get());
  return ::chmod(pinned.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool PosixPlatform::copyReplacing(const std::string& source,
                                  const std::string& destination,
                                  Links destinationLinks) {
  std::string target;
  if (!resolveDestination(destination, destinationLinks, target)) {
    return false;
  }
  // The source is a sidecar file, whose predictable name a planted link
  // could turn into another file's content.
  struct stat sourceInfo;
  Descriptor in(openRegular(source, sourceInfo));
  if (!in.valid()) return false;
  // Under Links::Refuse the rename below replaces the directory entry
  // itself, so a link swapped in after the copy is written is replaced,
  // never followed.
  Descriptor keeper(-1);
  std::string copy = writeCopyFor(in.get(), sourceInfo, target,
                                  destinationLinks, keeper);
  if (copy.empty()) return false;
  if (::rename(copy.c_str(), target.c_str()) != 0) {
    ::unlink(copy.c_str());
    return false;
  }
  return true;
}

NewCopy PosixPlatform::copyNew(const std::string& source,
                               const std::string& destination,
                               Links sourceLinks, bool sourceOnDisk) {
  struct stat sourceInfo;
  Descriptor in(sourceLinks == Links::Follow
                    ? ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK |
                                                 O_NOCTTY)
                    : openRegular(source, sourceInfo));
  if (!in.valid() || ::fstat(in.get(), &sourceInfo) != 0 ||
      !S_ISREG(sourceInfo.st_mode) || !blockAgain(in.get())) {
    return NewCopy::Failed;
  }
  // A file with no other name, which the owner may write, becomes the copy
  // itself: the new name is given to the very file that was opened, which
  // is first flushed to disk like a written copy. Nothing is copied; the
  // file commands only ever replace the source by renaming onto it, so the
  // copy keeps the text. A file with other names (one of which could be
  // written into) or without the owner's write permission (which making
  // the source writable would also give the copy) is copied.
  if (S_ISREG(sourceInfo.st_mode) && sourceInfo.st_nlink == 1 &&
      (sourceInfo.st_mode & S_IWUSR) != 0 &&
      (sourceOnDisk || ::fsync(in.get()) == 0)) {
    const std::string opened = "/proc/self/fd/" + std::to_string(in.get());
    if (::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, destination.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return NewCopy::Linked;
    }
    if (errno == EEXIST) return NewCopy::Failed;
    // No hard links here, or no /proc: a written copy does the same.
  }
  Descriptor keeper(-1);
  std::string copy = writeNewCopy(in.get(), directoryOf(destination),
                                  sourceInfo.st_mode & 0777, nullptr, keeper);
  if (copy.empty()) return NewCopy::Failed;
  // link() never replaces an existing name, so two runs racing for the same
  // backup cannot both win. Where the file system has no hard links, a
  // rename that refuses to replace does the same.
  if (::link(copy.c_str(), destination.c_str()) == 0) {
    ::unlink(copy.c_str());
    return NewCopy::Copied;
  }
  if (errno != EEXIST &&
      ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, destination.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return NewCopy::Copied;
  }
  ::unlink(copy.c_str());
  return NewCopy::Failed;
}

std::unique_ptr<PendingCopy> PosixPlatform::prepareCopy(
    const std::string& source, const std::string& destination,
    Links destinationLinks) {
  std::string target;
  if (!resolveDestination(destination, destinationLinks, target)) {
    return nullptr;
  }
  struct stat sourceInfo;
  Descriptor in(openRegular(source, sourceInfo));
  if (!in.valid()) return nullptr;
  Descriptor keeper(-1);
  bool writtenOut = false;
  std::string copy = writeCopyFor(in.get(), sourceInfo, target,
                                  destinationLinks, keeper, &writtenOut);
  if (copy.empty()) return nullptr;
  // How the source stands once it is read whole: a change to it during the
  // copy shows up when its name is checked again before the copy goes in.
  struct stat readInfo;
  if (::fstat(in.get(), &readInfo) != 0) {
    ::unlink(copy.c_str());
    return nullptr;
  }
  FileStamp before = stampOf(sourceInfo);
  FileStamp after = stampOf(readInfo);
  if (!after.unchangedFrom(before)) {
    ::unlink(copy.c_str());
    return nullptr;
  }
  return std::make_unique<PosixPendingCopy>(std::move(keeper), std::move(in),
                                            copy, target, destinationLinks,
                                            !writtenOut, after);
}

std::unique_ptr<PendingCopy> PosixPlatform::prepareMove(
    const std::string& source, const std::string& destination,
    Links destinationLinks) {
  std::string target;
  if (!resolveDestination(destination, destinationLinks, target)) {
    return nullptr;
  }
  // Only a source with no other name: moving one with others would make
  // the page share its file with them.
  struct stat sourceInfo;
  Descriptor in(openRegular(source, sourceInfo));
  if (!in.valid() || sourceInfo.st_nlink != 1) return nullptr;
  // Its bytes go out now and are on disk after the batch flush, before it
  // is moved into place; one already on disk costs nothing here.
  startWriteOutFile(in.get());
  int kept = ::fcntl(in.get(), F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return nullptr;
  auto move = std::make_unique<PosixPendingCopy>(
      Descriptor(kept), std::move(in), source, target, destinationLinks, false,
      stampOf(sourceInfo));
  move->moving_ = true;
  return move;
}

bool PosixPlatform::placeCopy(PendingCopy& pending) {
  auto* copy = dynamic_cast<PosixPendingCopy*>(&pending);
  if (!copy || copy->placed_) return false;
  const int fd = copy->keeper_.get();
  // The destination may have changed its permissions (made writable just
  // now) since the copy was written: it keeps them as they are now.
  struct stat targetInfo;
  if (statusOf(copy->target_, copy->links_, targetInfo)) {
    struct stat ownInfo;
    if (!S_ISREG(targetInfo.st_mode) || ::fstat(fd, &ownInfo) != 0 ||
        !takeOwnerAndMode(fd, ownInfo, targetInfo)) {
      return false;
    }
  }
  if (!stillNamed(fd, copy->path_) ||
      ::rename(copy->path_.c_str(), copy->target_.c_str()) != 0) {
    return false;
  }
  copy->placed_ = true;
  return true;
}

Renamed PosixPlatform::renameOver(OutputFile& file,
                                  const std::string& temporary,
                                  const std::string& destination, Links links,
                                  const FileStamp* unchangedFrom) {
  auto* own = dynamic_cast<PosixOutputFile*>(&file.underlying());
  if (!own) return Renamed::NotHere;
  std::string target;
  if (!resolveDestination(destination, links, target)) return Renamed::Failed;
  struct stat targetInfo;
  if (!statusOf(target, links, targetInfo) ||
      !S_ISREG(targetInfo.st_mode) ||
      (unchangedFrom && !stampOf(targetInfo).unchangedFrom(*unchangedFrom))) {
    return Renamed::Failed;
  }
  const int fd = own->descriptor();
  struct stat ownInfo;
  if (::fstat(fd, &ownInfo) != 0 ||
      !takeOwnerAndMode(fd, ownInfo, targetInfo)) {
    return Renamed::Failed;
  }
  // Someone who may write the directory can swap the temporary name for a
  // link: that is refused here. (Between this check and the rename the name
  // moves, never what it leads to; whoever could swap it could as well have
  // replaced the page.) A followed link may lead to another file system,
  // where the temporary file cannot go by a rename.
  if (!namedAs(ownInfo, temporary)) return Renamed::Failed;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    return errno == EXDEV ? Renamed::NotHere : Renamed::Failed;
  }
  return Renamed::Done;
}

bool PosixPlatform::isHiddenCopyName(std::string_view name) {
  if (!name.starts_with(kHiddenCopyPrefix) ||
      name.size() != kHiddenCopyPrefix.size() + 6) {
    return false;
  }
  for (char c : name.substr(kHiddenCopyPrefix.size())) {
    bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z');
    if (!alphanumeric) return false;
  }
  return true;
}

bool PosixPlatform::removeAbandonedCopy(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW |
                                         O_NONBLOCK | O_NOCTTY));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      !lockNow(fd.get()) || !stillNamed(fd.get(), path)) {
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

unsigned PosixPlatform::processors() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

bool PosixPlatform::replacesOpenFiles() { return true; }

bool PosixPlatform::removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

std::int64_t PosixPlatform::probeSize(const std::string& path, Links links) {
  // Non-blocking, so that probing a FIFO cannot hang the run.
  Descriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                               (links == Links::Refuse ? O_NOFOLLOW : 0)));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool PosixPlatform::stamp(const std::string& path, Links links,
                          FileStamp& stamp) {
  struct stat info;
  if (!statusOf(path, links, info) || S_ISLNK(info.st_mode)) return false;
  stamp = stampOf(info);
  return true;
}

bool PosixPlatform::listDirectory(const std::string& path,
                                  std::vector<DirectoryEntry>& entries) {
  entries.clear();
  DIR* listing = ::opendir(path.c_str());
  if (!listing) return false;
  int fd = ::dirfd(listing);
  // A failing readdir() ends the listing, like its natural end.
  while (const struct dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    if (entry->d_type == DT_DIR) {
      kind = EntryKind::Directory;
    } else if (entry->d_type == DT_REG) {
      kind = EntryKind::RegularFile;
    } else if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = kindOf(info.st_mode);
      }
    }
    entries.push_back({std::string(name), kind});
  }
  ::closedir(listing);
  // std::string compares as unsigned bytes, which is the order we promise.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) {
              return a.name < b.name;
            });
  return true;
}

std::unique_ptr<InputFile> PosixPlatform::openInput(const std::string& path,
                                                    Links links) {
  // Only regular files are read. A FIFO or device (whose reads could hang
  // the run, or never end) is opened without blocking and refused, also
  // when the user named it. The walk listed a regular file, but something
  // else may stand there by now: a link is refused by O_NOFOLLOW there. A
  // directory stays, and its first read reports the error.
  Descriptor fd(::open(path.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                           (links == Links::Refuse ? O_NOFOLLOW : 0)));
  // O_NONBLOCK means nothing to a regular file's reads, so only a directory
  // needs it cleared.
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 ||
      !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) ||
      (S_ISDIR(info.st_mode) && !blockAgain(fd.get()))) {
    return nullptr;
  }
  return std::make_unique<PosixInputFile>(fd.release(), info);
}

std::unique_ptr<OutputFile> PosixPlatform::openOutput(const std::string& path) {
  // The temporary name is predictable, so a link planted there must not make
  // us write through it: O_NOFOLLOW refuses any link. O_NONBLOCK keeps a FIFO
  // at that name from hanging the open; it is then refused as not regular.
  // Another run may be writing the same file: it holds the lock, and the
  // file is left alone. Truncating only once the lock is ours and the name
  // is known to still lead to the locked file (its holder may have removed
  // or renamed it just before letting go) touches nothing of anyone else's;
  // a file left by a run that died is not locked and is simply reused.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Descriptor fd(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
        0666));
    // The status is taken under the lock: what a holder wrote before it
    // let go counts.
    struct stat info;
    if (!fd.valid() || !lockNow(fd.get()) || ::fstat(fd.get(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      return nullptr;
    }
    if (!namedAs(info, path)) continue;
    if (info.st_nlink > 1) {
      // A second name of another file (a stale temporary file in a copy of
      // the tree made with hard links, or one planted there): writing it
      // would change that file, and renaming it over the page would give
      // the page and that file one content. Only this name goes.
      if (::unlink(path.c_str()) != 0) return nullptr;
      continue;
    }
    // A new file is empty already; O_NONBLOCK means nothing to a regular
    // file's writes.
    if (info.st_size != 0 && ::ftruncate(fd.get(), 0) != 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd.release());
  }
  return nullptr;
}

std::unique_ptr<OutputFile> PosixPlatform::openHiddenOutput(
    const std::string& beside, std::string& path) {
  Descriptor fd = createHidden(directoryOf(beside), path);
  if (!fd.valid()) return nullptr;
  return std::make_unique<PosixOutputFile>(fd.release());
}

bool PosixPlatform::nameFits(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::size_t length =
      slash == std::string::npos ? path.size() : path.size() - slash - 1;
  return length <= NAME_MAX;
}

namespace {

// The page locks this process holds, by file, so that two names of one
// file (hard links) in one run share the lock instead of one of them
// finding it held by the other. The lock itself is the flock() of one open
// file description of the page's file, which every run's command takes;
// a page replaced under the lock is replaced by a file its holder has
// locked already (its temporary file or a hidden copy), so the lock goes
// with the name.
struct HeldPage {
  explicit HeldPage(int descriptor) : fd(descriptor) {}
  Descriptor fd;
};

std::mutex heldMutex;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<HeldPage>> heldPages;

class PosixPageLock : public PageLock {
 public:
  PosixPageLock(std::shared_ptr<HeldPage> held, std::pair<dev_t, ino_t> key)
      : held_(std::move(held)), key_(key) {}
  ~PosixPageLock() override {
    std::lock_guard<std::mutex> guard(heldMutex);
    held_.reset();
    auto found = heldPages.find(key_);
    if (found != heldPages.end() && found->second.expired()) {
      heldPages.erase(found);
    }
  }

 private:
  std::shared_ptr<HeldPage> held_;
  std::pair<dev_t, ino_t> key_;
};

}  // namespace

std::unique_ptr<PageLock> PosixPlatform::lockPage(const std::string& page,
                                                  const std::string&,
                                                  Links links,
                                                  LockRefused& why) {
  why = LockRefused::Held;
  for (int attempt = 0; attempt < 8; ++attempt) {
    Descriptor fd(::open(page.c_str(),
                         O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                             (links == Links::Refuse ? O_NOFOLLOW : 0)));
    struct stat info;
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      why = LockRefused::Unopened;
      return nullptr;
    }
    const std::pair<dev_t, ino_t> key(info.st_dev, info.st_ino);
    std::unique_ptr<PosixPageLock> lock;
    {
      std::lock_guard<std::mutex> guard(heldMutex);
      std::shared_ptr<HeldPage> held = heldPages[key].lock();
      if (!held) {
        if (!lockNow(fd.get())) {
          heldPages.erase(key);
          return nullptr;
        }
        held = std::make_shared<HeldPage>(fd.release());
        heldPages[key] = held;
      }
      lock = std::make_unique<PosixPageLock>(std::move(held), key);
    }
    lock->page = stampOf(info);
    lock->pageStamped = true;
    // Its holder may have put another file in its place just before letting
    // go: then that file is the page now, and its lock is the one to take.
    struct stat named;
    if (statusOf(page, links, named) &&
        named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
      return lock;
    }
  }
  return nullptr;
}

}  // namespace vokra
