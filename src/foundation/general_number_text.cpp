#include "foundation/general_number_text.h"

#include <cmath>
#include <cstdint>

namespace filespanel {
namespace {

constexpr int kDigits = 6;
constexpr uint64_t kPow10[] = {1,       10,       100,       1000,       10000,      100000,
                               1000000, 10000000, 100000000, 1000000000, 10000000000};

// A product of two 64-bit numbers in two halves: 32-bit Windows builds have no 128-bit integer.
struct Wide {
  uint64_t high;
  uint64_t low;
};

Wide multiply(uint64_t a, uint64_t b) {
  constexpr uint64_t kLow32 = 0xFFFFFFFFu;
  const uint64_t a0 = a & kLow32;
  const uint64_t a1 = a >> 32;
  const uint64_t b0 = b & kLow32;
  const uint64_t b1 = b >> 32;
  const uint64_t p00 = a0 * b0;
  const uint64_t p01 = a0 * b1;
  const uint64_t p10 = a1 * b0;
  const uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

// The bits of `w` from bit `n` up (1 <= n < 128), where they fit in 64 bits.
uint64_t bitsFrom(const Wide& w, int n) {
  if (n >= 64) return w.high >> (n - 64);
  return (w.high << (64 - n)) | (w.low >> n);
}

bool bitAt(const Wide& w, int n) { return ((n >= 64 ? w.high >> (n - 64) : w.low >> n) & 1u) != 0; }

// Whether any bit of `w` below bit `n` (1 <= n < 128) is set.
bool anyBitBelow(const Wide& w, int n) {
  if (n < 64) return (w.low & ((uint64_t{1} << n) - 1)) != 0;
  return w.low != 0 || (n > 64 && (w.high & ((uint64_t{1} << (n - 64)) - 1)) != 0);
}

// `value` times 10^`decimals`, rounded to the nearest integer. The double is an exact binary
// fraction m * 2^e with m below 2^53, so the product is exact in 128 bits for the few decimals
// asked (at most nine); a tie cannot happen for one or more decimals, as 5 * 10^-(k+1) is no
// binary fraction, and is broken to even otherwise, as the formatters do.
uint64_t scaledRounded(double value, int decimals) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;  // 33 to 66: the values written here are from 1e-4 to 2^20
  const Wide product = multiply(mantissa, kPow10[decimals]);
  const uint64_t quotient = bitsFrom(product, shift);
  // The rest is above half when the half's bit and any below it are set, half with that bit alone.
  const bool halfBit = bitAt(product, shift - 1);
  const bool belowHalf = anyBitBelow(product, shift - 1);
  return quotient + ((halfBit && (belowHalf || (quotient & 1u) != 0)) ? 1 : 0);
}

}  // namespace

size_t writeGeneralNumber(double value, char (&out)[kGeneralNumberTextMax]) {
  if (value == 0) {
    out[0] = '0';
    return 1;
  }
  // Below 1e-4 (and any NaN, infinity or negative value) the text would need an exponent or a
  // sign; those go to the caller's formatter.
  if (!(value >= 1e-4 && value < 1e6)) return 0;
  // The power of ten of the first significant digit, then six digits from it, rounded. A guess
  // off by one (a power of ten the double does not hold exactly) shows in the count of digits and
  // is mended, as is a rounding that carries into a seventh digit (9.999996 is "10").
  constexpr double kPowers[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5};
  int exponent10 = -4;
  while (exponent10 < 5 && value >= kPowers[exponent10 + 5]) ++exponent10;
  uint64_t digits = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (exponent10 < -4 || exponent10 >= kDigits) return 0;
    digits = scaledRounded(value, kDigits - 1 - exponent10);
    if (digits >= kPow10[kDigits]) {
      ++exponent10;
    } else if (digits < kPow10[kDigits - 1]) {
      --exponent10;
    } else {
      break;
    }
  }
  if (digits < kPow10[kDigits - 1] || digits >= kPow10[kDigits]) return 0;
  int decimals = kDigits - 1 - exponent10;
  while (decimals > 0 && digits % 10 == 0) {
    digits /= 10;
    --decimals;
  }
  // Digits from the last: the decimals, the point, then the whole part (at least "0").
  char reversed[kGeneralNumberTextMax];
  size_t count = 0;
  for (int i = 0; i < decimals; ++i) {
    reversed[count++] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  if (decimals > 0) reversed[count++] = '.';
  do {
    reversed[count++] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  } while (digits > 0);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace filespanel
