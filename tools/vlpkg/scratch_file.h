// A private temporary file for a command that needs a section as a file of its own; removed when
// it goes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vl::vlpkg {

class ScratchFile {
 public:
  explicit ScratchFile(const char* purpose) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/vlpkg-" + purpose + "-XXXXXX";
    int fd = ::mkstemp(path_.data());
    if (fd < 0)
      path_.clear();
    else
      ::close(fd);
  }
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // Empty when no file could be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vl::vlpkg
