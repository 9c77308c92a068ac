/*
 * Gathers the results of a collection in memory, as binary records and as tables already turned
 * into text. The field setters go through Record, which makes a zeroed record on first use, so
 * setting a field is enough to make its section exist. Table replaces an earlier table of the same
 * type, whereas AppendRows extends it.
 */
#include "collected.h"

#include <algorithm>
#include <bit>

#include "core/diagnostics/file_io.h"
#include "core/platform/bytes.h"
#include "core/summary/diagnostic_records.h"

namespace vl::collector {

TestMark TestAreas::Mark(char letter) const {
  for (size_t i = 0; i < kTestAreas.size(); ++i)
    if (kTestAreas[i].letter == letter) return marks_[i].value_or(TestMark::kExcluded);
  return TestMark::kExcluded;
}

std::span<uint8_t> Collected::Record(int type) {
  auto [it, added] = records_.try_emplace(type);
  if (added) it->second.assign(records::RecordSize(type), 0);
  return it->second;
}

void Collected::Word(int type, size_t offset, int value) {
  // Only the low 16 bits are kept: 65536 becomes 0 and -1 becomes 0xFFFF. Unlike Long, this does
  // not saturate.
  PutU16(Record(type), offset, static_cast<uint16_t>(value));
}

void Collected::Long(int type, size_t offset, uint64_t value) {
  PutU32(Record(type), offset,
         static_cast<uint32_t>(std::min<uint64_t>(value, records::kSaturated)));
}

void Collected::Quad(int type, size_t offset, uint64_t value) {
  PutU64(Record(type), offset, value);
}

void Collected::Real(int type, size_t offset, double value) {
  Quad(type, offset, std::bit_cast<uint64_t>(value));
}

void Collected::Text(int type, size_t offset, size_t width, std::string_view oem_text) {
  PutTextField(Record(type), offset, width, width - 1, oem_text);
}

void Collected::Table(int type, const TableBuilder& table) {
  if (!table.empty()) tables_[type] = table.Serialize();
}

void Collected::AppendRows(int type, const TableBuilder& table) {
  auto it = tables_.find(type);
  if (it == tables_.end()) return Table(type, table);
  std::string rows = table.Serialize();
  rows.erase(0, rows.find('\n') + 1);  // without the head line
  it->second += rows;
}

}  // namespace vl::collector
