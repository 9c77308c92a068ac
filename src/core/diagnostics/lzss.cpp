#include "core/diagnostics/lzss.h"

#include <algorithm>
#include <array>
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
// The cost of a token does not depend on its distance, so the cheapest parse of a block only
// needs the longest match at every position: a shortest-path pass over the block, from its end,
// then picks between a literal (9 bits) and a copy of any length up to that longest match
// (17 bits). Hash chains on four bytes find the longer matches; tables of the last position of
// every three and two bytes find the short ones.

constexpr size_t kBlock = 65536;  // the parse is optimised block by block
constexpr int kMaxHashBits = 15;  // small inputs get smaller tables
// Measured on text and binaries (bench/lzss_bench.cpp): longer chains and a higher kGoodEnough buy
// a fraction of a per cent; most of the time goes into looking at every position at all.
constexpr int kMaxChain = 16;  // candidates looked at per position
// A match this long, carried over from the previous position, is taken as it is.
constexpr size_t kGoodEnough = 7;

class BitWriter {
 public:
  explicit BitWriter(size_t capacity) : out_(capacity) {}

  void Put(uint32_t value, int bits) {
    acc_ = (acc_ << bits) | value;
    count_ += bits;
    if (count_ >= 32) {
      while (count_ >= 8) {
        count_ -= 8;
        out_[size_++] = static_cast<uint8_t>(acc_ >> count_);
      }
    }
  }

  std::vector<uint8_t> Finish() {
    while (count_ >= 8) {
      count_ -= 8;
      out_[size_++] = static_cast<uint8_t>(acc_ >> count_);
    }
    if (count_ > 0) out_[size_++] = static_cast<uint8_t>(acc_ << (8 - count_));
    out_.resize(size_);
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  size_t size_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
};

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const uint8_t> data)
      : data_(data),
        hash_bits_(HashBitsFor(data.size())),
        head4_(size_t{1} << hash_bits_, -1),
        head3_(size_t{1} << hash_bits_, -1),
        head2_(size_t{1} << hash_bits_, -1),
        prev_(kLzssWindow) {}

  // Longest earlier match at `i` of at most `max_len` bytes; its length is 0 when there is none
  // of two bytes or more. Then records `i` for later positions. `known_len` and `known_dist`
  // describe a match already known at `i` (the previous position's match, one byte shorter).
  void FindAndInsert(size_t i, size_t max_len, size_t known_len, size_t known_dist,
                     uint8_t& len_out, uint16_t& dist_out) {
    const uint8_t* d = data_.data();
    size_t best = 1;
    size_t best_dist = 0;
    if (known_len >= 2 && Usable(i - known_dist)) {
      best = known_len;
      best_dist = known_dist;
      // A long match carried over is only extended (that finds the runs); the chains are not
      // searched for a better one.
      if (known_len >= kGoodEnough) best = MatchLength(i - known_dist, i, max_len);
    }
    const size_t left = data_.size() - i;
    uint32_t h4 = 0, h3 = 0;
    if (left >= 4) {
      h4 = Hash(Load32(d + i));
      if (max_len >= 4 && best < max_len && best < kGoodEnough) {
        int32_t cand = head4_[h4];
        int depth = best >= 4 ? kMaxChain / 4 : kMaxChain;
        while (cand >= 0 && i - static_cast<size_t>(cand) <= kLzssWindow && depth-- > 0) {
          const size_t c = static_cast<size_t>(cand);
          if (d[c + best] == d[i + best] && Usable(c)) {
            size_t len = MatchLength(c, i, max_len);
            if (len > best) {
              best = len;
              best_dist = i - c;
              if (len == max_len) break;
            }
          }
          int32_t next = prev_[c & kWindowMask];
          if (next >= cand) break;
          cand = next;
        }
      }
    }
    if (left >= 3) {
      h3 = Hash(Load32(d + i) & 0xFFFFFFu);
      if (best < 3 && max_len >= 3) Try(head3_[h3], i, max_len, best, best_dist);
    }
    if (best < 2 && max_len >= 2) Try(head2_[Pair(d + i)], i, 2, best, best_dist);
    len_out = static_cast<uint8_t>(best >= 2 ? best : 0);
    dist_out = static_cast<uint16_t>(best_dist);

    if (left >= 4) {
      prev_[i & kWindowMask] = head4_[h4];
      head4_[h4] = static_cast<int32_t>(i);
    }
    if (left >= 3) head3_[h3] = static_cast<int32_t>(i);
    if (left >= 2) head2_[Pair(d + i)] = static_cast<int32_t>(i);
  }

 private:
  // Up to four bytes at p, the first in the low byte (only the bytes that exist).
  uint32_t Load32(const uint8_t* p) const {
    size_t n = std::min<size_t>(4, static_cast<size_t>(data_.data() + data_.size() - p));
    if (n == 4)
      return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k)
      v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return v;
  }
  static int HashBitsFor(size_t n) {
    int bits = 10;
    while (bits < kMaxHashBits && (size_t{1} << bits) < n)
      ++bits;
    return bits;
  }
  uint32_t Hash(uint32_t v) const { return (v * 2654435761u) >> (32 - hash_bits_); }
  uint32_t Pair(const uint8_t* p) const { return Hash((static_cast<uint32_t>(p[0]) << 8) | p[1]); }

  // The byte at data index c lands on window position (1 + c) mod 4096, and position 0 is the
  // end sentinel, so a copy can never start there.
  static bool Usable(size_t c) { return ((c + 1) & kWindowMask) != 0; }

  void Try(int32_t cand, size_t i, size_t max_len, size_t& best, size_t& best_dist) const {
    if (cand < 0 || i - static_cast<size_t>(cand) > kLzssWindow) return;
    const size_t c = static_cast<size_t>(cand);
    if (!Usable(c)) return;
    size_t len = MatchLength(c, i, max_len);
    if (len > best) {
      best = len;
      best_dist = i - c;
    }
  }

  size_t MatchLength(size_t c, size_t pos, size_t max_len) const {
    const uint8_t* a = data_.data() + c;
    const uint8_t* b = data_.data() + pos;
    if (data_.size() - pos >= 24) {
      for (size_t n = 0; n < max_len; n += 8) {
        uint64_t x = Load64(a + n) ^ Load64(b + n);
        if (x != 0) {
          size_t len = n + static_cast<size_t>(__builtin_ctzll(x)) / 8;
          return std::min(len, max_len);
        }
      }
      return max_len;
    }
    size_t len = 0;
    while (len < max_len && a[len] == b[len])
      ++len;
    return len;
  }

  std::span<const uint8_t> data_;
  int hash_bits_;
  std::vector<int32_t> head4_;
  std::vector<int32_t> head3_;
  std::vector<int32_t> head2_;
  std::vector<int32_t> prev_;
};

}  // namespace

std::vector<uint8_t> LzssCompress(std::span<const uint8_t> data) {
  BitWriter writer(LzssMaxCompressedSize(data.size()));
  const size_t block = std::min(data.size(), kBlock);
  std::vector<uint8_t> longest(block);
  std::vector<uint16_t> dist(block);
  std::vector<uint32_t> cost(block + 1);
  std::vector<uint8_t> choice(block);

  // The match finder keeps 32-bit positions, so very long inputs are searched in segments; a
  // segment starts on a multiple of the window, where the window positions repeat.
  constexpr size_t kSegment = size_t{1} << 30;
  static_assert(kSegment % kBlock == 0 && kBlock % kLzssWindow == 0);
  for (size_t seg = 0; seg < data.size(); seg += kSegment) {
    const auto segment = data.subspan(seg, std::min(kSegment, data.size() - seg));
    MatchFinder finder(segment);
    for (size_t start = 0; start < segment.size(); start += block) {
      const size_t n = std::min(block, segment.size() - start);
      for (size_t k = 0; k < n; ++k) {
        size_t max_len = std::min(kLzssMaxCopy, n - k);  // a copy never crosses the block's end
        size_t known = k > 0 && longest[k - 1] > 2 ? longest[k - 1] - 1u : 0;
        finder.FindAndInsert(start + k, max_len, known, known ? dist[k - 1] : 0, longest[k],
                             dist[k]);
      }
      // Cheapest encoding of the rest of the block from each position.
      cost[n] = 0;
      for (size_t k = n; k-- > 0;) {
        uint32_t best = cost[k + 1] + kLiteralBits;
        uint8_t pick = 1;
        for (size_t len = longest[k]; len >= kLzssMinCopy; --len) {
          uint32_t c = cost[k + len] + kCopyBits;
          if (c < best) {
            best = c;
            pick = static_cast<uint8_t>(len);
          }
        }
        cost[k] = best;
        choice[k] = pick;
      }
      for (size_t k = 0; k < n;) {
        const size_t i = start + k;
        if (choice[k] == 1) {
          writer.Put(0x100u | segment[i], kLiteralBits);
          k += 1;
          continue;
        }
        const uint32_t position = static_cast<uint32_t>(1 + i - dist[k]) & kWindowMask;
        writer.Put((position << 4) | static_cast<uint32_t>(choice[k] - kLzssMinCopy), kCopyBits);
        k += choice[k];
      }
    }
  }
  writer.Put(0, kEndBits);
  return writer.Finish();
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
