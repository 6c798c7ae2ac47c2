#include "files/directory_walk.h"

#include <cstdio>
#include <vector>

#include "files/console.h"
#include "files/file_commands.h"
#include "files/paths.h"
#include "files/platform.h"
#include "files/stop_signals.h"

namespace vokra {

namespace {

// One page after the other, each printing as it goes.
class SerialVisitor : public WalkVisitor {
 public:
  void page(const std::string& path) override {
    // Listed as a regular file, but another process may swap it for a
    // link before we get to it: nothing on the way may follow one.
    processFile(path, Links::Refuse);
    std::fflush(stdout);
  }
  void unlisted() override {
    printError("Unknown error during directory browsing.");
  }
};

}  // namespace

bool isPageName(std::string_view name) {
  return name.ends_with("html") || name.ends_with(".htm");
}

bool walkDirectory(const std::string& path, WalkVisitor& visitor) {
  std::vector<DirectoryEntry> entries;
  Platform& files = platform();
  if (!files.listDirectory(path, entries)) {
    visitor.unlisted();
    return false;
  }
  for (const DirectoryEntry& entry : entries) {
    // A stop signal ends the walk after the page it came during.
    if (stopSignal() != 0) break;
    const std::string child = childPath(path, entry.name);
    switch (entry.kind) {
      case EntryKind::Directory:
        walkDirectory(child, visitor);
        break;
      case EntryKind::RegularFile:
        if (isPageName(entry.name)) {
          visitor.page(child);
        } else if (files.isHiddenCopyName(entry.name)) {
          files.removeAbandonedCopy(child);
        }
        break;
      case EntryKind::Other:
        // Links (to pages or directories), FIFOs, sockets and devices: a
        // link could lead out of the tree or round in a cycle, and reading
        // a FIFO would hang the run.
        break;
    }
  }
  return true;
}

bool walkDirectory(const std::string& path) {
  SerialVisitor visitor;
  return walkDirectory(path, visitor);
}

}  // namespace vokra
