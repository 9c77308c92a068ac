#include "core/diagnostics/container.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"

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

bool ValidType(int type) {
  return type != 0 && type >= INT16_MIN && type <= INT16_MAX;
}

// The first present entry of `type` (−1 when none), and the last entry of that type at all.
int FindIn(const ContainerHead& head, int type, SectionEntry* last) {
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

// Where a section of `needed` stored bytes fits between the others, or −1. The entries of the
// type being written and the free ones count as empty ranges at offset 0. The first gap that is
// wide enough is taken; when that is the one before the first section (over the head), or there
// is none, the section goes to the end of the file.
int64_t FindGap(const ContainerHead& head, int type, int64_t needed) {
  struct Range {
    int64_t offset;
    int64_t length;
    size_t index;
  };
  std::array<Range, kEntryCount> ranges;
  for (size_t i = 0; i < kEntryCount; ++i) {
    const SectionEntry& e = head.entries[i];
    bool empty = e.type == 0 || e.type == type;
    ranges[i] = {empty ? 0 : e.offset, empty ? 0 : e.stored_length, i};
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
  });
  for (size_t i = 1; i < kEntryCount; ++i) {
    int64_t end = ranges[i - 1].offset + ranges[i - 1].length;
    if (ranges[i].offset - end >= needed) return end == 0 ? -1 : end;
  }
  return -1;
}

// The present section of `type` in an open file, when its stored bytes can be read from.
bool FindReadable(const FileHandle& file, int type, SectionEntry& entry) {
  std::array<uint8_t, kHeadSize> bytes;
  ContainerHead head;
  if (!file.ok() || !file.ReadExactlyAt(0, bytes) || !ParseHead(bytes, head)) return false;
  int index = FindIn(head, type, nullptr);
  if (index < 0) return false;
  entry = head.entries[static_cast<size_t>(index)];
  return entry.offset >= 0;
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

bool ParseHead(std::span<const uint8_t> bytes, ContainerHead& out) {
  out = ContainerHead{};
  if (bytes.size() < kHeadSize) return false;
  std::copy_n(bytes.begin(), kPreambleSize, out.preamble.begin());
  for (size_t i = 0; i < kEntryCount; ++i)
    out.entries[i] = ParseSectionEntry(bytes.subspan(EntryOffset(i)).first<kEntrySize>());
  return true;
}

bool ReadHead(const std::string& path, ContainerHead& out) {
  out = ContainerHead{};
  FileHandle file(path, O_RDONLY);
  std::array<uint8_t, kHeadSize> bytes;
  return file.ok() && file.ReadExactlyAt(0, bytes) && ParseHead(bytes, out);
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

bool CreateDataFile(const std::string& path) {
  std::string head(kHeadSize, '\0');
  auto preamble = MakePreamble();
  std::copy(preamble.begin(), preamble.end(), head.begin());
  return WriteFileAtomically(path, head);
}

int FindSection(const std::string& path, int type, SectionEntry* entry_out) {
  ContainerHead head;
  if (!ReadHead(path, head)) {
    if (entry_out) *entry_out = SectionEntry{};
    return -1;
  }
  return FindIn(head, type, entry_out);
}

bool ReadSection(const std::string& path, int type, std::span<uint8_t> record) {
  FileHandle file(path, O_RDONLY);
  SectionEntry e;
  if (!FindReadable(file, type, e)) return false;
  FileSource source(file, static_cast<uint64_t>(e.offset));
  const size_t limit = std::min(record.size(), static_cast<size_t>(e.length));
  class RecordSink : public LzssSink {
   public:
    explicit RecordSink(std::span<uint8_t> out) : out_(out) {}
    bool Write(std::span<const uint8_t> b) override {
      std::copy(b.begin(), b.end(), out_.begin() + static_cast<long>(used_));
      used_ += b.size();
      return true;
    }

   private:
    std::span<uint8_t> out_;
    size_t used_ = 0;
  } sink(record);
  LzssDecode(source, limit, sink);
  return true;
}

bool WriteSection(const std::string& path, int type, std::span<const uint8_t> data,
                  const Clock& clock) {
  if (!ValidType(type) || data.size() > INT32_MAX) return false;
  try {
    std::string image;
    ContainerHead head;
    if (!ReadWholeFile(path, image) || !ParseHead(AsBytes(image), head)) return false;
    const std::vector<uint8_t> stream = LzssCompress(data);
    const auto needed = static_cast<int64_t>(stream.size());
    const int present = FindIn(head, type, nullptr);

    // Where the stored bytes go: over the old ones when they fit there, else into a gap, else at
    // the end. A damaged entry never makes us write over the head or far past the end.
    auto file_length = static_cast<int64_t>(image.size());
    int64_t offset = file_length;
    if (present >= 0) {
      const SectionEntry& old = head.entries[static_cast<size_t>(present)];
      offset = old.stored_length >= needed ? old.offset : FindGap(head, type, needed);
      if (offset < static_cast<int64_t>(kHeadSize) || offset > file_length) offset = file_length;
    }
    if (offset + needed > INT32_MAX) return false;

    int slot = present;
    for (size_t i = 0; slot < 0 && i < kEntryCount; ++i)
      if (head.entries[i].type == 0) slot = static_cast<int>(i);
    if (slot < 0) return false;  // all 92 entries in use

    const auto at = static_cast<size_t>(offset);
    if (image.size() < at + stream.size()) image.resize(at + stream.size(), '\0');
    std::copy(stream.begin(), stream.end(), image.begin() + static_cast<long>(at));

    SectionEntry entry;
    entry.type = static_cast<int16_t>(type);
    entry.method = kMethodLzss;
    entry.offset = static_cast<int32_t>(offset);
    entry.length = static_cast<int32_t>(data.size());
    entry.stamp = StampOf(clock.Now());
    entry.stored_length = static_cast<int32_t>(needed);
    SerializeSectionEntry(
        entry,
        AsWritableBytes(image).subspan(EntryOffset(static_cast<size_t>(slot))).first<kEntrySize>());
    return WriteFileAtomically(path, image);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool StoreFileAsSection(const std::string& path, int type, const std::string& file_path,
                        const Clock& clock) {
  FileHandle file(file_path, O_RDONLY);
  int64_t size = file.Size();
  if (!file.ok() || size <= 0 || size >= static_cast<int64_t>(kMaxStoredFileSize)) return false;
  std::vector<uint8_t> content(static_cast<size_t>(size));
  if (!file.ReadExactlyAt(0, content)) return false;
  return WriteSection(path, type, content, clock);
}

bool ExtractSection(const std::string& path, int type, const std::string& out_path) {
  FileHandle file(path, O_RDONLY);
  SectionEntry e;
  if (!FindReadable(file, type, e)) return false;
  AtomicReplacement out(out_path);
  if (!out.ok()) return false;
  FileSource source(file, static_cast<uint64_t>(e.offset));
  FdSink sink(out.fd());
  LzssDecodeResult r = LzssDecode(source, static_cast<uint64_t>(e.length), sink);
  return r.end != LzssEnd::kSinkFailed && out.Commit();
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

bool ReadFileInfo(const std::string& path, FileInfo& info) {
  info = FileInfo{};
  ContainerHead head;
  if (!ReadHead(path, head)) return false;
  int index = FindIn(head, kDescriptionSection, nullptr);
  if (index < 0) return false;
  info.preamble = head.preamble;
  FormatVersion(head.preamble[kFormatLetterOffset], info.version_major, info.version_minor);
  info.collected = head.entries[static_cast<size_t>(index)].stamp;
  return true;
}

int64_t CopyFileBytes(int from_fd, int to_fd, int64_t count) {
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

int64_t CopyFileBytes(const std::string& from, const std::string& to, int64_t count) {
  FileHandle in(from, O_RDONLY);
  if (!in.ok()) return 0;
  AtomicReplacement out(to);
  if (!out.ok()) return 0;
  int64_t copied = CopyFileBytes(in.fd(), out.fd(), count);
  return out.Commit() ? copied : 0;
}

}  // namespace vl
