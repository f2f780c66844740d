#include "foundation/general_number_text.h"

#include <cmath>
#include <cstdint>

namespace filespanel {
namespace {

constexpr int kDigits = 6;
constexpr uint64_t kPow10[] = {1,       10,       100,       1000,       10000,      100000,
                               1000000, 10000000, 100000000, 1000000000, 10000000000};

// `value` times 10^`decimals`, rounded to the nearest integer. The double is an exact binary
// fraction m * 2^e with m below 2^53, so the product is exact in 128 bits for the few decimals
// asked (at most nine); a tie cannot happen for one or more decimals, as 5 * 10^-(k+1) is no
// binary fraction, and is broken to even otherwise, as the formatters do.
uint64_t scaledRounded(double value, int decimals) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - exponent;  // positive: the values written here are below 2^21
  const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPow10[decimals];
  const auto quotient = static_cast<uint64_t>(product >> shift);
  const unsigned __int128 rest = product - (static_cast<unsigned __int128>(quotient) << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  return quotient + ((rest > half || (rest == half && (quotient & 1) != 0)) ? 1 : 0);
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
