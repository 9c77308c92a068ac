#include "core/transmission/framed_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/platform/bytes.h"

namespace vl {
namespace {

constexpr int kTurnMs = 50;
// What a peer may send ahead of the messages taken, beyond the limit of one message: a window of
// frames.
constexpr size_t kHeldAhead = static_cast<size_t>(kMaxWindow) * kFrameMaxPayload;

// A write that never raises SIGPIPE: a peer that went away is an error to handle, not the end
// of the program.
ssize_t WriteSome(int fd, const uint8_t* data, size_t n) {
  ssize_t r = ::send(fd, data, n, MSG_NOSIGNAL);
  // send works only on sockets; a terminal line answers ENOTSOCK and gets a plain write.
  if (r < 0 && errno == ENOTSOCK) r = ::write(fd, data, n);
  return r;
}

std::string DurationText(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Negative for a time still to come, which MsUntilLineFree relies on and which keeps a frame still
// queued behind others from timing out.
int ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - since)
                              .count());
}

}  // namespace

std::vector<uint8_t> RefusalBytes(uint8_t next, std::span<const uint8_t> message) {
  std::vector<uint8_t> out;
  Frame ack{FrameType::kAck, 0, 0, std::vector<uint8_t>(kAckSize, 0)};
  ack.payload[0] = next;
  EncodeFrame(ack, 8, out);
  uint8_t sequence = 0;
  for (size_t at = 0; at < message.size();) {
    const size_t n = std::min(kFrameMaxPayload, message.size() - at);
    Frame data{FrameType::kData, sequence++, 0,
               std::vector<uint8_t>(message.begin() + static_cast<long>(at),
                                    message.begin() + static_cast<long>(at + n))};
    at += n;
    if (at == message.size()) data.flags = kFrameLast;
    EncodeFrame(data, 8, out);
  }
  EncodeFrame(Frame{FrameType::kRelease, 0, 0, {1}}, 8, out);
  return out;
}

FramedChannel::FramedChannel(int fd, FramedChannelOptions options)
    : fd_(fd),
      options_(std::move(options)),
      decoder_([this](FrameEvent&& e) { OnEvent(std::move(e)); }),
      sender_(options_.window, options_.frame_payload, options_.max_sends) {
  options_.frame_payload = std::clamp<size_t>(options_.frame_payload, 16, kFrameMaxPayload);
  last_read_ = last_heard_ = last_data_ = line_free_ = Clock::now();
  HintLineRate(options_.line_rate);
}

void FramedChannel::HintLineRate(int bit_rate) {
  if (bit_rate <= 0) return;
  line_rate_ = bit_rate;
  sender_.SetLineRate(bit_rate);
}

int FramedChannel::MsUntilLineFree() const {
  return std::max(0, -ElapsedMs(line_free_));
}

int FramedChannel::ControlParity() const {
  return std::max(sender_.parity(), 8);
}

FramedChannel::Clock::time_point FramedChannel::QueueFrame(const Frame& frame, int parity) {
  const size_t before = out_.size();
  EncodeFrame(frame, parity, out_);
  ++stats_.frames_sent;
  const auto now = Clock::now();
  if (line_rate_ <= 0) return now;
  // Bytes leave no faster than the line takes them: a frame counts as sent when its last byte
  // is on the line, so the time it waited behind others is no part of its round trip.
  const auto wire = std::chrono::microseconds(
      static_cast<int64_t>((out_.size() - before) * 10'000'000.0 / line_rate_));
  line_free_ = std::max(now, line_free_) + wire;
  return line_free_;
}

void FramedChannel::QueueAck() {
  if (ack_due_) {
    Frame ack;
    ack.type = FrameType::kAck;
    ack.payload.resize(kAckSize);
    ack.payload[0] = expected_;
    uint32_t bitmap = 0;
    for (const auto& [seq, f] : early_) {
      int d = static_cast<uint8_t>(seq - expected_);
      if (d >= 1 && d <= 32) bitmap |= 1u << (d - 1);
    }
    PutU32(ack.payload, 1, bitmap);
    ack.payload[5] = static_cast<uint8_t>(quality_);
    QueueFrame(ack, ControlParity());
    ack_due_ = false;
    quality_ = 0;
  }
}

void FramedChannel::QueueData(DataFrame&& f) {
  stats_.parity = f.parity;
  if (f.again) ++stats_.retransmissions;
  sender_.Left(QueueFrame(f.frame, f.parity));
}

void FramedChannel::QueueDue() {
  QueueAck();
  // Data goes out only when the line has taken what was queued before, so that an
  // acknowledgement never waits behind more than one data frame of ours.
  if (out_.size() - out_at_ > 0) return;
  if (auto f = sender_.Next(Clock::now())) QueueData(std::move(*f));
  if (sender_.failed()) Fail(sender_.problem());
}

bool FramedChannel::Fail(std::string problem) {
  // The first problem is kept, as later ones tend to follow from it.
  if (!lost_) problem_ = std::move(problem);
  lost_ = true;
  return false;
}

bool FramedChannel::Turn(int wait_ms) {
  if (lost_) return false;
  QueueDue();
  if (lost_) return false;
  if (sender_.OldestWaitMs(Clock::now()) > options_.give_up_ms)
    return Fail("no acknowledgement for " + std::to_string(options_.give_up_ms) + " ms");

  pollfd pfd{fd_, POLLIN, 0};
  if (out_at_ < out_.size()) pfd.events |= POLLOUT;
  int r = ::poll(&pfd, 1, std::max(0, wait_ms));
  if (r < 0 && errno != EINTR) return Fail(std::string("poll: ") + std::strerror(errno));
  if (r > 0 && (pfd.revents & POLLOUT)) {
    ssize_t n = WriteSome(fd_, out_.data() + out_at_, out_.size() - out_at_);
    if (n > 0) {
      out_at_ += static_cast<size_t>(n);
      if (out_at_ == out_.size()) {
        out_.clear();
        out_at_ = 0;
      }
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return Fail(std::string("write: ") + std::strerror(errno));
    }
  }
  if (r > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
    std::array<uint8_t, 4096> buffer{};
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
      auto bytes = std::span<const uint8_t>(buffer).first(static_cast<size_t>(n));
      last_read_ = Clock::now();
      const bool carrier = !options_.watch || options_.watch(bytes);
      // What came before the modem's "NO CARRIER" in the same read came over the line: the
      // service's last answer before it hung up is one.
      decoder_.Feed(bytes);
      if (!carrier) return Fail("no carrier");
    } else if (n == 0) {
      return Fail("the line was closed");
    } else if (errno != EAGAIN && errno != EINTR) {
      return Fail(errno == EIO ? std::string("the line was hung up")
                               : std::string("read: ") + std::strerror(errno));
    }
  }
  if (decoder_.buffered() > 0 && ElapsedMs(last_read_) >= options_.quiet_flush_ms) {
    decoder_.Flush();
    last_read_ = Clock::now();
  }
  if (peer_released_) return Fail("the far end left the session");
  return !lost_;
}

void FramedChannel::OnEvent(FrameEvent&& event) {
  if (event.kind == FrameEvent::kBodyLost) {
    ++stats_.frames_lost;
    if (event.frame.type == FrameType::kData) {
      ack_due_ = true;
      quality_ = 255;
    }
    return;
  }
  ++stats_.frames_received;
  stats_.bytes_corrected += static_cast<uint64_t>(event.corrected);
  switch (event.frame.type) {
    case FrameType::kData:
      OnData(event.frame, event.corrected);
      break;
    case FrameType::kAck:
      OnAck(event.frame);
      break;
    case FrameType::kRelease:
      peer_released_ = true;
      last_heard_ = Clock::now();
      break;
  }
}

bool FramedChannel::Hold(size_t n) {
  if (held_ + n > receive_limit_ + kHeldAhead) {
    TooLarge();
    return false;
  }
  held_ += n;
  return true;
}

void FramedChannel::TooLarge() {
  refusing_ = true;
  problem_ = "a message longer than " + std::to_string(receive_limit_) + " bytes";
  // What was held goes at once: the peer gets no more of this side's memory.
  partial_ = {};
  early_.clear();
  inbox_.clear();
  held_ = 0;
  ack_due_ = false;
}

void FramedChannel::OnData(Frame& frame, int corrected) {
  if (refusing_) return;
  ack_due_ = true;
  if (quality_ != 255) quality_ = std::max(quality_, corrected);
  int d = static_cast<uint8_t>(frame.sequence - expected_);
  if (d >= kMaxWindow) return;  // a copy of a frame that arrived before
  if (d > 0) {
    if (early_.contains(frame.sequence) || !Hold(frame.payload.size())) return;
    last_heard_ = last_data_ = Clock::now();
    early_.emplace(frame.sequence, std::move(frame));
    return;
  }
  if (!Hold(frame.payload.size())) return;
  last_heard_ = last_data_ = Clock::now();
  // `f` is held already.
  auto take = [this](Frame& f) {
    if (partial_.size() + f.payload.size() > receive_limit_) {
      TooLarge();
      return false;
    }
    partial_.insert(partial_.end(), f.payload.begin(), f.payload.end());
    if (f.flags & kFrameLast) {
      inbox_.push_back(std::move(partial_));
      partial_ = {};
    }
    ++expected_;
    return true;
  };
  if (!take(frame)) return;
  for (auto it = early_.find(expected_); it != early_.end(); it = early_.find(expected_)) {
    Frame f = std::move(it->second);
    early_.erase(it);
    if (!take(f)) return;
  }
}

void FramedChannel::OnAck(const Frame& frame) {
  if (sender_.OnAck(frame.payload, Clock::now())) last_heard_ = Clock::now();
}

// `progress` is asked only when the count has moved, keep_going on every turn. Either can cancel,
// and that ends the whole channel, not just the current message.
bool FramedChannel::GoOn(const ByteProgress& progress, bool moved, uint64_t done, uint64_t total) {
  if ((moved && progress && !progress(done, total)) ||
      (options_.keep_going && !options_.keep_going())) {
    cancelled_ = true;
    Abort();
    return false;
  }
  return true;
}

ChannelStatus FramedChannel::Stopped() {
  if (cancelled_) return ChannelStatus::kCancelled;
  return ChannelStatus::kLost;
}

ChannelStatus FramedChannel::Send(std::span<const uint8_t> message, const ByteProgress& progress) {
  if (lost_) return ChannelStatus::kLost;
  if (message.size() > kMaxMessageSize) {
    problem_ = "message too large";
    return ChannelStatus::kTooLarge;
  }
  sender_.Add(message);
  const uint64_t base = sender_.acked_bytes();
  uint64_t reported = 0;
  while (!sender_.done()) {
    // The peer may leave right after the acknowledgement of the last frame: it has the message.
    if (!Turn(kTurnMs)) return sender_.done() ? ChannelStatus::kOk : Stopped();
    // A peer that sends more than this side takes while it should be listening is refused now.
    if (refusing_) return ChannelStatus::kTooLarge;
    uint64_t done = sender_.acked_bytes() - base;
    if (!GoOn(progress, done != reported, done, message.size())) return ChannelStatus::kCancelled;
    reported = done;
    if (PastDeadline()) return ChannelStatus::kTimedOut;
  }
  return ChannelStatus::kOk;
}

bool FramedChannel::PastDeadline() {
  if (Clock::now() < deadline_) return false;
  problem_ = "the time for this stage of the session ran out";
  return true;
}

ChannelStatus FramedChannel::Receive(std::vector<uint8_t>& message, int timeout_ms,
                                     const ByteProgress& progress) {
  message.clear();
  // A limit lowered since the message began to arrive holds for it too.
  if (!refusing_ && partial_.size() > receive_limit_) TooLarge();
  if (refusing_) return ChannelStatus::kTooLarge;
  // A message that arrived whole is delivered even when the link went down after it.
  if (inbox_.empty() && lost_) return ChannelStatus::kLost;
  const auto start = Clock::now();
  last_heard_ = std::max(last_heard_, start);
  size_t reported = partial_.size();
  while (inbox_.empty()) {
    if (!Turn(kTurnMs)) {
      if (refusing_) return ChannelStatus::kTooLarge;
      if (inbox_.empty()) return Stopped();
      break;
    }
    if (refusing_) return ChannelStatus::kTooLarge;
    if (!GoOn(progress, partial_.size() != reported, partial_.size(), 0))
      return ChannelStatus::kCancelled;
    reported = partial_.size();
    if (!inbox_.empty()) break;
    if (PastDeadline()) return ChannelStatus::kTimedOut;
    const bool begun = !partial_.empty() || !early_.empty();
    if (begun && options_.stall_ms > 0 &&
        ElapsedMs(std::max(last_data_, start)) > options_.stall_ms) {
      problem_ = "a message stopped coming for " + DurationText(options_.stall_ms);
      return ChannelStatus::kTimedOut;
    }
    if (ElapsedMs(last_heard_) > timeout_ms) {
      problem_ = "nothing heard for " + DurationText(timeout_ms);
      return ChannelStatus::kTimedOut;
    }
  }
  message = std::move(inbox_.front());
  inbox_.pop_front();
  held_ -= message.size();
  if (message.size() > receive_limit_) {
    message.clear();
    TooLarge();
    return ChannelStatus::kTooLarge;
  }
  // The acknowledgement of the message's last frame goes out now, not with the next call.
  if (!lost_) {
    QueueDue();
    FlushOutput(0);
  }
  return ChannelStatus::kOk;
}

// Writes until out_ is empty, the time is up or a write fails. It returns false with bytes left
// over and does not set lost_ itself.
bool FramedChannel::FlushOutput(int within_ms) {
  auto start = Clock::now();
  while (out_at_ < out_.size()) {
    ssize_t n = WriteSome(fd_, out_.data() + out_at_, out_.size() - out_at_);
    if (n > 0) {
      out_at_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    int left = within_ms - ElapsedMs(start);
    if (left <= 0) break;
    pollfd pfd{fd_, POLLOUT, 0};
    ::poll(&pfd, 1, std::min(left, kTurnMs));
  }
  if (out_at_ == out_.size()) {
    out_.clear();
    out_at_ = 0;
    return true;
  }
  return false;
}

void FramedChannel::Close() {
  if (lost_) return;
  QueueDue();
  Frame release{FrameType::kRelease, 0, 0, {0}};
  QueueFrame(release, ControlParity());
  FlushOutput(1000);
  lost_ = true;
  problem_ = "closed";
}

void FramedChannel::Refuse(std::span<const uint8_t> message) {
  if (lost_) return;
  QueueAck();
  sender_.Add(message);
  while (auto f = sender_.NextUnsent(Clock::now()))
    QueueData(std::move(*f));
  Frame release{FrameType::kRelease, 0, 0, {1}};
  QueueFrame(release, ControlParity());
  FlushOutput(1000);
  lost_ = true;
  problem_ = "refused";
}

void FramedChannel::Abort() {
  // What has not been written yet is of no use to the peer any more; only the release is.
  out_.resize(out_at_);
  Frame release{FrameType::kRelease, 0, 0, {1}};
  QueueFrame(release, ControlParity());
  FlushOutput(200);
  lost_ = true;
}

}  // namespace vl
