/*
 * Converts between a test-area string and an array of marks that runs parallel to kTestAreas.
 * IndexOf turns a letter of either case into a table index, which Parse uses to store a mark and
 * Mark to fetch it. Text walks the table instead, so its output follows table order whatever the
 * input order was.
 */
#include "core/diagnostics/test_areas.h"

#include <cctype>

namespace vl {
namespace {

int IndexOf(char letter) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (size_t i = 0; i < kTestAreas.size(); ++i)
    if (kTestAreas[i].letter == up) return static_cast<int>(i);
  return -1;
}

}  // namespace

const TestArea* TestAreaOf(char letter) {
  int i = IndexOf(letter);
  return i < 0 ? nullptr : &kTestAreas[static_cast<size_t>(i)];
}

TestAreas TestAreas::Parse(std::string_view text) {
  TestAreas areas;
  // The size test must come first: it guards the reads of text[0] to text[2].
  if (text.size() >= kExclusionPrefix.size() &&
      std::toupper(static_cast<unsigned char>(text[1])) == 'E' && text[0] == '/' && text[2] == ':')
    text.remove_prefix(kExclusionPrefix.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int index = IndexOf(text[i]);
    if (index < 0) continue;
    TestMark mark = TestMark::kExcluded;
    if (i + 1 < text.size() && (text[i + 1] == '=' || text[i + 1] == '+')) {
      mark = text[i + 1] == '+' && kTestAreas[static_cast<size_t>(index)].advanced_allowed
                 ? TestMark::kAdvanced
                 : TestMark::kStandard;
      ++i;
    }
    // A repeated letter keeps its last mark: "M+M" ends excluded, while "N+" is stored as
    // standard.
    areas.marks_[static_cast<size_t>(index)] = mark;
  }
  return areas;
}

TestMark TestAreas::Mark(char letter) const {
  int i = IndexOf(letter);
  return i < 0 ? TestMark::kExcluded : marks_[static_cast<size_t>(i)];
}

std::string TestAreas::Text() const {
  std::string out;
  for (size_t i = 0; i < kTestAreas.size(); ++i) {
    out += kTestAreas[i].letter;
    if (marks_[i] == TestMark::kStandard) out += '=';
    if (marks_[i] == TestMark::kAdvanced) out += '+';
  }
  return out;
}

}  // namespace vl
