// Messages over a byte stream: two channels on the two ends of a line made of socket pairs and a
// relay that corrupts bytes or cuts the line.
#include "core/transmission/framed_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "support/transfer_fixture.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed) {
  return test::SeededBytes(n, seed);
}

void NonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Line noise in one direction: flips each byte with the chance `rate`. Which bytes it hits, and
// how, follows from the seed, the direction and the byte's place in that direction's stream
// alone, never from how the bytes are chunked or interleaved on their way, so that a noisy case
// is the same case on every run.
class Noise {
 public:
  Noise(double rate, uint32_t seed, uint32_t direction) : rate_(rate) {
    std::seed_seq seq{seed, direction};
    rng_.seed(seq);
  }
  void Apply(uint8_t* bytes, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      const bool hit = chance_(rng_) < rate_;
      const auto flip = static_cast<uint8_t>(1 + rng_() % 255);
      if (hit) bytes[k] ^= flip;
    }
  }

 private:
  double rate_;
  std::mt19937 rng_;
  std::uniform_real_distribution<double> chance_{0, 1};
};

// Two ends, `a` and `b`; bytes between them pass a relay that adds noise of `noise` (seeded by
// `seed`) and cuts the line for good after `cut_after` bytes.
class Line {
 public:
  explicit Line(double noise = 0, long cut_after = -1, uint32_t seed = 3)
      : noise_{Noise(noise, seed, 0), Noise(noise, seed, 1)}, cut_after_(cut_after) {
    int left[2], right[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, left);
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, right);
    a = left[0];
    b = right[0];
    relay_a_ = left[1];
    relay_b_ = right[1];
    for (int fd : {a, b, relay_a_, relay_b_})
      NonBlocking(fd);
    thread_ = std::thread([this] { Relay(); });
  }
  ~Line() {
    stop_ = true;
    thread_.join();
    for (int fd : {a, b, relay_a_, relay_b_})
      if (fd >= 0) ::close(fd);
  }
  int a, b;

 private:
  void Relay() {
    long carried = 0;
    while (!stop_) {
      pollfd fds[2] = {{relay_a_, POLLIN, 0}, {relay_b_, POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        uint8_t buffer[2048];
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) continue;
        noise_[i].Apply(buffer, static_cast<size_t>(n));
        carried += n;
        if (cut_after_ >= 0 && carried > cut_after_) {
          ::shutdown(relay_a_, SHUT_RDWR);
          ::shutdown(relay_b_, SHUT_RDWR);
          return;
        }
        const int to = i == 0 ? relay_b_ : relay_a_;
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
          if (w > 0)
            done += w;
          else {
            pollfd out{to, POLLOUT, 0};
            ::poll(&out, 1, 20);
          }
        }
      }
    }
  }
  Noise noise_[2];  // a to b, b to a
  long cut_after_;
  int relay_a_, relay_b_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

FramedChannelOptions Quick() {
  FramedChannelOptions o;
  o.give_up_ms = 3000;
  return o;
}

// `b` echoes every message back, then goes on reading until the test is done: the test's last
// frame may need sending again (its acknowledgement lost to noise) after the last echo has gone
// out, and a peer that stops reading then would leave it unacknowledged for good.
struct Echo {
  Echo(FramedChannel& peer, int count) {
    thread = std::thread([this, &peer, count] {
      for (int i = 0; i < count; ++i) {
        Bytes m;
        if (peer.Receive(m, 20000, {}) != ChannelStatus::kOk) return;
        if (peer.Send(m, {}) != ChannelStatus::kOk) return;
      }
      while (!done && !peer.lost()) {
        Bytes m;
        static_cast<void>(peer.Receive(m, 50, {}));
      }
    });
  }
  ~Echo() { Stop(); }
  // Ends the echoing; the peer's channel is the caller's again.
  void Stop() {
    done = true;
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> done{false};
  std::thread thread;
};

TEST(FramedChannel, MessagesOfAnySizeGoBothWaysInOrder) {
  Line line;
  FramedChannel a(line.a, Quick()), b(line.b, Quick());
  const std::vector<size_t> sizes = {1, 1023, 1024, 1025, 70000, kMaxMessageSize};
  Echo echo(b, static_cast<int>(sizes.size()));
  for (size_t n : sizes) {
    Bytes m = Random(n, static_cast<uint32_t>(n));
    uint64_t last_done = 0;
    ASSERT_EQ(a.Send(m,
                     [&](uint64_t done, uint64_t total) {
                       EXPECT_EQ(total, n);
                       EXPECT_GE(done, last_done);
                       last_done = done;
                       return true;
                     }),
              ChannelStatus::kOk);
    EXPECT_EQ(last_done, n);
    Bytes back;
    ASSERT_EQ(a.Receive(back, 5000, {}), ChannelStatus::kOk);
    EXPECT_EQ(back, m);
  }
  EXPECT_EQ(a.stats().retransmissions, 0u);
  // Nothing longer than the longest message of the protocol is sent.
  EXPECT_EQ(a.Send(Random(kMaxMessageSize + 1, 1), {}), ChannelStatus::kTooLarge);
}

// Three messages echoed over a line with 1 % noise in both directions, the noise seeded by `seed`.
void NoisyExchange(uint32_t seed) {
  // Noise makes retransmissions; on a busy test machine they can come late, so this line is given
  // more patience than a clean one (a passing run takes no longer for it).
  FramedChannelOptions patient = Quick();
  patient.give_up_ms = 20000;
  Line line(0.01, -1, seed);
  FramedChannel a(line.a, patient), b(line.b, patient);
  Echo echo(b, 3);
  for (uint32_t message = 1; message <= 3; ++message) {
    Bytes m = Random(40000, message);
    ASSERT_EQ(a.Send(m, {}), ChannelStatus::kOk) << a.LastProblem();
    Bytes back;
    ASSERT_EQ(a.Receive(back, 20000, {}), ChannelStatus::kOk) << a.LastProblem();
    EXPECT_EQ(back, m);
  }
  // b's counts are its echoing thread's until it has ended.
  echo.Stop();
  EXPECT_GT(a.stats().bytes_corrected + b.stats().bytes_corrected, 0u);
  EXPECT_GT(a.stats().parity, 0) << "noise raises the parity";
}

class NoisyLine : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NoisyLine, NoiseInBothDirectionsIsCorrectedOrSentAgain) {
  NoisyExchange(GetParam());
}

INSTANTIATE_TEST_SUITE_P(FramedChannel, NoisyLine, ::testing::Values(3u, 17u, 40961u),
                         [](const auto& seed) { return "Seed" + std::to_string(seed.param); });

// The fixed seeds above are the cases that must hold on every run; a few seeds nobody chose look
// for what they miss. A failing seed is printed: added to the fixed ones, it is a case for good.
TEST(FramedChannel, NoiseOfFourUnchosenSeeds) {
  std::random_device entropy;
  for (int run = 0; run < 4; ++run) {
    const uint32_t seed = entropy();
    SCOPED_TRACE("noise seed " + std::to_string(seed));
    NoisyExchange(seed);
    if (HasFailure()) return;
  }
}

TEST(FramedChannel, ACleanLineDropsTheParity) {
  // A time-out counts as loss and raises the parity again; on a busy test machine a late
  // acknowledgement can cause one, so the line gets a few messages to settle down.
  constexpr int kRounds = 6;
  Line line;
  FramedChannel a(line.a, Quick()), b(line.b, Quick());
  Echo echo(b, kRounds);
  for (int round = 1; round <= kRounds; ++round) {
    ASSERT_EQ(a.Send(Random(40000, static_cast<uint32_t>(round)), {}), ChannelStatus::kOk);
    Bytes back;
    ASSERT_EQ(a.Receive(back, 5000, {}), ChannelStatus::kOk);
  }
  EXPECT_EQ(a.stats().parity, 0);
  EXPECT_EQ(a.stats().bytes_corrected, 0u);
}

TEST(FramedChannel, ACutLineEndsTheCallInsteadOfHanging) {
  Line line(0, 5000);
  FramedChannel a(line.a, Quick()), b(line.b, Quick());
  std::thread peer([&] {
    Bytes m;
    b.Receive(m, 3000, {});
  });
  EXPECT_EQ(a.Send(Random(100000, 1), {}), ChannelStatus::kLost);
  EXPECT_FALSE(a.LastProblem().empty());
  peer.join();
}

TEST(FramedChannel, APeerThatNeverAnswersIsGivenUp) {
  int pair[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  NonBlocking(pair[0]);
  FramedChannelOptions o = Quick();
  o.give_up_ms = 800;
  FramedChannel a(pair[0], o);
  EXPECT_EQ(a.Send(Random(3000, 1), {}), ChannelStatus::kLost);
  EXPECT_EQ(a.LastProblem(), "no acknowledgement for 800 ms");
  Bytes m;
  FramedChannel c(pair[0], o);
  EXPECT_EQ(c.Receive(m, 200, {}), ChannelStatus::kTimedOut);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(FramedChannel, CancelFromTheProgressTellsThePeer) {
  Line line;
  FramedChannel a(line.a, Quick()), b(line.b, Quick());
  ChannelStatus peer_status = ChannelStatus::kOk;
  std::thread peer([&] {
    Bytes m;
    peer_status = b.Receive(m, 5000, {});
  });
  EXPECT_EQ(a.Send(Random(200000, 1), [](uint64_t done, uint64_t) { return done < 20000; }),
            ChannelStatus::kCancelled);
  peer.join();
  EXPECT_EQ(peer_status, ChannelStatus::kLost);
  EXPECT_TRUE(b.peer_released());
}

TEST(FramedChannel, KeepGoingStopsAWait) {
  Line line;
  int calls = 0;
  FramedChannelOptions o = Quick();
  o.keep_going = [&] { return ++calls < 5; };
  FramedChannel a(line.a, o);
  Bytes m;
  EXPECT_EQ(a.Receive(m, 5000, {}), ChannelStatus::kCancelled);
  EXPECT_EQ(calls, 5);
}

}  // namespace
}  // namespace vl
