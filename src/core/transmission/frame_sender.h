// The sending half of a framed channel (core/transmission/framed_channel.h) without the line
// itself: which data frame goes out next, with how much parity and how much payload, and when a
// frame counts as lost. Time is what the caller says it is, so the same policy runs on a real
// line and on a simulated one.
//
// - Loss: a frame is sent again at once when an acknowledgement shows that a frame sent after its
//   last copy has arrived while it has not (the line keeps the order of the bytes). A frame that
//   went more than once proves only what the earliest copy that may have arrived would: after a
//   time-out that is its first, since the acknowledgement may have been what was lost, and on a
//   slow line the later copy may still wait to leave behind frames that were never lost.
// - Time-out: when nothing new has been acknowledged for the retransmission time-out (RTO) since
//   the last frame sent has left the line, the frames on their way go again, oldest first, and the
//   RTO doubles. A lost acknowledgement is no reason to send a frame again while frames behind it
//   will still be answered: their acknowledgements cover it. The RTO follows the round trips of
//   frames sent once (RFC 6298).
// - Noise: each acknowledgement tells the most bytes corrected in one codeword of the frames it
//   answers, or that a body was lost. From these the sender weighs the byte error rates the line
//   may have (NoiseEstimate) and picks the parity and payload with the most payload per byte on
//   the line on average over them.
// - Window: as many frames as the line carries in one RTO, and two more; at least 4, at most the
//   window it is given; 4 when the line's rate is not known or no round trip has been measured.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/transmission/frame.h"

namespace vl {

inline constexpr int kMaxWindow = 32;  // data frames in flight
inline constexpr size_t kAckSize =
    6;  // acknowledgement payload (core/transmission/framed_channel.h)

// The parity bytes per codeword and the payload of a data frame.
struct FrameShape {
  int parity = 0;
  size_t payload = 0;
  bool operator==(const FrameShape&) const = default;
};

// The line's byte error rate as the acknowledgements tell it: a weight for each rate of a grid
// from 10^-7 to 10^-1 (ten steps a decade), into which each acknowledgement multiplies the chance
// of what it reports at that rate. Older reports count less and less (each weighs 0.995 of the
// one after it), so the estimate follows a line whose noise changes.
class NoiseEstimate {
 public:
  explicit NoiseEstimate(size_t max_payload = kFrameMaxPayload);
  // `quality`: the most bytes corrected in one codeword of `frames`, all of which arrived; or 255
  // when the body of the frame was lost.
  void Observe(int quality, std::span<const FrameShape> frames);
  // The shape with the most payload per byte on the line, on average over the rates as they are
  // weighed now: parity 0, 8, 16 or 32, and a payload that fills the codewords it takes.
  FrameShape Best();
  // The rates' mean as they are weighed now.
  double ErrorRate() const;

  static constexpr int kRates = 61;

 private:
  struct Candidate {
    FrameShape shape;
    std::array<double, kRates> efficiency{};  // payload per byte on the line at each rate
  };
  // quality, parity, payload, frames
  using Report = std::tuple<int, int, size_t, size_t>;
  void Weigh(const std::array<double, kRates>& log_chance);

  std::array<double, kRates> log_weight_{};
  std::vector<Candidate> candidates_;
  std::vector<std::pair<Report, std::array<double, kRates>>> reports_;  // their log chances
  std::optional<FrameShape> best_;                                      // until the next report
};

// A data frame to put on the line, and with how many parity bytes per codeword.
struct DataFrame {
  Frame frame;
  int parity = 0;
  bool again = false;  // a retransmission
};

class FrameSender {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;

  FrameSender(int max_window, size_t max_payload, int max_sends);

  // The line's rate in bit/s, when known: it sets the first RTO and the window.
  void SetLineRate(int bit_rate);
  // A message to send, cut into frames as they go out.
  void Add(std::span<const uint8_t> message);
  // Everything added has been acknowledged.
  bool done() const { return unsent_.empty() && in_flight_.empty(); }

  // The data frame due at `now`, if any: one known lost or timed out first, else a new one while
  // the window has room. The caller puts it on the line and says with Left when its last byte
  // will have left. Nothing while failed().
  std::optional<DataFrame> Next(Time now);
  // The next frame of what was added, whatever the window: for a message sent without waiting.
  std::optional<DataFrame> NextUnsent(Time now);
  void Left(Time leaves);
  // → whether it acknowledged something new.
  bool OnAck(std::span<const uint8_t> payload, Time now);

  // A frame went `max_sends` times without an acknowledgement.
  bool failed() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }
  // How long the oldest frame not acknowledged has waited since its first send (0: none).
  int OldestWaitMs(Time now) const;
  uint64_t acked_bytes() const { return acked_bytes_; }
  uint64_t retransmissions() const { return retransmissions_; }
  // The parity of the data frames going out now.
  int parity() const { return shape_.parity; }
  FrameShape shape() const { return shape_; }
  int window() const;
  int rto_ms() const { return rto_ms_; }
  const NoiseEstimate& noise() const { return noise_; }

 private:
  struct Outgoing {
    Frame frame;
    FrameShape shape;
    Time first_sent{};
    Time left{};  // when the last byte of its last copy left (estimated)
    int sends = 0;
    uint64_t last_order = 0;  // of its last copy, counted over all sends
    // Of the earliest copy that may have arrived: a copy sent after others that were lost for
    // certain, or else the first.
    uint64_t proven_order = 0;
    bool again = false;   // to be sent again
    bool proven = false;  // because it was lost for certain
  };
  DataFrame Cut(Time now);
  DataFrame Again(Outgoing& f);
  void Sample(Clock::duration rtt);
  int BaseRtoMs() const;

  int max_window_;
  size_t max_payload_;
  int max_sends_;
  int line_rate_ = 0;
  NoiseEstimate noise_;
  FrameShape shape_;

  std::deque<std::vector<uint8_t>> unsent_;
  size_t unsent_at_ = 0;  // in unsent_.front()
  std::deque<Outgoing> in_flight_;
  std::optional<uint8_t> last_given_;  // the sequence number of the frame Left is about
  uint8_t next_sequence_ = 0;
  uint64_t send_order_ = 0;
  Time quiet_since_{};  // the last frame left, or something new was acknowledged
  uint64_t acked_bytes_ = 0;
  uint64_t retransmissions_ = 0;
  bool measured_ = false;  // a round trip has been measured
  double srtt_ms_ = 0, rttvar_ms_ = 0;
  int rto_ms_ = 3000;
  std::string problem_;
};

}  // namespace vl
