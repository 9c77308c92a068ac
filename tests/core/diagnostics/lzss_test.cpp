/*
 * The decoder is tested first on streams put together bit by bit, so its expected output does not
 * depend on the compressor, and then on the compressor's own output in round trips. Decoded bytes
 * collect in a vector sink, and the Decode helper checks on the way that the reported count
 * matches the sink. Fixed random seeds make a failing run repeatable.
 */
#include "core/diagnostics/lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds streams bit by bit, most significant bit first, as the format describes them.
class StreamBuilder {
 public:
  // A literal takes 9 bits: a flag of 1, then the byte itself.
  StreamBuilder& Literal(uint8_t b) { return Bits(1, 1).Bits(b, 8); }
  StreamBuilder& Literals(std::string_view s) {
    for (char c : s)
      Literal(static_cast<uint8_t>(c));
    return *this;
  }
  // A copy takes 17 bits: a flag of 0, a 12-bit window position and the length less 2 in 4 bits,
  // so lengths run from 2 to 17. Copy(1, 5) becomes 0, 000000000001, 0011.
  StreamBuilder& Copy(uint32_t position, uint32_t length) {
    return Bits(0, 1).Bits(position, 12).Bits(length - 2, 4);
  }
  // The flag of a copy followed by position 0. A real copy can therefore never start at position
  // 0, as the decoder would take it for the end.
  StreamBuilder& End() { return Bits(0, 13); }
  StreamBuilder& Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i)
      bits_.push_back((value >> i) & 1);
    return *this;
  }
  // The last byte is filled up with zero bits. An end token alone has 13 bits, so (13 + 7) / 8
  // gives 2 bytes.
  Bytes Build() const {
    Bytes out((bits_.size() + 7) / 8);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

using Collect = LzssVectorSink;

// The default limit is the largest 64-bit number, so the output ends only with the stream.
Bytes Decode(const Bytes& stream, LzssEnd* end = nullptr, uint64_t limit = UINT64_MAX) {
  Collect c;
  LzssDecodeResult r = LzssDecode(stream, limit, c);
  EXPECT_EQ(r.produced, c.out.size());
  if (end) *end = r.end;
  return c.out;
}

Bytes Of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

TEST(LzssDecode, HandBuiltStreams) {
  Bytes window_tail(4096);
  for (size_t i = 0; i < window_tail.size(); ++i)
    window_tail[i] = static_cast<uint8_t>(i * 7);
  StreamBuilder full_window;
  for (uint8_t b : window_tail)
    full_window.Literal(b);
  // After 4096 bytes the write position is 1 again: position 1 holds the first byte written.
  Bytes full_window_expected = window_tail;
  // Copying 3 bytes from position 1 yields the pattern's first values again: 0 × 7, 1 × 7 and 2 ×
  // 7.
  full_window_expected.insert(full_window_expected.end(), {0, 7, 14});

  // Writing starts at position 1 in a window of zeros, and positions wrap from 4095 to 0. For the
  // copy around the end, "xy" lies on 1 and 2, so reading 4 bytes from 4095 takes positions 4095,
  // 0, 1 and 2 and gives 0, 0, 'x', 'y'. In the cut streams, the zero bits that fill the last byte
  // are too few to complete a token.
  struct Case {
    const char* name;
    Bytes stream;
    Bytes expected;
    LzssEnd end;
  } cases[] = {
      {"end token at once", StreamBuilder().End().Build(), {}, LzssEnd::kEndToken},
      {"literals", StreamBuilder().Literals("abc").End().Build(), Of("abc"), LzssEnd::kEndToken},
      // "AB" lands on positions 1 and 2; copying 5 from 1 repeats what the copy itself writes.
      {"overlapping copy", StreamBuilder().Literals("AB").Copy(1, 5).End().Build(), Of("ABABABA"),
       LzssEnd::kEndToken},
      {"copy of one byte run", StreamBuilder().Literal('x').Copy(1, 17).End().Build(),
       Bytes(18, 'x'), LzssEnd::kEndToken},
      {"copy from the untouched zero window",
       StreamBuilder().Literal('a').Copy(2000, 3).Literal('b').End().Build(),
       Bytes{'a', 0, 0, 0, 'b'}, LzssEnd::kEndToken},
      {"copy reaching around the window's end",
       StreamBuilder().Literals("xy").Copy(4095, 4).End().Build(), Bytes{'x', 'y', 0, 0, 'x', 'y'},
       LzssEnd::kEndToken},
      {"copy at the write position reads 4096 bytes back",
       StreamBuilder(full_window).Copy(1, 3).End().Build(), full_window_expected,
       LzssEnd::kEndToken},
      {"no end token", StreamBuilder().Literals("hi").Build(), Of("hi"), LzssEnd::kInputEnded},
      {"cut inside a literal", StreamBuilder().Literals("hi").Bits(1, 1).Bits(3, 5).Build(),
       Of("hi"), LzssEnd::kInputEnded},
      {"cut inside a copy", StreamBuilder().Literals("hi").Bits(0, 1).Bits(1, 12).Build(), Of("hi"),
       LzssEnd::kInputEnded},
      {"cut inside the end token", StreamBuilder().Literals("hi").Bits(0, 5).Build(), Of("hi"),
       LzssEnd::kInputEnded},
      {"empty input", {}, {}, LzssEnd::kInputEnded},
      {"bytes after the end token are ignored",
       [] {
         // Bytes of 0xFF would decode as more literals, so output beyond "z" would show that the
         // decoder had read on.
         Bytes b = StreamBuilder().Literal('z').End().Build();
         b.insert(b.end(), {0xFF, 0xFF, 0xFF});
         return b;
       }(),
       Of("z"), LzssEnd::kEndToken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LzssEnd end;
    EXPECT_EQ(Decode(c.stream, &end), c.expected);
    EXPECT_EQ(end, c.end);
  }
}

// The literals give 6 bytes and the copy 17 more. A limit of 4 stops among the literals, 10 stops
// inside the copy after 4 of its bytes, and 0 allows no output at all.
TEST(LzssDecode, OutputStopsAtTheLimit) {
  Bytes stream = StreamBuilder().Literals("abcdef").Copy(1, 17).End().Build();
  LzssEnd end;
  EXPECT_EQ(Decode(stream, &end, 4), Of("abcd"));
  EXPECT_EQ(end, LzssEnd::kLimitReached);
  EXPECT_EQ(Decode(stream, &end, 10), Of("abcdefabcd"));
  EXPECT_EQ(Decode(stream, &end, 0), Bytes{});

  Bytes record(8, '#');
  // The record's 8 bytes set the room for the output here, and the stream fills only 3 of them.
  LzssDecodeResult r = LzssDecodeInto(StreamBuilder().Literals("abc").End().Build(), record);
  EXPECT_EQ(r.produced, 3u);
  EXPECT_EQ(record, Of("abc#####")) << "bytes behind the decoded ones stay as they were";
}

TEST(LzssDecode, GarbageEndsWithoutOverrun) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes junk(rng() % 3000);
    for (auto& b : junk)
      b = static_cast<uint8_t>(rng());
    // Every token takes at least 9 bits and gives at most 17 bytes.
    Bytes out = Decode(junk);
    // The division rounds down to whole tokens, and the added 17 allows for one more. A single
    // byte of junk gives 8 / 9 = 0 tokens and so a bound of 17.
    EXPECT_LE(out.size(), junk.size() * 8 / 9 * 17 + 17);
  }
}

// Input handed over a few bytes at a time takes the decoder's slow refill paths.
class Dribble : public LzssSource {
 public:
  Dribble(const Bytes& b, size_t step) : bytes_(b), step_(step) {}
  // Gives the smallest of the step, the room in the buffer and what is left. Once all is handed
  // out this is 0, which tells the decoder that the input has ended.
  size_t Read(std::span<uint8_t> buf) override {
    size_t n = std::min({step_, buf.size(), bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<long>(at_), n, buf.begin());
    at_ += n;
    return n;
  }

 private:
  // Only a reference is held, so the vector must outlive the source.
  const Bytes& bytes_;
  size_t step_;
  size_t at_ = 0;
};

// The generator comes by reference and moves on with each draw, so what a sample holds depends on
// the samples made before it.
Bytes Sample(const std::string& kind, size_t n, std::mt19937& rng) {
  Bytes b(n);
  if (kind == "random") {
    for (auto& x : b)
      x = static_cast<uint8_t>(rng());
  } else if (kind == "zeros") {
    // all zero
  } else if (kind == "text") {
    static const char* words[] = {"the ",     "request ", "vendor ",     "modem ", "file ",
                                  "section ", "\r\n",     "diagnostic ", "a ",     "of "};
    std::string s;
    // Whole words are added until there are at least n characters, and the copy below takes just
    // n, which may cut the last word. The modulus must match the number of words in the table.
    while (s.size() < n)
      s += words[rng() % 10];
    std::copy_n(s.begin(), n, b.begin());
  } else {  // "binary": records with small numbers and repeats at window distances
    // In every 4096 bytes the first 64 are random numbers from 0 to 3. The others follow i × 3 in
    // one byte, which comes round again after 256 bytes.
    for (size_t i = 0; i < n; ++i)
      b[i] = static_cast<uint8_t>(i % 4096 < 64 ? rng() % 4 : i * 3);
  }
  return b;
}

TEST(LzssCodec, RoundTripsManySizesAndKinds) {
  std::mt19937 rng(12345);
  // The sizes gather around the places where a count can slip by one: the longest copy of 17, the
  // window of 4096 and the 16-bit border at 65536.
  const size_t sizes[] = {0,    1,    2,    3,    4,    16,    17,    18,    100,    4094,
                          4095, 4096, 4097, 8191, 8193, 65535, 65536, 65537, 200000, 300001};
  for (const char* kind : {"random", "zeros", "text", "binary"}) {
    for (size_t n : sizes) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
      Bytes data = Sample(kind, n, rng);
      Bytes stream = LzssCompress(data);
      EXPECT_LE(stream.size(), LzssMaxCompressedSize(n));
      // In the worst case there are only literals, 9 bits a byte, and the end token's 13 bits. For
      // n = 8 that is 85 bits or 11 bytes, against a bound of 87 / 8 + 2 = 12.
      EXPECT_LE(stream.size(), (9 * n + 15) / 8 + 2) << "n × 9 / 8 + 2, rounded up";
      LzssEnd end;
      ASSERT_EQ(Decode(stream, &end), data);
      EXPECT_EQ(end, LzssEnd::kEndToken);
      Collect c;
      // The step runs from 1 to 7 bytes with the size, so tokens are split between reads in
      // different ways.
      Dribble source(stream, 1 + n % 7);
      EXPECT_EQ(LzssDecode(source, UINT64_MAX, c).end, LzssEnd::kEndToken);
      EXPECT_EQ(c.out, data);
    }
  }
}

TEST(LzssCodec, CompressesWhatRepeats) {
  std::mt19937 rng(1);
  // A copy of 17 zeros costs 17 bits, so the best possible is about one bit a byte, 8192 bytes
  // here. The bound works out at 8191 + 16 = 8207, which leaves little room for shorter copies.
  EXPECT_LT(LzssCompress(Sample("zeros", 65536, rng)).size(), 65536u / 17 * 17 / 8 + 16);
  EXPECT_LT(LzssCompress(Sample("text", 65536, rng)).size(), 65536u / 3);
  EXPECT_EQ(LzssCompress({}), (Bytes{0, 0})) << "the end token alone, padded";
}

}  // namespace
}  // namespace vl
