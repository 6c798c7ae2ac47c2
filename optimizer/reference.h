// The pass without its runs: every byte through every step. The tests hold
// the fast pass to it byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "optimizer/optimizer.h"

namespace vokra {

/// Optimizes `page` one byte at a time, never taking a run in one step;
/// appends each chunk written to `chunks` when it is given.
std::string optimizeStepByStep(std::string_view page, const Options& options,
                               std::vector<std::string>* chunks = nullptr);

}  // namespace vokra
