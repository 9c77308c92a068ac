// Reading the kernel's view of the machine (/proc, /sys) the way an ordinary user may. A file is
// read only when its permissions let every user read it, so a collection started as root takes
// no more than one started by the user: no serial numbers the firmware keeps to root, nothing
// private to other users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::collector {

inline constexpr size_t kDefaultReadLimit = 4 << 20;

// The whole file (at most `limit` bytes), or nothing when it is missing, not a regular file, not
// readable by every user, or cannot be read.
std::optional<std::string> ReadPublic(const std::string& path, size_t limit = kDefaultReadLimit);
// The first line of the file without surrounding blanks; empty when it cannot be read.
std::string ReadValue(const std::string& path);
// ReadValue as a number (decimal, or hexadecimal after "0x"); `fallback` when it is not one.
int64_t ReadNumber(const std::string& path, int64_t fallback = 0);

// The names in a directory, sorted, without "." and ".."; empty when it cannot be listed.
std::vector<std::string> ListNames(const std::string& dir);
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// The last part of a link's target ("virtio_net" for .../driver); empty when it is no link.
std::string LinkName(const std::string& path);
// The link resolved to an absolute path; empty when it cannot be.
std::string RealPath(const std::string& path);

// Text helpers.
std::string Trim(std::string_view text);
// Runs of blanks become one space.
std::string Squeeze(std::string_view text);
// The lines of a text that outlives them.
std::vector<std::string_view> Lines(std::string_view text);
std::vector<std::string_view> Lines(std::string&& text) = delete;  // the views would dangle
// The lines of a file as ReadPublic reads it; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool ContainsNoCase(std::string_view text, std::string_view part);
std::string Lower(std::string_view text);
// A decimal or "0x" hexadecimal number; `fallback` when the text is not one.
int64_t ParseNumber(std::string_view text, int64_t fallback = 0);
// A hexadecimal number without prefix ("8086"); `fallback` when it is not one.
int64_t ParseHex(std::string_view text, int64_t fallback = 0);
// Kernel and firmware texts are UTF-8 (or plain bytes); the records hold CP437.
std::string Oem(std::string_view text);

}  // namespace vl::collector
