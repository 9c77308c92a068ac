// Files the program rewrites are replaced atomically: the new contents go to a temporary file in
// the same directory, which is flushed to disk and renamed over the old file. A crash or a full
// disk leaves either the old file or the new one, never a mixture and never nothing.
//
// A file made here is private to the user (0600): the program's files hold names, addresses,
// requests and diagnostics. A file that is replaced keeps the mode it had.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Replaces (or creates) `path` with `contents`. On failure the old file is untouched, the
// temporary file is removed and the result is false with `error` (when given) saying why.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view contents,
                                       std::string* error = nullptr);

// Reads a whole file into `out`. False (and `out` empty) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);

// A temporary file beside `path`, for callers that build a replacement themselves (for instance
// by copying a large file piece by piece). Commit() flushes, closes and renames it over `path`;
// the destructor removes it when it was not committed.
class AtomicReplacement {
 public:
  explicit AtomicReplacement(std::string path);
  ~AtomicReplacement();
  AtomicReplacement(const AtomicReplacement&) = delete;
  AtomicReplacement& operator=(const AtomicReplacement&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_path_; }
  [[nodiscard]] bool Write(std::string_view bytes);
  [[nodiscard]] bool Commit();
  // The system's error number of the first step that failed (0 while none has).
  int error() const { return error_; }

 private:
  bool Fail();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

}  // namespace vl
