// The line codes under the frames: CRC-32, Reed-Solomon, and the frame format with its decoder.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/transmission/crc32.h"
#include "core/transmission/frame.h"
#include "core/transmission/reed_solomon.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed) {
  return test::SeededBytes(n, seed);
}

// 0xCBF43926 is the published check value of CRC-32 for the nine digits.
TEST(Crc32, CheckValueAndContinuation) {
  const std::string text = "123456789";
  std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(Crc32(b), 0xCBF43926u);
  // The second argument is the CRC of the bytes before, so "1234" and then "56789" must give the
  // same value as one run over the whole.
  EXPECT_EQ(Crc32(b.subspan(4), Crc32(b.first(4))), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(ReedSolomon, CorrectsUpToHalfTheParityAnywhereInTheCodeword) {
  std::mt19937 rng(11);
  for (int parity : {4, 8, 16, 32}) {
    for (int trial = 0; trial < 300; ++trial) {
      // k runs from 1 to 255 − parity, so data and parity together never exceed the 255 bytes of a
      // codeword: with parity 32, k ends at 223.
      const size_t k = 1 + rng() % (255 - parity);
      Bytes cw = Random(k, rng());
      cw.resize(k + static_cast<size_t>(parity));
      // The parity is written into the tail of the same buffer, so the resize has to come before
      // the spans are taken; a later one could move the bytes away from under them.
      RsEncode(std::span<const uint8_t>(cw).first(k), std::span<uint8_t>(cw).subspan(k));
      const Bytes clean = cw;
      EXPECT_EQ(RsDecode(cw, parity), 0);
      std::set<size_t> where;
      // From none up to half the parity, inclusive: parity 4 gives rng() % 3, so 0, 1 or 2 errors.
      const size_t errors = rng() % (parity / 2 + 1);
      // The set keeps the places distinct. A place drawn twice would leave fewer damaged bytes
      // than the count the decoder is expected to return.
      while (where.size() < errors)
        where.insert(rng() % cw.size());
      // The mask is 1 to 255, never 0, so each chosen byte really changes.
      for (size_t at : where)
        cw[at] ^= static_cast<uint8_t>(1 + rng() % 255);
      ASSERT_EQ(RsDecode(cw, parity), static_cast<int>(errors)) << parity << " " << k;
      EXPECT_EQ(cw, clean);
    }
  }
}

TEST(ReedSolomon, TooManyErrorsLeaveTheCodewordAsItWas) {
  std::mt19937 rng(12);
  int refused = 0;
  // Parity 16 mends 8 bytes and each trial makes 12 hits. Places may repeat here, so now and then
  // fewer than 12 bytes are damaged; the bound of 190 leaves room for that too.
  for (int trial = 0; trial < 200; ++trial) {
    Bytes cw = Random(200, rng());
    cw.resize(216);
    RsEncode(std::span<const uint8_t>(cw).first(200), std::span<uint8_t>(cw).subspan(200));
    for (int e = 0; e < 12; ++e)
      cw[rng() % cw.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    const Bytes damaged = cw;
    // A negative result means refused, and then the buffer must hold exactly what came in, with no
    // half-made corrections.
    if (RsDecode(cw, 16) < 0) {
      ++refused;
      EXPECT_EQ(cw, damaged);
    }
  }
  // A miscorrection is possible but rare; the frame's CRC-32 catches it.
  EXPECT_GT(refused, 190);
}

Bytes Encode(const Frame& f, int parity) {
  Bytes out;
  EncodeFrame(f, parity, out);
  return out;
}

// The decoder's callback holds `this`, so a Collector must stay where it was built: a copy's
// decoder would still add to the first one's events. The events are declared first, so they exist
// before the decoder and outlive it.
struct Collector {
  std::vector<FrameEvent> events;
  FrameDecoder decoder{[this](FrameEvent&& e) { events.push_back(std::move(e)); }};
  // Lost bodies are left out here; a test that is about them reads `events` itself.
  std::vector<Frame> Frames() const {
    std::vector<Frame> out;
    for (const auto& e : events)
      if (e.kind == FrameEvent::kFrame) out.push_back(e.frame);
    return out;
  }
};

TEST(Frame, LayoutOfASmallFrame) {
  Frame f{FrameType::kData, 9, kFrameLast, {'h', 'i'}};
  Bytes wire = Encode(f, 0);
  ASSERT_EQ(wire.size(), FrameWireSize(2, 0));
  EXPECT_EQ(wire.size(), 11u + 2 + 4);
  EXPECT_EQ(wire[0], 0x7E);
  EXPECT_EQ(wire[1], 'D');
  EXPECT_EQ(wire[2], 9);
  // The payload's size takes two bytes, low byte first.
  EXPECT_EQ(wire[3], 2);
  EXPECT_EQ(wire[4], 0);
  EXPECT_EQ(wire[5], 0);
  EXPECT_EQ(wire[6], kFrameLast);
  EXPECT_EQ(wire[11], 'h');
  // The CRC covers bytes 1 to 6 and the payload. The start mark and bytes 7 to 10, the rest of the
  // 11-byte header, stay out of it.
  Bytes crc_input(wire.begin() + 1, wire.begin() + 7);
  crc_input.insert(crc_input.end(), {'h', 'i'});
  uint32_t crc = Crc32(crc_input);
  // The CRC stands low byte first behind the payload, at offsets 13 to 16.
  EXPECT_EQ(wire[13], crc & 0xFF);
  EXPECT_EQ(wire[16], crc >> 24);
  // With parity the body grows by p bytes per piece of 255 − p.
  EXPECT_EQ(FrameWireSize(1024, 16), 11u + 1028 + 16 * 5);
  // Payload and CRC make 1028 bytes. Pieces of 223 cut them into 4.6, so five pieces; with parity
  // 16 the pieces of 239 give 4.3, also five.
  EXPECT_EQ(FrameWireSize(1024, 32), 11u + 1028 + 32 * 5);
}

TEST(Frame, RoundTripsAtEveryParityFedInAnyPieces) {
  std::vector<Frame> sent;
  Bytes stream = Random(37, 1);  // noise before the first frame
  // Sixteen data frames follow, so the sequence runs 250 to 255 and then wraps to 0 and on to 9.
  uint8_t seq = 250;
  for (int parity : {0, 8, 16, 32}) {
    // An empty payload leaves only the CRC as body. 250 bytes make a body of 254, which at parity
    // 8 just spills over one piece of 247 into a second.
    for (size_t n : {size_t{0}, size_t{1}, size_t{250}, size_t{1024}}) {
      Frame f{FrameType::kData, seq++, static_cast<uint8_t>(n == 1024 ? kFrameLast : 0),
              Random(n, static_cast<uint32_t>(n + static_cast<size_t>(parity)))};
      Bytes wire = Encode(f, parity);
      stream.insert(stream.end(), wire.begin(), wire.end());
      sent.push_back(f);
    }
  }
  Frame ack{FrameType::kAck, 0, 0, {1, 2, 3, 4, 5, 6}};
  Bytes wire = Encode(ack, 8);
  stream.insert(stream.end(), wire.begin(), wire.end());
  sent.push_back(ack);
  // Single bytes and sevens split headers and bodies at all sorts of places, so the decoder has to
  // keep its state from one Feed to the next.
  for (size_t piece : {size_t{1}, size_t{7}, stream.size()}) {
    Collector c;
    for (size_t at = 0; at < stream.size(); at += piece)
      c.decoder.Feed(
          std::span<const uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at)));
    auto got = c.Frames();
    ASSERT_EQ(got.size(), sent.size()) << piece;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, sent[i].type);
      EXPECT_EQ(got[i].sequence, sent[i].sequence);
      EXPECT_EQ(got[i].flags, sent[i].flags);
      EXPECT_EQ(got[i].payload, sent[i].payload);
    }
  }
}

TEST(Frame, DamageIsCorrectedOrTheFrameDroppedWithoutLosingTheNext) {
  Frame a{FrameType::kData, 1, 0, Random(600, 2)};
  Frame b{FrameType::kData, 2, 0, Random(600, 3)};
  struct Case {
    const char* what;
    int parity;
    std::vector<size_t> hits;  // offsets in the first frame to damage
    bool first_arrives;
    // Only body bytes count: the two mended header bytes of the second case still give 0.
    int corrected;
  } cases[] = {
      {"clean", 16, {}, true, 0},
      {"two header bytes", 16, {2, 5}, true, 0},
      {"eight bytes in one piece", 16, {20, 21, 22, 23, 24, 25, 26, 27}, true, 8},
      {"a byte without parity", 0, {100}, false, 0},
      {"the start mark", 16, {0}, false, 0},
      {"three header bytes", 16, {1, 3, 4}, false, 0},
  };
  for (const Case& k : cases) {
    Bytes first = Encode(a, k.parity);
    for (size_t at : k.hits)
      first[at] ^= 0x5A;
    Bytes stream = first;
    // The second frame keeps parity 16 whatever the first had, so the decoder has to take the
    // parity from each frame's own header.
    Bytes second = Encode(b, 16);
    stream.insert(stream.end(), second.begin(), second.end());
    Collector c;
    c.decoder.Feed(stream);
    auto got = c.Frames();
    ASSERT_EQ(got.size(), k.first_arrives ? 2u : 1u) << k.what;
    // The second frame is the last one got, whether or not the first arrived.
    EXPECT_EQ(got.back().payload, b.payload) << k.what;
    if (k.first_arrives) {
      EXPECT_EQ(got[0].payload, a.payload) << k.what;
      EXPECT_EQ(c.events[0].corrected, k.corrected) << k.what;
    }
  }
}

TEST(Frame, AStartMarkHitRightBehindAFrameLosesNothing) {
  const Frame a{FrameType::kData, 1, 0, Random(300, 7)};
  const Frame b{FrameType::kData, 2, 0, Random(300, 8)};
  const Frame c{FrameType::kAck, 0, 0, {3, 0, 0, 0, 0, 0}};
  struct Case {
    const char* what;
    bool a_body_lost;  // the first frame's body beyond repair
    Bytes between;     // bytes between the first frame and the second
    bool b_arrives;
  } cases[] = {
      {"right behind a frame", false, {}, true},
      {"right behind a frame whose body was lost", true, {}, true},
      {"after other bytes", false, {0x41, 0x54}, false},
  };
  for (const Case& k : cases) {
    Bytes stream = Encode(a, 8);
    // Parity 8 mends four bytes a piece. The body of 304 bytes makes two pieces, so 30 hits are
    // too many however they fall.
    if (k.a_body_lost)
      for (size_t at = 30; at < 60; ++at)
        stream[at] ^= 0xFF;
    stream.insert(stream.end(), k.between.begin(), k.between.end());
    Bytes second = Encode(b, 8);
    // The mark 0x7E becomes 0x5F. The frame can then be found only because it begins exactly where
    // the one before it ended.
    second[0] ^= 0x21;
    stream.insert(stream.end(), second.begin(), second.end());
    Bytes third = Encode(c, 8);
    third[0] = 0x00;
    stream.insert(stream.end(), third.begin(), third.end());
    // Fed a byte at a time, so that each frame waits for the one before it to end.
    for (size_t piece : {size_t{1}, stream.size()}) {
      Collector got;
      for (size_t at = 0; at < stream.size(); at += piece)
        got.decoder.Feed(
            std::span<const uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at)));
      // The acknowledgement is noted as 100 to tell it from the data frames 1 and 2, so one list
      // checks both what arrived and in which order.
      std::vector<uint8_t> sequences;
      for (const Frame& f : got.Frames())
        sequences.push_back(f.type == FrameType::kAck ? 100 : f.sequence);
      std::vector<uint8_t> expected;
      if (!k.a_body_lost) expected.push_back(1);
      if (k.b_arrives) expected.push_back(2);
      // The third's start mark was hit too: it is taken only right behind the second.
      if (k.b_arrives) expected.push_back(100);
      EXPECT_EQ(sequences, expected) << k.what << ", pieces of " << piece;
    }
  }
}

TEST(Frame, AFrameCutShortIsGivenUpWhenTheLineGoesQuiet) {
  Frame a{FrameType::kData, 1, 0, Random(300, 4)};
  Frame b{FrameType::kData, 2, 0, Random(20, 5)};
  Bytes cut = Encode(a, 8);
  cut.resize(cut.size() / 2);
  Collector c;
  c.decoder.Feed(cut);
  EXPECT_TRUE(c.Frames().empty());
  // The first frame is 331 bytes long and 165 were fed, so the decoder still waits for 166.
  // Without the flush, the 43 bytes of the second frame would be taken as part of that body.
  c.decoder.Flush();
  c.decoder.Feed(Encode(b, 8));
  auto got = c.Frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sequence, 2);
}

TEST(Frame, ABodyThatCannotBeMendedIsReportedWithItsHeader) {
  Frame a{FrameType::kData, 42, 0, Random(100, 6)};
  Bytes wire = Encode(a, 8);
  // Twenty hits in a body of one piece, where parity 8 mends four. The header ends at offset 10
  // and stays whole, so type and sequence can still be reported.
  for (size_t at = 20; at < 40; ++at)
    wire[at] ^= 0xFF;
  Collector c;
  c.decoder.Feed(wire);
  ASSERT_FALSE(c.events.empty());
  EXPECT_EQ(c.events[0].kind, FrameEvent::kBodyLost);
  EXPECT_EQ(c.events[0].frame.type, FrameType::kData);
  EXPECT_EQ(c.events[0].frame.sequence, 42);
}

}  // namespace
}  // namespace vl
