// What a collection gathers before it is written: the records (core/summary/diagnostic_records.h)
// and the table sections (core/summary/table_section.h), and what each probe is told.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/collect_options.h"
#include "core/summary/table_section.h"

namespace vl::collector {

// The marks of the collection's test-area string; an area the string does not name is left out.
class TestAreas {
 public:
  explicit TestAreas(std::string_view tests) : marks_(ReadTestMarks(tests)) {}
  TestMark Mark(char letter) const;
  bool Included(char letter) const { return Mark(letter) != TestMark::kExcluded; }
  bool Advanced(char letter) const { return Mark(letter) == TestMark::kAdvanced; }
  // The string again: "/E:" and every area in order.
  std::string Text() const { return ExclusionFromMarks(marks_); }

 private:
  TestMarks marks_;
};

class Collected {
 public:
  // The record of `type`, all zero when first asked for, of the catalogue's size.
  std::span<uint8_t> Record(int type);
  bool Has(int type) const { return records_.contains(type); }
  void Word(int type, size_t offset, int value);
  void Long(int type, size_t offset, uint64_t value);  // saturates at 0xFFFFFFFF
  void Quad(int type, size_t offset, uint64_t value);
  void Real(int type, size_t offset, double value);
  // At most width − 1 characters, always terminated.
  void Text(int type, size_t offset, size_t width, std::string_view oem_text);

  // A table goes in only when it has rows.
  void Table(int type, const TableBuilder& table);
  // The rows of `table` after those of the table of `type` already there (with the same columns).
  void AppendRows(int type, const TableBuilder& table);

  const std::map<int, std::vector<uint8_t>>& records() const { return records_; }
  const std::map<int, std::string>& tables() const { return tables_; }

 private:
  std::map<int, std::vector<uint8_t>> records_;
  std::map<int, std::string> tables_;
};

struct ProbeContext {
  const TestAreas& areas;
  // [Collect] Level: 2 is the advanced level, which alone takes what tells who the user is or
  // which machine this is.
  int level = 1;
  Collected& out;

  bool Included(char letter) const { return areas.Included(letter); }
  bool Advanced(char letter) const { return areas.Advanced(letter); }
  // Serial numbers, hardware addresses, login names and volume labels in paths, names of devices
  // and servers (privacy.h): only at the advanced level, and for serials only with the area's
  // advanced test.
  bool TakesPrivate() const { return level >= 2; }
};

}  // namespace vl::collector
