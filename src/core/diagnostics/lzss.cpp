#include "core/diagnostics/lzss.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace vl {
namespace {

constexpr uint32_t kWindowMask = kLzssWindow - 1;
constexpr int kLiteralBits = 9;
constexpr int kCopyBits = 17;
constexpr int kEndBits = 13;
static_assert(kCopyBits == 1 + 12 + 4 && kEndBits == 1 + 12);

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v = (v << 8) | p[i];
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// ---------------------------------------------------------------------------------------------
// Encoder.
//
// A token costs the same whatever its distance: 9 bits for a literal, 17 for a copy of 2 to 17
// bytes. So a parse only needs the longest match at a position, and a one-step look-ahead finds
// most of what an optimal parse gains: when the next position has a longer match than this one,
// this byte goes out as a literal and the longer match is taken instead (lazy matching). That
// looks for matches at about one position in two, where an optimal parse needs every one.
//
// The match finder keeps, for every position in the window, the previous one with the same
// four-byte hash (a chain, walked a few links deep), and the last position of every three- and
// two-byte hash. Positions are kept as 16-bit numbers: a candidate's distance is the difference
// modulo 65536, and its bytes are compared before it is used, so a stale entry can only cost a
// comparison. The input is searched through a buffer that holds the window's 4096 bytes in front
// of the current 64 KB (all zero at the start, as the decoder's window is), so every comparison
// reads plain memory.

constexpr size_t kHistory = kLzssWindow;
constexpr size_t kChunk = 65536;  // buffer positions wrap at 65536, as the 16-bit entries do
constexpr size_t kSlack = 32;     // a comparison reads 17 bytes from a position, past the end
// Measured on text and binaries (bench/lzss_bench.cpp): links followed on the four-byte chain,
// and the match length from which the next position is not looked at.
constexpr int kChainDepth = 8;
constexpr uint32_t kLazyBelow = 6;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Appends tokens most significant bit first; every call stores eight bytes, of which the complete
// ones are kept, so it needs no branch.
class BitWriter {
 public:
  explicit BitWriter(size_t capacity) : out_(capacity + 8) {}

  void Put(uint32_t value, int bits) {
    acc_ = (acc_ << bits) | value;
    count_ += bits;  // at most 7 + 17
    const uint64_t word = __builtin_bswap64(acc_ << (64 - count_));
    std::memcpy(out_.data() + size_, &word, sizeof word);
    size_ += static_cast<size_t>(count_ >> 3);
    count_ &= 7;
  }

  std::vector<uint8_t> Finish() {
    if (count_ > 0) out_[size_++] = static_cast<uint8_t>(acc_ << (8 - count_));
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  size_t size_ = 0;
  uint64_t acc_ = 0;  // the low count_ bits are pending
  int count_ = 0;
};

// Larger tables measured faster on large inputs (fewer unrelated positions share a chain); small
// ones get small tables, which are zeroed on every call.
template <int kBits4, int kBits3, int kBits2>
class MatchFinder {
 public:
  // Records the position `b` of `buf` for later positions.
  void Insert(const uint8_t* buf, uint32_t b) {
    if (!Usable(b)) return;  // never a copy source: no candidate is ever such a position
    const uint32_t v = Load32(buf + b);
    const uint32_t h = Hash(v, kBits4);
    prev_[b & kWindowMask] = head4_[h];
    head4_[h] = static_cast<uint16_t>(b);
    head3_[Hash(v << 8, kBits3)] = static_cast<uint16_t>(b);
    head2_[Hash(v << 16, kBits2)] = static_cast<uint16_t>(b);
  }

  // The longest match at `b` (not recorded yet) of at most `max_len` bytes, when it is longer than
  // `floor` bytes and at least 2; else 0. `dist_out` gets its distance.
  uint32_t Find(const uint8_t* buf, uint32_t b, uint32_t max_len, uint32_t floor,
                uint32_t& dist_out) const {
    const uint8_t* p = buf + b;
    const uint32_t v = Load32(p);
    const uint64_t here = Load64(p);
    const uint32_t d4 = Distance(b, head4_[Hash(v, kBits4)]);
    const uint32_t d3 = Distance(b, head3_[Hash(v << 8, kBits3)]);
    const uint32_t d2 = Distance(b, head2_[Hash(v << 16, kBits2)]);
    // The three heads are looked at without branches: which of them match is data, not a pattern.
    uint32_t best = MatchLength(p, here, d4, max_len);
    uint32_t best_dist = d4;
    Keep(ShortMatchLength(p, here, d3, max_len), d3, best, best_dist);
    Keep(ShortMatchLength(p, here, d2, max_len), d2, best, best_dist);
    uint32_t dist = Distance(b, prev_[(b - d4) & kWindowMask]);
    if (InWindow(d4) && best < max_len && dist > d4 && dist <= kLzssWindow) {
      for (int depth = kChainDepth - 1;;) {
        // Down the chain a branch for the long case measured faster than working it out always.
        const uint8_t* c = p - dist;
        uint32_t len =
            std::min(static_cast<uint32_t>(std::countr_zero(Load64(c) ^ here)) >> 3, max_len);
        if (len == 8) [[unlikely]]
          len = std::min(8 + TailLength(c + 8, p + 8), max_len);
        Keep(len, dist, best, best_dist);
        if (len >= max_len || --depth == 0) break;
        const uint32_t next = Distance(b, prev_[(b - dist) & kWindowMask]);
        if (next <= dist || next > kLzssWindow) break;  // the chain left the window
        dist = next;
      }
    }
    dist_out = best_dist;
    return best > floor && best >= kLzssMinCopy ? best : 0;
  }

 private:
  // The bytes of interest in the top of v: the multiply spreads them over the top bits.
  static uint32_t Hash(uint32_t v, int bits) { return (v * 2654435761u) >> (32 - bits); }
  static uint32_t Distance(uint32_t b, uint16_t entry) { return (b - entry) & 0xFFFFu; }
  static bool InWindow(uint32_t dist) { return dist - 1 < kLzssWindow; }
  // The byte at buffer position b lands on window position (1 + b) mod 4096 (the buffer starts on
  // a multiple of the window), and position 0 is the end sentinel, so a copy never starts there.
  static bool Usable(uint32_t b) { return ((b + 1) & kWindowMask) != 0; }

  static void Keep(uint32_t len, uint32_t dist, uint32_t& best, uint32_t& best_dist) {
    best_dist = len > best ? dist : best_dist;
    best = len > best ? len : best;
  }

  // Length of the match at distance `dist` (0 when that is outside the window), without
  // branches: the bytes at distance 0 are read instead and the length masked.
  static uint32_t MatchLength(const uint8_t* p, uint64_t here, uint32_t dist, uint32_t max_len) {
    const uint32_t ok = 0u - static_cast<uint32_t>(InWindow(dist));
    const uint8_t* c = p - (dist & ok);
    const uint32_t l1 = static_cast<uint32_t>(std::countr_zero(Load64(c) ^ here)) >> 3;
    const uint32_t len = l1 + ((0u - (l1 >> 3)) & TailLength(c + 8, p + 8));
    return std::min(len, max_len) & ok;
  }
  // Equal bytes from a and b on, of at most 9 (the rest of a copy's 17), without branches.
  static uint32_t TailLength(const uint8_t* a, const uint8_t* b) {
    const uint32_t l2 = static_cast<uint32_t>(std::countr_zero(Load64(a) ^ Load64(b))) >> 3;
    return l2 + ((0u - (l2 >> 3)) & static_cast<uint32_t>(a[8] == b[8]));
  }
  // The same, up to 8 bytes: enough for the two- and three-byte tables.
  static uint32_t ShortMatchLength(const uint8_t* p, uint64_t here, uint32_t dist,
                                   uint32_t max_len) {
    const uint32_t ok = 0u - static_cast<uint32_t>(InWindow(dist));
    const uint8_t* c = p - (dist & ok);
    const uint32_t len = static_cast<uint32_t>(std::countr_zero(Load64(c) ^ here)) >> 3;
    return std::min(len, max_len) & ok;
  }

  std::array<uint16_t, size_t{1} << kBits4> head4_{};
  std::array<uint16_t, size_t{1} << kBits3> head3_{};
  std::array<uint16_t, size_t{1} << kBits2> head2_{};
  std::array<uint16_t, kLzssWindow> prev_{};  // by window position
};

template <class Finder>
std::vector<uint8_t> Compress(std::span<const uint8_t> data) {
  BitWriter writer(LzssMaxCompressedSize(data.size()));
  const size_t chunk = std::min(data.size(), kChunk);
  std::vector<uint8_t> storage(kHistory + chunk + kSlack);  // history all zero, like the window
  uint8_t* const buf = storage.data();
  const auto finder = std::make_unique<Finder>();  // tables all zero
  static_assert(kChunk % kLzssWindow == 0 && kChunk == 65536);

  for (size_t start = 0; start < data.size(); start += chunk) {
    // The last 4096 bytes move to the front: 65536 positions back, the same 16-bit numbers.
    if (start > 0) std::memmove(buf, buf + chunk, kHistory);
    const size_t n = std::min(chunk, data.size() - start);
    std::memcpy(buf + kHistory, data.data() + start, n);
    const auto end = static_cast<uint32_t>(kHistory + n);  // a copy ends inside the chunk

    uint32_t b = kHistory;
    uint32_t len = 0, dist = 0;  // the match at b, when known
    bool known = false;
    while (b < end) {
      if (!known) {
        len = finder->Find(buf, b, std::min<uint32_t>(kLzssMaxCopy, end - b), 1, dist);
        finder->Insert(buf, b);
      }
      // A longer match one byte on makes this byte a literal.
      uint32_t next_len = 0, next_dist = 0;
      uint32_t inserted = b + 1;
      if (len < kLazyBelow && b + 1 < end) {
        next_len = finder->Find(buf, b + 1, std::min<uint32_t>(kLzssMaxCopy, end - b - 1),
                                std::max<uint32_t>(len, 1), next_dist);
        finder->Insert(buf, b + 1);
        inserted = b + 2;
      }
      if (next_len != 0 || len < kLzssMinCopy) {
        writer.Put(0x100u | buf[b], kLiteralBits);
        ++b;
        len = next_len;
        dist = next_dist;
        known = true;
        continue;
      }
      const uint32_t position = (1 + b - dist) & kWindowMask;
      writer.Put((position << 4) | (len - kLzssMinCopy), kCopyBits);
      b += len;
      for (; inserted < b; ++inserted)
        finder->Insert(buf, inserted);
      known = false;
    }
  }
  writer.Put(0, kEndBits);
  return writer.Finish();
}

}  // namespace

std::vector<uint8_t> LzssCompress(std::span<const uint8_t> data) {
  if (data.size() <= 4096) return Compress<MatchFinder<12, 11, 10>>(data);  // 22 KB of tables
  return Compress<MatchFinder<14, 13, 12>>(data);                           // 64 KB
}
// ---------------------------------------------------------------------------------------------
// Decoder.

namespace {

// Big-endian bit buffer: the next bit of the stream is bit 63 of buf_, and count_ bits are valid.
// Bits below count_ may hold bytes that were loaded ahead; they are loaded again, identically,
// by the next refill, so OR-ing them in twice does no harm.
class BitReader {
 public:
  BitReader(std::span<const uint8_t> in, LzssSource* more)
      : p_(in.data()), end_(p_ + in.size()), more_(more) {}

  int count() const { return count_; }
  // Bits taken from the input so far, those still waiting in the buffer not counted.
  uint64_t consumed_bits() const { return loaded_ * 8 - static_cast<uint64_t>(count_); }
  uint32_t Peek17() const { return static_cast<uint32_t>(buf_ >> (64 - kCopyBits)); }
  void Skip(int n) {
    buf_ <<= n;
    count_ -= n;
  }

  // After it, count() >= 17 unless the input has ended.
  void Refill() {
    while (count_ < kCopyBits) {
      if (end_ - p_ >= 8) {
        buf_ |= LoadBigEndian64(p_) >> count_;
        const int bytes = (63 - count_) >> 3;
        p_ += bytes;
        loaded_ += static_cast<uint64_t>(bytes);
        count_ |= 56;
        return;
      }
      while (count_ <= 56 && p_ < end_) {
        buf_ |= static_cast<uint64_t>(*p_++) << (56 - count_);
        count_ += 8;
        ++loaded_;
      }
      if (count_ >= kCopyBits || !Fetch()) return;
    }
  }

 private:
  bool Fetch() {
    if (!more_) return false;
    if (!storage_) storage_ = std::make_unique_for_overwrite<std::array<uint8_t, 65536>>();
    size_t n = more_->Read(*storage_);
    if (n == 0) {
      more_ = nullptr;
      return false;
    }
    p_ = storage_->data();
    end_ = p_ + n;
    return true;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  LzssSource* more_;
  std::unique_ptr<std::array<uint8_t, 65536>> storage_;
  uint64_t buf_ = 0;
  int count_ = 0;
  uint64_t loaded_ = 0;  // bytes moved into buf_, each counted once
};

// Output is decoded into a buffer whose first 4096 bytes hold the window (at first the all-zero
// window, later the last 4096 bytes delivered), so every copy reads plain memory behind it.
class OutputBuffer {
 public:
  static constexpr size_t kSlack = 32;  // copies write up to 24 bytes at once

  // Small outputs (most records) get a small buffer.
  OutputBuffer(uint64_t limit, LzssSink& sink)
      : chunk_(static_cast<size_t>(std::clamp<uint64_t>(limit, 1024, 65536))),
        // Only the window has to start as zeros; the rest is written before it is read.
        buf_(new uint8_t[kLzssWindow + chunk_ + kSlack]),
        limit_(limit),
        sink_(sink) {
    std::memset(buf_.get(), 0, kLzssWindow);
  }

  uint8_t* data() { return buf_.get(); }
  size_t pos = kLzssWindow;
  size_t flush_at() const { return kLzssWindow + chunk_ - kLzssMaxCopy; }

  // Bytes decoded so far, delivered or not.
  uint64_t decoded() const { return delivered_ + (pos - kLzssWindow); }
  bool full() const { return decoded() >= limit_; }

  // Delivers what is pending (cut at the limit) and keeps the window at the front.
  bool Flush() {
    size_t pending = pos - kLzssWindow;
    uint64_t room = limit_ - std::min(limit_, delivered_);
    size_t give = static_cast<size_t>(std::min<uint64_t>(pending, room));
    if (give > 0 && !sink_.Write({buf_.get() + kLzssWindow, give})) return false;
    delivered_ += give;
    std::memmove(buf_.get(), buf_.get() + pos - kLzssWindow, kLzssWindow);
    pos = kLzssWindow;
    return true;
  }
  uint64_t delivered() const { return delivered_; }

 private:
  size_t chunk_;
  std::unique_ptr<uint8_t[]> buf_;
  uint64_t delivered_ = 0;
  uint64_t limit_;
  LzssSink& sink_;
};

LzssDecodeResult Run(BitReader& in, uint64_t limit, LzssSink& sink) {
  OutputBuffer out(limit, sink);
  uint8_t* const buf = out.data();
  uint32_t write_position = 1;
  LzssEnd end = LzssEnd::kInputEnded;
  uint64_t input_used = 0;
  if (limit == 0) end = LzssEnd::kLimitReached;
  const size_t flush_at = out.flush_at();
  while (limit > 0) {
    if (in.count() < kCopyBits) in.Refill();
    const uint32_t top = in.Peek17();
    const int avail = in.count();
    size_t pos = out.pos;
    if (top & 0x10000u) {
      if (avail < kLiteralBits) break;
      buf[pos] = static_cast<uint8_t>(top >> 8);
      in.Skip(kLiteralBits);
      out.pos = pos + 1;
      write_position = (write_position + 1) & kWindowMask;
    } else {
      if (avail < kEndBits) break;
      const uint32_t position = (top >> 4) & kWindowMask;
      if (position == 0) {
        end = LzssEnd::kEndToken;
        input_used = (in.consumed_bits() + kEndBits + 7) / 8;
        break;
      }
      if (avail < kCopyBits) break;
      in.Skip(kCopyBits);
      const size_t len = (top & 0xFu) + kLzssMinCopy;
      size_t distance = (write_position - position) & kWindowMask;
      if (distance == 0) distance = kLzssWindow;
      const uint8_t* src = buf + pos - distance;
      uint8_t* dst = buf + pos;
      if (distance >= 8) {
        // Each 8-byte step reads only bytes that are already final.
        for (size_t k = 0; k < len; k += 8)
          std::memcpy(dst + k, src + k, 8);
      } else {
        for (size_t k = 0; k < len; ++k)
          dst[k] = src[k];
      }
      out.pos = pos + len;
      write_position = (write_position + static_cast<uint32_t>(len)) & kWindowMask;
    }
    if (out.full()) {
      end = LzssEnd::kLimitReached;
      break;
    }
    if (out.pos >= flush_at && !out.Flush()) return {out.delivered(), LzssEnd::kSinkFailed, 0};
  }
  if (!out.Flush()) return {out.delivered(), LzssEnd::kSinkFailed};
  return {out.delivered(), end, input_used};
}

}  // namespace

LzssDecodeResult LzssDecode(LzssSource& in, uint64_t limit, LzssSink& out) {
  BitReader reader({}, &in);
  return Run(reader, limit, out);
}

LzssDecodeResult LzssDecode(std::span<const uint8_t> in, uint64_t limit, LzssSink& out) {
  BitReader reader(in, nullptr);
  return Run(reader, limit, out);
}

bool LzssSpanSink::Write(std::span<const uint8_t> bytes) {
  std::memcpy(out_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return true;
}

LzssDecodeResult LzssDecodeInto(std::span<const uint8_t> in, std::span<uint8_t> out) {
  LzssSpanSink sink(out);
  return LzssDecode(in, out.size(), sink);
}

}  // namespace vl
