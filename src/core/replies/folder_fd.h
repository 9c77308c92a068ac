// Folders below a ReplyFolder are entered one component at a time through descriptors, never
// through a link, so that neither an archive nor anything placed in the folder can lead a write
// or a delete out of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vl {

// A descriptor that closes itself.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  bool ok() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The folder at `path`, not a link to one.
UniqueFd OpenFolder(const std::string& path);
// The folder `name` below `parent`, not a link; when `create`, made 0700 first if it is missing.
UniqueFd OpenSubfolder(int parent, const std::string& name, bool create);
// The folder that holds the last of `parts`, entered from `folder` component by component.
UniqueFd OpenParent(int folder, const std::vector<std::string>& parts, bool create);

}  // namespace vl
