// The held-back output and the line built in its storage, against two plain
// strings: every change on either side must leave both as the strings have
// them, however the storage grows, is given up in front or used again.
#include "optimizer/buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace vokra {
namespace {

TEST(ChunkBuffer, OutputAndLineStayWhatWasWrittenThroughEveryChange) {
  std::mt19937 random(26);
  ByteBuffer line;
  ChunkBuffer out(line);
  std::string outModel;
  std::string lineModel;
  auto check = [&](int step) {
    ASSERT_EQ(std::string_view(out), outModel) << "step " << step;
    ASSERT_EQ(std::string_view(line), lineModel) << "step " << step;
  };
  auto text = [&](std::size_t length) {
    std::string bytes(length, ' ');
    for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
    return bytes;
  };
  out.push_back('^');
  outModel.assign(1, '^');
  for (int step = 0; step < 20000; ++step) {
    const unsigned what = random() % 16;
    if (what < 5) {
      // Short appends, and now and then one far past the storage.
      const std::string bytes = text(random() % 8 == 0 ? random() % 5000 : random() % 40);
      line.append(bytes);
      lineModel += bytes;
    } else if (what < 7) {
      line.push_back('l');
      lineModel += 'l';
    } else if (what == 7 && !lineModel.empty()) {
      const std::size_t count = random() % lineModel.size() + 1;
      line.resize(lineModel.size() - count);
      lineModel = lineModel.substr(0, lineModel.size() - count);
    } else if (what == 8) {
      out.push_back(' ');
      outModel += ' ';
    } else if (what == 9 && outModel.size() > 1) {
      const std::size_t at = 1 + random() % (outModel.size() - 1);
      out.erase(at, 1);
      outModel.erase(at, 1);
    } else if (what == 10) {
      out.restartWith('^');
      outModel.assign(1, '^');
    } else if (what == 11) {
      out.resize(1);
      outModel = outModel.substr(0, 1);
    } else if (what < 15) {
      out.joinLine();
      outModel += lineModel;
      lineModel.clear();
    } else {
      // A tag's text taken onto the line, as the pass does.
      ByteBuffer tag;
      const std::string bytes = text(random() % 6000);
      tag.append(bytes);
      line.take(tag);
      lineModel += bytes;
      ASSERT_TRUE(tag.empty());
    }
    check(step);
  }
  out.clear();
  outModel.clear();
  lineModel.clear();
  check(-1);
  line.append("after");
  out.push_back('^');
  EXPECT_EQ(std::string_view(out), "^");
  EXPECT_EQ(std::string_view(line), "after");
}

TEST(ChunkBuffer, BytesPutInFrontOfAShortLineSurviveTheStorageUsedAgain) {
  // Output given up in front, then bytes put in front of a short line until
  // the storage's end is reached and its front is used again.
  ByteBuffer line;
  ChunkBuffer out(line);
  out.push_back('^');
  line.append(std::string(3000, 'x'));
  out.joinLine();
  out.restartWith('^');
  std::string outModel(1, '^');
  line.append("ab");
  for (int step = 0; step < 20000; ++step) {
    out.push_back(' ');
    outModel += ' ';
    if (step % 4000 == 3999) {
      out.restartWith('^');
      outModel.assign(1, '^');
    }
    ASSERT_EQ(std::string_view(out), outModel) << "step " << step;
    ASSERT_EQ(std::string_view(line), "ab") << "step " << step;
  }
}

TEST(ChunkBuffer, ALargeTagTakenOntoTheLineHandsOverItsStorage) {
  // A page that is one huge tag is held once: the tag's storage becomes
  // the output's, with what the output and the line held put in front.
  ByteBuffer line;
  ChunkBuffer out(line);
  out.push_back('^');
  line.append("<p>");
  ByteBuffer tag;
  tag.append(std::string(1 << 20, 't'));
  const char* const tagStorage = tag.data();
  line.take(tag);
  EXPECT_TRUE(tag.empty());
  EXPECT_EQ(std::string_view(out), "^");
  EXPECT_EQ(std::string_view(line), "<p>" + std::string(1 << 20, 't'));
  EXPECT_EQ(std::string_view(out).data(), tagStorage);
}

}  // namespace
}  // namespace vokra
