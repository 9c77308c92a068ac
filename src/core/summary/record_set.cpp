/*
 * Holds the records of a package as byte arrays indexed by type, and decodes values from them on
 * request. SetDefaults gives each record its size, and loading then writes sections over those
 * defaults, so a set must be sized before ReadDescription works on it. Loading the records also
 * drops the variable blocks, so LoadVariableBlocks belongs after LoadRecordSet. The readers share
 * one path: they take a span of the record, check the bounds and fall back to zero or empty text,
 * and the methods that build display text combine them with the vocabularies.
 */
#include "core/summary/record_set.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <new>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/bytes.h"
#include "core/summary/vocabulary.h"

namespace vl {
namespace {

using namespace records;

// The order in which LoadRecordSet reads the sections. Every type of the catalogue but those
// ReadDescription reads (61, 72, 73) appears once.
constexpr std::array<int, 54> kLoadOrder = {1,  48, 49, 7,  70, 3,  4,  5,  6,  12, 13, 14, 15, 16,
                                            17, 18, 19, 20, 8,  9,  10, 11, 35, 71, 78, 30, 29, 44,
                                            23, 76, 22, 25, 24, 63, 64, 28, 21, 33, 47, 46, 31, 32,
                                            34, 36, 37, 38, 39, 40, 41, 42, 43, 45, 62, 65};
// 54 types here and the three left to ReadDescription make 57. Only the count is checked, so a
// type listed twice in place of another would still pass.
static_assert(kLoadOrder.size() + 3 == kCatalogue.size());

// The cast keeps the low 16 bits, so -1 is stored as 65535 and comes back as -1 through Int16.
void PutWord(std::vector<uint8_t>& record, size_t offset, int value) {
  PutU16(record, offset, static_cast<uint16_t>(value));
}

}  // namespace

void DiagnosticRecordSet::SetDefaults() {
  // Types outside the catalogue are left with an empty record, for which the readers return 0 or
  // empty text.
  for (auto& r : records_)
    r.clear();
  for (const RecordKind& k : kCatalogue)
    records_[static_cast<size_t>(k.type)].assign(k.size, 0);
  auto& m = records_[kMachine];
  PutWord(m, machine::kClass, machine::kClass386);
  PutWord(m, machine::kModel, vocab::kUnknownMachine);
  PutWord(m, machine::kBiosMaker, vocab::kBiosUnknown);
  // Disks, floppies and video adapters each take two consecutive types. The same i picks the type
  // and the letter: disks C and D, floppies A and B.
  for (int i = 0; i < 2; ++i) {
    auto& d = records_[static_cast<size_t>(kFirstDisk + i)];
    PutWord(d, disk::kPresent, 9);
    d[disk::kLetter] = static_cast<uint8_t>('C' + i);
    auto& f = records_[static_cast<size_t>(kFirstFloppy + i)];
    PutWord(f, floppy::kType, vocab::kFloppyUnknown);
    f[floppy::kLetter] = static_cast<uint8_t>('A' + i);
    auto& v = records_[static_cast<size_t>(kFirstVideo + i)];
    PutWord(v, video::kAdapter, vocab::kVideoUnknown);
    PutWord(v, video::kMonitor, vocab::kMonitorUnknown);
  }
  PutWord(records_[kSound], sound::kDevice, 1);
  PutWord(records_[kMouse], mouse::kPresent, 8);
  // Has to follow the zero fill, because it reads the source from the description; that is 0 at
  // this point, so both codes become 0.
  ApplyCollectorDefaults();
}

// The collector codes of a file without section 72 follow from the collection source.
void DiagnosticRecordSet::ApplyCollectorDefaults() {
  auto& c = records_[kCollector];
  // Uses the description as it stands now, so that record must be read first when a file is
  // loaded.
  const int code =
      Int16(kDescription, description::kSource) != 0 ? collector_record::kDefaultCodeWithSource : 0;
  PutWord(c, collector_record::kCode, code);
  PutWord(c, collector_record::kCode2, code);
}

void DiagnosticRecordSet::ResetRecordSet() {
  SetDefaults();
  ReleaseVariableBlocks();
}

// Only an unreadable head is an error; a section that cannot be read is not reported.
Status DiagnosticRecordSet::LoadRecordSet(const std::string& path) {
  // Comes before the head is checked, so a failed load leaves defaults and not the records of an
  // earlier file.
  ResetRecordSet();
  if (const Result<ContainerHead> head = ReadHead(path); !head) return head.error();
  for (int type : kLoadOrder) {
    // A section the file lacks keeps its record's defaults.
    const bool read = ReadSection(path, type, MutableRecord(type)).ok();
    // Processor names: without section 70 they come from the tables, by the indexes of record 7.
    if (type == kProcessorNames && !read) {
      // The load order puts 7 before 70, so the indexes are already in place here; with the two
      // swapped, the names would come from default indexes. The coprocessor names have no such
      // fallback.
      auto names = MutableRecord(kProcessorNames);
      if (Text(kProcessorNames, names::kProcessorMaker, names::kWidth).empty())
        PutTextField(names, names::kProcessorMaker, names::kWidth, names::kWidth - 1,
                     kProcessorMakers.Text(Int16(kProcessor, processor::kMaker)));
      if (Text(kProcessorNames, names::kProcessorName, names::kWidth).empty())
        PutTextField(names, names::kProcessorName, names::kWidth, names::kWidth - 1,
                     kProcessors.Text(Int16(kProcessor, processor::kIndex)));
    }
  }
  return Ok();
}

Status DiagnosticRecordSet::ReadDescription(const std::string& path) {
  auto description = MutableRecord(kDescription);
  // A section shorter than the record then leaves zeros behind it and not the end of an older
  // text.
  std::fill(description.begin(), description.end(), 0);
  // The one error this method returns; the reads after it are optional.
  if (Status read = ReadSection(path, kDescription, description); !read) return read;

  // The collector's two words at 264 and 266, over what the record holds where the section ends
  // before them.
  auto collector_record = MutableRecord(kCollector);
  // Reading into a copy lets just the bytes 264 to 267 reach the record, and a failed read changes
  // nothing in it.
  std::vector<uint8_t> scratch(collector_record.begin(), collector_record.end());
  if (ReadSection(path, kCollector, scratch))
    std::copy(scratch.begin() + collector_record::kLevel,
              scratch.begin() + collector_record::kRunMode + 2,
              collector_record.begin() + collector_record::kLevel);

  // Without this section the method ends here, and the collector record keeps its other fields as
  // they were.
  if (FindSection(path, kCollectionDetail) < 0) return Ok();
  for (int type : {kCollectionDetail, kCollectionDetail2}) {
    auto r = MutableRecord(type);
    std::fill(r.begin(), r.end(), 0);
    // One the file lacks stays all zero.
    static_cast<void>(ReadSection(path, type, r));
  }
  // The record is now read as a whole, which replaces the two words copied above. If that fails,
  // it holds zeros and the codes that follow from the description read at the top.
  std::fill(collector_record.begin(), collector_record.end(), 0);
  if (!ReadSection(path, kCollector, collector_record)) ApplyCollectorDefaults();
  return Ok();
}

Status DiagnosticRecordSet::LoadVariableBlocks(const std::string& path) {
  // Reads one section whole into `out`; its declared length is bounded before anything is
  // allocated, and the decoder never writes more than that.
  auto load = [&path](int type, std::vector<uint8_t>& out) {
    SectionEntry entry;
    if (FindSection(path, type, &entry) < 0) return false;
    if (static_cast<size_t>(entry.length) > kMaxVariableBlock) return false;
    // A length within the bound may still be more than memory allows; the exception becomes an
    // ordinary failure, so the caller gets a Status.
    try {
      out.assign(static_cast<size_t>(entry.length), 0);
    } catch (const std::bad_alloc&) {
      out.clear();
      return false;
    }
    return ReadSection(path, type, out).ok();
  };
  // One error covers each cause: absent, too long, out of memory, unreadable, or a list too short
  // for its count.
  auto missing = [&path](int type) {
    return MakeError(ENOENT, path + ": section " + std::to_string(type) + " cannot be loaded");
  };
  ReleaseVariableBlocks();
  if (!load(kWindows, windows_)) {
    windows_.clear();
    return missing(kWindows);
  }
  // Set before the lists are read, so when a list fails the windows stay available although an
  // error is returned.
  has_windows_ = true;
  for (size_t i = 0; i < 2; ++i) {
    std::vector<uint8_t> block;
    // A list needs its two count bytes; a section of exactly two is accepted and gives an empty
    // list.
    if (!load(kFirstList + static_cast<int>(i), block) || block.size() < 2)
      return missing(kFirstList + static_cast<int>(i));
    // The first two bytes are a signed count and the rest is the list: a section of 10 bytes
    // leaves 8 in lists_.
    list_counts_[i] = GetI16(block, 0);
    lists_[i].assign(block.begin() + 2, block.end());
  }
  return Ok();
}

void DiagnosticRecordSet::ReleaseVariableBlocks() {
  windows_.clear();
  // clear() keeps the capacity, so this asks for the memory to be given back.
  windows_.shrink_to_fit();
  has_windows_ = false;
  for (size_t i = 0; i < 2; ++i) {
    lists_[i].clear();
    lists_[i].shrink_to_fit();
    list_counts_[i] = 0;
  }
}

// A type out of range gives an empty span, which the readers treat like a record that is too
// short. The span points into the record itself, so do not keep it across a reset.
std::span<const uint8_t> DiagnosticRecordSet::Record(int type) const {
  if (type < 0 || type > kLastRecordType) return {};
  return records_[static_cast<size_t>(type)];
}

std::span<uint8_t> DiagnosticRecordSet::MutableRecord(int type) {
  if (type < 0 || type > kLastRecordType) return {};
  return records_[static_cast<size_t>(type)];
}

// Both bytes must lie inside the record: with 268 bytes, offset 266 is read and 267 gives 0. A
// result of 0 can thus mean a stored zero or no such field.
uint16_t DiagnosticRecordSet::UInt16(int type, size_t offset) const {
  auto r = Record(type);
  return offset + 2 <= r.size() ? GetU16(r, offset) : 0;
}

int16_t DiagnosticRecordSet::Int16(int type, size_t offset) const {
  return static_cast<int16_t>(UInt16(type, offset));
}

uint32_t DiagnosticRecordSet::UInt32(int type, size_t offset) const {
  auto r = Record(type);
  return offset + 4 <= r.size() ? GetU32(r, offset) : 0;
}

uint64_t DiagnosticRecordSet::UInt64(int type, size_t offset) const {
  auto r = Record(type);
  return offset + 8 <= r.size() ? GetU64(r, offset) : 0;
}

// The eight bytes are taken as the bits of a double, without conversion; a record too short for
// them gives 0.0.
double DiagnosticRecordSet::Double(int type, size_t offset) const {
  return std::bit_cast<double>(UInt64(type, offset));
}

std::string DiagnosticRecordSet::Text(int type, size_t offset, size_t width) const {
  auto r = Record(type);
  // Must come before the subtraction below, which is unsigned and would wrap for an offset past
  // the end. A width that runs over is cut: 40 at offset 250 of 268 bytes reads 18.
  if (offset >= r.size()) return {};
  return GetTextField(r, offset, std::min(width, r.size() - offset));
}

// Taken from the names record and not from the processor index, so names stored in the file win
// over the tables.
std::string DiagnosticRecordSet::ProcessorText(bool with_maker) const {
  std::string name = Text(kProcessorNames, names::kProcessorName, names::kWidth);
  if (!with_maker) return name;
  return Text(kProcessorNames, names::kProcessorMaker, names::kWidth) + " " + name;
}

std::string DiagnosticRecordSet::CoprocessorText(bool with_maker) const {
  std::string name = Text(kProcessorNames, names::kCoprocessorName, names::kWidth);
  if (!with_maker) return name;
  return Text(kProcessorNames, names::kCoprocessorMaker, names::kWidth) + " " + name;
}

std::string DiagnosticRecordSet::BusText(bool with_width) const {
  const int index = Int16(kProcessor, processor::kBus);
  std::string text(kBuses.Text(index));
  // Index 0 gets no width; for others a width of 32 adds " (32 bit)".
  if (with_width && index != 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%d bit)", Int16(kProcessor, processor::kBusWidth));
    text += buf;
  }
  return text;
}

std::string DiagnosticRecordSet::BiosMakerText() const {
  return std::string(kBiosMakers.Text(Int16(kMachine, machine::kBiosMaker)));
}

// A number other than 0 means the second adapter, so the type stays within the two video records.
std::string DiagnosticRecordSet::MonitorText(int adapter) const {
  return std::string(kMonitors.Text(Int16(kFirstVideo + (adapter == 0 ? 0 : 1), video::kMonitor)));
}

std::string DiagnosticRecordSet::VideoListText() const {
  auto adapter = [this](int type) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%ldK)", static_cast<long>(UInt32(type, video::kMemory)));
    return std::string(kVideoAdapters.Text(Int16(type, video::kAdapter))) + buf;
  };
  // An adapter of 0 in the first record settles the answer: its word stands alone, without a
  // memory size, and the second record is not looked at.
  if (Int16(kFirstVideo, video::kAdapter) == 0) return std::string(kVideoAdapters.Text(0));
  std::string text = adapter(kFirstVideo);
  if (Int16(kFirstVideo + 1, video::kAdapter) != 0) text += ", " + adapter(kFirstVideo + 1);
  return text;
}

std::string DiagnosticRecordSet::MachineText() const {
  // The row is used as a format with one "%s"; it is filled in by hand, so that no text from a
  // file ever becomes a format.
  std::string model(kMachineModels.Text(Int16(kMachine, machine::kModel)));
  // Only the first "%s" is replaced, and the inserted maker is not searched again. A row without
  // one is returned as it is.
  if (size_t at = model.find("%s"); at != std::string::npos)
    model.replace(at, 2, kMachineMakers.Text(Int16(kMachine, machine::kMaker)));
  return model;
}

std::string DiagnosticRecordSet::DosVersionText() const {
  char buf[32];
  // The minor number is padded to two digits: 6 and 2 give "6.02", 6 and 22 give "6.22".
  std::snprintf(buf, sizeof buf, "%d.%02d", Int16(kDos, dos::kMajor), Int16(kDos, dos::kMinor));
  return buf;
}

// Counts the ports with an address and not the highest number: with only the first and third in
// use the result is 2. A port the file lacks has a zeroed record and is not counted.
int DiagnosticRecordSet::SerialPortCount() const {
  int n = 0;
  for (int i = 0; i < kSerialPorts; ++i)
    if (UInt16(kFirstSerial + i, port::kAddress) != 0) ++n;
  return n;
}

int DiagnosticRecordSet::ParallelPortCount() const {
  int n = 0;
  for (int i = 0; i < kParallelPorts; ++i)
    if (UInt16(kFirstParallel + i, port::kAddress) != 0) ++n;
  return n;
}

}  // namespace vl
