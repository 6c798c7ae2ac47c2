// A directory run on all the processors the process may use.
#pragma once

#include <string>

namespace vokra {

/// Walks `path` as walkDirectory does, with the pages' passes on `workers`
/// threads at once, and prints exactly what the walk one page after the
/// other prints, page by page in the walk's order. Every backup and
/// replacement happens in that order too, one page at a time, a batch of
/// pages after each full flush; only -d removes backups on the workers, in
/// whatever order they come (each under its page's lock). After a stop
/// signal, the pages before the first one given up are finished and
/// printed, and the rest are undone. False when `path` itself cannot be
/// listed.
bool runTree(const std::string& path, unsigned workers);

}  // namespace vokra
