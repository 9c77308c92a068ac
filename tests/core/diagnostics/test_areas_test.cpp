#include "core/diagnostics/test_areas.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(TestAreas, LevelStrings) {
  for (std::string_view level : kLevelTestAreas) {
    SCOPED_TRACE(level);
    const std::string again = TestAreas::Parse("/E:" + std::string(level)).Text();
    EXPECT_EQ(again.size(), level.size());
    for (const TestArea& area : kTestAreas)
      EXPECT_EQ(TestAreas::Parse(again).Mark(area.letter),
                TestAreas::Parse(level).Mark(area.letter));
  }
  // The Default level leaves out IRQ, DOS Benchmark, EMS and XMS, Device Caps and Power Mgmt.
  const TestAreas standard = TestAreas::Parse(kLevelTestAreas[1]);
  std::string excluded;
  for (const TestArea& area : kTestAreas)
    if (!standard.Included(area.letter)) excluded += area.letter;
  EXPECT_EQ(excluded, "83EKOL");
  EXPECT_TRUE(standard.Advanced('5'));
  EXPECT_EQ(standard.Mark('J'), TestMark::kStandard);
}

TEST(TestAreas, Marks) {
  TestAreas a = TestAreas::Parse("/e:M+g=5N+3");
  EXPECT_EQ(a.Mark('M'), TestMark::kAdvanced);
  EXPECT_EQ(a.Mark('G'), TestMark::kStandard);
  EXPECT_EQ(a.Mark('5'), TestMark::kExcluded);
  // Network knows no advanced test.
  EXPECT_EQ(a.Mark('N'), TestMark::kStandard);
  EXPECT_FALSE(a.Included('3'));
  // Letters the string leaves out are excluded, and so is what names no area.
  EXPECT_FALSE(a.Included('7'));
  EXPECT_FALSE(a.Included('Z'));
  EXPECT_EQ(TestAreas::Parse("M=+G=").Text(), "M=G=C9A57BJ8DN3IH6EK2OL");
  EXPECT_EQ(TestAreas::Parse("").Text(), "MGC9A57BJ8DN3IH6EK2OL");
}

TEST(TestAreas, Names) {
  ASSERT_NE(TestAreaOf('h'), nullptr);
  EXPECT_EQ(TestAreaOf('H')->name, "Real Time Clock");
  EXPECT_EQ(TestAreaOf('='), nullptr);
}

}  // namespace
}  // namespace vl
