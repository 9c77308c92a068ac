/*
 * Keeps one byte buffer per record type in a map. The setters reach it through Record, which
 * creates a buffer on first use, and return the object so calls can be chained; Write creates the
 * file and then writes the buffers in ascending type order.
 */
#include "record_file.h"

#include <algorithm>
#include <bit>

#include "core/diagnostics/container.h"
#include "core/platform/bytes.h"
#include "core/summary/diagnostic_records.h"

namespace vl::test {

RecordFile::Bytes& RecordFile::Record(int type, size_t size) {
  auto [it, added] = records_.try_emplace(type);
  // With size 0 an existing record keeps its bytes, so setters can build it up. A nonzero size
  // zeroes it again and must therefore come before the field writes.
  if (added || size) it->second.assign(size ? size : records::RecordSize(type), 0);
  return it->second;
}

RecordFile& RecordFile::Word(int type, size_t offset, int value) {
  PutU16(Record(type), offset, static_cast<uint16_t>(value));
  return *this;
}

RecordFile& RecordFile::Long(int type, size_t offset, uint32_t value) {
  PutU32(Record(type), offset, value);
  return *this;
}

RecordFile& RecordFile::Quad(int type, size_t offset, uint64_t value) {
  PutU64(Record(type), offset, value);
  return *this;
}

RecordFile& RecordFile::Real(int type, size_t offset, double value) {
  return Quad(type, offset, std::bit_cast<uint64_t>(value));
}

RecordFile& RecordFile::Text(int type, size_t offset, std::string_view text) {
  Bytes& r = Record(type);
  std::copy(text.begin(), text.end(), r.begin() + static_cast<long>(offset));
  r[offset + text.size()] = 0;
  return *this;
}

bool RecordFile::Write(const std::string& path) const {
  if (!CreateDataFile(path)) return false;
  for (const auto& [type, bytes] : records_)
    if (!WriteSection(path, type, bytes)) return false;
  return true;
}

}  // namespace vl::test
