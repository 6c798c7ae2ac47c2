// A small file system of our own for the tests that need a full disk: a
// tmpfs mounted on a fresh directory, where the machine allows mounting.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace vokra_test {

/// A tmpfs of `sizeOption` (as the mount option "size=" takes it) mounted
/// for the object's lifetime and unmounted, with everything in it, when it
/// goes.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string_view sizeOption) {
    // In a mount namespace of this process's own where possible, so that
    // not even a crash can leave the mount behind for the rest of the
    // machine; the children we start share it.
    static const bool ownNamespace =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)ownNamespace;
    const std::string options = "size=" + std::string(sizeOption) + ",mode=0755";
    if (::mount("tmpfs", place_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::string("mounting a tmpfs is not permitted here (") +
             std::strerror(errno) + "); needs root with CAP_SYS_ADMIN";
    }
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(place_.path().c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  /// True once mounted; otherwise why() says why not.
  bool mounted() const { return mounted_; }
  /// Why the mount failed.
  const std::string& why() const { return why_; }
  /// The mount point.
  const std::string& path() const { return place_.path(); }
  /// A path inside the file system.
  std::string operator/(std::string_view name) const { return place_ / name; }

  /// Bytes still free.
  std::uint64_t freeBytes() const {
    struct statvfs info;
    if (::statvfs(path().c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

  /// Fills the file system with a hidden filler file until exactly `bytes`
  /// (a multiple of the block size) stay free; false when it cannot.
  bool leaveFree(std::uint64_t bytes) {
    const std::string filler = *this / ".filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::vector<char> block(kBlock, 'x');
    std::uint64_t written = 0;
    for (;;) {
      ssize_t count = ::write(fd, block.data(), block.size());
      if (count <= 0) break;
      written += static_cast<std::uint64_t>(count);
    }
    written -= written % kBlock;
    bool ok = written >= bytes &&
              ::ftruncate(fd, static_cast<off_t>(written - bytes)) == 0;
    ::close(fd);
    return ok && freeBytes() == bytes;
  }

  /// The block size in which the file system hands out space.
  static constexpr std::uint64_t kBlock = 4096;

 private:
  TempDir place_;
  bool mounted_ = false;
  std::string why_;
};

/// The blocks a file of `size` bytes takes, in bytes.
inline std::uint64_t blocksFor(std::uint64_t size) {
  return (size + SmallFileSystem::kBlock - 1) / SmallFileSystem::kBlock *
         SmallFileSystem::kBlock;
}

}  // namespace vokra_test
