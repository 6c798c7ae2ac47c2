// Helpers shared by the engine's table tests: the row types, the option
// letters of the command line turned into vokra::Options, and runs of the
// engine that record every write of the output as one chunk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "optimizer/optimizer.h"
#include "optimizer/reference.h"
#include "tests/support/option_letters.h"

namespace vokra::tests {

/// One row of a table: a page, its option letters and the exact output.
struct Case {
  std::string_view name, input, options, expected;
};

/// One row whose output is also checked write by write; unused chunk slots
/// stay empty (the engine never writes an empty chunk).
struct ChunkCase {
  std::string_view name, input, options;
  std::array<std::string_view, 4> chunks;
};

/// Prints a row by its name, so that failures of parameterized tests read.
inline void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }
/// Prints a row by its name.
inline void PrintTo(const ChunkCase& row, std::ostream* os) { *os << row.name; }

/// Turns option letters such as "rdctm" into the engine's options.
inline Options parseOptions(std::string_view letters) {
  Options options;
  for (char letter : letters) {
    if (!setOptionLetter(options, letter)) {
      ADD_FAILURE() << "unknown option letter '" << letter << "'";
    }
  }
  return options;
}

/// The chunks a row expects, in order, without the unused slots.
inline std::vector<std::string> expectedChunks(const ChunkCase& row) {
  std::vector<std::string> chunks;
  for (std::string_view chunk : row.chunks) {
    if (!chunk.empty()) chunks.emplace_back(chunk);
  }
  return chunks;
}

/// The concatenation of the chunks a row expects.
inline std::string expectedOutput(const ChunkCase& row) {
  std::string out;
  for (std::string_view chunk : row.chunks) out += chunk;
  return out;
}

/// What one run of the engine wrote: the whole output and each write.
struct Written {
  std::string text;
  std::vector<std::string> chunks;
  PassResult result = PassResult::Ok;
};

/// Runs the in-memory entry point with chunk capture.
inline Written optimizeInMemory(std::string_view input,
                                const Options& options) {
  Written out;
  out.text = optimize(input, options, out.chunks);
  return out;
}

/// Runs Optimizer::run, handing the input over in reads of at most
/// `blockSize` bytes, and records each write.
inline Written optimizeStreaming(Optimizer& optimizer, std::string_view input,
                                 const Options& options,
                                 std::size_t blockSize) {
  Written out;
  std::size_t position = 0;
  auto read = [&](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
    std::size_t n = std::min({blockSize, capacity, input.size() - position});
    if (n > 0) std::memcpy(buffer, input.data() + position, n);
    position += n;
    return static_cast<std::ptrdiff_t>(n);
  };
  auto write = [&](std::string_view chunk) {
    out.chunks.emplace_back(chunk);
    out.text += chunk;
    return true;
  };
  out.result = optimizer.run(read, write, options);
  return out;
}

/// Checks one row: the exact output of the in-memory entry point.
inline void expectRow(const Case& row) {
  SCOPED_TRACE(row.name);
  EXPECT_EQ(optimize(row.input, parseOptions(row.options)), row.expected);
}

/// Checks one row: the exact output and each chunk in which it is written.
inline void expectRow(const ChunkCase& row) {
  SCOPED_TRACE(row.name);
  Written out = optimizeInMemory(row.input, parseOptions(row.options));
  EXPECT_EQ(out.text, expectedOutput(row));
  EXPECT_EQ(out.chunks, expectedChunks(row));
}

/// Checks that the step-by-step pass and every read-block size from 1 to
/// `largestBlock` give the bytes and chunks of the pass in memory, which it
/// returns.
inline Written expectSameEveryWay(std::string_view input, const Options& options,
                                  std::size_t largestBlock) {
  const Written memory = optimizeInMemory(input, options);
  std::vector<std::string> stepChunks;
  EXPECT_EQ(optimizeStepByStep(input, options, &stepChunks), memory.text);
  EXPECT_EQ(stepChunks, memory.chunks);
  Optimizer optimizer;
  for (std::size_t block = 1; block <= largestBlock; ++block) {
    SCOPED_TRACE("read block " + std::to_string(block));
    const Written streamed = optimizeStreaming(optimizer, input, options, block);
    EXPECT_EQ(streamed.text, memory.text);
    EXPECT_EQ(streamed.chunks, memory.chunks);
  }
  return memory;
}

/// Name generator for INSTANTIATE_TEST_SUITE_P over table rows.
struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace vokra::tests
