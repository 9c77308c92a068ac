// Opening files that come from outside: packages, request files read from packages, launch files,
// update files, attachments. A name may be anything, and an open of a FIFO blocks until a writer
// comes, a read of a device may never end. So the file is looked at first, opened without
// blocking (O_NONBLOCK, O_NOCTTY), checked again on the open descriptor (fstat), and used only
// when it is a regular file; the descriptor then blocks again as usual.
#pragma once

#include <cstdint>
#include <string>

#include "core/platform/result.h"

namespace vl {

// Why a file could not be used.
enum class FileProblem {
  kNone = 0,
  kNoSuchFile,        // ENOENT, ENOTDIR
  kIsDirectory,       //
  kNotRegular,        // a FIFO, a device, a socket
  kPermissionDenied,  // EACCES, EPERM
  kTooLarge,          // larger than the caller accepts
  kReadError,         // any other failure of open or read; errno_value says which
};

struct FileError {
  FileProblem problem = FileProblem::kNone;
  int errno_value = 0;
  explicit operator bool() const { return problem != FileProblem::kNone; }
  // In words, for messages: "no such file", "is a directory", "permission denied", ...
  std::string Text() const;
  // As the error of a Result: the problem as its code, Text() as its message.
  Error AsError() const { return MakeError(problem, Text()); }
};

// A descriptor of a regular file, opened as above; closed when it goes.
class RegularFile {
 public:
  RegularFile() = default;
  // `flags` are the access mode and flags of open(2); O_CREAT is not for this class.
  explicit RegularFile(const std::string& path, int flags = 0);
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The size when it was opened.
  int64_t size() const { return size_; }
  const FileError& error() const { return error_; }
  // Gives up the descriptor to the caller.
  int Release();

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  FileError error_;
};

// strerror(errno_value) as it reads inside a sentence: "no space left on device".
std::string ErrnoText(int errno_value);

// What the user can do about a file that could not be written for the cause `errno_value`, as
// one or two sentences that end in "then try again.": a full disk, a folder the user may not
// write in, a disk that is read-only, a folder that has gone.
std::string WriteFailureAdvice(int errno_value);

// The whole of a regular file of at most `limit` bytes; otherwise an error whose code is the
// FileProblem and whose message is FileError::Text().
[[nodiscard]] Result<std::string> ReadRegularFile(const std::string& path, uint64_t limit);

// Whether `path` names a regular file (links followed), found out without blocking.
FileError CheckRegularFile(const std::string& path);

}  // namespace vl
