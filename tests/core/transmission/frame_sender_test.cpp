// The sending policy of the framed channel on a simulated line: simulated time, seeded noise, the
// real frame codec, and a receiver that answers as the framed channel does. Nothing here waits
// on a clock, so every run of a case is the same run.
#include "core/transmission/frame_sender.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <queue>
#include <random>
#include <set>

#include "core/platform/bytes.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;
using Time = FrameSender::Time;
using std::chrono::milliseconds;

struct LineOptions {
  int rate = 9600;      // what the sender is told, from CONNECT
  double actual = 1.0;  // the line's real rate as a share of it
  double noise = 0;     // share of bytes hit, both ways
  uint32_t seed = 1;
  milliseconds latency{20};  // from a byte leaving to its arrival, each way
  // Seconds since the start in which the line toward the receiver carries nothing: what is put
  // on it meanwhile waits, as behind a modem retraining.
  double stall_from = 0, stall_to = 0;
};

struct Outcome {
  bool done = false;
  double seconds = 0;
  uint64_t sends = 0;
  uint64_t retransmissions = 0;
  uint64_t needless = 0;  // copies sent of a frame that the receiver already had
  int most_copies = 0;    // of one frame
  FrameShape shape;       // at the end
  int window = 0;         // at the end
  double Efficiency(size_t bytes, int rate) const {
    return static_cast<double>(bytes) * 10 / seconds / rate;
  }
};

// A sender and a receiver on the two ends of a line. Each direction carries one byte after the
// other at the line's rate; a frame reaches the far end `latency` after its last byte left.
// `damage` may change a frame on its way (data: toward the receiver; index: the how-manieth frame
// in that direction; at: seconds since the start), after the noise.
class SimulatedLine {
 public:
  explicit SimulatedLine(LineOptions o) : o_(o), rng_(o.seed), sender_(kMaxWindow, 1024, 12) {
    sender_.SetLineRate(o.rate);
  }
  std::function<void(bool data, int index, double at, Bytes& wire)> damage;
  FrameSender& sender() { return sender_; }

  Outcome Send(const Bytes& message, milliseconds limit = milliseconds(3'600'000)) {
    Outcome out;
    const Time start = now_;
    sender_.Add(message);
    std::map<uint8_t, int> copies;
    while (!sender_.done() && now_ - start < limit) {
      while (auto f = sender_.Next(now_)) {
        ++out.sends;
        if (f->again) ++out.retransmissions;
        if (HasArrived(f->frame.sequence)) ++out.needless;
        out.most_copies = std::max(out.most_copies, ++copies[f->frame.sequence]);
        Bytes wire;
        EncodeFrame(f->frame, f->parity, wire);
        sender_.Left(Put(true, std::move(wire)));
      }
      if (sender_.failed()) break;
      // On to the next arrival, or the sender's next look at the clock (every 50 ms, as the
      // channel's turns).
      Time next = now_ + milliseconds(50);
      if (!arrivals_.empty()) next = std::min(next, arrivals_.top().at);
      now_ = next;
      while (!arrivals_.empty() && arrivals_.top().at <= now_) {
        Arrival a = arrivals_.top();
        arrivals_.pop();
        (a.data ? receiver_decoder_ : sender_decoder_).Feed(a.wire);
      }
    }
    out.done = sender_.done();
    out.seconds = std::chrono::duration<double>(now_ - start).count();
    out.shape = sender_.shape();
    out.window = sender_.window();
    return out;
  }

 private:
  struct Arrival {
    Time at;
    uint64_t order;
    bool data;
    Bytes wire;
    bool operator>(const Arrival& b) const { return std::tie(at, order) > std::tie(b.at, b.order); }
  };

  // → when the last byte leaves.
  Time Put(bool data, Bytes wire) {
    for (uint8_t& b : wire)
      if (std::uniform_real_distribution<double>(0, 1)(rng_) < o_.noise)
        b ^= static_cast<uint8_t>(1 + rng_() % 255);
    int& index = data ? data_frames_ : acks_;
    if (damage) damage(data, index, std::chrono::duration<double>(now_ - start_).count(), wire);
    ++index;
    Time& free = data ? data_free_ : ack_free_;
    const double us = static_cast<double>(wire.size()) * 10e6 / (o_.rate * o_.actual);
    free = std::max(now_, free);
    const double begins = std::chrono::duration<double>(free - start_).count();
    if (data && begins >= o_.stall_from && begins < o_.stall_to)
      free = start_ + std::chrono::microseconds(static_cast<int64_t>(o_.stall_to * 1e6));
    free += std::chrono::microseconds(static_cast<int64_t>(us));
    const size_t size = wire.size();
    arrivals_.push({free + o_.latency, ++order_, data, std::move(wire)});
    if (!data) return free;
    // The sender reckons with the rate it was told.
    const double told_us = static_cast<double>(size) * 10e6 / o_.rate;
    told_free_ =
        std::max(now_, told_free_) + std::chrono::microseconds(static_cast<int64_t>(told_us));
    return told_free_;
  }

  bool HasArrived(uint8_t seq) const {
    const int behind = static_cast<uint8_t>(expected_ - seq);
    return (behind >= 1 && behind < 128) || early_.contains(seq);
  }

  // The receiver: every data frame it sees (new, a copy, or one whose body was lost) is answered
  // at once with the next sequence number expected, a bitmap of the frames held beyond it, and
  // the most bytes corrected in a codeword (255: a body lost).
  void OnReceived(FrameEvent&& e) {
    if (e.frame.type != FrameType::kData) return;
    int quality = 255;
    if (e.kind == FrameEvent::kFrame) {
      quality = e.corrected;
      const int d = static_cast<uint8_t>(e.frame.sequence - expected_);
      if (d == 0) {
        ++expected_;
        while (early_.erase(expected_))
          ++expected_;
      } else if (d < kMaxWindow) {
        early_.insert(e.frame.sequence);
      }
    }
    Frame ack{FrameType::kAck, 0, 0, Bytes(kAckSize, 0)};
    ack.payload[0] = expected_;
    uint32_t bitmap = 0;
    for (uint8_t seq : early_)
      bitmap |= 1u << (static_cast<uint8_t>(seq - expected_) - 1);
    PutU32(ack.payload, 1, bitmap);
    ack.payload[5] = static_cast<uint8_t>(quality);
    Bytes wire;
    EncodeFrame(ack, 16, wire);
    Put(false, std::move(wire));
  }

  LineOptions o_;
  std::mt19937 rng_;
  FrameSender sender_;
  const Time start_ = Time{} + std::chrono::hours(1);
  Time now_ = start_;
  Time data_free_ = now_, ack_free_ = now_, told_free_ = now_;
  int data_frames_ = 0, acks_ = 0;
  uint64_t order_ = 0;
  std::priority_queue<Arrival, std::vector<Arrival>, std::greater<>> arrivals_;
  uint8_t expected_ = 0;
  std::set<uint8_t> early_;
  FrameDecoder receiver_decoder_{[this](FrameEvent&& e) { OnReceived(std::move(e)); }};
  FrameDecoder sender_decoder_{[this](FrameEvent&& e) {
    if (e.kind == FrameEvent::kFrame && e.frame.type == FrameType::kAck)
      sender_.OnAck(e.frame.payload, now_);
  }};
};

Bytes Message(size_t n, uint32_t seed) {
  return test::SeededBytes(n, seed);
}

// Frames queued on a slow line behind a copy sent again were taken for lost when the copy's
// frame was acknowledged, though it was the first copy that had arrived; each of them went again,
// and the acknowledgement of each such frame did the same to the frames behind it: stretches of
// the transfer at half speed, every frame in them twice.
TEST(FrameSender, AFrameGoesAgainOnlyWhenItWasLost) {
  // The case as it came: bodies 3 and 5 lost, and the acknowledgement of 6.
  SimulatedLine line({.rate = 9600});
  line.damage = [](bool data, int index, double, Bytes& wire) {
    if ((data && (index == 3 || index == 5)) || (!data && index == 6))
      for (size_t at = 20; at < std::min<size_t>(wire.size(), 60); ++at)
        wire[at] ^= 0x55;
  };
  const Outcome scripted = line.Send(Message(40 * 1024, 1));
  ASSERT_TRUE(scripted.done);
  EXPECT_EQ(scripted.retransmissions, 2u);
  EXPECT_EQ(scripted.most_copies, 2);
  EXPECT_EQ(scripted.needless, 0u);

  // The line stalls for 6 s with frames queued on it: the time-outs send copies of all of them,
  // which queue up behind their first copies. One body lost among the first copies then costs
  // one copy more; taking the first copies' acknowledgements for those of the last copies would
  // send again every frame behind it (three times as many copies, 24 s more).
  const auto stalled = [](int lost) {
    SimulatedLine retraining({.rate = 9600, .stall_from = 6, .stall_to = 12});
    retraining.damage = [lost](bool data, int index, double, Bytes& wire) {
      if (data && index == lost)
        for (size_t at = 20; at < std::min<size_t>(wire.size(), 60); ++at)
          wire[at] ^= 0x55;
    };
    return retraining.Send(Message(40 * 1024, 1));
  };
  const Outcome clean = stalled(-1);
  ASSERT_TRUE(clean.done);
  for (int lost = 0; lost < 14; ++lost) {
    const Outcome o = stalled(lost);
    ASSERT_TRUE(o.done) << lost;
    EXPECT_LE(o.retransmissions, clean.retransmissions + 1) << "body " << lost << " lost";
    EXPECT_LE(o.seconds, clean.seconds + 3.5) << "body " << lost << " lost";
  }

  // And over seeds of noise, on a line as fast as it says and on one slower than it says.
  for (double actual : {1.0, 0.95}) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      SimulatedLine noisy({.rate = 9600, .actual = actual, .noise = 0.01, .seed = seed});
      const Outcome o = noisy.Send(Message(200 * 1024, seed));
      ASSERT_TRUE(o.done) << seed;
      EXPECT_LE(o.needless, 2u) << "seed " << seed << ", line at " << actual;
      EXPECT_LE(o.retransmissions, o.sends / 50) << "seed " << seed << ", line at " << actual;
    }
  }
}

TEST(FrameSender, ParityAndPayloadFollowTheNoise) {
  struct Case {
    double noise;
    FrameShape shape;   // after 200 KB
    double efficiency;  // at least: payload × 10 bits over the time, against the line's rate
  } cases[] = {
      {0, {0, 1024}, 0.975},
      {0.001, {8, 984}, 0.94},
      {0.01, {16, 952}, 0.90},
      {0.03, {32, 888}, 0.75},
  };
  for (const Case& k : cases) {
    SimulatedLine line({.rate = 115200, .noise = k.noise, .seed = 3});
    const Outcome o = line.Send(Message(200 * 1024, 2));
    ASSERT_TRUE(o.done) << k.noise;
    EXPECT_EQ(o.shape, k.shape) << k.noise;
    EXPECT_GE(o.Efficiency(200 * 1024, 115200), k.efficiency) << k.noise;
  }
}

TEST(FrameSender, TheWindowCoversTheRoundTrip) {
  struct Case {
    int rate;
    milliseconds latency;
    double actual;  // the line's real rate against the one told
    int at_least, at_most;
  } cases[] = {
      {9600, milliseconds(20), 1.0, 4, 4},
      {115200, milliseconds(20), 1.0, 5, 8},
      {115200, milliseconds(400), 1.0, 10, 32},
      // Acknowledgements that come back before the frame should have left, by the rate told:
      // round trips of nothing are round trips all the same.
      {115200, milliseconds(0), 1.05, 5, 8},
  };
  for (const Case& k : cases) {
    SimulatedLine line({.rate = k.rate, .actual = k.actual, .latency = k.latency});
    const size_t size = k.rate == 9600 ? 32 * 1024 : 256 * 1024;
    const Outcome o = line.Send(Message(size, 1));
    ASSERT_TRUE(o.done);
    EXPECT_GE(o.window, k.at_least) << k.rate << " " << k.latency.count();
    EXPECT_LE(o.window, k.at_most) << k.rate << " " << k.latency.count();
    EXPECT_LE(line.sender().rto_ms(), k.latency.count() * 2 + 400)
        << k.rate << " " << k.latency.count();
    // A window too small for the round trip would leave the line idle (4 frames: 40 % of it
    // with 400 ms each way); the last acknowledgement's way back is part of the time.
    EXPECT_GE(o.Efficiency(size, k.rate), 0.85) << k.rate << " " << k.latency.count();
  }
}

TEST(FrameSender, AfterTheLineWasDeadForAWhileEverythingOnTheWayGoesAgain) {
  // Four seconds in the middle of a transfer in which nothing gets through either way. The
  // transfer alone takes 18 s; the time-outs that find the line back wait at most 2.4 s more.
  SimulatedLine line({.rate = 115200});
  line.damage = [](bool, int, double at, Bytes& wire) {
    if (at >= 5 && at < 9) std::fill(wire.begin(), wire.end(), 0);
  };
  const Outcome o = line.Send(Message(200 * 1024, 4));
  ASSERT_TRUE(o.done);
  // Frames sent again one time-out at a time would take some 30 s more.
  EXPECT_LT(o.seconds, 18 + 4 + 2.4 + 1.5);
}

TEST(FrameSender, AFrameNeverAcknowledgedFailsAfterItsSends) {
  SimulatedLine line({.rate = 115200});
  line.damage = [](bool data, int, double, Bytes& wire) {
    if (!data) std::fill(wire.begin(), wire.end(), 0);
  };
  const Outcome o = line.Send(Message(3000, 5));
  EXPECT_FALSE(o.done);
  EXPECT_TRUE(line.sender().failed());
  EXPECT_EQ(line.sender().problem(), "no acknowledgement after 12 sends");
}

}  // namespace
}  // namespace vl
