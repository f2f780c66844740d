// writeGeneralNumber must write what to_chars writes in the general form with six significant
// digits (what a stream writes for a double by default), or leave the value to it.
#include "foundation/general_number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace filespanel {
namespace {

std::string expected(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

// The text written, or "" when the value was left to the caller.
std::string written(double value) {
  char out[kGeneralNumberTextMax];
  return std::string(out, writeGeneralNumber(value, out));
}

TEST(GeneralNumberTextTest, EdgesOfRoundingAndRange) {
  // Rounding that carries into another digit, halves of the last digit on both sides, the powers
  // of ten the double does not hold exactly, and the ends of the range without an exponent.
  const double values[] = {0,
                           100,
                           25,
                           50.5,
                           1.0 / 3,
                           200.0 / 3,
                           9.999995,
                           9.9999951,
                           9.99999,
                           99.99995,
                           99.999951,
                           0.1,
                           0.01,
                           0.001,
                           1e-4,
                           1.00001e-4,
                           1.234565,
                           1.2345650001,
                           0.000123456789,
                           999999.4,
                           123456.5,
                           1,
                           10,
                           0.5,
                           std::nextafter(1e-4, 1.0),
                           99.9999949999,
                           12.34565,
                           0.1 + 0.2,
                           2.5,
                           1e5};
  for (double value : values) {
    SCOPED_TRACE(expected(value));
    EXPECT_EQ(written(value), expected(value));
  }
}

TEST(GeneralNumberTextTest, ValuesThatNeedAnExponentOrASignAreLeftToTheCaller) {
  for (double value : {9.99e-5, 1e-10, std::nextafter(1e-4, 0.0), 999999.5, 1e6, 1e7, -1.0, -0.5,
                       std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(expected(value));
    EXPECT_EQ(written(value), "");
  }
}

TEST(GeneralNumberTextTest, AgreesWithToCharsOnQuotasAndRandomValues) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> total(1, int64_t{1} << 44);
  std::uniform_real_distribution<double> exponent(-4, 6);
  for (int i = 0; i < 200000; ++i) {
    // A quota's percentage as the view computes it, and a value anywhere in the range.
    const int64_t of = total(random);
    const int64_t used = std::uniform_int_distribution<int64_t>(0, of)(random);
    const double percentage = static_cast<double>(used) / static_cast<double>(of) * 100;
    const double any = std::pow(10.0, exponent(random));
    for (double value : {percentage, any}) {
      const std::string text = written(value);
      if (text.empty()) {
        EXPECT_TRUE(value < 1e-4 || expected(value).find('e') != std::string::npos) << value;
      } else {
        ASSERT_EQ(text, expected(value)) << value;
      }
    }
  }
}

}  // namespace
}  // namespace filespanel
