/*
 * Extracts a four-part version number by walking ELF headers by hand, over a memory image or an
 * open file behind one Source interface. Parse checks the magic, class and byte order, then tries
 * the named note section and, failing that, the PT_NOTE segments. Both searches end in FindNoteIn,
 * which steps through the notes and fills in the version on a match. Offsets and sizes come from
 * the file itself, so they are checked against its length before use.
 */
#include "core/platform/version_note.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/platform/bytes.h"
#include "core/platform/regular_file.h"

namespace vl {
namespace {

// ELF constants, from the System V gABI.
constexpr uint8_t kElfClass32 = 1;
constexpr uint8_t kElfClass64 = 2;
constexpr uint8_t kElfDataLsb = 1;
constexpr uint8_t kElfDataMsb = 2;
constexpr uint32_t kShtNote = 7;
constexpr uint32_t kPtNote = 4;
constexpr uint16_t kShnXindex = 0xffff;

// Bounds: a program has far fewer sections and segments, and its notes and section names are a
// few kilobytes at most. Anything larger is not a file of ours, and is not read.
constexpr uint64_t kMaxHeaders = 0xffff;
constexpr uint64_t kMaxNoteArea = 64 * 1024;
constexpr uint64_t kMaxNameTable = 1024 * 1024;
constexpr uint64_t kMaxHeaderTable = 4 * 1024 * 1024;

class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Exactly out.size() bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;

  // The count is compared with what remains after the offset, because offset + count could wrap.
  // In a 100-byte source, offset 96 with count 8 fails, as 8 > 4. Checking before the resize keeps
  // a false size from causing a huge allocation.
  bool Read(uint64_t offset, uint64_t count, std::vector<uint8_t>& out) const {
    out.clear();
    if (offset > size() || count > size() - offset) return false;
    out.resize(static_cast<size_t>(count));
    return ReadAt(offset, out);
  }
};

class MemorySource : public Source {
 public:
  // Keeps a view, not a copy, so the image must outlive this object.
  explicit MemorySource(std::span<const uint8_t> image) : image_(image) {}
  uint64_t size() const override { return image_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (offset > image_.size() || out.size() > image_.size() - offset) return false;
    std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

 private:
  std::span<const uint8_t> image_;
};

// Borrows the descriptor and never closes it. The size is the one given at construction; if the
// file has shrunk since, pread returns 0 and the read fails.
class FileSource : public Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

// The file's class and byte order, and the words read in them.
struct Elf {
  // Both flags must be set before the readers below are used. They do no bounds checks: the caller
  // ensures that the bytes from `at` on are there.
  bool is64 = false;
  bool big_endian = false;

  uint16_t Half(std::span<const uint8_t> b, size_t at) const {
    return big_endian ? static_cast<uint16_t>((b[at] << 8) | b[at + 1]) : GetU16(b, at);
  }
  uint32_t Word(std::span<const uint8_t> b, size_t at) const {
    if (!big_endian) return GetU32(b, at);
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
  }
  // An address or offset: 8 bytes in ELF64, 4 in ELF32.
  uint64_t Addr(std::span<const uint8_t> b, size_t at) const {
    if (!is64) return Word(b, at);
    // The two halves swap places with the byte order: little-endian bytes 40 00 00 00 00 00 00 00
    // give first = 0x40 and second = 0, hence 0x40.
    const uint64_t first = Word(b, at), second = Word(b, at + 4);
    return big_endian ? (first << 32) | second : (second << 32) | first;
  }
};

// Rounds up to a multiple of `align`, which must not be 0: 9 with 4 gives 12 / 4 * 4 = 12. The
// callers pass 32-bit sizes widened to 64 bits, so the sum cannot wrap.
uint64_t AlignUp(uint64_t value, uint64_t align) {
  return (value + align - 1) / align * align;
}

// Looks through the notes in [offset, offset + size) for ours.
bool FindNoteIn(const Source& src, const Elf& elf, uint64_t offset, uint64_t size, uint64_t align,
                FileVersion& version) {
  if (offset >= src.size()) return false;
  // A note that lies beyond the first 64 KiB of its area is not found. The subtraction relies on
  // the offset check above.
  size = std::min({size, src.size() - offset, kMaxNoteArea});
  std::vector<uint8_t> area;
  if (!src.Read(offset, size, area)) return false;
  const uint64_t end = area.size();
  uint64_t at = 0;
  while (at + 12 <= end) {
    const uint64_t name_size = elf.Word(area, static_cast<size_t>(at));
    const uint64_t desc_size = elf.Word(area, static_cast<size_t>(at + 4));
    const uint32_t type = elf.Word(area, static_cast<size_t>(at + 8));
    const uint64_t name_at = at + 12;
    // For the stamped note, name_size 9 pads to 12, so the descriptor starts at 12 + 12 = 24 and
    // the next note at 24 + 8 = 32.
    const uint64_t desc_at = name_at + AlignUp(name_size, align);
    // This also bounds the name, which ends at or before desc_at, so the comparison below stays
    // inside the area. After a bad size the next note cannot be located, so the walk ends.
    if (desc_at > end || desc_size > end - desc_at) return false;
    const size_t name = static_cast<size_t>(name_at);
    if (name_size == kVersionNoteName.size() + 1 && area[name + kVersionNoteName.size()] == 0 &&
        std::memcmp(&area[name], kVersionNoteName.data(), kVersionNoteName.size()) == 0 &&
        type == kVersionNoteType && desc_size >= kVersionNoteDescSize) {
      // major, minor, patch, build: little-endian whatever the file's byte order.
      const std::span<const uint8_t> desc(&area[static_cast<size_t>(desc_at)],
                                          kVersionNoteDescSize);
      version = {GetU16(desc, 0), GetU16(desc, 2), GetU16(desc, 4), GetU16(desc, 6)};
      return true;
    }
    // Moves on by at least the 12 header bytes, so the loop ends even when both sizes are 0.
    at = desc_at + AlignUp(desc_size, align);
  }
  return false;
}

// Any other declared alignment, 0 and 1 included, counts as 4, so AlignUp never divides by zero.
uint64_t NoteAlign(uint64_t declared) {
  return declared == 8 ? 8 : 4;
}

// The note in the section named .vlversion.
bool FindInSections(const Source& src, const Elf& elf, std::span<const uint8_t> header,
                    FileVersion& version) {
  const uint64_t table = elf.Addr(header, elf.is64 ? 40 : 32);
  const uint16_t entry_size = elf.Half(header, elf.is64 ? 58 : 46);
  uint64_t count = elf.Half(header, elf.is64 ? 60 : 48);
  uint64_t names_index = elf.Half(header, elf.is64 ? 62 : 50);
  // Larger entries are accepted, since the table is stepped through by entry_size; smaller ones
  // would put the fields read below outside their entry.
  const uint16_t min_entry = elf.is64 ? 64 : 40;
  if (table == 0 || entry_size < min_entry) return false;

  std::vector<uint8_t> first;
  if (!src.Read(table, entry_size, first)) return false;
  // Section 0 holds the real count and name-table index when they do not fit the header.
  if (count == 0) count = elf.Addr(first, elf.is64 ? 32 : 20);
  if (names_index == kShnXindex) names_index = elf.Word(first, elf.is64 ? 40 : 24);
  // With both factors at most 0xffff, the product below cannot overflow.
  if (count == 0 || count > kMaxHeaders || names_index >= count) return false;
  if (count * entry_size > kMaxHeaderTable) return false;

  std::vector<uint8_t> headers;
  if (!src.Read(table, count * entry_size, headers)) return false;
  // Reads one field of section header `index`, which must be below count; `addr` selects a
  // class-sized value instead of a 32-bit word.
  auto field = [&](uint64_t index, size_t at64, size_t at32, bool addr) {
    const std::span<const uint8_t> h(&headers[static_cast<size_t>(index * entry_size)], entry_size);
    return addr ? elf.Addr(h, elf.is64 ? at64 : at32) : elf.Word(h, elf.is64 ? at64 : at32);
  };
  // sh_name 0/0, sh_type 4/4, sh_offset 24/16, sh_size 32/20, sh_addralign 48/32 (ELF64/ELF32).
  const uint64_t names_offset = field(names_index, 24, 16, true);
  const uint64_t names_size = std::min(field(names_index, 32, 20, true), kMaxNameTable);
  std::vector<uint8_t> names;
  if (names_offset >= src.size()) return false;
  if (!src.Read(names_offset, std::min(names_size, src.size() - names_offset), names)) return false;

  // Section 0 is reserved and describes no real section.
  for (uint64_t i = 1; i < count; ++i) {
    if (field(i, 4, 4, false) != kShtNote) continue;
    const uint64_t name = field(i, 0, 0, false);
    // The name and its NUL need 11 bytes. Testing the NUL as well keeps a longer name such as
    // ".vlversion2" from matching.
    if (name >= names.size() || names.size() - name < kVersionNoteSection.size() + 1) continue;
    const size_t n = static_cast<size_t>(name);
    if (std::memcmp(&names[n], kVersionNoteSection.data(), kVersionNoteSection.size()) != 0 ||
        names[n + kVersionNoteSection.size()] != 0)
      continue;
    if (FindNoteIn(src, elf, field(i, 24, 16, true), field(i, 32, 20, true),
                   NoteAlign(field(i, 48, 32, true)), version))
      return true;
  }
  return false;
}

// The note in a PT_NOTE segment, for a file without section headers.
bool FindInSegments(const Source& src, const Elf& elf, std::span<const uint8_t> header,
                    FileVersion& version) {
  const uint64_t table = elf.Addr(header, elf.is64 ? 32 : 28);
  const uint16_t entry_size = elf.Half(header, elf.is64 ? 54 : 42);
  const uint64_t count = elf.Half(header, elf.is64 ? 56 : 44);
  const uint16_t min_entry = elf.is64 ? 56 : 32;
  if (table == 0 || count == 0 || entry_size < min_entry) return false;
  if (count * entry_size > kMaxHeaderTable) return false;
  std::vector<uint8_t> headers;
  if (!src.Read(table, count * entry_size, headers)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const std::span<const uint8_t> h(&headers[static_cast<size_t>(i * entry_size)], entry_size);
    if (elf.Word(h, 0) != kPtNote) continue;
    // p_offset 8/4, p_filesz 32/16, p_align 48/28 (ELF64/ELF32).
    const uint64_t offset = elf.Addr(h, elf.is64 ? 8 : 4);
    const uint64_t size = elf.Addr(h, elf.is64 ? 32 : 16);
    const uint64_t align = elf.Addr(h, elf.is64 ? 48 : 28);
    // Segments holding only other notes, such as a build ID, are passed over and the search goes
    // on.
    if (FindNoteIn(src, elf, offset, size, NoteAlign(align), version)) return true;
  }
  return false;
}

VersionNote Parse(const Source& src) {
  std::vector<uint8_t> ident;
  // The magic is read on its own, so that a file under 4 bytes is kNotElf while one cut off just
  // after the magic is kNoNote.
  if (!src.Read(0, 4, ident)) return {VersionLookup::kNotElf, {}};
  if (ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F')
    return {VersionLookup::kNotElf, {}};
  // e_ident: EI_CLASS at 4, EI_DATA at 5.
  if (!src.Read(0, 16, ident)) return {VersionLookup::kNoNote, {}};
  Elf elf;
  if (ident[4] != kElfClass32 && ident[4] != kElfClass64) return {VersionLookup::kNoNote, {}};
  if (ident[5] != kElfDataLsb && ident[5] != kElfDataMsb) return {VersionLookup::kNoNote, {}};
  elf.is64 = ident[4] == kElfClass64;
  elf.big_endian = ident[5] == kElfDataMsb;
  std::vector<uint8_t> header;
  // The full header length for the class is required here because the searches read header fields
  // up to its last bytes without checking.
  if (!src.Read(0, elf.is64 ? 64 : 52, header)) return {VersionLookup::kNoNote, {}};
  FileVersion version;
  // Segments are tried after any failure in the sections, whether the table is absent, damaged or
  // lacks the note.
  if (FindInSections(src, elf, header, version) || FindInSegments(src, elf, header, version))
    return {VersionLookup::kFound, version};
  return {VersionLookup::kNoNote, {}};
}

}  // namespace

VersionNote ParseVersionNote(std::span<const uint8_t> image) {
  return Parse(MemorySource(image));
}

VersionNote ReadVersionNote(const std::string& path) {
  // Only a regular file: a FIFO placed under a companion file's name must not hang the caller.
  const RegularFile file(path);
  // The default result is kUnreadable with a zero version.
  if (!file.ok()) return {};
  return Parse(FileSource(file.fd(), static_cast<uint64_t>(file.size())));
}

}  // namespace vl
