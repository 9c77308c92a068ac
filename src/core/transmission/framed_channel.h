// Messages over a byte stream: each message is cut into data frames of up to 1024 bytes
// (core/transmission/frame.h), sent with a window of frames in flight and acknowledged by the
// peer, so that a slow line is kept busy and a frame lost to noise is sent again.
//
// Acknowledgement payload (6 bytes):
//
//   offset  width  content
//   0       1      the next sequence number expected: every data frame before it has arrived
//   1       4      bit i set: the frame numbered next + 1 + i has arrived as well
//   5       1      the most bytes corrected in one codeword of the data frames that arrived since
//                  the last acknowledgement; 255 when a data frame's body could not be corrected
//
// Release payload (1 byte): 0 the sender ends the session, 1 it gives up (cancel or error).
//
// The sending policy is core/transmission/frame_sender.h: selective repeat, a frame sent again as
// soon as a frame sent after it is known to have arrived, a retransmission time-out for when no
// acknowledgement comes, and the parity, payload and window chosen from what the acknowledgements
// tell of the line's noise. The channel gives up on a frame after `max_sends` sends or
// `give_up_ms` without an acknowledgement.
//
// A receiver that may face a hostile peer bounds what it holds: a message longer than the receive
// limit is refused as soon as it grows past it, and what the peer sends ahead of the messages taken
// (whole messages waiting, frames that came early) never exceeds the limit and one window of
// frames. Only frames that move the session on count as signs of life (new data, an
// acknowledgement of something sent, a release): copies and empty acknowledgements keep no wait
// going.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/transmission/frame.h"
#include "core/transmission/frame_sender.h"
#include "core/transmission/message_channel.h"

namespace vl {

struct FramedChannelOptions {
  // bit/s of the line, when known: it sets the first retransmission time-out and the window
  int line_rate = 0;
  // The most data frames in flight, at most 32 (core/transmission/frame_sender.h: the sender keeps
  // as many as the line needs, and 4 without a line rate).
  int window = kMaxWindow;
  size_t frame_payload = kFrameMaxPayload;  // the longest payload a data frame carries
  int max_sends = 12;
  int give_up_ms = 60000;
  int quiet_flush_ms = 300;  // silence after which a half-received frame is given up
  // Inside a message being received: the longest wait for its next new frame (0: no limit), so
  // that a peer that has begun a message keeps sending it.
  int stall_ms = 0;
  // Called between waits of at most 50 ms; false stops the call in progress (cancel).
  std::function<bool()> keep_going;
  // Sees every byte read; false means the link is gone (a modem's "NO CARRIER") once the frames
  // read with it have been taken.
  std::function<bool(std::span<const uint8_t>)> watch;
};

// The bytes with which a side that keeps no channel for a peer refuses it: an acknowledgement of
// every data frame before `next`, `message` in data frames numbered from 0, and a release (code
// 1, gives up).
std::vector<uint8_t> RefusalBytes(uint8_t next, std::span<const uint8_t> message);

struct FramedChannelStats {
  uint64_t frames_sent = 0;
  uint64_t retransmissions = 0;
  uint64_t frames_received = 0;
  uint64_t frames_lost = 0;  // bodies that could not be corrected
  uint64_t bytes_corrected = 0;
  int parity = 0;  // of the last data frame sent
};

class FramedChannel : public MessageChannel {
 public:
  using Clock = std::chrono::steady_clock;

  // `fd` is a non-blocking stream (serial line, socket); the channel does not own it.
  FramedChannel(int fd, FramedChannelOptions options);

  // kTooLarge when the peer, meanwhile, sent more than the receive limit allows.
  ChannelStatus Send(std::span<const uint8_t> message, const ByteProgress& progress) override;
  ChannelStatus Receive(std::vector<uint8_t>& message, int timeout_ms,
                        const ByteProgress& progress) override;
  void Close() override;
  std::string LastProblem() const override { return problem_; }

  // Release with code 1 (give up), without waiting for anything.
  void Abort();
  // Sends a short message (an error) once, without waiting for its acknowledgement, and leaves
  // with a release: for a peer that is refused and may not be listening.
  void Refuse(std::span<const uint8_t> message);
  // Send and Receive end with kTimedOut once `deadline` has passed: the stage of the session
  // that is under way must be over by then, however the peer paces its bytes.
  // Clock::time_point::max() for none.
  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  // The line's rate as the peer told it: it sets the retransmission time-out until a round trip
  // has been measured.
  void HintLineRate(int bit_rate);
  const FramedChannelStats& stats() const { return stats_; }
  // The session cannot go on: the link went down, the peer left, or this side stopped.
  bool lost() const { return lost_; }
  // How long what was written may still take to leave at the line's rate (0 when the rate is
  // not known).
  int MsUntilLineFree() const;
  bool peer_released() const { return peer_released_; }

 private:
  // One round: write what is due, wait up to `wait_ms` for the line, read and handle what came.
  // False when the link is lost.
  bool Turn(int wait_ms);
  void OnEvent(FrameEvent&& event);
  void OnData(Frame& frame, int corrected);
  void OnAck(const Frame& frame);
  // Counts `n` more bytes held for messages not yet taken; false (and the peer refused) past the
  // limit.
  bool Hold(size_t n);
  void TooLarge();
  void QueueAck();
  // → when the frame's last byte will have left, as far as the line's rate tells.
  Clock::time_point QueueFrame(const Frame& frame, int parity);
  void QueueData(DataFrame&& frame);
  void QueueDue();
  bool Fail(std::string problem);
  ChannelStatus Stopped();
  // Asks the caller's progress (when `moved`) and keep-going callbacks; on a stop the peer is
  // told and false returned.
  bool GoOn(const ByteProgress& progress, bool moved, uint64_t done, uint64_t total);
  int ControlParity() const;
  bool FlushOutput(int within_ms);
  // True (with the problem noted) once the deadline has passed.
  bool PastDeadline();

  int fd_;
  FramedChannelOptions options_;
  FrameDecoder decoder_;
  FramedChannelStats stats_;
  std::string problem_;
  bool lost_ = false;
  bool cancelled_ = false;
  bool peer_released_ = false;
  std::vector<uint8_t> out_;
  size_t out_at_ = 0;
  Clock::time_point last_read_{};
  Clock::time_point last_heard_{};  // last frame from the peer that moved the session on
  Clock::time_point last_data_{};   // last new data frame from the peer
  Clock::time_point deadline_ = Clock::time_point::max();
  int line_rate_ = 0;
  Clock::time_point line_free_{};  // when what is queued will have left at the line's rate

  FrameSender sender_;

  // Receiving.
  uint8_t expected_ = 0;
  std::map<uint8_t, Frame> early_;
  std::vector<uint8_t> partial_;
  std::deque<std::vector<uint8_t>> inbox_;
  size_t held_ = 0;        // payload bytes in inbox_, partial_ and early_
  bool refusing_ = false;  // a message over the limit came: nothing more is taken in
  bool ack_due_ = false;
  int quality_ = 0;
};

}  // namespace vl
