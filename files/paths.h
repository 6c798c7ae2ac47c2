// How paths are put together on this platform: the separator the walk puts
// between a directory and an entry, and the trailing separator a directory
// argument may carry.
#pragma once

#include <string>
#include <string_view>

namespace vokra {

/// The path of the entry `name` in the directory `directory`.
std::string childPath(const std::string& directory, std::string_view name);

/// A directory argument without its one trailing separator, since the walk
/// adds its own; only the last of several goes.
std::string trimDirectoryArgument(std::string argument);

}  // namespace vokra
