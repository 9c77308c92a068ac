// A channel carries whole messages of the session protocol between the client and the service,
// in order and each exactly once: over a byte stream as frames (core/transmission/
// framed_channel.h), over the LAN as files in the spool directories (core/transmission/
// spool_channel.h), or over the Internet in HTTPS requests (core/transmission/https_channel.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vl {

// Longest message either side takes: a piece of a file with its fields and its seal (files travel
// in pieces, core/transmission/protocol.h: keep in step with kMaxSealedMessage).
inline constexpr size_t kMaxMessageSize = (256u << 10) + 1024;

enum class ChannelStatus {
  kOk,
  kTimedOut,   // nothing came from the peer in time
  kLost,       // the link went down, the peer left, or a frame could not be delivered
  kCancelled,  // the caller's progress or keep-going callback said stop
  kTooLarge,   // a message beyond kMaxMessageSize, or beyond the receive limit
};

// Bytes of the current message that reached the peer (sending) or arrived (receiving); `total`
// is 0 when it is not known yet. Returns false to stop.
using ByteProgress = std::function<bool(uint64_t done, uint64_t total)>;

class MessageChannel {
 public:
  virtual ~MessageChannel() = default;
  // Returns once the peer has the whole message.
  virtual ChannelStatus Send(std::span<const uint8_t> message, const ByteProgress& progress) = 0;
  // Waits for the next message; `timeout_ms` counts from the last sign of life of the peer.
  virtual ChannelStatus Receive(std::vector<uint8_t>& message, int timeout_ms,
                                const ByteProgress& progress) = 0;
  // Tells the peer that this side leaves (where the link can say so) and stops.
  virtual void Close() = 0;
  // Why the last call failed, in words for a log ("no carrier", "timed out after 30 s", ...).
  virtual std::string LastProblem() const = 0;
  // The last failure in the user's words, when the link knows its cause better than the session's
  // "connection lost" (a certificate refused, a proxy, a host not found); empty otherwise.
  virtual std::string FailureText() const { return {}; }
  // Bounds the messages received from now on: one longer than `bytes` (at most kMaxMessageSize)
  // ends the receiving with kTooLarge before more than `bytes` of it are held, so that a peer
  // that is not yet known cannot make this side hold more than a stage of the session needs.
  virtual void SetReceiveLimit(size_t bytes) {
    receive_limit_ = std::clamp<size_t>(bytes, 1, kMaxMessageSize);
  }
  size_t receive_limit() const { return receive_limit_; }

 protected:
  size_t receive_limit_ = kMaxMessageSize;
};

}  // namespace vl
