// Small helpers for the diagnostic file formats: whole reads at an offset, whole writes, a
// descriptor that closes itself, and fixed-width text fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/diagnostics/lzss.h"
#include "core/platform/regular_file.h"

namespace vl {

// A container, PIF or section source opened for reading: only a regular file, opened without
// blocking (core/platform/regular_file.h).
class FileHandle {
 public:
  FileHandle(const std::string& path, int flags);

  bool ok() const { return file_.ok(); }
  int fd() const { return file_.fd(); }
  const FileError& error() const { return file_.error(); }
  // −1 when it cannot be told.
  int64_t Size() const;
  // The bytes at `offset` up to `buffer`'s size or the end of the file; → how many were read.
  size_t ReadAt(uint64_t offset, std::span<uint8_t> buffer) const;
  bool ReadExactlyAt(uint64_t offset, std::span<uint8_t> buffer) const {
    return ReadAt(offset, buffer) == buffer.size();
  }

 private:
  RegularFile file_;
};

// The errno of a failed write as the code.
[[nodiscard]] Status WriteAll(int fd, std::span<const uint8_t> bytes);

// Decoder input read from a file, from an offset to the end of the file.
class FileSource : public LzssSource {
 public:
  FileSource(const FileHandle& file, uint64_t offset) : file_(file), offset_(offset) {}
  size_t Read(std::span<uint8_t> buffer) override;

 private:
  const FileHandle& file_;
  uint64_t offset_;
};

// Decoder output written to a file descriptor.
class FdSink : public LzssSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(std::span<const uint8_t> bytes) override { return WriteAll(fd_, bytes).ok(); }

 private:
  int fd_;
};

// A NUL-terminated text field of `width` bytes at `offset`: the text up to its first NUL.
std::string GetTextField(std::span<const uint8_t> bytes, size_t offset, size_t width);
// Writes at most `max_chars` characters of `text` (up to its first NUL) at `offset` and zeros the
// rest of the `width` bytes; a text of `width` characters fills the field without a NUL.
void PutTextField(std::span<uint8_t> bytes, size_t offset, size_t width, size_t max_chars,
                  std::string_view text);

inline std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::span<uint8_t> AsWritableBytes(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}

}  // namespace vl
