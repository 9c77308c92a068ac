/*
 * Reads small text files, directories and links from the kernel's view of the machine and turns
 * them into trimmed strings, lines and numbers. File contents come in through ReadPublic, which
 * applies the permission rule; ReadValue and ReadLines build on it, and ReadNumber passes
 * ReadValue's text to ParseNumber. A failure is not reported as an error: the caller gets an empty
 * result, false or its own fallback. No state is kept between calls.
 */
#include "system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "core/platform/codepage.h"

namespace vl::collector {

// The checks use fstat on the open descriptor, so they hold for the very file that is read, even
// if the path changes meanwhile. A text longer than the limit is cut without notice.
std::optional<std::string> ReadPublic(const std::string& path, size_t limit) {
  // Non-blocking, so that a device or a pipe where a file was expected cannot stall the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Root can open a file of mode 0400, so a successful open proves nothing here; the read bit for
  // others decides.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IROTH)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[8192];
  while (out.size() < limit) {
    // With a limit of 10000 the first read asks for 8192 bytes and, if it gets them, the next for
    // 1808.
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Some attributes refuse to be read in some states (a link speed while the link is down).
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string ReadValue(const std::string& path) {
  auto text = ReadPublic(path, 64 * 1024);
  if (!text) return {};
  std::string_view v = *text;
  return Trim(v.substr(0, v.find('\n')));
}

int64_t ReadNumber(const std::string& path, int64_t fallback) {
  std::string v = ReadValue(path);
  return v.empty() ? fallback : ParseNumber(v, fallback);
}

std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  // readdir gives no fixed order. Sorting is by bytes, so "cpu10" comes before "cpu2".
  std::sort(names.begin(), names.end());
  return names;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LinkName(const std::string& path) {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the target's length comes from its result alone.
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string_view target(buf, static_cast<size_t>(n));
  size_t slash = target.find_last_of('/');
  return std::string(slash == std::string_view::npos ? target : target.substr(slash + 1));
}

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out = resolved;
  std::free(resolved);
  return out;
}

std::string Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

// A blank is only remembered, then written before the next visible character. Trimming first means
// none can remain at either end.
std::string Squeeze(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : Trim(text)) {
    bool is_blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (is_blank) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// A final newline adds no empty line, but empty lines inside stay: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
  const std::string text = ReadPublic(path).value_or("");
  std::vector<std::string> lines;
  for (std::string_view line : Lines(text))
    lines.emplace_back(line);
  return lines;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

// Reading stops at the first character that is no digit, so "512 KB" gives 512 and "0x1F" gives
// 31. A value too large for int64_t gives the fallback.
int64_t ParseNumber(std::string_view text, int64_t fallback) {
  std::string t = Trim(text);
  std::string_view v = t;
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    v.remove_prefix(2);
    base = 16;
  }
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value, base);
  return ec == std::errc() && ptr != v.data() ? value : fallback;
}

// Unlike in ParseNumber, the whole text must be digits: "8086" gives 32902, "80 86" the fallback.
int64_t ParseHex(std::string_view text, int64_t fallback) {
  std::string t = Trim(text);
  std::string_view v = t;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 16);
  return ec == std::errc() && ptr == v.data() + v.size() && !v.empty() ? value : fallback;
}

std::string Oem(std::string_view text) {
  return Utf8ToCp437(text);
}

}  // namespace vl::collector
