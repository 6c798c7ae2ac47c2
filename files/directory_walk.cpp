#include "files/directory_walk.h"

#include <vector>

#include "files/console.h"
#include "files/file_commands.h"
#include "files/paths.h"
#include "files/platform.h"
#include "files/stop_signals.h"

namespace vokra {

bool isPageName(std::string_view name) {
  return name.ends_with("html") || name.ends_with(".htm");
}

bool walkDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  if (!platform().listDirectory(path, entries)) {
    printError("Unknown error during directory browsing.");
    return false;
  }
  for (const DirectoryEntry& entry : entries) {
    // A stop signal ends the walk after the page it came during.
    if (stopSignal() != 0) break;
    const std::string child = childPath(path, entry.name);
    switch (entry.kind) {
      case EntryKind::Directory:
        walkDirectory(child);
        break;
      case EntryKind::RegularFile:
        // Listed as a regular file, but another process may swap it for a
        // link before we get to it: nothing on the way may follow one.
        if (isPageName(entry.name)) processFile(child, Links::Refuse);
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

}  // namespace vokra
