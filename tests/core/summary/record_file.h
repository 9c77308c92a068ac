// A DiagnosticFile made for a test: records of the catalogue's sizes, set field by field, written
// with the container code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vl::test {

class RecordFile {
 public:
  using Bytes = std::vector<uint8_t>;

  // The record of `type`, all zero at first, of the catalogue's size (or `size` when given).
  Bytes& Record(int type, size_t size = 0);
  RecordFile& Word(int type, size_t offset, int value);
  RecordFile& Long(int type, size_t offset, uint32_t value);
  RecordFile& Quad(int type, size_t offset, uint64_t value);
  RecordFile& Real(int type, size_t offset, double value);
  RecordFile& Text(int type, size_t offset, std::string_view text);

  // A new file at `path` holding the records set so far; false when a write failed.
  bool Write(const std::string& path) const;

 private:
  std::map<int, Bytes> records_;
};

}  // namespace vl::test
