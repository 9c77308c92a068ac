#include "core/diagnostics/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vl {

FileHandle::FileHandle(const std::string& path, int flags) : file_(path, flags) {}

int64_t FileHandle::Size() const {
  struct stat st {};
  if (!file_.ok() || ::fstat(file_.fd(), &st) != 0) return -1;
  return st.st_size;
}

size_t FileHandle::ReadAt(uint64_t offset, std::span<uint8_t> buffer) const {
  size_t done = 0;
  while (file_.ok() && done < buffer.size()) {
    ssize_t n = ::pread(file_.fd(), buffer.data() + done, buffer.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error look alike to the caller: a short count.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

Status WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int cause = n < 0 ? errno : EIO;
      return MakeError(cause, ErrnoText(cause));
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return Ok();
}

std::string GetTextField(std::span<const uint8_t> bytes, size_t offset, size_t width) {
  // The caller keeps offset + width within bytes, since subspan does not clamp.
  auto field = bytes.subspan(offset, width);
  auto nul = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), nul);
}

void PutTextField(std::span<uint8_t> bytes, size_t offset, size_t width, size_t max_chars,
                  std::string_view text) {
  auto field = bytes.subspan(offset, width);
  std::fill(field.begin(), field.end(), uint8_t{0});
  // Without a NUL, find gives npos and the limits decide: width 64 and max_chars 63 cut 70
  // characters to 63.
  text = text.substr(0, std::min({text.find('\0'), max_chars, width}));
  std::copy(text.begin(), text.end(), field.begin());
}

size_t FileSource::Read(std::span<uint8_t> buffer) {
  size_t n = file_.ReadAt(offset_, buffer);
  offset_ += n;
  return n;
}

}  // namespace vl
