// The version note: what stands in for a version resource on this platform. The build stamps it
// into every program of ours (cmake/Version.cmake); the Versions page reads it back.
//
// The note lies in an ELF note section named .vlversion (SHT_NOTE, allocated, so that the linker
// also puts it in a PT_NOTE segment) and holds one note:
//
//   Offset  Width  Content
//   0       4      namesz = 9                   in the ELF file's byte order, as in every note;
//   4       4      descsz = 8                   the name and the descriptor each start on a
//   8       4      type = 1 (kVersionNoteType)  4-byte boundary
//   12      9      name: "Vendlink" and its NUL (kVersionNoteName)
//   21      3      zero padding
//   24      2      major version                the descriptor: four 16-bit numbers, always
//   26      2      minor version                little-endian
//   28      2      patch level
//   30      2      build number
//
// The four numbers stand where a version resource keeps them: major and minor are the high and
// the low word of the file version's most significant half, patch and build those of its least
// significant half.
//
// The reader takes the section by its name when the file has section headers, else the note of
// that name and type in a PT_NOTE segment (for a file whose section headers were stripped). It
// reads both ELF classes and both byte orders. Every offset and size is checked against the end of
// the file and bounded; a damaged file gives kNoNote, never a crash or a huge read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::string_view kVersionNoteSection = ".vlversion";
inline constexpr std::string_view kVersionNoteName = "Vendlink";  // written with its NUL
inline constexpr uint32_t kVersionNoteType = 1;
inline constexpr uint32_t kVersionNoteDescSize = 8;

struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t patch = 0;
  uint16_t build = 0;
  bool operator==(const FileVersion&) const = default;
};

enum class VersionLookup {
  kFound,       // the note was read
  kNotElf,      // the file does not begin with the ELF magic
  kNoNote,      // an ELF file (or one that claims to be) without a readable note
  kUnreadable,  // the file cannot be opened or read
};

struct VersionNote {
  VersionLookup lookup = VersionLookup::kUnreadable;
  FileVersion version;  // zero unless kFound
};

VersionNote ReadVersionNote(const std::string& path);
// The same over a whole file held in memory.
VersionNote ParseVersionNote(std::span<const uint8_t> image);

}  // namespace vl
