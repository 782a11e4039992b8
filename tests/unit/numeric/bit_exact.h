// Helpers for the bit-exact numeric tests: compare doubles by their encoding.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vyl::test {

inline std::string describe(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g (0x%016llx)", d,
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(d)));
  return buf;
}

// Equal encodings, or both NaN (a NaN's sign and payload are not part of any result).
inline ::testing::AssertionResult sameDouble(double actual, double expected) {
  if (std::isnan(expected) ? std::isnan(actual)
                           : std::bit_cast<uint64_t>(actual) == std::bit_cast<uint64_t>(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << describe(actual) << ", expected " << describe(expected);
}

}  // namespace vyl::test
