// The content id of a file on its way in. For a file of several pieces it is hashed on a thread
// of its own from the bytes already written to the file, so that a piece is answered without
// waiting for its hash: the hashing of one piece goes on while the next one travels. Those bytes
// are read back (from the page cache) through a descriptor of its own, so no piece is held in
// memory for it; its buffer takes 64 KiB at most.
//
// Without a thread (a file of one piece, for which a thread would only be waited for, or the
// system gives none) the bytes are hashed at once as they are added, from the caller's memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/transmission/session_crypto.h"

namespace vl::service {

class FileHash {
 public:
  // The file open as `fd`, empty so far. With `behind`, the caller may close `fd` at any time;
  // without, `fd` must stay open while this lasts.
  FileHash(int fd, bool behind);
  // Stops the thread, whatever is left unhashed.
  ~FileHash();
  FileHash(const FileHash&) = delete;
  FileHash& operator=(const FileHash&) = delete;

  // The file holds its first `end` bytes now, written before (an earlier session's): read back.
  void HashUpTo(uint64_t end);
  // `bytes` were just written to the file after all that was added so far.
  void Add(std::span<const uint8_t> bytes);
  // Waits until every byte added is hashed: the hash, or false with `error` (errno) when the
  // file could not be read back.
  [[nodiscard]] bool Finish(Key32& hash, int& error);

 private:
  void Run();
  // Hashes [hashed_, end_) read back from the file, a buffer at a time, the lock released around
  // each read.
  void HashAvailable(std::unique_lock<std::mutex>& lock);

  int fd_ = -1;
  bool own_fd_ = false;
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
