// The DiagnosticFile: a sectioned container of LZSS-compressed blocks (core/diagnostics/lzss.h).
// The collector writes it; the program reads it and adds sections of its own. An appended part may
// follow the sections (core/diagnostics/appended_part.h); readers of this layer never look past the
// sections the directory points at. All integers are little-endian.
//
// Head (2754 bytes):
//
//   offset  width  content
//   0       80     preamble text: "Scrutex PRO Data File" CR LF, one notice line, NUL, 0x1A, zeros
//   80      4      tag "XKV" NUL
//   84      1      format letter: "F" in files the program creates (readers use only this byte)
//   85      1      "0"
//   86      2668   SectionDirectory: 92 SectionEntry records of 29 bytes (entry i at 86 + 29 i)
//
// SectionEntry (29 bytes, packed):
//
//   offset  width  content
//   0       2      section type, signed; 0 marks a free entry
//   2       2      method: 49 ("1", LZSS)
//   4       4      offset of the section's first stored byte, signed
//   8       4      uncompressed length, signed; the section is present only when it is above 0
//   12      4      reserved: written as zeros, never read
//   16      1      day of the month (1 to 31)    the local date and time
//   17      1      month (1 to 12)                when the section was written
//   18      2      year (four digits)
//   20      1      day of the week (0 = Sunday)
//   21      1      hour
//   22      1      minute
//   23      1      second
//   24      1      hundredths of a second
//   25      4      stored (compressed) length, signed
//
// The directory keeps no order and holds at most one live entry per type.
//
// Operations take full paths and show nothing. Every change goes through the one writer
// (core/diagnostics/container_writer.h): the file is read whole, changed in memory and replaced
// at once, so a failed write leaves the file as it was.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/diagnostics/lzss.h"
#include "core/platform/clock.h"
#include "core/platform/result.h"

namespace vl {

class FileHandle;

inline constexpr size_t kPreambleSize = 86;
inline constexpr size_t kEntrySize = 29;
inline constexpr size_t kEntryCount = 92;
inline constexpr size_t kDirectoryOffset = kPreambleSize;
inline constexpr size_t kHeadSize = kDirectoryOffset + kEntryCount * kEntrySize;
static_assert(kHeadSize == 2754);
inline constexpr size_t kFormatLetterOffset = 84;
inline constexpr uint16_t kMethodLzss = 49;
// Files are stored whole as a section only below this size.
inline constexpr size_t kMaxStoredFileSize = 65536;

// Section types the program writes itself.
inline constexpr int kDescriptionSection = 1;  // 84 bytes: text (82) and collection source (2)
inline constexpr size_t kDescriptionRecordSize = 84;
inline constexpr int kRequestFileSection = 80;
inline constexpr int kFirstVendorFileSection = 82;  // to 86
inline constexpr int kFirstUserFileSection = 87;    // to 91

struct SectionStamp {
  uint8_t day = 0;
  uint8_t month = 0;
  uint16_t year = 0;
  uint8_t weekday = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
  bool operator==(const SectionStamp&) const = default;
};

struct SectionEntry {
  int16_t type = 0;
  uint16_t method = 0;
  int32_t offset = 0;
  int32_t length = 0;  // uncompressed
  std::array<uint8_t, 4> reserved{};
  SectionStamp stamp;
  int32_t stored_length = 0;
  bool operator==(const SectionEntry&) const = default;
};

struct ContainerHead {
  std::array<uint8_t, kPreambleSize> preamble{};
  std::array<SectionEntry, kEntryCount> entries{};
};

SectionEntry ParseSectionEntry(std::span<const uint8_t, kEntrySize> bytes);
void SerializeSectionEntry(const SectionEntry& entry, std::span<uint8_t, kEntrySize> bytes);
// An error (EINVAL) when fewer than kHeadSize bytes are given.
[[nodiscard]] Result<ContainerHead> ParseHead(std::span<const uint8_t> bytes);
[[nodiscard]] Result<ContainerHead> ReadHead(const std::string& path);
// The index of the first entry of `type` whose uncompressed length is above 0, or −1;
// `entry_out` receives the last entry of that type, present or not (all zero when none is).
int FindSectionIn(const ContainerHead& head, int type, SectionEntry* entry_out = nullptr);
// The preamble of files the program creates.
std::array<uint8_t, kPreambleSize> MakePreamble();
// The stamp of a section written at `moment` (the clock has whole seconds: hundredths are 0).
SectionStamp StampOf(const LocalMoment& moment);

// Success is the Part's 1, failure its 0. The file holds the preamble and an empty directory.
[[nodiscard]] Status CreateDataFile(const std::string& path);

// → the index (0 to 91) of the first entry of `type` with an uncompressed length above 0, or −1
// (also when the head cannot be read). `entry_out` receives the last entry whose type matched,
// present or not (all zero when none did).
int FindSection(const std::string& path, int type, SectionEntry* entry_out = nullptr);

// Success when the section was found and decoded into `record`: at most record.size() bytes and
// never more than the entry's uncompressed length; the rest of `record` is left as it was. A stream
// that ends early gives what was decoded. ENOENT when there is no such section (or no file).
[[nodiscard]] Status ReadSection(const std::string& path, int type, std::span<uint8_t> record);

// Success when `data` was stored as the section of `type`. The stored bytes go to the end of the
// file for a new type; over the old ones when they are no fewer; else into the first gap between
// sections that is wide enough, unless that gap is the one over the head, then to the end. The
// entry takes the old one's slot or the first free one. A failure when the file cannot be read or
// replaced, the type is not a 16-bit type other than 0, memory runs out, or all 92 entries are in
// use (ENOSPC); the file is then unchanged, and the message says which.
[[nodiscard]] Status WriteSection(const std::string& path, int type, std::span<const uint8_t> data,
                                  const Clock& clock = SystemClock());

// WriteSection with the whole content of `file_path`; a failure when it is missing, empty or
// kMaxStoredFileSize bytes or longer.
[[nodiscard]] Status StoreFileAsSection(const std::string& path, int type,
                                        const std::string& file_path,
                                        const Clock& clock = SystemClock());

enum class ExtractResult {
  kNotPresent = 0,
  kExtracted = 1,
  kDamaged = 2,  // the stored bytes lie outside the file, or the stream ends before its length
  kCannotWrite = 3,
};
// Decodes the section into `out_path`, which is replaced, but only when it decodes whole: to the
// entry's uncompressed length. On any other result `out_path` is left as it was.
[[nodiscard]] ExtractResult ExtractSection(const std::string& path, int type,
                                           const std::string& out_path);
// Decodes the section of `entry` whole into `sink`: kExtracted, kDamaged (the sink then holds
// what could be decoded) or kCannotWrite (the sink refused).
ExtractResult DecodeEntry(const FileHandle& file, const SectionEntry& entry, LzssSink& sink);

struct FileInfo {
  std::array<uint8_t, kPreambleSize> preamble{};
  int version_major = 0;
  int version_minor = 0;
  SectionStamp collected;  // the stamp of section 1 (its weekday is carried along)
};

// The format version of a format letter: "A" 0.8, "B" 0.9, "C" 1.0, any other c 1.(c − "C").
void FormatVersion(uint8_t letter, int& major, int& minor);
// The info of a file that holds section 1; ENOENT when it does not (or cannot be read).
[[nodiscard]] Result<FileInfo> ReadFileInfo(const std::string& path);

// Copies the first `count` bytes of `from` into `to` (replaced) in blocks of 2048 bytes; → the
// number of bytes copied (fewer when `from` is shorter; 0, and `to` untouched, when either cannot
// be opened or written).
[[nodiscard]] int64_t CopyFileBytes(const std::string& from, const std::string& to, int64_t count);

}  // namespace vl
