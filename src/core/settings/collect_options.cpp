#include "core/settings/collect_options.h"

#include <cctype>

namespace vl {
namespace {

int AreaOf(char letter) {
  for (size_t i = 0; i < kTestAreas.size(); ++i)
    if (kTestAreas[i].letter == letter) return static_cast<int>(i);
  return -1;
}

char MarkText(TestMark mark) {
  switch (mark) {
    case TestMark::kStandard:
      return '=';
    case TestMark::kAdvanced:
      return '+';
    case TestMark::kExcluded:
      break;
  }
  return 0;
}

}  // namespace

std::string LevelExclusion(CollectionLevel level) {
  const int16_t at = StoredNumber(level);
  if (at < 0 || at >= static_cast<int>(kLevelTestAreas.size())) return {};
  return std::string(kExclusionPrefix) + std::string(kLevelTestAreas[static_cast<size_t>(at)]);
}

// Areas the text doesn't name stay without a value; a letter that occurs twice keeps its last
// mark.
TestMarks ReadTestMarks(std::string_view exclusion) {
  TestMarks marks{};
  if (exclusion.starts_with(kExclusionPrefix)) exclusion.remove_prefix(kExclusionPrefix.size());
  for (size_t i = 0; i < exclusion.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(exclusion[i]);
    // Skips the mark characters, which were already read along with their letter.
    if (!std::isalnum(c)) continue;
    const int area = AreaOf(static_cast<char>(c));
    if (area < 0) continue;
    const char next = i + 1 < exclusion.size() ? exclusion[i + 1] : 0;
    TestMark mark = next == '='   ? TestMark::kStandard
                    : next == '+' ? TestMark::kAdvanced
                                  : TestMark::kExcluded;
    // An area without an advanced test takes "+" as standard.
    if (mark == TestMark::kAdvanced && !kTestAreas[static_cast<size_t>(area)].has_advanced)
      mark = TestMark::kStandard;
    marks[static_cast<size_t>(area)] = mark;
  }
  return marks;
}

// Names every area in table order, writing one without a value as excluded.
std::string ExclusionFromMarks(const TestMarks& marks) {
  std::string out(kExclusionPrefix);
  for (size_t i = 0; i < kTestAreas.size(); ++i) {
    out += kTestAreas[i].letter;
    if (char mark = MarkText(marks[i].value_or(TestMark::kExcluded))) out += mark;
  }
  return out;
}

CollectChoice ApplyCollectChoice(const CollectChoice& stored, CollectionLevel level,
                                 int16_t run_mode, int16_t intell_mode,
                                 std::string_view description_field) {
  CollectChoice out = stored;
  out.method = level;
  out.collect_type = run_mode;
  out.intell_mode = intell_mode;
  if (out.description.empty()) out.description = kNoDescription;
  if (level == CollectionLevel::kCustom)
    out.description = std::string(description_field.substr(0, kCustomDescriptionLimit));
  else if (std::string fixed = LevelExclusion(level); !fixed.empty())
    out.exclusion = std::move(fixed);
  return out;
}

}  // namespace vl
