// The text a stream writes for a double by default ("%g": six significant digits, no trailing
// zeros, no exponent from 1e-4 up to 1e6), written with integer arithmetic for the values that
// show no exponent. The floating-point formatters are large, and the view of every changed status
// writes one such number.
#pragma once

#include <cstddef>

namespace filespanel {

// Longest text the function writes: "0.000" and six digits.
inline constexpr size_t kGeneralNumberTextMax = 12;

// Writes the text of `value` into `out` and returns its length, for 0 and for values whose text
// has no exponent (from 1e-4 up to, after rounding, below 1e6); 0 for any other value, which the
// caller formats otherwise.
size_t writeGeneralNumber(double value, char (&out)[kGeneralNumberTextMax]);

}  // namespace filespanel
