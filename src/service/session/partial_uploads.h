// Uploads that a session left unfinished (the line dropped, the connection was cut), kept so that
// a later session of the same installation sending the same content goes on where the first
// stopped instead of sending it all again, and gets the same one confirmation number.
//
// Each partial upload is one private file in the state directory's partial/ folder, named
//
//   <installation: 32 hexadecimal digits>-<content id: 64 hexadecimal digits>-<size, decimal>
//
// holding the first bytes of the file as they came, in order; its length is what the service
// holds. Every part of the name is made by the service from the session's own fields, never taken
// from a peer as text. A partial upload is used by one session at a time: a session that asks for
// it takes it over, and the session that had it can write no more of it.
//
// Bounds: a file older than the age limit (by its last write) is removed, and so are the oldest
// ones beyond the number per installation and beyond the space in all, whenever a new one starts
// and when the service starts. The files in use are never removed by these bounds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace vl::service {

struct PartialLimits {
  int64_t max_age_s = 24 * 3600;
  int per_installation = 2;
  uint64_t space = uint64_t{4} << 30;
};

class PartialUploads {
 public:
  // `directory`: the folder of the partial files (made when missing).
  PartialUploads(const std::string& directory, PartialLimits limits);
  PartialUploads(const PartialUploads&) = delete;
  PartialUploads& operator=(const PartialUploads&) = delete;

  // One session's hold on a partial upload.
  struct Claim {
    std::string key;
    std::string path;
    uint64_t token = 0;
    int fd = -1;        // the session's own descriptor, read and write
    uint64_t held = 0;  // the bytes in the file when it was claimed
  };
  // Takes the partial upload of this content (a new, empty one when there is none) for the
  // caller; an earlier claim on it is void from now on. Empty with `error` (errno's words) when
  // the file cannot be opened.
  std::optional<Claim> Take(const std::string& installation, const std::string& content_id,
                            uint32_t size, std::string& error);
  enum class Written { kOk, kTakenOver, kFailed };
  // Writes `data` at `offset`, as long as the claim still holds; kFailed with errno set.
  Written Write(const Claim& claim, uint64_t offset, std::span<const uint8_t> data);
  // The session ends with the file unfinished: it stays for a later session.
  void Leave(Claim& claim);
  // The file is of no use (damaged, refused) or was moved away (stored): it goes, unless another
  // session has taken it over meanwhile.
  void Remove(Claim& claim, bool unlink_file);
  // Applies the bounds of age, number and space to the files nobody uses.
  void Sweep();

 private:
  struct Entry {
    std::mutex mutex;  // held while a piece is written, so a takeover waits for it
    uint64_t token = 0;
  };
  void SweepLocked(const std::string& keep_installation, uint64_t room_for);

  const std::string directory_;
  const PartialLimits limits_;
  std::mutex mutex_;
  uint64_t next_token_ = 1;
  std::map<std::string, std::shared_ptr<Entry>> in_use_;
};

}  // namespace vl::service
