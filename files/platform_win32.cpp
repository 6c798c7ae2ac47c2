// The file services on Windows, over the Win32 calls of KERNEL32.
//
// The program's own choices hold here as on POSIX, as far as Win32 offers
// them. Copies onto a page or a backup never write into the destination: a
// new file is written beside it with CopyFileA and moved into place with
// MoveFileExA, so a copy that fails halfway leaves the destination as it was;
// a backup's move refuses to replace, so an existing backup is never
// overwritten, also when two runs race. Nothing here follows a reparse point
// (a symbolic link or a junction) that the user did not name: the listing
// reports them as links, the temporary output and every copy source refuse
// them, and under Links::Refuse (pages the walk found, sidecar files) every
// open takes FILE_FLAG_OPEN_REPARSE_POINT and refuses what it finds, a
// checked file is held open without FILE_SHARE_DELETE so that it cannot be
// swapped before we use its name, and a replacement moves onto the
// directory entry itself.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "files/platform.h"

namespace vokra {

namespace {

// Every message ends its lines with a bare line feed, so the console shows
// the same bytes on every platform; the C runtime would add carriage
// returns to standard output in its default text mode.
const bool kBinaryConsole = _setmode(_fileno(stdout), _O_BINARY) != -1;

constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Owns a file handle; closes it unless it was closed.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      if (valid()) CloseHandle(handle_);
      handle_ = other.release();
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

  bool close() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

std::string directoryOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    // "C:page.html" lies in drive C's current directory.
    return path.size() > 1 && path[1] == ':' ? path.substr(0, 2) : ".";
  }
  return path.substr(0, slash + 1);
}

// Where a copy onto `destination` must land: the destination itself, or,
// under `Links::Follow`, the file its reparse point leads to, so a link
// stays a link.
bool resolveDestination(const std::string& destination, Links links,
                        std::string& target) {
  target = destination;
  if (links == Links::Refuse) return true;
  DWORD attributes = GetFileAttributesA(destination.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return true;
  }
  Handle file(
      CreateFileA(destination.c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  char resolved[32768];
  DWORD length = GetFinalPathNameByHandleA(
      file.get(), resolved, sizeof resolved, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof resolved) return false;
  target.assign(resolved, length);
  return true;
}

// Copies `source` to a new file in `directory` under a name nobody else
// holds. Returns the new file's path, or an empty string after any failure,
// in which case nothing is left behind.
std::string writeNewCopy(const std::string& source,
                         const std::string& directory) {
  static unsigned counter = 0;
  std::string base = directory;
  if (base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".vokra-copy-%lu-%u",
                  static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
    std::string path = base + name;
    // The switch on: a name that someone else holds is never overwritten.
    if (CopyFileA(source.c_str(), path.c_str(), TRUE)) return path;
    DWORD error = GetLastError();
    // A copy that failed halfway may have left its start behind.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
      return {};
    }
  }
  return {};
}

// Opens the entry `path` itself, a reparse point included, for its
// attributes only. Without FILE_SHARE_DELETE nobody can rename or delete it
// while the handle is open, so the name keeps naming what was checked.
HANDLE pinEntry(const std::string& path) {
  return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// True when the open `file` is a plain file on disk: no reparse point, no
// directory, no device.
bool isPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
           FILE_ATTRIBUTE_DEVICE)) == 0 &&
         GetFileType(file) == FILE_TYPE_DISK;
}

// The flag that makes CreateFileA open a reparse point itself.
DWORD reparseFlag(Links links) {
  return links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
}

void discard(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

bool stampOf(HANDLE file, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  // The change time moves with every change of the file, its attributes
  // included, also when a copy puts back an old last-write time.
  FILE_BASIC_INFO basic;
  std::int64_t changed = 0;
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    changed = basic.ChangeTime.QuadPart;
  }
  stamp = {.device = info.dwVolumeSerialNumber,
           .file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                   info.nFileIndexLow,
           .size = static_cast<std::int64_t>(
               (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
               info.nFileSizeLow),
           .modified = static_cast<std::int64_t>(
               (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime)
                << 32) |
               info.ftLastWriteTime.dwLowDateTime),
           .changed = changed,
           .names = info.nNumberOfLinks};
  return true;
}

// The lock of -r, -d and -m: the page's temporary file, held open without
// sharing writes, as an optimizing run holds it, and marked to go when the
// handle closes (also when the process dies).
class Win32PageLock : public PageLock {
 public:
  explicit Win32PageLock(HANDLE handle) : handle_(handle) {}

 private:
  Handle handle_;
};

// A copy of a backup written beside the page, moved into place later.
class Win32PendingCopy : public PendingCopy {
 public:
  Win32PendingCopy(std::string path, std::string target, Links links,
                   const FileStamp& source)
      : path_(std::move(path)),
        target_(std::move(target)),
        links_(links),
        source_(source) {}
  ~Win32PendingCopy() override {
    if (!placed_) discard(path_);
  }
  // Moved into place with MOVEFILE_WRITE_THROUGH, as copyReplacing does.
  bool onDisk() const override { return true; }
  bool source(FileStamp& stamp) const override {
    stamp = source_;
    return true;
  }
  bool flushToDisk() override { return true; }

  std::string path_, target_;
  Links links_;
  FileStamp source_;
  bool placed_ = false;
};

class Win32InputFile : public InputFile {
 public:
  explicit Win32InputFile(HANDLE handle) : handle_(handle) {}
  bool stamp(FileStamp& stamp) override {
    return stampOf(handle_.get(), stamp);
  }
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    DWORD wanted =
        capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    DWORD count = 0;
    if (!ReadFile(handle_.get(), buffer, wanted, &count, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  Handle handle_;
};

// The lock is the share mode of the open handle, which lets nobody else
// open the file for writing; it lasts until the handle is closed, when the
// object goes.
class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE handle) : handle_(handle) {}
  bool write(std::string_view data) override {
    if (closed_) return false;
    while (!data.empty()) {
      DWORD wanted = data.size() > 0x40000000 ? 0x40000000
                                              : static_cast<DWORD>(data.size());
      DWORD count = 0;
      if (!WriteFile(handle_.get(), data.data(), wanted, &count, nullptr) ||
          count == 0) {
        return false;
      }
      data.remove_prefix(count);
    }
    return true;
  }
  bool close() override {
    if (closed_) return false;
    closed_ = true;
    return true;
  }
  // The page gets a copy of this file, moved into place with
  // MOVEFILE_WRITE_THROUGH: none of this file's own bytes end up in place,
  // so there is nothing of it to write out or flush.
  bool writeOut() override { return true; }
  bool flushToDisk() override { return true; }

 private:
  Handle handle_;
  bool closed_ = false;
};

}  // namespace

PathInfo Win32Platform::query(const std::string& path, Links links) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (links == Links::Refuse &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return {.exists = true};
  }
  return {.exists = true,
          .isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
          .readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0,
          .regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY |
                                    FILE_ATTRIBUTE_DEVICE)) == 0};
}

bool Win32Platform::makeWritable(const std::string& path, Links links) {
  Handle pinned(links == Links::Refuse ? pinEntry(path) : INVALID_HANDLE_VALUE);
  if (links == Links::Refuse &&
      (!pinned.valid() || !isPlainFile(pinned.get()))) {
    return false;
  }
  // The archive mark alone, which also drops a hidden or system mark.
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE) != 0;
}

bool Win32Platform::copyReplacing(const std::string& source,
                                  const std::string& destination,
                                  Links destinationLinks) {
  std::string target;
  if (!resolveDestination(destination, destinationLinks, target)) {
    return false;
  }
  // The source is a sidecar file, whose predictable name a planted link
  // could turn into another file's content; held until the copy is made.
  Handle pinnedSource(pinEntry(source));
  if (!pinnedSource.valid() || !isPlainFile(pinnedSource.get())) return false;
  DWORD targetAttributes = GetFileAttributesA(target.c_str());
  bool replacing = targetAttributes != INVALID_FILE_ATTRIBUTES;
  if (replacing && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // GetFileAttributesA describes a reparse point itself; under
  // Links::Refuse the move below replaces the entry, never what it leads to.
  if (replacing && destinationLinks == Links::Refuse &&
      (targetAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  std::string copy = writeNewCopy(source, directoryOf(target));
  if (copy.empty()) return false;
  // CopyFileA gave the copy the source's attributes; a replaced file keeps
  // its own, read-only mark included.
  if (replacing) {
    DWORD kept = targetAttributes & kKeptAttributes;
    if (!SetFileAttributesA(copy.c_str(),
                            kept ? kept : FILE_ATTRIBUTE_NORMAL)) {
      discard(copy);
      return false;
    }
  }
  if (!MoveFileExA(copy.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    discard(copy);
    return false;
  }
  return true;
}

NewCopy Win32Platform::copyNew(const std::string& source,
                               const std::string& destination,
                               Links sourceLinks, bool) {
  Handle pinnedSource(sourceLinks == Links::Refuse ? pinEntry(source)
                                                   : INVALID_HANDLE_VALUE);
  if (sourceLinks == Links::Refuse &&
      (!pinnedSource.valid() || !isPlainFile(pinnedSource.get()))) {
    return NewCopy::Failed;
  }
  std::string copy = writeNewCopy(source, directoryOf(destination));
  if (copy.empty()) return NewCopy::Failed;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken,
  // so two runs racing for the same backup cannot both win.
  if (!MoveFileExA(copy.c_str(), destination.c_str(), MOVEFILE_WRITE_THROUGH)) {
    discard(copy);
    return NewCopy::Failed;
  }
  return NewCopy::Copied;
}

// A page is replaced by a copy of its temporary file, as copyReplacing
// makes it: renaming the open, locked file itself would need it opened for
// deletion, which the share mode that locks it does not allow others.
Renamed Win32Platform::renameOver(OutputFile&, const std::string&,
                                  const std::string&, Links,
                                  const FileStamp*) {
  return Renamed::NotHere;
}

std::unique_ptr<PendingCopy> Win32Platform::prepareCopy(
    const std::string& source, const std::string& destination,
    Links destinationLinks) {
  std::string target;
  if (!resolveDestination(destination, destinationLinks, target)) {
    return nullptr;
  }
  // Pinned, so that its name keeps naming what is copied; stamped before
  // and after, so that a change during the copy is seen.
  Handle pinnedSource(pinEntry(source));
  FileStamp before, after;
  if (!pinnedSource.valid() || !isPlainFile(pinnedSource.get()) ||
      !stampOf(pinnedSource.get(), before)) {
    return nullptr;
  }
  std::string copy = writeNewCopy(source, directoryOf(target));
  if (copy.empty()) return nullptr;
  if (!stampOf(pinnedSource.get(), after) || !after.unchangedFrom(before)) {
    discard(copy);
    return nullptr;
  }
  return std::make_unique<Win32PendingCopy>(copy, target, destinationLinks,
                                            after);
}

bool Win32Platform::placeCopy(PendingCopy& pending) {
  auto* copy = dynamic_cast<Win32PendingCopy*>(&pending);
  if (!copy || copy->placed_) return false;
  DWORD targetAttributes = GetFileAttributesA(copy->target_.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
    if ((targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (copy->links_ == Links::Refuse &&
         (targetAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
      return false;
    }
    // A replaced file keeps its own attributes, read-only mark included.
    DWORD kept = targetAttributes & kKeptAttributes;
    if (!SetFileAttributesA(copy->path_.c_str(),
                            kept ? kept : FILE_ATTRIBUTE_NORMAL)) {
      return false;
    }
  }
  if (!MoveFileExA(copy->path_.c_str(), copy->target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  copy->placed_ = true;
  return true;
}

// The hidden copies here carry the process id in their names and are not
// held open while they wait, so none is taken for abandoned.
bool Win32Platform::isHiddenCopyName(std::string_view) { return false; }

bool Win32Platform::removeAbandonedCopy(const std::string&) { return false; }

unsigned Win32Platform::processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  return 1;
}

// Moving a file over one that is open fails on some versions (and under
// Wine) even when the open handle shares deletion.
bool Win32Platform::replacesOpenFiles() { return false; }

bool Win32Platform::removeFile(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

std::int64_t Win32Platform::probeSize(const std::string& path, Links links) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | reparseFlag(links), nullptr));
  if (!file.valid()) return -1;
  if (links == Links::Refuse && !isPlainFile(file.get())) return -1;
  DWORD high = 0;
  DWORD low = GetFileSize(file.get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) |
                                   low);
}

bool Win32Platform::stamp(const std::string& path, Links links,
                          FileStamp& stamp) {
  Handle file(CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | reparseFlag(links), nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (links == Links::Refuse &&
      (!GetFileInformationByHandle(file.get(), &info) ||
       (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    return false;
  }
  return stampOf(file.get(), stamp);
}

bool Win32Platform::listDirectory(const std::string& path,
                                  std::vector<DirectoryEntry>& entries) {
  entries.clear();
  const std::string pattern = path + "\\*.*";
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA(pattern.c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return false;
  // A failing FindNextFileA ends the listing, like its natural end.
  do {
    std::string_view name = found.cFileName;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::RegularFile;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // Links and junctions could lead out of the tree or round a cycle.
      kind = EntryKind::Other;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = EntryKind::Directory;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = EntryKind::Other;
    }
    entries.push_back({std::string(name), kind});
  } while (FindNextFileA(listing, &found));
  FindClose(listing);
  return true;
}

std::unique_ptr<InputFile> Win32Platform::openInput(const std::string& path,
                                                    Links links) {
  // The input stays open until its page is replaced, which moves a new
  // file over it: that needs deletion shared.
  Handle file(CreateFileA(
      path.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | reparseFlag(links), nullptr));
  // Only files on disk are read: a pipe, a console or another device
  // could hang the run or never end. The walk listed a plain file, but a
  // link may stand there by now.
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK ||
      (links == Links::Refuse && !isPlainFile(file.get()))) {
    return nullptr;
  }
  return std::make_unique<Win32InputFile>(file.release());
}

bool Win32Platform::nameFits(const std::string& path) {
  std::string::size_type slash = path.find_last_of("\\/:");
  std::size_t length =
      slash == std::string::npos ? path.size() : path.size() - slash - 1;
  return length <= 255;
}

std::unique_ptr<OutputFile> Win32Platform::openHiddenOutput(
    const std::string& beside, std::string& path) {
  static unsigned counter = 0;
  std::string base = directoryOf(beside);
  if (base.back() != '\\' && base.back() != '/' && base.back() != ':') {
    base += '\\';
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".vokra-copy-%lu-%u",
                  static_cast<unsigned long>(GetCurrentProcessId()), ++counter);
    path = base + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return std::make_unique<Win32OutputFile>(file);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return nullptr;
  }
  return nullptr;
}

std::unique_ptr<PageLock> Win32Platform::lockPage(const std::string&,
                                                  const std::string& lockName,
                                                  Links, LockRefused& why) {
  Handle file(CreateFileA(
      lockName.c_str(), GENERIC_WRITE | DELETE,
      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    // Held open by another run, or marked to go by one that holds it.
    DWORD error = GetLastError();
    why = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED
              ? LockRefused::Held
              : LockRefused::Unopened;
    return nullptr;
  }
  why = LockRefused::Unopened;
  if (!isPlainFile(file.get())) return nullptr;
  FILE_DISPOSITION_INFO gone = {TRUE};
  if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &gone,
                                  sizeof gone)) {
    return nullptr;
  }
  return std::make_unique<Win32PageLock>(file.release());
}

std::unique_ptr<OutputFile> Win32Platform::openOutput(const std::string& path) {
  // The temporary name is predictable, so a link planted there must not make
  // us write through it: the reparse point itself is opened and refused. A
  // directory at that name does not open for writing. Truncating only after
  // the check leaves whatever was refused alone. Sharing reading and
  // deletion but not writing makes the open fail with a sharing violation
  // while another run holds the file, and keeps others from opening it for
  // writing while we do.
  Handle file(CreateFileA(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
      nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  // A second name of another file is not written through: this name goes
  // and a new file is made.
  for (int attempt = 0; attempt < 8 && file.valid() &&
                        GetFileInformationByHandle(file.get(), &info) &&
                        info.nNumberOfLinks > 1;
       ++attempt) {
    file.close();
    if (!DeleteFileA(path.c_str())) return nullptr;
    file = Handle(CreateFileA(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  }
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
        FILE_ATTRIBUTE_DEVICE)) != 0 ||
      GetFileType(file.get()) != FILE_TYPE_DISK ||
      SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(file.get())) {
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file.release());
}

}  // namespace vokra
