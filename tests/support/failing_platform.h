// A platform that is the real one except for the faults a test switches on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "files/platform.h"

namespace vokra_test {

/// The real file services with chosen faults.
class FailingPlatform : public vokra::SystemPlatform {
 public:
  bool failOpenInput = false;      ///< openInput gives null.
  bool failOpenOutput = false;     ///< openOutput gives null.
  bool failRead = false;           ///< Every read of an input reports an error.
  bool failWrite = false;          ///< Every write of an output fails.
  bool failClose = false;          ///< Closing an output reports an error.
  bool failCopyReplacing = false;  ///< copyReplacing fails, touching nothing.
  bool failCopyNew = false;        ///< copyNew fails, touching nothing.
  bool failRemove = false;         ///< removeFile fails, touching nothing.
  std::string failListing;         ///< The directory whose listing fails.
  /// Sizes probeSize reports, and the page lock for the size before.
  std::map<std::string, std::int64_t> sizes;
  /// When set, the faults above hit only paths containing it, so a walk can
  /// meet one failing page among good ones.
  std::string faultyPath;
  /// Runs after each listing is taken, to change the tree behind the walk.
  std::function<void(const std::string& directory)> afterListing;
  /// Runs after an output file was closed, whether the close worked or not,
  /// to change the tree between the pass and the copies that follow it.
  std::function<void(const std::string& output)> afterOutputClosed;
  /// Runs after each copyNew, to change the tree between the backup and the
  /// replacement.
  std::function<void(const std::string& destination)> afterCopyNew;
  /// Runs after each prepareCopy, to change the tree between the copy of a
  /// backup and its placing over the page.
  std::function<void(const std::string& source)> afterPrepareCopy;

  bool copyReplacing(const std::string& source, const std::string& destination,
                     vokra::Links destinationLinks) override {
    return !(failCopyReplacing && hits(destination)) &&
           vokra::SystemPlatform::copyReplacing(source, destination,
                                                destinationLinks);
  }
  vokra::NewCopy copyNew(const std::string& source,
                         const std::string& destination,
                         vokra::Links sourceLinks,
                         bool sourceOnDisk = false) override {
    if (failCopyNew && hits(destination)) return vokra::NewCopy::Failed;
    vokra::NewCopy made = vokra::SystemPlatform::copyNew(
        source, destination, sourceLinks, sourceOnDisk);
    if (afterCopyNew) afterCopyNew(destination);
    return made;
  }
  // A copy over the page fails the same made in one step or in two.
  std::unique_ptr<vokra::PendingCopy> prepareCopy(
      const std::string& source, const std::string& destination,
      vokra::Links destinationLinks) override {
    if (failCopyReplacing && hits(destination)) return nullptr;
    auto copy = vokra::SystemPlatform::prepareCopy(source, destination,
                                                   destinationLinks);
    if (afterPrepareCopy) afterPrepareCopy(source);
    return copy;
  }
  // A backup is moved over its page only where both its copy and its
  // removal would work; otherwise it is copied, and fails as a copy or a
  // removal does.
  std::unique_ptr<vokra::PendingCopy> prepareMove(
      const std::string& source, const std::string& destination,
      vokra::Links destinationLinks) override {
    if ((failCopyReplacing && hits(destination)) ||
        (failRemove && hits(source))) {
      return nullptr;
    }
    auto move = vokra::SystemPlatform::prepareMove(source, destination,
                                                   destinationLinks);
    if (move && afterPrepareCopy) afterPrepareCopy(source);
    return move;
  }
  // A replacement fails the same whether the page gets a copy or the
  // temporary file itself.
  vokra::Renamed renameOver(
      vokra::OutputFile& file, const std::string& temporary,
      const std::string& destination, vokra::Links links,
      const vokra::FileStamp* unchangedFrom = nullptr) override {
    if (failCopyReplacing && hits(destination)) return vokra::Renamed::Failed;
    return vokra::SystemPlatform::renameOver(file, temporary, destination,
                                             links, unchangedFrom);
  }
  bool removeFile(const std::string& path) override {
    return !(failRemove && hits(path)) &&
           vokra::SystemPlatform::removeFile(path);
  }
  std::unique_ptr<vokra::PageLock> lockPage(const std::string& page,
                                            const std::string& lockName,
                                            vokra::Links links,
                                            vokra::LockRefused& why) override {
    auto lock = vokra::SystemPlatform::lockPage(page, lockName, links, why);
    auto found = sizes.find(page);
    if (lock && found != sizes.end()) {
      lock->page.size = found->second;
      lock->pageStamped = true;
    }
    return lock;
  }
  std::int64_t probeSize(const std::string& path, vokra::Links links) override {
    auto found = sizes.find(path);
    return found != sizes.end() ? found->second
                                : vokra::SystemPlatform::probeSize(path, links);
  }
  bool listDirectory(const std::string& path,
                     std::vector<vokra::DirectoryEntry>& entries) override {
    if (path == failListing ||
        !vokra::SystemPlatform::listDirectory(path, entries)) {
      return false;
    }
    if (afterListing) afterListing(path);
    return true;
  }
  std::unique_ptr<vokra::InputFile> openInput(const std::string& path,
                                              vokra::Links links) override {
    if (failOpenInput && hits(path)) return nullptr;
    auto real = vokra::SystemPlatform::openInput(path, links);
    if (!real || !(failRead && hits(path))) return real;
    return std::make_unique<BrokenInput>();
  }
  std::unique_ptr<vokra::OutputFile> openOutput(
      const std::string& path) override {
    if (failOpenOutput && hits(path)) return nullptr;
    auto real = vokra::SystemPlatform::openOutput(path);
    if (!real || !(hits(path) || afterOutputClosed)) return real;
    return std::make_unique<FaultyOutput>(std::move(real), *this, path);
  }

 private:
  bool hits(const std::string& path) const {
    return path.find(faultyPath) != std::string::npos;
  }

  struct BrokenInput : vokra::InputFile {
    std::ptrdiff_t read(char*, std::size_t) override { return -1; }
    bool stamp(vokra::FileStamp&) override { return false; }
    bool openedStamp(vokra::FileStamp&) override { return false; }
  };
  // Writes through to the real file, so a partial file exists to be removed.
  struct FaultyOutput : vokra::OutputFile {
    FaultyOutput(std::unique_ptr<vokra::OutputFile> real,
                 const FailingPlatform& faults, std::string path)
        : real_(std::move(real)), faults_(faults), path_(std::move(path)) {}
    bool write(std::string_view data) override {
      return real_->write(data) && !(faults_.failWrite && faults_.hits(path_));
    }
    bool close() override {
      bool closed =
          real_->close() && !(faults_.failClose && faults_.hits(path_));
      if (faults_.afterOutputClosed) faults_.afterOutputClosed(path_);
      return closed;
    }
    bool writeOut() override { return real_->writeOut(); }
    bool startWriteOut() override { return real_->startWriteOut(); }
    bool flushToDisk() override { return real_->flushToDisk(); }
    vokra::OutputFile& underlying() override { return real_->underlying(); }
    std::unique_ptr<vokra::OutputFile> real_;
    const FailingPlatform& faults_;
    std::string path_;
  };
};

}  // namespace vokra_test
