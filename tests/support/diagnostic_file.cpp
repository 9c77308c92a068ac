/*
 * Builds DiagnosticFiles on disk from plain facts. CreateDataFile makes the file, the format
 * letter is patched into its head, and WriteSection then adds zeroed records with a few values set
 * at fixed offsets. One flag carries success through, so after the first failure no further
 * section is written. MakePriorFile builds on the same steps, then forces the length and the
 * modification time.
 */
#include "support/diagnostic_file.h"

#include <unistd.h>

#include <fstream>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/platform/bytes.h"
#include "support/saved_requests.h"

namespace vl::test {
namespace {

// The two bytes at `offset` must lie inside `size`. A negative value wraps to 16 bits, so -1 is
// stored as 0xFFFF.
std::vector<uint8_t> Record(size_t size, size_t offset, int16_t value) {
  std::vector<uint8_t> record(size, 0);
  PutU16(record, offset, static_cast<uint16_t>(value));
  return record;
}

// Opening for both reading and writing keeps the existing contents, where writing alone would
// empty the file. If the file is absent the open fails, the later calls do nothing and the result
// is false.
bool SetFormatLetter(const std::string& path, char letter) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(kFormatLetterOffset));
  file.put(letter);
  return static_cast<bool>(file);
}

}  // namespace

LocalMoment CollectionMoment() {
  return {{1996, 7, 5}, 9, 7, 0};
}

bool MakeDiagnosticFile(const std::string& path, const DiagnosticFacts& facts) {
  FixedClock clock(CollectionMoment());
  bool ok = CreateDataFile(path) && SetFormatLetter(path, facts.format_letter);
  std::vector<uint8_t> description(kDescriptionRecordSize, 0);
  // At most 81 bytes are copied, so byte 81 stays zero and the text cannot run into the value at
  // offset 82.
  for (size_t i = 0; i < facts.description.size() && i < 81; ++i)
    description[i] = static_cast<uint8_t>(facts.description[i]);
  PutU16(description, 82, 1);  // collected by this program's Windows collector
  ok = ok && WriteSection(path, kDescriptionSection, description, clock);
  // Serial ports take sections 12 upwards: two ports give 0x3F8 in 12 and 0x2F8 in 13. More than
  // four would run into section 16, where the parallel ports begin.
  for (int i = 0; i < facts.serial_ports; ++i)
    ok = ok &&
         WriteSection(path, 12 + i, Record(20, 2, static_cast<int16_t>(0x3F8 - 0x100 * i)), clock);
  for (int i = 0; i < facts.parallel_ports; ++i)
    ok = ok &&
         WriteSection(path, 16 + i, Record(10, 2, static_cast<int16_t>(0x378 - 0x100 * i)), clock);
  ok = ok && WriteSection(path, 21, Record(540, 519, facts.network_index), clock);
  ok = ok && WriteSection(path, 22, Record(170, 164, facts.cd_rom ? 1 : 0), clock);
  std::vector<uint8_t> dos = Record(8, 0, facts.dos_major);
  PutU16(dos, 2, static_cast<uint16_t>(facts.dos_minor));
  ok = ok && WriteSection(path, 48, dos, clock);
  // Without Windows the section is absent altogether, not present with zeros.
  if (facts.windows) {
    std::vector<uint8_t> windows = Record(300, 256, facts.windows_major);
    PutU16(windows, 258, static_cast<uint16_t>(facts.windows_minor));
    ok = ok && WriteSection(path, 50, windows, clock);
  }
  std::vector<uint8_t> collector = Record(268, 260, facts.collector_major);
  PutU16(collector, 262, static_cast<uint16_t>(facts.collector_minor));
  ok = ok && WriteSection(path, 72, collector, clock);
  return ok;
}

bool MakePriorFile(const std::string& path, const PriorFileSpec& prior) {
  DiagnosticFacts facts;
  facts.description = prior.description;
  bool ok = prior.header ? MakeDiagnosticFile(path, facts) : CreateDataFile(path).ok();
  if (prior.collection) ok = ok && WriteSection(path, 61, std::vector<uint8_t>(40, 7));
  // The length is set after the sections, cutting them or padding with zero bytes to reach `size`.
  // The time comes last because writing and truncating both change it.
  return ok && ::truncate(path.c_str(), prior.size) == 0 &&
         SetModified(path, LocalFileTime(prior.modified));
}

}  // namespace vl::test
