// The content id of a file on its way in, hashed on a thread of its own from the bytes already
// written to the file, so that a piece is answered without waiting for its hash: the hashing of
// one piece goes on while the next one travels. The file's bytes are read back (from the page
// cache), so no piece is held in memory for it; its buffer is a fixed 64 KiB.
//
// Without a thread (the system gives none), the bytes are hashed at once, as they are added.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/transmission/session_crypto.h"

namespace vl::service {

class FileHash {
 public:
  // Reads `fd` through a descriptor of its own, so that the caller may close `fd` at any time.
  explicit FileHash(int fd);
  // Stops the thread, whatever is left unhashed.
  ~FileHash();
  FileHash(const FileHash&) = delete;
  FileHash& operator=(const FileHash&) = delete;

  // The file holds its first `end` bytes now (more than the last call said).
  void HashUpTo(uint64_t end);
  // Waits until every byte added is hashed: the hash, or false with `error` (errno) when the
  // file could not be read back.
  [[nodiscard]] bool Finish(Key32& hash, int& error);

 private:
  void Run();
  // Hashes [hashed_, end_) in buffers of kBuffer, the lock released around each read.
  void HashAvailable(std::unique_lock<std::mutex>& lock);

  int fd_ = -1;
  Hasher hasher_;
  std::vector<uint8_t> buffer_;
  std::mutex mutex_;
  std::condition_variable more_, progressed_;
  uint64_t end_ = 0, hashed_ = 0;
  int error_ = 0;
  bool stop_ = false;
  bool threaded_ = false;
  std::thread thread_;
};

}  // namespace vl::service
