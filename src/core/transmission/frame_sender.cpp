#include "core/transmission/frame_sender.h"

#include <algorithm>
#include <cmath>

#include "core/platform/bytes.h"
#include "core/transmission/reed_solomon.h"

namespace vl {
namespace {

constexpr std::array<int, 4> kParities = {0, 8, 16, 32};
constexpr int kMinWindow = 4;
constexpr int kMinRtoMs = 300;
constexpr int kMaxRtoMs = 30000;
constexpr size_t kCrcSize = 4;
constexpr double kForget = 0.995;
constexpr uint8_t kBodyLost = 255;
constexpr size_t kReportsKept = 64;

// The grid's rates: 10^-7 … 10^-1.
double Rate(int i) {
  return std::pow(10.0, -7.0 + 0.1 * i);
}

// The chance that at most `t` of `n` bytes are wrong when each one is with chance `e`.
double AtMost(int t, size_t n, double e) {
  double term = std::pow(1 - e, static_cast<double>(n));
  double sum = term;
  for (int k = 0; k < t && static_cast<size_t>(k) < n; ++k) {
    term *= static_cast<double>(n - static_cast<size_t>(k)) / (k + 1) * e / (1 - e);
    sum += term;
  }
  return std::min(sum, 1.0);
}

// The chance that no codeword of a frame of `shape` has more than `t` wrong bytes (of those it
// can correct, at most its own). Without parity the body is one codeword that corrects nothing.
double NoCodewordOver(int t, FrameShape shape, double e) {
  const size_t body = shape.payload + kCrcSize;
  if (shape.parity == 0) return AtMost(0, body, e);
  const size_t piece = kRsMaxCodeword - static_cast<size_t>(shape.parity);
  const int fixable = std::min(t, shape.parity / 2);
  double p = 1;
  for (size_t at = 0; at < body; at += piece)
    p *= AtMost(fixable, std::min(piece, body - at) + static_cast<size_t>(shape.parity), e);
  return p;
}

}  // namespace

NoiseEstimate::NoiseEstimate(size_t max_payload) {
  // Before the first report: a line of about 3 wrong bytes in 10,000, give or take a factor 30
  // (one and a half decades).
  for (int i = 0; i < kRates; ++i) {
    const double decades = (std::log10(Rate(i)) + 3.5) / 1.5;
    log_weight_[static_cast<size_t>(i)] = -decades * decades / 2;
  }
  // Payloads that fill their last codeword; and the longest, and shorter ones without parity,
  // where only a shorter frame escapes the noise more often.
  for (int parity : kParities) {
    std::vector<size_t> payloads = {max_payload};
    if (parity == 0) {
      for (size_t n = max_payload / 2; n >= 128; n /= 2)
        payloads.push_back(n);
    } else {
      const size_t piece = kRsMaxCodeword - static_cast<size_t>(parity);
      for (size_t k = 1; k * piece - kCrcSize <= max_payload; ++k)
        payloads.push_back(k * piece - kCrcSize);
    }
    for (size_t n : payloads) {
      Candidate c{{parity, n}, {}};
      const double on_line = static_cast<double>(FrameWireSize(n, parity));
      for (int i = 0; i < kRates; ++i)
        c.efficiency[static_cast<size_t>(i)] =
            static_cast<double>(n) / on_line * NoCodewordOver(parity / 2, c.shape, Rate(i));
      candidates_.push_back(c);
    }
  }
}

void NoiseEstimate::Observe(int quality, std::span<const FrameShape> frames) {
  if (frames.empty()) return;
  // Most reports are about one frame, or a few of one shape: the chances of each report at each
  // rate are worked out once.
  const bool alike = std::all_of(frames.begin(), frames.end(),
                                 [&](const FrameShape& f) { return f == frames[0]; });
  const Report key{quality, frames[0].parity, frames[0].payload, frames.size()};
  auto cached = alike ? std::find_if(reports_.begin(), reports_.end(),
                                     [&](const auto& r) { return r.first == key; })
                      : reports_.end();
  if (cached == reports_.end()) {
    std::array<double, kRates> log_chance{};
    for (int i = 0; i < kRates; ++i) {
      const double e = Rate(i);
      double chance = 1;
      if (quality == kBodyLost) {
        chance = 1 - NoCodewordOver(frames[0].parity / 2, frames[0], e);
      } else {
        // The most corrected is `quality`: every codeword at most that, not all at most one less.
        double at_most = 1, below = quality > 0 ? 1 : 0;
        for (const FrameShape& f : frames) {
          at_most *= NoCodewordOver(quality, f, e);
          if (quality > 0) below *= NoCodewordOver(quality - 1, f, e);
        }
        chance = at_most - below;
      }
      log_chance[static_cast<size_t>(i)] = std::log(std::max(chance, 1e-300));
    }
    if (!alike) {
      Weigh(log_chance);
      return;
    }
    if (reports_.size() >= kReportsKept) reports_.erase(reports_.begin());
    reports_.emplace_back(key, log_chance);
    cached = reports_.end() - 1;
  }
  Weigh(cached->second);
}

void NoiseEstimate::Weigh(const std::array<double, kRates>& log_chance) {
  for (size_t i = 0; i < log_weight_.size(); ++i)
    log_weight_[i] = log_weight_[i] * kForget + log_chance[i];
  best_.reset();
}

FrameShape NoiseEstimate::Best() {
  if (best_) return *best_;
  const double top = *std::max_element(log_weight_.begin(), log_weight_.end());
  std::array<double, kRates> weight{};
  for (int i = 0; i < kRates; ++i)
    weight[static_cast<size_t>(i)] = std::exp(log_weight_[static_cast<size_t>(i)] - top);
  double best_value = -1;
  for (const Candidate& c : candidates_) {
    double value = 0;
    for (int i = 0; i < kRates; ++i)
      value += weight[static_cast<size_t>(i)] * c.efficiency[static_cast<size_t>(i)];
    if (value > best_value) {
      best_value = value;
      best_ = c.shape;
    }
  }
  return *best_;
}

double NoiseEstimate::ErrorRate() const {
  const double top = *std::max_element(log_weight_.begin(), log_weight_.end());
  double sum = 0, rate = 0;
  for (int i = 0; i < kRates; ++i) {
    const double w = std::exp(log_weight_[static_cast<size_t>(i)] - top);
    sum += w;
    rate += w * Rate(i);
  }
  return rate / sum;
}

FrameSender::FrameSender(int max_window, size_t max_payload, int max_sends)
    : max_window_(std::clamp(max_window, 1, kMaxWindow)),
      max_payload_(std::clamp<size_t>(max_payload, 16, kFrameMaxPayload)),
      max_sends_(max_sends),
      noise_(max_payload_),
      shape_(noise_.Best()) {}

void FrameSender::SetLineRate(int bit_rate) {
  if (bit_rate <= 0) return;
  line_rate_ = bit_rate;
  if (measured_) return;
  // Until a round trip has been measured: a second, and the time the far end's answer may take
  // on the line behind a data frame of its own and a few acknowledgements.
  const double bytes = static_cast<double>(FrameWireSize(kFrameMaxPayload, kRsMaxParity) +
                                           4 * FrameWireSize(kAckSize, kRsMaxParity));
  rto_ms_ = std::clamp(1000 + static_cast<int>(bytes * 10 * 1000 / bit_rate), kMinRtoMs, kMaxRtoMs);
}

void FrameSender::Add(std::span<const uint8_t> message) {
  unsent_.emplace_back(message.begin(), message.end());
}

int FrameSender::BaseRtoMs() const {
  if (!measured_) return rto_ms_;
  return std::clamp(static_cast<int>(srtt_ms_ + std::max(50.0, 4 * rttvar_ms_)), kMinRtoMs,
                    kMaxRtoMs);
}

int FrameSender::window() const {
  // Before a round trip has been measured the RTO is a guess, and so is the noise.
  if (line_rate_ <= 0 || !measured_) return std::min(kMinWindow, max_window_);
  const double frame_ms =
      static_cast<double>(FrameWireSize(shape_.payload, shape_.parity)) * 10 * 1000 / line_rate_;
  const int w = 2 + static_cast<int>(std::ceil(BaseRtoMs() / frame_ms));
  return std::clamp(w, std::min(kMinWindow, max_window_), max_window_);
}

int FrameSender::OldestWaitMs(Time now) const {
  if (in_flight_.empty()) return 0;
  Time oldest = in_flight_.front().first_sent;
  for (const Outgoing& f : in_flight_)
    oldest = std::min(oldest, f.first_sent);
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - oldest).count());
}

DataFrame FrameSender::Cut(Time now) {
  shape_ = noise_.Best();
  std::vector<uint8_t>& message = unsent_.front();
  const size_t n = std::min(shape_.payload, message.size() - unsent_at_);
  Outgoing f;
  f.frame.type = FrameType::kData;
  f.frame.sequence = next_sequence_++;
  f.frame.payload.assign(message.begin() + static_cast<long>(unsent_at_),
                         message.begin() + static_cast<long>(unsent_at_ + n));
  unsent_at_ += n;
  if (unsent_at_ == message.size()) {
    f.frame.flags = kFrameLast;
    unsent_.pop_front();
    unsent_at_ = 0;
  }
  f.shape = {shape_.parity, f.frame.payload.size()};
  f.first_sent = now;
  f.sends = 1;
  f.proven_order = f.last_order = ++send_order_;
  in_flight_.push_back(std::move(f));
  last_given_ = in_flight_.back().frame.sequence;
  return {in_flight_.back().frame, shape_.parity, false};
}

DataFrame FrameSender::Again(Outgoing& f) {
  // A frame keeps its payload; its parity follows the line as it is now.
  shape_ = noise_.Best();
  f.shape.parity = shape_.parity;
  ++f.sends;
  f.last_order = ++send_order_;
  // Every copy before one sent for a certain loss was lost: this is the only one that can come.
  if (f.proven) f.proven_order = f.last_order;
  f.again = f.proven = false;
  ++retransmissions_;
  last_given_ = f.frame.sequence;
  return {f.frame, f.shape.parity, true};
}

std::optional<DataFrame> FrameSender::Next(Time now) {
  if (failed()) return std::nullopt;
  auto again = [&](Outgoing& f) -> std::optional<DataFrame> {
    if (f.sends >= max_sends_) {
      problem_ = "no acknowledgement after " + std::to_string(f.sends) + " sends";
      return std::nullopt;
    }
    return Again(f);
  };
  if (!in_flight_.empty() && now - quiet_since_ >= std::chrono::milliseconds(rto_ms_)) {
    // Nothing came back for a whole RTO after the line went quiet: all that is on its way goes
    // again (the time-out is over once the first copy has left).
    for (Outgoing& f : in_flight_)
      f.again = true;
    rto_ms_ = std::min(rto_ms_ * 2, kMaxRtoMs);
    quiet_since_ = now;
  }
  // Oldest copy first.
  Outgoing* due = nullptr;
  for (Outgoing& f : in_flight_)
    if (f.again && (!due || f.last_order < due->last_order)) due = &f;
  if (due) return again(*due);
  if (!unsent_.empty() && static_cast<int>(in_flight_.size()) < window()) return Cut(now);
  return std::nullopt;
}

std::optional<DataFrame> FrameSender::NextUnsent(Time now) {
  if (unsent_.empty()) return std::nullopt;
  return Cut(now);
}

void FrameSender::Left(Time leaves) {
  if (!last_given_) return;
  for (Outgoing& f : in_flight_)
    if (f.frame.sequence == *last_given_) f.left = leaves;
  quiet_since_ = std::max(quiet_since_, leaves);
  last_given_.reset();
}

void FrameSender::Sample(Clock::duration rtt) {
  // A round trip may come out below zero: the line lets a short burst through ahead of its rate.
  const double r = std::max(0.0, std::chrono::duration<double, std::milli>(rtt).count());
  if (!measured_) {
    measured_ = true;
    srtt_ms_ = r;
    rttvar_ms_ = r / 2;
  } else {
    rttvar_ms_ = 0.75 * rttvar_ms_ + 0.25 * std::fabs(srtt_ms_ - r);
    srtt_ms_ = 0.875 * srtt_ms_ + 0.125 * r;
  }
  rto_ms_ = BaseRtoMs();
}

bool FrameSender::OnAck(std::span<const uint8_t> payload, Time now) {
  if (payload.size() != kAckSize) return false;
  const uint8_t next = payload[0];
  const uint32_t bitmap = GetU32(payload, 1);
  const int quality = payload[5];
  auto arrived = [&](uint8_t seq) {
    const int behind = static_cast<uint8_t>(next - seq);
    if (behind >= 1 && behind < 128) return true;
    const int ahead = static_cast<uint8_t>(seq - next);
    return ahead >= 1 && ahead <= 32 && (bitmap & (1u << (ahead - 1)));
  };
  uint64_t proof = 0;  // copies sent before this send order should have arrived
  std::vector<FrameShape> answered;
  for (auto it = in_flight_.begin(); it != in_flight_.end();) {
    if (!arrived(it->frame.sequence)) {
      ++it;
      continue;
    }
    if (it->sends == 1) Sample(now - it->left);
    proof = std::max(proof, it->proven_order);
    answered.push_back(it->shape);
    acked_bytes_ += it->frame.payload.size();
    it = in_flight_.erase(it);
  }
  for (Outgoing& f : in_flight_)
    if (f.last_order < proof) f.again = f.proven = true;

  if (quality == kBodyLost) {
    // The lost body is most likely the oldest frame still on its way.
    auto oldest = std::min_element(
        in_flight_.begin(), in_flight_.end(),
        [](const Outgoing& a, const Outgoing& b) { return a.last_order < b.last_order; });
    if (oldest != in_flight_.end()) noise_.Observe(quality, std::span(&oldest->shape, 1));
  } else {
    noise_.Observe(quality, answered);
  }
  if (answered.empty()) return false;
  quiet_since_ = std::max(quiet_since_, now);
  return true;
}

}  // namespace vl
