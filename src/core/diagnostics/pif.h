// DOS program information files (Windows 3.x PIF) and DOSAPP.INI. The program rewrites the fields
// of a shipped PIF that depend on the installation; everything else keeps its bytes.
// Little-endian. The standard layout is 545 bytes:
//
//   offset  width  content
//   0       1      reserved (0)
//   1       1      checksum: low byte of the sum of bytes 2 to 368 (kept as it is when fields
//                  are rewritten)
//   2       30     window title, NUL-padded
//   32      2      maximum memory in KB
//   34      2      minimum memory in KB
//   36      63     program file name (full path), NUL-terminated
//   99      1      flags (0x10: close the window on exit)
//   101     64     start-up directory, NUL-terminated
//   165     64     program parameters of the basic section, NUL-terminated
//   229     140    screen, interrupt and shared-program settings
//   369     22     section header "MICROSOFT PIFEX": the basic section (data at 0, 369 bytes)
//   391     22     section header "WINDOWS 386 3.0" (data at 413, 104 bytes)
//   413     104    386-enhanced data: memory and priorities, flags word at +16 (bit 3, value 8:
//                  full screen), parameters at +40 (file offset 453, 64 bytes, NUL-terminated)
//   517     22     section header "WINDOWS 286 3.0" (data at 539, 6 bytes), the last
//   539     6      286 data
//
// Section header (22 bytes): name (16, NUL-padded), next header's offset (2; 0xFFFF: none), data
// offset (2), data length (2). The headers form a list from the one at 369.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/prompter.h"
#include "core/platform/result.h"

namespace vl {

inline constexpr size_t kPifSize = 545;
inline constexpr size_t kPifTitleOffset = 2;
inline constexpr size_t kPifMaxMemoryOffset = 32;
inline constexpr size_t kPifProgramOffset = 36;
inline constexpr size_t kPifStartDirOffset = 101;
inline constexpr size_t kPifParametersOffset = 165;
inline constexpr size_t kPifFirstHeaderOffset = 369;
inline constexpr size_t kPif386ParametersOffset = 453;
inline constexpr uint16_t kPifFullScreenFlag = 8;
// SetPifFullScreen looks at no more than this many bytes of a file.
inline constexpr size_t kPifScanLimit = 1023;

enum class PifResult { kDone = 0, kCannotOpen = 3, kNoProgram = 4, kShortFile = 5 };

// Rewrites the title (at most 30 characters), program path and both parameter fields of the
// first 545 bytes. kCannotOpen when the file cannot be read or cannot be replaced (the new file
// takes the place of the old one, or of the link that pointed at it).
[[nodiscard]] PifResult SetupPif(const std::string& pif_path, std::string_view parameters,
                                 const std::string& program_path, std::string_view title);
// kDone, kCannotOpen or kShortFile.
[[nodiscard]] PifResult SetPifStartDirectory(const std::string& pif_path,
                                             std::string_view directory);
// Success when the full-screen bit of the 386-enhanced section is now as asked. A file without
// that section, or whose first section is not "MICROSOFT PIFEX", is left unchanged (EINVAL).
[[nodiscard]] Status SetPifFullScreen(const std::string& pif_path, bool on);
// The same on the bytes of a file (only its first kPifScanLimit bytes are looked at).
bool SetPifFullScreenIn(std::string& bytes, bool on);

// [DOS Applications] pif_path = value in DOSAPP.INI, written only when the key is missing or holds
// another text. A failure when the file could not be written.
[[nodiscard]] Status RegisterDosWindow(const std::string& pif_path, std::string_view value);

// The message for a result of SetupPif (nothing for kDone and kShortFile).
void ShowPifError(PifResult code, std::string_view pif_path, std::string_view program_name,
                  Prompter& prompter);

// A standard 545-byte PIF for a DOS program run in a window (the shipped templates).
std::string MakeStandardPif(std::string_view title, std::string_view program);

}  // namespace vl
