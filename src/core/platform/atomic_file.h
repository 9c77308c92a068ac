// Files the program rewrites are replaced atomically: the new contents go to a temporary file in
// the same directory, which is flushed to disk and renamed over the old file. A crash or a full
// disk leaves either the old file or the new one, never a mixture and never nothing.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Replaces (or creates) `path` with `contents`. On failure the old file is untouched, the
// temporary file is removed and the result is false with `error` (when given) saying why.
bool WriteFileAtomically(const std::string& path, std::string_view contents,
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
  bool Write(std::string_view bytes);
  bool Commit();

 private:
  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace vl
