#include "core/diagnostics/container.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "core/diagnostics/container_writer.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/bytes.h"
#include "core/platform/staged_file.h"

namespace vl {
namespace {

constexpr std::string_view kPreambleText =
    "Scrutex PRO Data File\r\nVendlink diagnostic data file. Do not edit.\r\n";
constexpr std::string_view kTag{"XKV\0", 4};
constexpr size_t kTextWidth = 80;
constexpr size_t kTagOffset = 80;
static_assert(kPreambleText.size() + 2 <= kTextWidth, "the NUL and 0x1A must fit");

size_t EntryOffset(size_t index) {
  return kDirectoryOffset + kEntrySize * index;
}

// The present section of `type` in an open file, when its stored bytes can be read from.
bool FindReadable(const FileHandle& file, int type, SectionEntry& entry) {
  std::array<uint8_t, kHeadSize> bytes;
  if (!file.ok() || !file.ReadExactlyAt(0, bytes)) return false;
  const Result<ContainerHead> head = ParseHead(bytes);
  if (!head) return false;
  int index = FindSectionIn(*head, type, nullptr);
  if (index < 0) return false;
  entry = head->entries[static_cast<size_t>(index)];
  return entry.offset >= 0;
}

// Copies up to `count` bytes between open files, from their current positions.
int64_t CopyBytes(int from_fd, int to_fd, int64_t count) {
  std::array<uint8_t, 2048> block;
  int64_t copied = 0;
  while (copied < count) {
    auto want = static_cast<size_t>(std::min<int64_t>(block.size(), count - copied));
    ssize_t n = ::read(from_fd, block.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !WriteAll(to_fd, std::span(block).first(static_cast<size_t>(n)))) break;
    copied += n;
  }
  return copied;
}

}  // namespace

SectionEntry ParseSectionEntry(std::span<const uint8_t, kEntrySize> b) {
  SectionEntry e;
  e.type = GetI16(b, 0);    // section type, 0 = free
  e.method = GetU16(b, 2);  // 49 = LZSS
  e.offset = GetI32(b, 4);  // first stored byte
  e.length = GetI32(b, 8);  // uncompressed length
  std::copy_n(b.begin() + 12, 4, e.reserved.begin());
  e.stamp.day = b[16];  // date and time written
  e.stamp.month = b[17];
  e.stamp.year = GetU16(b, 18);
  e.stamp.weekday = b[20];
  e.stamp.hour = b[21];
  e.stamp.minute = b[22];
  e.stamp.second = b[23];
  e.stamp.hundredths = b[24];
  e.stored_length = GetI32(b, 25);  // compressed length
  return e;
}

void SerializeSectionEntry(const SectionEntry& e, std::span<uint8_t, kEntrySize> b) {
  PutU16(b, 0, static_cast<uint16_t>(e.type));
  PutU16(b, 2, e.method);
  PutU32(b, 4, static_cast<uint32_t>(e.offset));
  PutU32(b, 8, static_cast<uint32_t>(e.length));
  std::copy(e.reserved.begin(), e.reserved.end(), b.begin() + 12);
  b[16] = e.stamp.day;
  b[17] = e.stamp.month;
  PutU16(b, 18, e.stamp.year);
  b[20] = e.stamp.weekday;
  b[21] = e.stamp.hour;
  b[22] = e.stamp.minute;
  b[23] = e.stamp.second;
  b[24] = e.stamp.hundredths;
  PutU32(b, 25, static_cast<uint32_t>(e.stored_length));
}

Result<ContainerHead> ParseHead(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeadSize)
    return MakeError(EINVAL, "shorter than the head of a diagnostic file");
  ContainerHead out;
  std::copy_n(bytes.begin(), kPreambleSize, out.preamble.begin());
  for (size_t i = 0; i < kEntryCount; ++i)
    out.entries[i] = ParseSectionEntry(bytes.subspan(EntryOffset(i)).first<kEntrySize>());
  return out;
}

Result<ContainerHead> ReadHead(const std::string& path) {
  FileHandle file(path, O_RDONLY);
  std::array<uint8_t, kHeadSize> bytes;
  if (!file.ok()) return MakeError(ENOENT, path + ": cannot be read");
  if (!file.ReadExactlyAt(0, bytes)) return MakeError(EINVAL, path + ": shorter than a head");
  return ParseHead(bytes);
}

int FindSectionIn(const ContainerHead& head, int type, SectionEntry* last) {
  int found = -1;
  if (last) *last = SectionEntry{};
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = head.entries[i];
    if (e.type != type) continue;
    if (last) *last = e;
    if (found < 0 && e.length > 0) found = static_cast<int>(i);
  }
  return found;
}

std::array<uint8_t, kPreambleSize> MakePreamble() {
  std::array<uint8_t, kPreambleSize> p{};
  std::copy(kPreambleText.begin(), kPreambleText.end(), p.begin());
  p[kPreambleText.size() + 1] = 0x1A;  // after the NUL: DOS "type" stops here
  std::copy(kTag.begin(), kTag.end(), p.begin() + kTagOffset);
  p[kFormatLetterOffset] = 'F';
  p[kFormatLetterOffset + 1] = '0';
  return p;
}

SectionStamp StampOf(const LocalMoment& m) {
  SectionStamp s;
  s.day = static_cast<uint8_t>(m.date.day);
  s.month = static_cast<uint8_t>(m.date.month);
  s.year = static_cast<uint16_t>(m.date.year);
  // Day 1 (1 January of the year 1) was a Monday, so day numbers modulo 7 count from Sunday.
  s.weekday = static_cast<uint8_t>(DayNumberFromCivil(m.date) % 7);
  s.hour = static_cast<uint8_t>(m.hour);
  s.minute = static_cast<uint8_t>(m.minute);
  s.second = static_cast<uint8_t>(m.second);
  return s;
}

Status CreateDataFile(const std::string& path) {
  return ContainerWriter::New(path).Commit();
}

int FindSection(const std::string& path, int type, SectionEntry* entry_out) {
  const Result<ContainerHead> head = ReadHead(path);
  if (!head) {
    if (entry_out) *entry_out = SectionEntry{};
    return -1;
  }
  return FindSectionIn(*head, type, entry_out);
}

Status ReadSection(const std::string& path, int type, std::span<uint8_t> record) {
  FileHandle file(path, O_RDONLY);
  SectionEntry e;
  if (!FindReadable(file, type, e))
    return MakeError(ENOENT, path + " holds no section " + std::to_string(type));
  FileSource source(file, static_cast<uint64_t>(e.offset));
  const size_t limit = std::min(record.size(), static_cast<size_t>(e.length));
  LzssSpanSink sink(record);
  LzssDecode(source, limit, sink);
  return Ok();
}

Status WriteSection(const std::string& path, int type, std::span<const uint8_t> data,
                    const Clock& clock) {
  ContainerWriter writer = ContainerWriter::Open(path);
  if (Status written = writer.WriteSection(type, data, clock); !written) return written;
  return writer.Commit();
}

Status StoreFileAsSection(const std::string& path, int type, const std::string& file_path,
                          const Clock& clock) {
  ContainerWriter writer = ContainerWriter::Open(path);
  if (Status stored = writer.StoreFileAsSection(type, file_path, clock); !stored) return stored;
  return writer.Commit();
}

ExtractResult DecodeEntry(const FileHandle& file, const SectionEntry& e, LzssSink& sink) {
  const int64_t size = file.Size();
  if (e.offset < 0 || e.offset > size || e.length < 0) return ExtractResult::kDamaged;
  FileSource source(file, static_cast<uint64_t>(e.offset));
  LzssDecodeResult r = LzssDecode(source, static_cast<uint64_t>(e.length), sink);
  if (r.end == LzssEnd::kSinkFailed) return ExtractResult::kCannotWrite;
  return r.produced == static_cast<uint64_t>(e.length) ? ExtractResult::kExtracted
                                                       : ExtractResult::kDamaged;
}

ExtractResult ExtractSection(const std::string& path, int type, const std::string& out_path) {
  FileHandle file(path, O_RDONLY);
  SectionEntry e;
  if (!FindReadable(file, type, e)) return ExtractResult::kNotPresent;
  StagedFile out(out_path);
  if (!out.ok()) return ExtractResult::kCannotWrite;
  FdSink sink(out.fd());
  ExtractResult r = DecodeEntry(file, e, sink);
  if (r != ExtractResult::kExtracted) return r;
  return out.Commit() ? r : ExtractResult::kCannotWrite;
}

void FormatVersion(uint8_t letter, int& major, int& minor) {
  switch (letter) {
    case 'A':
      major = 0, minor = 8;
      break;
    case 'B':
      major = 0, minor = 9;
      break;
    default:
      major = 1, minor = letter - 'C';
  }
}

Result<FileInfo> ReadFileInfo(const std::string& path) {
  const Result<ContainerHead> head = ReadHead(path);
  if (!head) return head.error();
  int index = FindSectionIn(*head, kDescriptionSection, nullptr);
  if (index < 0) return MakeError(ENOENT, path + " holds no section 1");
  FileInfo info;
  info.preamble = head->preamble;
  FormatVersion(head->preamble[kFormatLetterOffset], info.version_major, info.version_minor);
  info.collected = head->entries[static_cast<size_t>(index)].stamp;
  return info;
}

int64_t CopyFileBytes(const std::string& from, const std::string& to, int64_t count) {
  FileHandle in(from, O_RDONLY);
  if (!in.ok()) return 0;
  StagedFile out(to);
  if (!out.ok()) return 0;
  int64_t copied = CopyBytes(in.fd(), out.fd(), count);
  return out.Commit() ? copied : 0;
}

}  // namespace vl
