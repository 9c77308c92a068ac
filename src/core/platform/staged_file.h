// A file built whole under a temporary name beside its final one, flushed once and renamed into
// place once, so that the final name always holds the old file or the new one, never a part of
// the new one. Packages are built this way, whatever the number of steps that make them.
//
// Every temporary is named ".NAME.vltmp-XXXXXX" (NAME the final name, XXXXXX made unique), is
// created 0600, and holds an exclusive lock (flock) while its writer lives. A writer that is killed
// leaves an unlocked temporary behind, which RemoveStaleTemporaries removes at the next start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace vl {

inline constexpr std::string_view kTemporaryMark = ".vltmp-";

enum class ReplaceMode {
  kReplace,       // an existing file of the final name is replaced (and its mode kept)
  kKeepExisting,  // the commit fails with EEXIST instead
};

class StagedFile {
 public:
  explicit StagedFile(std::string path);
  ~StagedFile();  // removes the temporary unless it was committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& temp_path() const { return temp_path_; }
  // The errno of the last failure (0 when there was none).
  int error() const { return error_; }

  // A failure's code is its errno, its message the cause in words.
  Status Write(std::span<const uint8_t> bytes);
  Status Write(std::string_view bytes);
  // Flushes the temporary to disk, renames it to the final name and flushes the directory.
  Status Commit(ReplaceMode mode = ReplaceMode::kReplace);

 private:
  Status Fail(int e);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Whether `name` (without directory) has the form of a temporary.
bool IsTemporaryName(std::string_view name);

// Removes the temporaries in `directory` that no writer holds any longer: regular files of this
// user whose names have the form above, never reached through a link. → how many were removed.
int RemoveStaleTemporaries(const std::string& directory);

}  // namespace vl
