#include "classic_lzss.h"

#include <memory>

namespace vl::bench {
namespace {

constexpr int N = 4096;  // window
constexpr int F = 17;    // look-ahead
constexpr int kThreshold = 1;
constexpr int NIL = N;  // no node; position 0 is never a node, it is the end sentinel

class Tree {
 public:
  Tree() {
    for (int i = N + 1; i <= N + 256; ++i)
      rson_[i] = NIL;
    for (int i = 0; i < N; ++i)
      dad_[i] = NIL;
  }

  uint8_t text[N + F - 1] = {};
  int match_position = 0;
  int match_length = 0;

  // Finds the longest match for the string at r and puts r into the tree in place of an equal
  // string, if there is one.
  void Insert(int r) {
    int cmp = 1;
    const uint8_t* key = &text[r];
    int p = N + 1 + key[0];
    rson_[r] = lson_[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson_[p] != NIL) {
          p = rson_[p];
        } else {
          rson_[p] = r;
          dad_[r] = p;
          return;
        }
      } else {
        if (lson_[p] != NIL) {
          p = lson_[p];
        } else {
          lson_[p] = r;
          dad_[r] = p;
          return;
        }
      }
      int i = 1;
      for (; i < F; ++i) {
        cmp = key[i] - text[p + i];
        if (cmp != 0) break;
      }
      if (i >= match_length) {  // the last one met wins a tie
        match_position = p;
        match_length = i;
        if (i >= F) break;
      }
    }
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = r;
    dad_[rson_[p]] = r;
    if (rson_[dad_[p]] == p)
      rson_[dad_[p]] = r;
    else
      lson_[dad_[p]] = r;
    dad_[p] = NIL;
  }

  void Delete(int p) {
    if (dad_[p] == NIL) return;
    int q;
    if (rson_[p] == NIL) {
      q = lson_[p];
    } else if (lson_[p] == NIL) {
      q = rson_[p];
    } else {
      q = lson_[p];
      if (rson_[q] != NIL) {
        do {
          q = rson_[q];
        } while (rson_[q] != NIL);
        rson_[dad_[q]] = lson_[q];
        dad_[lson_[q]] = dad_[q];
        lson_[q] = lson_[p];
        dad_[lson_[p]] = q;
      }
      rson_[q] = rson_[p];
      dad_[rson_[p]] = q;
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p)
      rson_[dad_[p]] = q;
    else
      lson_[dad_[p]] = q;
    dad_[p] = NIL;
  }

 private:
  int lson_[N + 1] = {};
  int rson_[N + 257] = {};
  int dad_[N + 1] = {};
};

class Bits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      cur_ = static_cast<uint8_t>((cur_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) {
        out.push_back(cur_);
        cur_ = 0;
        used_ = 0;
      }
    }
  }
  void Finish() {
    if (used_ > 0) out.push_back(static_cast<uint8_t>(cur_ << (8 - used_)));
  }
  std::vector<uint8_t> out;

 private:
  uint8_t cur_ = 0;
  int used_ = 0;
};

}  // namespace

std::vector<uint8_t> ClassicLzssCompress(std::span<const uint8_t> data) {
  auto tree = std::make_unique<Tree>();
  Tree& t = *tree;
  Bits bits;
  bits.out.reserve(data.size() * 9 / 8 + 4);
  size_t next = 0;
  int r = 1;            // where the next output byte lands
  int s = (r + F) % N;  // where the next input byte goes (the end of the look-ahead)
  int len = 0;
  for (; len < F && next < data.size(); ++len) {
    int at = r + len;
    t.text[at] = data[next++];
    if (at < F - 1) t.text[at + N] = t.text[at];
  }
  if (len == 0) {
    bits.Put(0, 13);
    bits.Finish();
    return bits.out;
  }
  // The strings of the zero-filled window just before r, as the textbook inserts them.
  for (int i = 2; i <= F; ++i)
    t.Insert((r - i + N) % N);
  t.Insert(r);
  do {
    if (t.match_length > len) t.match_length = len;
    if (t.match_length <= kThreshold) {
      t.match_length = 1;
      bits.Put(0x100u | t.text[r], 9);
    } else {
      bits.Put((static_cast<uint32_t>(t.match_position) << 4) |
                   static_cast<uint32_t>(t.match_length - kThreshold - 1),
               17);
    }
    const int last = t.match_length;
    int i = 0;
    for (; i < last && next < data.size(); ++i) {
      t.Delete(s);
      t.text[s] = data[next++];
      if (s < F - 1) t.text[s + N] = t.text[s];
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (r == 0) {
        t.match_length = 0;  // position 0 can never be a copy source: send a literal
      } else {
        t.Insert(r);
      }
    }
    while (i++ < last) {
      t.Delete(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) {
        if (r == 0)
          t.match_length = 0;
        else
          t.Insert(r);
      }
    }
  } while (len > 0);
  bits.Put(0, 13);
  bits.Finish();
  return bits.out;
}

}  // namespace vl::bench
