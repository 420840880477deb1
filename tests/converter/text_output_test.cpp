// Room filled in place gives the bytes Write gives, where the room fits the buffer's rest and
// where it does not; a debug build stops a writer that leaves the room it reserved.
#include "converter/text_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

constexpr size_t kBuffer = TTextOutput::kBufferSize;

// Pieces that bring the buffer to a few bytes before its end, then cross it.
struct Piece {
  size_t size;
  size_t room;  // what Reserve asks for, at least Size
};

std::string Text(size_t size, size_t seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (seed + i) % 26);
  return text;
}

TEST(TextOutput, ReservedRoomGivesWhatWriteGives) {
  const std::vector<std::vector<Piece>> cases = {
      {{kBuffer - 5, kBuffer - 5}, {3, 20}, {4, 4}},  // room past the end, text within it
      {{kBuffer - 5, kBuffer - 5}, {5, 5}, {7, 64}},  // the rest filled exactly
      {{kBuffer - 5, kBuffer - 5}, {9, 9}, {0, 16}},  // text past the end; an empty commit
      {{10, 10}, {kBuffer, kBuffer + 100}, {1, 1}},   // room larger than the buffer
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(c);
    TTextOutput written;
    TTextOutput filled;
    written.OpenInMemory();
    filled.OpenInMemory();
    for (size_t i = 0; i < cases[c].size(); ++i) {
      const std::string text = Text(cases[c][i].size, i);
      written.Write(text);
      char* at = filled.Reserve(cases[c][i].room);
      if (!text.empty()) std::memcpy(at, text.data(), text.size());
      filled.Commit(at + text.size());
    }
    EXPECT_EQ(std::string(filled.Held()), std::string(written.Held()));
  }
}

#ifndef NDEBUG
TEST(TextOutputDeathTest, WriterOutsideItsRoomIsStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* label;
    size_t before;  // bytes written before the room is reserved
    size_t filled;  // bytes written into a room of 8
    size_t end;     // the end handed to Commit
    const char* message;
  };
  const Case cases[] = {
      {"end past the room", 0, 8, 9, "outside the room"},
      {"a byte past the room", 0, 9, 8, "past the room"},
      {"a byte past spare room", kBuffer - 4, 9, 8, "past the room"},
      {"a byte past room near the buffer's end", kBuffer - 12, 9, 8, "past the room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DEATH(
        {
          TTextOutput out;
          out.OpenInMemory();
          out.Write(std::string(c.before, 'x'));
          char* at = out.Reserve(8);
          std::memset(at, 'y', c.filled);
          out.Commit(at + c.end);
        },
        c.message);
  }
  EXPECT_DEATH(
      {
        TTextOutput out;
        out.OpenInMemory();
        out.Commit(nullptr);
      },
      "Commit without Reserve");
}
#endif

}  // namespace
}  // namespace velmora::testing
