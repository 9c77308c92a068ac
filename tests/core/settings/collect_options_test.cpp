// The exclusion string read into the 21 test areas and built back in the fixed order, and the
// rules for applying the collection options.
#include "core/settings/collect_options.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

using M = TestMark;

std::optional<TestMark> MarkOf(const TestMarks& marks, char letter) {
  for (size_t i = 0; i < kTestAreas.size(); ++i)
    if (kTestAreas[i].letter == letter) return marks[i];
  ADD_FAILURE() << "no area " << letter;
  return {};
}

TEST(CollectOptions, MinimumStringReadsAndComesBackUnchanged) {
  const std::string minimum = "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL";
  const TestMarks marks = ReadTestMarks(minimum);
  struct Case {
    char letter;
    TestMark mark;
  } cases[] = {{'M', M::kStandard}, {'9', M::kExcluded}, {'A', M::kAdvanced}, {'8', M::kExcluded},
               {'N', M::kExcluded}, {'3', M::kExcluded}, {'I', M::kExcluded}, {'H', M::kStandard},
               {'K', M::kStandard}, {'E', M::kStandard}, {'O', M::kExcluded}, {'L', M::kExcluded}};
  for (const Case& c : cases)
    EXPECT_EQ(MarkOf(marks, c.letter), c.mark) << c.letter;
  // Built back in the fixed order: E before K, where the level string has K first.
  EXPECT_EQ(ExclusionFromMarks(marks), "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=E=K=2=OL");
}

TEST(CollectOptions, EveryLevelStringRoundTripsToTheFixedOrder) {
  for (CollectionLevel level :
       {CollectionLevel::kMinimum, CollectionLevel::kDefault, CollectionLevel::kAdvanced}) {
    const std::string exclusion = LevelExclusion(level);
    const std::string rebuilt = ExclusionFromMarks(ReadTestMarks(exclusion));
    EXPECT_EQ(ReadTestMarks(rebuilt), ReadTestMarks(exclusion)) << StoredNumber(level);
    EXPECT_EQ(rebuilt.size(), exclusion.size()) << StoredNumber(level);
  }
  EXPECT_EQ(LevelExclusion(CollectionLevel::kDefault), "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL");
  EXPECT_EQ(LevelExclusion(CollectionLevel::kCustom), "");
  EXPECT_EQ(LevelExclusion(FromStoredNumber<CollectionLevel>(-1)), "");
}

TEST(CollectOptions, OddStrings) {
  // Missing letters have no mark and are built as excluded; unknown letters, lower case and
  // stray characters are passed over; the last mention of a letter holds.
  TestMarks marks = ReadTestMarks("/E:M+ x?Q G= M=");
  EXPECT_EQ(MarkOf(marks, 'M'), M::kStandard);
  EXPECT_EQ(MarkOf(marks, 'G'), M::kStandard);
  EXPECT_EQ(MarkOf(marks, 'C'), std::nullopt);
  EXPECT_EQ(ExclusionFromMarks(marks), "/E:M=G=C9A57BJ8DN3IH6EK2OL");
  EXPECT_EQ(ExclusionFromMarks(ReadTestMarks("")), "/E:MGC9A57BJ8DN3IH6EK2OL");
  // Without the prefix the string is read from its start; the E of the prefix is no area.
  EXPECT_EQ(MarkOf(ReadTestMarks("E="), 'E'), M::kStandard);
  EXPECT_EQ(MarkOf(ReadTestMarks("/E:"), 'E'), std::nullopt);
  // An area of the right-hand group asked for its advanced test (as a vendor's override may)
  // runs the standard one rather than being left out.
  marks = ReadTestMarks("/E:N+I=");
  EXPECT_EQ(MarkOf(marks, 'N'), M::kStandard);
  EXPECT_EQ(MarkOf(marks, 'I'), M::kStandard);
}

TEST(CollectOptions, ApplyingThePage) {
  const CollectChoice stored{CollectionLevel::kCustom, kRunWindowed, 1, "", "/E:M+G+C"};
  struct Case {
    const char* what;
    CollectionLevel level;
    int16_t run_mode;
    const char* field;
    const char* description;
    const char* exclusion;
  } cases[] = {
      {"a level replaces a custom string", CollectionLevel::kMinimum, kRunFullScreen, "ignored",
       "No Description.", "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL"},
      {"advanced", CollectionLevel::kAdvanced, kRunWindowed, "", "No Description.",
       "/E:M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L="},
      {"custom keeps its string and takes the field", CollectionLevel::kCustom, kRunDropToDos,
       "My run", "My run", "/E:M+G+C"},
      {"an empty field stores an empty description", CollectionLevel::kCustom, kRunWindowed, "", "",
       "/E:M+G+C"},
      {"the field holds 39 characters at most", CollectionLevel::kCustom, kRunWindowed,
       "0123456789012345678901234567890123456789", "012345678901234567890123456789012345678",
       "/E:M+G+C"},
  };
  for (const Case& c : cases) {
    const CollectChoice out = ApplyCollectChoice(stored, c.level, c.run_mode, 0, c.field);
    EXPECT_EQ(out.method, c.level) << c.what;
    EXPECT_EQ(out.collect_type, c.run_mode) << c.what;
    EXPECT_EQ(out.intell_mode, 0) << c.what;
    EXPECT_EQ(out.description, c.description) << c.what;
    EXPECT_EQ(out.exclusion, c.exclusion) << c.what;
  }
  // A description already there stays for the fixed levels.
  CollectChoice described = stored;
  described.description = "Earlier";
  EXPECT_EQ(
      ApplyCollectChoice(described, CollectionLevel::kDefault, kRunWindowed, 0, "x").description,
      "Earlier");
}

}  // namespace
}  // namespace vl
