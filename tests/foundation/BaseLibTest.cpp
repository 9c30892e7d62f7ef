#include <gtest/gtest.h>

#include <cstdint>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BaseLib.h"

// The division is written with 32-bit steps only (no compiler helper in firmware); the cases
// take each of its paths: a zero high half, a high half at or above the divisor, a divisor with
// its top bit set (where the partial remainder overflows into the carry), and the extremes.
TEST(BaseLib, DivU64x32MatchesTheNativeDivision) {
  struct Case {
    uint64_t Dividend;
    uint32_t Divisor;
  };
  const Case cases[] = {
      {0, 1},
      {1, 1},
      {0xFFFFFFFFFFFFFFFFull, 1},
      {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu},
      {0xFFFFFFFFFFFFFFFFull, 0x80000001u},
      {0xFFFFFFFEFFFFFFFFull, 0xFFFFFFFFu},
      {0x00000000FFFFFFFFull, 0x80000000u},
      {0x0000000100000000ull, 3},
      {0x7FFFFFFF00000001ull, 0x7FFFFFFFu},
      {8000000ull * 3579545ull, 1000000u},
      {0x123456789ABCDEF0ull, 0xFEDCBA98u},
      {5, 7},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DivU64x32(c.Dividend, c.Divisor), c.Dividend / c.Divisor)
        << std::hex << c.Dividend << " / " << c.Divisor;
  }
}

TEST(BaseLib, DivU64x32ByZeroIsZero) { EXPECT_EQ(DivU64x32(0x1234567890ull, 0), 0u); }
