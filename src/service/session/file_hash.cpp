#include "service/session/file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vl::service {
namespace {

constexpr size_t kBuffer = 64 * 1024;

}  // namespace

FileHash::FileHash(int fd, bool behind) : fd_(fd) {
  if (!behind) return;
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno ? errno : EBADF;
    return;
  }
  own_fd_ = true;
  try {
    thread_ = std::thread([this] { Run(); });
    threaded_ = true;
  } catch (const std::system_error&) {
    threaded_ = false;  // hashed as the bytes are added
  }
}

FileHash::~FileHash() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  more_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (own_fd_) ::close(fd_);
}

void FileHash::HashUpTo(uint64_t end) {
  std::unique_lock<std::mutex> lock(mutex_);
  end_ = std::max(end_, end);
  if (!threaded_) {
    HashAvailable(lock);
    return;
  }
  lock.unlock();
  more_.notify_one();
}

void FileHash::Add(std::span<const uint8_t> bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  end_ += bytes.size();
  if (threaded_) {
    lock.unlock();
    more_.notify_one();
    return;
  }
  // Without a thread everything before was hashed at once: these bytes follow directly.
  if (error_ == 0) {
    hasher_.Update(bytes);
    hashed_ = end_;
  }
}

bool FileHash::Finish(Key32& hash, int& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  progressed_.wait(lock, [this] { return hashed_ == end_ || error_ != 0 || !threaded_; });
  if (error_ != 0 || hashed_ != end_) {
    error = error_ ? error_ : EIO;
    return false;
  }
  hash = hasher_.Final();
  return true;
}

void FileHash::HashAvailable(std::unique_lock<std::mutex>& lock) {
  while (!stop_ && error_ == 0 && hashed_ < end_) {
    const uint64_t at = hashed_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBuffer, end_ - at));
    // As large as the bytes at hand, up to kBuffer: a small file takes little.
    if (buffer_.size() < n) buffer_.resize(n);
    // Only this call touches the hasher and moves hashed_ (with a thread, only the thread calls
    // it); the lock is for end_ and the waiters.
    lock.unlock();
    size_t got = 0;
    int failed = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, buffer_.data() + got, n - got, static_cast<off_t>(at + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        failed = r == 0 ? EIO : errno;
        break;
      }
      got += static_cast<size_t>(r);
    }
    if (failed == 0) hasher_.Update({buffer_.data(), n});
    lock.lock();
    if (failed != 0)
      error_ = failed;
    else
      hashed_ = at + n;
    progressed_.notify_all();
  }
}

void FileHash::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    more_.wait(lock, [this] { return stop_ || (error_ == 0 && hashed_ < end_); });
    if (stop_) return;
    HashAvailable(lock);
  }
}

}  // namespace vl::service
