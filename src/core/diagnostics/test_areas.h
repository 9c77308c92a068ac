// The test areas of a collection: 21 letters, each naming one area of the machine, each followed
// by its mark in a test-area string ("M+G+C+9+A+5=..."): no mark excludes the area, "=" asks for
// the standard test, "+" for the advanced one. The program passes the string to the collector as
// its exclusion string, "/E:" in front.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vl {

enum class TestMark { kExcluded, kStandard, kAdvanced };

struct TestArea {
  char letter;
  std::string_view name;
  bool advanced_allowed;  // whether "+" may follow the letter
};

// In the order of the custom collection settings.
inline constexpr std::array<TestArea, 21> kTestAreas = {{
    {'M', "CPU", true},
    {'G', "NPU", true},
    {'C', "Bus Type", true},
    {'9', "COM Ports", true},
    {'A', "LPT Ports", true},
    {'5', "Hard Drive", true},
    {'7', "Video", true},
    {'B', "Sound Card", true},
    {'J', "Drive List", true},
    {'8', "IRQ", true},
    {'D', "I/O Ports", true},
    {'N', "Network", false},
    {'3', "DOS Benchmark", false},
    {'I', "Modem", false},
    {'H', "Real Time Clock", false},
    {'6', "Floppy Drive", false},
    {'E', "EMS Memory", false},
    {'K', "XMS Memory", false},
    {'2', "System Files", false},
    {'O', "Device Caps", false},
    {'L', "Power Mgmt", false},
}};

// The fixed test-area strings of the collection levels 0 Minimum, 1 Default and 2 Advanced.
inline constexpr std::array<std::string_view, 3> kLevelTestAreas = {
    "M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL",
    "M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL",
    "M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L=",
};
inline constexpr std::string_view kExclusionPrefix = "/E:";

// The area of a letter, or nullptr.
const TestArea* TestAreaOf(char letter);

// The marks of a test-area string, "/E:" in front or not. A letter the string does not name is
// excluded; a "+" where only "=" is allowed counts as "="; characters that name no area are
// skipped.
class TestAreas {
 public:
  TestAreas() { marks_.fill(TestMark::kExcluded); }
  static TestAreas Parse(std::string_view text);

  TestMark Mark(char letter) const;
  bool Included(char letter) const { return Mark(letter) != TestMark::kExcluded; }
  bool Advanced(char letter) const { return Mark(letter) == TestMark::kAdvanced; }
  // The string again, in the order of kTestAreas, without "/E:".
  std::string Text() const;

 private:
  std::array<TestMark, kTestAreas.size()> marks_;
};

}  // namespace vl
