// What a channel allows a peer that may be hostile: messages over the receive limit, messages sent
// far ahead, a stage that must be over by a deadline, a message that stops coming, and signs of
// life that are none. The hostile peer writes frames by hand on a socket pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/platform/paths.h"
#include "core/transmission/frame.h"
#include "core/transmission/framed_channel.h"
#include "core/transmission/spool_channel.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// One end of a socket pair for a channel, the other for frames written by hand; what the channel
// sends is read and dropped, so that its acknowledgements never fill the pair.
class HandPeer {
 public:
  HandPeer() {
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    channel_fd = pair[0];
    fd_ = pair[1];
    ::fcntl(channel_fd, F_SETFL, ::fcntl(channel_fd, F_GETFL) | O_NONBLOCK);
    drain_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        uint8_t buffer[4096];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        decoder_.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
      }
    });
  }
  ~HandPeer() {
    stop_ = true;
    drain_.join();
    ::close(channel_fd);
    ::close(fd_);
  }
  // The data frame numbered `sequence`; false when the pair is closed or full for a second.
  bool Data(uint8_t sequence, const Bytes& payload, bool last) {
    return Write(Frame{FrameType::kData, sequence, last ? kFrameLast : uint8_t{0}, payload});
  }
  bool Write(const Frame& frame) {
    Bytes bytes;
    EncodeFrame(frame, 0, bytes);
    return WriteBytes(bytes);
  }
  bool WriteBytes(std::span<const uint8_t> bytes) {
    const auto start = Clock::now();
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else if (MsSince(start) > 1000) {
        return false;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 20);
      }
    }
    return true;
  }
  // Data frames the channel sent, as whole messages.
  std::vector<Bytes> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  bool Released() {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
  }

  int channel_fd = -1;

 private:
  void OnFrame(FrameEvent&& e) {
    if (e.kind != FrameEvent::kFrame) return;
    if (e.frame.type == FrameType::kRelease) released_ = true;
    if (e.frame.type != FrameType::kData) return;
    partial_.insert(partial_.end(), e.frame.payload.begin(), e.frame.payload.end());
    if (e.frame.flags & kFrameLast) {
      messages_.push_back(partial_);
      partial_.clear();
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  FrameDecoder decoder_{[this](FrameEvent&& e) { OnFrame(std::move(e)); }};
  Bytes partial_;
  std::vector<Bytes> messages_;
  bool released_ = false;
  std::thread drain_;
};

FramedChannelOptions Quick() {
  FramedChannelOptions o;
  o.give_up_ms = 3000;
  return o;
}

// A message of `size` bytes in frames of `frame` bytes, numbered from `first`; → the next number.
uint8_t SendMessage(HandPeer& peer, size_t size, uint8_t first = 0, size_t frame = 1024) {
  const Bytes m = test::SeededBytes(size, static_cast<uint32_t>(size));
  uint8_t seq = first;
  for (size_t at = 0; at < size;) {
    const size_t n = std::min(frame, size - at);
    Bytes payload(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at + n));
    at += n;
    if (!peer.Data(seq++, payload, at == size)) break;
  }
  return seq;
}

TEST(ChannelLimits, AFramedMessageOverTheLimitIsRefusedWhileItArrives) {
  struct Case {
    size_t limit, size;
    ChannelStatus status;
  } cases[] = {
      {1000, 1000, ChannelStatus::kOk},
      {1000, 1001, ChannelStatus::kTooLarge},
      {300, 5000, ChannelStatus::kTooLarge},
      {kMaxMessageSize, 70000, ChannelStatus::kOk},
  };
  for (const Case& c : cases) {
    HandPeer peer;
    FramedChannel channel(peer.channel_fd, Quick());
    channel.SetReceiveLimit(c.limit);
    SendMessage(peer, c.size);
    Bytes m;
    EXPECT_EQ(channel.Receive(m, 3000, {}), c.status) << c.limit << " " << c.size;
    if (c.status == ChannelStatus::kOk) {
      EXPECT_EQ(m.size(), c.size);
    }
    if (c.status == ChannelStatus::kTooLarge) {
      EXPECT_EQ(channel.LastProblem(),
                "a message longer than " + std::to_string(c.limit) + " bytes");
      // Refused for good: nothing more is taken from this peer.
      SendMessage(peer, 10, 100);
      EXPECT_EQ(channel.Receive(m, 300, {}), ChannelStatus::kTooLarge);
    }
  }
}

TEST(ChannelLimits, AnEndlessMessageIsRefusedAfterTheLimitNotAfterTheLargestMessage) {
  HandPeer peer;
  FramedChannel channel(peer.channel_fd, Quick());
  channel.SetReceiveLimit(512);
  std::atomic<bool> stop{false};
  std::atomic<size_t> written{0};
  // Frames that never end a message, as fast as the pair takes them (at most 64 MiB).
  std::thread flood([&] {
    const Bytes payload(1024, 0x55);
    for (uint32_t i = 0; !stop && written < (64u << 20); ++i) {
      if (!peer.Data(static_cast<uint8_t>(i), payload, false)) return;
      written += payload.size();
    }
  });
  Bytes m;
  EXPECT_EQ(channel.Receive(m, 5000, {}), ChannelStatus::kTooLarge);
  stop = true;
  flood.join();
  EXPECT_LT(written.load(), 8u << 20) << "refused long before the largest message";
}

TEST(ChannelLimits, MessagesSentFarAheadAreRefusedOnceTheyPassTheLimitAndAWindow) {
  HandPeer peer;
  FramedChannel channel(peer.channel_fd, Quick());
  channel.SetReceiveLimit(1000);
  // While this side waits in vain for the acknowledgement of its own message, the peer sends
  // small whole messages, each within the limit, 40 KiB in all: the wait ends there.
  std::thread ahead([&] {
    uint8_t seq = 0;
    for (int i = 0; i < 400; ++i)
      seq = SendMessage(peer, 100, seq);
  });
  EXPECT_EQ(channel.Send(Bytes(10, 1), {}), ChannelStatus::kTooLarge);
  ahead.join();
  Bytes m;
  EXPECT_EQ(channel.Receive(m, 1000, {}), ChannelStatus::kTooLarge);
}

TEST(ChannelLimits, ALimitLoweredAfterAMessageArrivedHoldsForIt) {
  HandPeer peer;
  FramedChannel channel(peer.channel_fd, Quick());
  // Both messages are on the line before the first call, so the channel reads them at once and
  // the second waits whole in it while the limit is lowered.
  SendMessage(peer, 2000);
  SendMessage(peer, 10, 2);
  Bytes m;
  ASSERT_EQ(channel.Receive(m, 1000, {}), ChannelStatus::kOk);
  EXPECT_EQ(m.size(), 2000u);
  channel.SetReceiveLimit(5);
  EXPECT_EQ(channel.Receive(m, 1000, {}), ChannelStatus::kTooLarge);
}

TEST(ChannelLimits, TheDeadlineEndsAStageHoweverTheBytesTrickle) {
  HandPeer peer;
  FramedChannel channel(peer.channel_fd, Quick());
  Bytes frame;
  EncodeFrame(Frame{FrameType::kData, 0, kFrameLast, Bytes(100, 7)}, 8, frame);
  std::atomic<bool> stop{false};
  // One byte every 20 ms: the line never goes quiet, the frame never ends.
  std::thread trickle([&] {
    for (size_t i = 0; i < frame.size() && !stop; ++i) {
      peer.WriteBytes(std::span<const uint8_t>(frame).subspan(i, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = Clock::now();
  channel.SetDeadline(start + std::chrono::milliseconds(400));
  Bytes m;
  EXPECT_EQ(channel.Receive(m, 60000, {}), ChannelStatus::kTimedOut);
  const int took = MsSince(start);
  EXPECT_GE(took, 400);
  EXPECT_LT(took, 1900);
  EXPECT_EQ(channel.LastProblem(), "the time for this stage of the session ran out");
  // Sending to a peer that never acknowledges ends at the deadline too, not at the give-up.
  channel.SetDeadline(Clock::now() + std::chrono::milliseconds(300));
  EXPECT_EQ(channel.Send(Bytes(10, 1), {}), ChannelStatus::kTimedOut);
  stop = true;
  trickle.join();
}

TEST(ChannelLimits, AMessageThatStopsComingIsGivenUpButAnHonestPaceIsNot) {
  struct Case {
    int gap_ms;         // between the frames of a message of eight
    bool repeat_first;  // the peer sends the first frame again and again instead
    ChannelStatus status;
  } cases[] = {
      {100, false, ChannelStatus::kOk},  // longer in all than the stall limit
      {1500, false, ChannelStatus::kTimedOut},
      {100, true, ChannelStatus::kTimedOut},
  };
  for (const Case& c : cases) {
    HandPeer peer;
    FramedChannelOptions o = Quick();
    o.stall_ms = 600;
    FramedChannel channel(peer.channel_fd, o);
    std::atomic<bool> stop{false};
    std::thread pace([&] {
      for (int i = 0; i < 8 && !stop; ++i) {
        const bool last = !c.repeat_first && i == 7;
        peer.Data(c.repeat_first ? 0 : static_cast<uint8_t>(i), Bytes(50, 1), last);
        for (int waited = 0; waited < c.gap_ms && !stop; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    Bytes m;
    EXPECT_EQ(channel.Receive(m, 60000, {}), c.status) << c.gap_ms;
    if (c.status == ChannelStatus::kTimedOut) {
      EXPECT_EQ(channel.LastProblem(), "a message stopped coming for 600 ms");
    }
    stop = true;
    pace.join();
  }
}

TEST(ChannelLimits, CopiesAndEmptyAcknowledgementsAreNoSignOfLife) {
  HandPeer peer;
  FramedChannel channel(peer.channel_fd, Quick());
  SendMessage(peer, 10);
  Bytes m;
  ASSERT_EQ(channel.Receive(m, 1000, {}), ChannelStatus::kOk);
  std::atomic<bool> stop{false};
  std::thread noise([&] {
    Bytes ack(6, 0);
    ack[0] = 0;
    for (int i = 0; i < 200 && !stop; ++i) {
      peer.Data(0, Bytes(10, 1), true);  // the message this side has already
      peer.Write(Frame{FrameType::kAck, 0, 0, ack});
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
  const auto start = Clock::now();
  EXPECT_EQ(channel.Receive(m, 400, {}), ChannelStatus::kTimedOut);
  EXPECT_LT(MsSince(start), 1900);
  stop = true;
  noise.join();
}

TEST(ChannelLimits, ARefusalReachesAPeerThatWaitsForItsAcknowledgement) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  for (int fd : pair)
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  FramedChannel client(pair[0], Quick()), service(pair[1], Quick());
  std::thread refuse([&] {
    Bytes hello;
    if (service.Receive(hello, 3000, {}) == ChannelStatus::kOk) service.Refuse(Bytes{'X', 7});
  });
  EXPECT_EQ(client.Send(Bytes(100, 'H'), {}), ChannelStatus::kOk);
  Bytes answer;
  EXPECT_EQ(client.Receive(answer, 3000, {}), ChannelStatus::kOk);
  EXPECT_EQ(answer, (Bytes{'X', 7}));
  EXPECT_EQ(client.Receive(answer, 1000, {}), ChannelStatus::kLost);
  refuse.join();
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(ChannelLimits, AnAnswerReadTogetherWithTheModemsNoCarrierIsDelivered) {
  HandPeer peer;
  FramedChannelOptions o = Quick();
  o.watch = [](std::span<const uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
               .find("NO CARRIER") == std::string_view::npos;
  };
  FramedChannel channel(peer.channel_fd, o);
  // The service's last answer and the modem's word that the call is over, in one piece.
  Bytes bytes;
  EncodeFrame(Frame{FrameType::kData, 0, kFrameLast, Bytes{'X', 7}}, 8, bytes);
  const std::string no_carrier = "\r\nNO CARRIER\r\n";
  bytes.insert(bytes.end(), no_carrier.begin(), no_carrier.end());
  ASSERT_TRUE(peer.WriteBytes(bytes));
  Bytes m;
  EXPECT_EQ(channel.Receive(m, 3000, {}), ChannelStatus::kOk);
  EXPECT_EQ(m, (Bytes{'X', 7}));
  EXPECT_EQ(channel.Receive(m, 1000, {}), ChannelStatus::kLost);
  EXPECT_EQ(channel.LastProblem(), "no carrier");
}

TEST(ChannelLimits, ASpoolFileOverTheLimitIsRefusedUnread) {
  test::TempDir root;
  const std::string a = root.path() + "a/", b = root.path() + "b/";
  ASSERT_TRUE(MakeDirectories(a));
  ASSERT_TRUE(MakeDirectories(b));
  const std::string session = NewSpoolSession();
  SpoolChannel writer(a, b, session, {}), reader(b, a, session, {});
  reader.SetReceiveLimit(1000);
  ASSERT_EQ(writer.Send(Bytes(1000, 1), {}), ChannelStatus::kOk);
  ASSERT_EQ(writer.Send(Bytes(1001, 2), {}), ChannelStatus::kOk);
  Bytes got;
  ASSERT_EQ(reader.Receive(got, 1000, {}), ChannelStatus::kOk);
  EXPECT_EQ(got.size(), 1000u);
  EXPECT_EQ(reader.Receive(got, 1000, {}), ChannelStatus::kTooLarge);
  EXPECT_TRUE(test::ListDirectory(a).empty()) << "the refused file goes";
  // A file of 4 GiB (sparse: it takes no room) is refused by its size alone, at any limit.
  const std::string huge = a + SpoolFileName(session, 0);
  int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
  ::close(fd);
  EXPECT_EQ(TakeSpoolFile(huge, got), SpoolRead::kTooLarge);
  EXPECT_FALSE(FileExists(huge));
}

}  // namespace
}  // namespace vl
