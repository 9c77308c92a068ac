// The collection settings the user chooses on the options sheet: the collection level, the run
// mode, the custom description and the exclusion string with its 21 test areas. They are values of
// [Settings] (`Method`, `CollectType`, `Description`, `Exclusion`, `IntellMode`).
//
// Exclusion string: "/E:" followed by the test-area string, a sequence of letters each naming one
// test area and each optionally followed by a mark: no mark excludes the area, "=" runs the
// standard test, "+" the advanced one. Built from the areas, it names every area once, in the
// order of kTestAreas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/names/stored_number.h"

namespace vl {

// Collection levels; the stored numbers are those of `Method`.
enum class CollectionLevel : int16_t {
  kMinimum = 0,
  kDefault = 1,
  kAdvanced = 2,
  kCustom = 3,  // the user's own test areas
};

// Run modes (`CollectType`).
inline constexpr int16_t kRunDropToDos = 0;
inline constexpr int16_t kRunFullScreen = 1;
inline constexpr int16_t kRunWindowed = 2;

inline constexpr std::string_view kExclusionPrefix = "/E:";

// The fixed test-area strings of Minimum, Default and Advanced; Custom has none.
inline constexpr std::array<std::string_view, 3> kLevelTestAreas = {
    "M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL",
    "M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL",
    "M+G+C+9+A+5+7+B+J+8+D+N=3=I=H=6=K=E=2=O=L=",
};

// "/E:" and the level's fixed string; empty for Custom or a number that is none of the four.
std::string LevelExclusion(CollectionLevel level);

struct TestArea {
  char letter;
  std::string_view label;  // as the Custom Settings dialog names it
  bool has_advanced;       // the right-hand group offers only "Excld." and "Std."
};

// The 21 areas in the order the exclusion string is built in: the left-hand group of eleven,
// then the right-hand group of ten.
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
inline constexpr size_t kLeftGroupAreas = 11;

enum class TestMark { kExcluded, kStandard, kAdvanced };
// One mark per area of kTestAreas; nothing for an area the string does not name.
using TestMarks = std::array<std::optional<TestMark>, kTestAreas.size()>;

// The marks an exclusion string gives its areas: for every letter or digit after "/E:", the mark
// that follows it ("=" standard, "+" advanced, anything else excluded). A later letter overrides
// an earlier one. An area without an advanced test that is asked for one gets the standard test,
// the most it can run.
TestMarks ReadTestMarks(std::string_view exclusion);
// "/E:" and every area's letter with its mark, in the order of kTestAreas; an area without a mark
// counts as excluded.
std::string ExclusionFromMarks(const TestMarks& marks);

// The custom description: what the options page's field takes, and what an empty description
// becomes when the page is applied for another level.
inline constexpr size_t kCustomDescriptionLimit = 39;
inline constexpr std::string_view kNoDescription = "No Description.";

// The collection values the options page edits.
struct CollectChoice {
  CollectionLevel method = CollectionLevel::kDefault;
  int16_t collect_type = kRunWindowed;
  int16_t intell_mode = 0;
  std::string description;
  std::string exclusion;
  bool operator==(const CollectChoice&) const = default;
};

// Applying the page: `stored` holds the values before, `level`, `run_mode` and `intell_mode` the
// page's buttons, `description_field` the text of its description field. An empty description
// becomes "No Description."; Minimum, Default and Advanced replace the exclusion string with
// their own; Custom keeps it and takes the field's text, empty or not.
CollectChoice ApplyCollectChoice(const CollectChoice& stored, CollectionLevel level,
                                 int16_t run_mode, int16_t intell_mode,
                                 std::string_view description_field);

}  // namespace vl
