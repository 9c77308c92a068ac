/*
 * Rewrites chosen fields of a PIF held in memory and puts the file back by atomic replacement,
 * leaving the other bytes as they were. SetupPif and SetPifStartDirectory share LoadPif and Store
 * and write at fixed offsets, which LoadPif makes valid by turning away files shorter than 545
 * bytes. The full-screen switch instead follows the list of section headers, so it works wherever
 * the 386 data lies. MakeStandardPif builds a complete file from nothing, with the same field
 * helpers and header names.
 */
#include "core/diagnostics/pif.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/diagnostics/file_io.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"
#include "core/platform/paths.h"
#include "core/platform/regular_file.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

constexpr size_t kHeaderSize = 22;
constexpr size_t kHeaderNameSize = 16;
constexpr std::string_view kBasicSection = "MICROSOFT PIFEX";
constexpr std::string_view k386Section = "WINDOWS 386 3.0";
constexpr std::string_view k286Section = "WINDOWS 286 3.0";
constexpr size_t kFlagsInSection = 16;
constexpr size_t k386DataOffset = 413;
constexpr size_t k386DataSize = 104;
constexpr size_t k286HeaderOffset = k386DataOffset + k386DataSize;
constexpr size_t k286DataOffset = k286HeaderOffset + kHeaderSize;
// Ties the section layout to the public offsets: 413 + 40 = 453 for the 386 parameters, and 413 +
// 104 + 22 = 539 for the 286 data, whose 6 bytes end at 545.
static_assert(k386DataOffset + 40 == kPif386ParametersOffset && k286DataOffset + 6 == kPifSize);
// A PIF is 545 bytes, or a little more with extensions; anything far larger is not one.
constexpr uint64_t kPifFileLimit = 1 << 20;

// Texts of `width` bytes that end in a NUL: at most width − 1 characters.
void PutTerminated(std::span<uint8_t> b, size_t offset, size_t width, std::string_view text) {
  PutTextField(b, offset, width, width - 1, text);
}

// True when the NUL-terminated name at `at` is `name`, compared from `from` on.
bool NameIs(std::span<const uint8_t> b, size_t at, std::string_view name, size_t from = 0) {
  // Once 16 bytes fit, the closing check of the NUL is in range too, as the section names here
  // have 15 characters.
  if (at + kHeaderNameSize > b.size()) return false;
  for (size_t i = from; i < name.size(); ++i)
    if (b[at + i] != static_cast<uint8_t>(name[i])) return false;
  return b[at + name.size()] == 0;
}

// Reads the whole file; `result` says why when it cannot be used. The file is rewritten by
// replacing it, so it need not be writable itself (a shipped template is placed as a link to a
// read-only file; the replacement takes the link's place).
bool LoadPif(const std::string& path, std::string& bytes, PifResult& result) {
  // `result` is set on each path that returns false and left alone on success, so callers read it
  // only after a failure.
  Result<std::string> read = ReadRegularFile(path, kPifFileLimit);
  if (!read) {
    result = PifResult::kCannotOpen;
    return false;
  }
  bytes = std::move(read).value();
  // This check keeps the fixed offsets used by the callers inside the buffer. Longer files pass,
  // and their extra bytes are written back with the rest.
  if (bytes.size() < kPifSize) {
    result = PifResult::kShortFile;
    return false;
  }
  return true;
}

// A failed write gives the same code as a failed read, so callers can't tell the two apart.
PifResult Store(const std::string& path, const std::string& bytes) {
  return WriteFileAtomically(path, bytes) ? PifResult::kDone : PifResult::kCannotOpen;
}

void PutHeader(std::span<uint8_t> b, size_t at, std::string_view name, uint16_t next, uint16_t data,
               uint16_t length) {
  PutTextField(b, at, kHeaderNameSize, kHeaderNameSize - 1, name);
  PutU16(b, at + 16, next);
  PutU16(b, at + 18, data);
  PutU16(b, at + 20, length);
}

}  // namespace

PifResult SetupPif(const std::string& pif_path, std::string_view parameters,
                   const std::string& program_path, std::string_view title) {
  // Checked before the PIF is read: a missing program gives kNoProgram even when the PIF is
  // missing too, and the PIF stays untouched.
  if (!FileExists(program_path)) return PifResult::kNoProgram;
  std::string bytes;
  PifResult result;
  if (!LoadPif(pif_path, bytes, result)) return result;
  auto b = AsWritableBytes(bytes);
  // The parameters are stored twice, in the 386-enhanced section and in the basic one, and both
  // copies must stay the same. Each holds at most 63 characters and a NUL.
  PutTerminated(b, kPif386ParametersOffset, 64, parameters);
  PutTerminated(b, kPifParametersOffset, 64, parameters);
  PutTerminated(b, kPifProgramOffset, 63, program_path);
  // The title may fill all 30 bytes with no NUL after it, unlike the terminated fields above.
  PutTextField(b, kPifTitleOffset, 30, 30, title);
  return Store(pif_path, bytes);
}

PifResult SetPifStartDirectory(const std::string& pif_path, std::string_view directory) {
  std::string bytes;
  PifResult result;
  if (!LoadPif(pif_path, bytes, result)) return result;
  PutTerminated(AsWritableBytes(bytes), kPifStartDirOffset, 64, directory);
  return Store(pif_path, bytes);
}

// Edits `bytes` in place through a view of its first 1023 bytes. The single write comes after the
// last check, so a false return leaves the bytes unchanged.
bool SetPifFullScreenIn(std::string& bytes, bool on) {
  auto b = AsWritableBytes(bytes).first(std::min(bytes.size(), kPifScanLimit));
  if (b.size() <= 368 || !NameIs(b, kPifFirstHeaderOffset, kBasicSection)) return false;
  // The list is followed from header to header; a list that loops is as good as none.
  size_t at = kPifFirstHeaderOffset;
  for (size_t hops = 0;; ++hops) {
    // Ends the walk when a header would run past the view or when more hops were made than headers
    // could fit: 1023 / 22 allows 46, so a list that points back to itself still stops.
    if (at + kHeaderSize > b.size() || hops > b.size() / kHeaderSize) return false;
    // The comparison starts at the second character, so the first byte of the section name may be
    // anything.
    if (NameIs(b, at, k386Section, 1)) break;
    const uint16_t next = GetU16(b, at + 16);
    if (next == 0xFFFF) return false;
    at = next;
  }
  // The flags word is found through the header's data offset, not a constant; in the standard
  // layout this is 413 + 16 = 429.
  const size_t flags = size_t{GetU16(b, at + 18)} + kFlagsInSection;
  if (flags + 2 > b.size()) return false;
  uint16_t word = GetU16(b, flags);
  // Only bit 3 changes: 0x0002 becomes 0x000A when switched on and 0x0002 again when switched off.
  word = on ? static_cast<uint16_t>(word | kPifFullScreenFlag)
            : static_cast<uint16_t>(word & ~kPifFullScreenFlag);
  PutU16(b, flags, word);
  return true;
}

Status SetPifFullScreen(const std::string& pif_path, bool on) {
  // Reads the file itself instead of using LoadPif, because it passes on the read error as a
  // Status and needs no minimum of 545 bytes.
  Result<std::string> read = ReadRegularFile(pif_path, kPifFileLimit);
  if (!read) return read.error();
  std::string bytes = std::move(read).value();
  const std::string before = bytes;
  if (!SetPifFullScreenIn(bytes, on)) return MakeError(EINVAL, pif_path + ": is no PIF");
  // When the bit already stands as asked, nothing is written, so the file, or a link in its place,
  // is not replaced.
  if (bytes == before) return Ok();
  return WriteFileAtomically(pif_path, bytes);
}

Status RegisterDosWindow(const std::string& pif_path, std::string_view value) {
  IniFile ini = IniFile::Load(ProfilePath(key::kDosappIni));
  if (ini.Get(key::kDosApplications, pif_path) == value) return Ok();
  ini.Set(key::kDosApplications, pif_path, value);
  return ini.Save();
}

void ShowPifError(PifResult code, std::string_view pif_path, std::string_view program_name,
                  Prompter& prompter) {
  const std::string dir(key::kVendlinkBase);
  switch (code) {
    case PifResult::kCannotOpen:
      prompter.Info(std::string(pif_path) +
                    " does not exist in the PIF directory. Please place a copy of it in the PIF "
                    "directory.");
      break;
    case PifResult::kNoProgram:
      prompter.Info(std::string(program_name) + " does not exist in the " + dir +
                    " directory. Please place a copy of it in the " + dir + " directory.");
      break;
    // Listed without a default so that a compiler can warn when a new PifResult has no case here.
    case PifResult::kDone:
    case PifResult::kShortFile:
      break;
  }
}

std::string MakeStandardPif(std::string_view title, std::string_view program) {
  std::string bytes(kPifSize, '\0');
  auto b = AsWritableBytes(bytes);
  PutTextField(b, kPifTitleOffset, 30, 30, title);
  PutU16(b, kPifMaxMemoryOffset, 640);
  PutU16(b, kPifMaxMemoryOffset + 2, 128);
  PutTerminated(b, kPifProgramOffset, 63, program);
  b[99] = 0x10;   // close the window on exit
  b[230] = 1;     // video pages
  b[232] = 0xFF;  // last interrupt vector
  b[233] = 25;    // rows
  b[234] = 80;    // columns
  // The three headers form the chain 369, 391, 517, and 0xFFFF in the last one ends it.
  // SetPifFullScreenIn relies on these links.
  PutHeader(b, kPifFirstHeaderOffset, kBasicSection, kPifFirstHeaderOffset + kHeaderSize, 0,
            kPifFirstHeaderOffset);
  PutHeader(b, kPifFirstHeaderOffset + kHeaderSize, k386Section, k286HeaderOffset, k386DataOffset,
            k386DataSize);
  // 386-enhanced data: memory limits, priorities, flags (background execution, windowed).
  const std::array<uint16_t, 9> words = {640, 128, 100, 50, 1024, 0, 1024, 0, 0x0002};
  // Nine words fill offsets 413 to 430. The last is the flags word at 429, whose full-screen bit
  // starts clear.
  for (size_t i = 0; i < words.size(); ++i)
    PutU16(b, k386DataOffset + 2 * i, words[i]);
  PutHeader(b, k286HeaderOffset, k286Section, 0xFFFF, k286DataOffset, 6);
  // Must follow the writes to bytes 2 to 368, since a later change there would not be in the sum.
  // The headers and section data from 369 on don't count.
  unsigned sum = 0;
  for (size_t i = 2; i < kPifFirstHeaderOffset; ++i)
    sum += b[i];
  b[1] = static_cast<uint8_t>(sum);
  return bytes;
}

}  // namespace vl
