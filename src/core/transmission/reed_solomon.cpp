/*
 * Computes parity bytes and repairs codewords with arithmetic on log and power tables that are
 * built once, on first use. RsEncode is a polynomial division by the generator. RsDecode computes
 * the syndromes, derives from them a locator polynomial, the positions and the error values,
 * applies these and checks the syndromes again. Codewords and generators run from the highest
 * power down, while the decoder's own polynomials run from the lowest up.
 */
#include "core/transmission/reed_solomon.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vl {
namespace {

struct Field {
  // Longer than the 255 distinct powers so that sums of logs need no modulo: Mul reaches index 508
  // at most, Div 509.
  std::array<uint8_t, 512> exp{};
  std::array<int, 256> log{};
  // generator[p] holds g(x) for p parity bytes, highest power first (generator[p][0] == 1).
  std::array<std::array<uint8_t, kRsMaxParity + 1>, kRsMaxParity + 1> generator{};

  Field() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[static_cast<size_t>(i)] = static_cast<uint8_t>(x);
      log[static_cast<size_t>(x)] = i;
      x <<= 1;
      // Brings the product back to eight bits: 0x80 doubled is 0x100, which becomes 0x1D.
      if (x & 0x100) x ^= 0x11D;
    }
    for (size_t i = 255; i < exp.size(); ++i)
      exp[i] = exp[i - 255];
    // Zero has no logarithm, so Mul and Div handle it before they look anything up.
    log[0] = -1;
    for (int p = 0; p <= kRsMaxParity; ++p) {
      // Multiply out (x - alpha^i) for i < p, lowest power first, then reverse.
      std::vector<uint8_t> g{1};
      for (int i = 0; i < p; ++i) {
        std::vector<uint8_t> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
          next[j + 1] ^= g[j];
          // Mul works here only because both tables are already filled. Subtraction is XOR in this
          // field.
          next[j] ^= Mul(g[j], exp[static_cast<size_t>(i)]);
        }
        g = std::move(next);
      }
      // For p = 2 this turns {2, 3, 1} into {1, 3, 2}, that is x^2 + 3x + 2.
      std::reverse(g.begin(), g.end());
      std::copy(g.begin(), g.end(), generator[static_cast<size_t>(p)].begin());
    }
  }

  uint8_t Mul(uint8_t a, uint8_t b) const {
    if (a == 0 || b == 0) return 0;
    return exp[static_cast<size_t>(log[a] + log[b])];
  }
  uint8_t Div(uint8_t a, uint8_t b) const {  // b != 0
    if (a == 0) return 0;
    return exp[static_cast<size_t>(log[a] + 255 - log[b])];
  }
  // Also takes negative exponents: -3 becomes 252, the same power since alpha^255 is 1.
  uint8_t Pow(int e) const { return exp[static_cast<size_t>(((e % 255) + 255) % 255)]; }
};

const Field& GF() {
  static const Field field;
  return field;
}

// p(x) at x, coefficients lowest power first.
uint8_t EvalLow(std::span<const uint8_t> p, uint8_t x) {
  const Field& f = GF();
  uint8_t y = 0;
  for (size_t i = p.size(); i-- > 0;)
    y = static_cast<uint8_t>(f.Mul(y, x) ^ p[i]);
  return y;
}

// Evaluates the codeword at alpha^0 up to alpha^(p-1), the roots of the generator. A valid
// codeword is a multiple of the generator, so all values are zero and the result is true.
bool Syndromes(std::span<const uint8_t> codeword, int parity_count, std::span<uint8_t> s) {
  const Field& f = GF();
  bool clean = true;
  for (int j = 0; j < parity_count; ++j) {
    uint8_t x = f.Pow(j);
    uint8_t y = 0;
    for (uint8_t c : codeword)
      y = static_cast<uint8_t>(f.Mul(y, x) ^ c);
    s[static_cast<size_t>(j)] = y;
    if (y) clean = false;
  }
  return clean;
}

}  // namespace

void RsEncode(std::span<const uint8_t> data, std::span<uint8_t> parity) {
  const Field& f = GF();
  const size_t p = parity.size();
  const auto& g = f.generator[p];
  std::fill(parity.begin(), parity.end(), uint8_t{0});
  if (p == 0) return;
  for (uint8_t d : data) {
    // parity holds the running remainder, and feedback is the next quotient coefficient. For the
    // single data byte 1 and p = 2, feedback is 1 and the parity becomes {3, 2}.
    uint8_t feedback = d ^ parity[0];
    std::copy(parity.begin() + 1, parity.end(), parity.begin());
    parity[p - 1] = 0;
    if (feedback == 0) continue;
    for (size_t i = 0; i < p; ++i)
      parity[i] ^= f.Mul(g[i + 1], feedback);
  }
}

int RsDecode(std::span<uint8_t> codeword, int parity_count) {
  const Field& f = GF();
  const int n = static_cast<int>(codeword.size());
  if (parity_count <= 0) return 0;
  if (parity_count > kRsMaxParity || n > static_cast<int>(kRsMaxCodeword) || n < parity_count)
    return -1;
  std::array<uint8_t, kRsMaxParity> s{};
  if (Syndromes(codeword, parity_count, s)) return 0;

  // Berlekamp-Massey: the error locator lambda(x), lowest power first.
  std::array<uint8_t, kRsMaxParity + 1> lambda{1}, prev{1}, temp{};
  int errors = 0, shift = 1;
  uint8_t prev_discrepancy = 1;
  for (int r = 0; r < parity_count; ++r) {
    // The discrepancy: how far the present locator is from predicting syndrome r out of the
    // earlier ones.
    uint8_t d = s[static_cast<size_t>(r)];
    for (int i = 1; i <= errors; ++i)
      d ^= f.Mul(lambda[static_cast<size_t>(i)], s[static_cast<size_t>(r - i)]);
    if (d == 0) {
      ++shift;
      continue;
    }
    uint8_t scale = f.Div(d, prev_discrepancy);
    // Saved before the update, because a locator that grows needs its former self as the next
    // prev.
    temp = lambda;
    for (int i = 0; i + shift <= parity_count; ++i)
      lambda[static_cast<size_t>(i + shift)] ^= f.Mul(scale, prev[static_cast<size_t>(i)]);
    // The locator is too short for the r + 1 syndromes seen so far, so it has to grow.
    if (2 * errors <= r) {
      errors = r + 1 - errors;
      prev = temp;
      prev_discrepancy = d;
      shift = 1;
    } else {
      ++shift;
    }
  }
  // p parity bytes determine at most p / 2 errors; a longer locator has no unique solution.
  if (errors == 0 || 2 * errors > parity_count) return -1;

  // Chien search over the positions the (shortened) codeword has: byte i is the power n-1-i.
  std::span<const uint8_t> locator(lambda.data(), static_cast<size_t>(errors) + 1);
  std::array<int, kRsMaxParity> where{};
  int found = 0;
  for (int i = 0; i < n; ++i) {
    // The locator's roots are the inverses of the error positions. With n = 10, byte 9 is tested
    // with alpha^0 and byte 0 with alpha^-9, which is alpha^246.
    uint8_t x_inv = f.Pow(-(n - 1 - i));
    if (EvalLow(locator, x_inv) == 0) {
      if (found == errors) return -1;
      where[static_cast<size_t>(found++)] = i;
    }
  }
  // Missing roots mean that the locator does not describe errors within this codeword.
  if (found != errors) return -1;

  // Forney, for a generator whose first root is alpha^0: e = X * omega(X^-1) / lambda'(X^-1),
  // with omega(x) = s(x) * lambda(x) mod x^p.
  std::array<uint8_t, kRsMaxParity> omega{};
  for (int i = 0; i < parity_count; ++i) {
    uint8_t v = 0;
    for (int j = 0; j <= std::min(i, errors); ++j)
      v ^= f.Mul(lambda[static_cast<size_t>(j)], s[static_cast<size_t>(i - j)]);
    omega[static_cast<size_t>(i)] = v;
  }
  std::array<uint8_t, kRsMaxParity> derivative{};
  // Even powers vanish when differentiating in this field, so {1, a, b, c} becomes {a, 0, c}.
  for (int i = 1; i <= errors; i += 2)
    derivative[static_cast<size_t>(i - 1)] = lambda[static_cast<size_t>(i)];
  std::span<const uint8_t> omega_span(omega.data(), static_cast<size_t>(parity_count));
  std::span<const uint8_t> derivative_span(derivative.data(), static_cast<size_t>(errors));

  // Collected first and applied later, so that a failure in the loop leaves the codeword
  // untouched.
  std::array<uint8_t, kRsMaxParity> magnitude{};
  for (int k = 0; k < found; ++k) {
    int power = n - 1 - where[static_cast<size_t>(k)];
    uint8_t x = f.Pow(power);
    uint8_t x_inv = f.Pow(-power);
    uint8_t denominator = EvalLow(derivative_span, x_inv);
    if (denominator == 0) return -1;
    magnitude[static_cast<size_t>(k)] = f.Mul(x, f.Div(EvalLow(omega_span, x_inv), denominator));
  }
  for (int k = 0; k < found; ++k)
    codeword[static_cast<size_t>(where[static_cast<size_t>(k)])] ^=
        magnitude[static_cast<size_t>(k)];
  // A pattern beyond the code's reach can look correctable; the syndromes tell.
  if (!Syndromes(codeword, parity_count, s)) {
    // XOR with the same values a second time restores the input.
    for (int k = 0; k < found; ++k)
      codeword[static_cast<size_t>(where[static_cast<size_t>(k)])] ^=
          magnitude[static_cast<size_t>(k)];
    return -1;
  }
  return found;
}

}  // namespace vl
