// The lines of a memo list keep their text across many items of every length, and a list
// emptied by FreeAll and filled again holds only the new lines.
#include "engine/memo_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

std::string LineText(int i, int round) {
  return std::string(static_cast<size_t>((i * 37 + round) % 300),
                     static_cast<char>('a' + (i + round) % 26));
}

TEST(MemoLinesTest, ManyLinesSurviveGrowthAndReuse) {
  TMemoLines lines;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int count = 2000 - round * 700;  // the later rounds reuse part of the memory
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
      const std::string text = LineText(i, round);
      lines.AddLine(text, i % 2 ? SoftReturn : HardReturn);
      total += static_cast<int64_t>(std::min<size_t>(text.size(), 255)) + 2;
    }
    lines.InsertAt(SoftReturn, "head", 0);
    ASSERT_EQ(lines.Count, count + 1);
    EXPECT_EQ(TMemoLines::TextOf(lines.At(0)), "head");
    for (int i = 0; i < count; ++i) {
      const uint8_t* item = lines.At(i + 1);
      ASSERT_EQ(TMemoLines::TextOf(item), LineText(i, round).substr(0, 255)) << i;
      ASSERT_EQ(TMemoLines::MarkOf(item), i % 2 ? SoftReturn : HardReturn) << i;
    }
    EXPECT_EQ(lines.TotalSize(), total + 6);
    lines.FreeAll();
    EXPECT_EQ(lines.Count, 0);
    EXPECT_EQ(lines.TotalSize(), 0);
  }
}

}  // namespace
}  // namespace velmora
