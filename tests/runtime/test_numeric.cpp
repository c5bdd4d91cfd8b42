// Numeric toolbox: integer square roots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "runtime/QVNumeric.h"

namespace {

// Floor of the square root, exact for every 32-bit value.
uint64_t floor_sqrt(uint64_t a) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(a)));
    while (r * r > a) r--;
    while ((r + 1) * (r + 1) <= a) r++;
    return r;
}

}  // namespace

TEST(Isqrt, RoundsToNearest) {
    struct Case {
        uint32_t value;
        unsigned root;
    } cases[] = {
        {0, 0},          {1, 1},          {2, 1},          {3, 2},          {4, 2},
        {5, 2},          {6, 2},          {7, 3},          {12, 3},         {13, 4},
        {100, 10},       {110, 10},       {111, 11},       {4294836225u, 65535},
        {4294901760u, 65535},             {4294901761u, 65536},             {4294967295u, 65536},
    };
    for (const Case &c : cases) EXPECT_EQ(qv_isqrt(c.value), c.root) << c.value;
}

TEST(Isqrt, MatchesReferenceAcrossTheRange) {
    // The root rises exactly when the value reaches r * r + r + 1.
    auto expected = [](uint64_t a) {
        uint64_t r = floor_sqrt(a);
        return a >= r * r + r + 1 ? r + 1 : r;
    };
    for (uint64_t a = 0; a < (1u << 16); ++a) ASSERT_EQ(qv_isqrt(static_cast<uint32_t>(a)), expected(a)) << a;
    for (uint64_t a = 1u << 16; a <= 0xFFFFFFFFu; a += 65521) {
        ASSERT_EQ(qv_isqrt(static_cast<uint32_t>(a)), expected(a)) << a;
    }
    for (uint64_t r = 2; r < 65536; r += 251) {
        for (uint64_t a : {r * r - 1, r * r, r * r + r, r * r + r + 1})
            ASSERT_EQ(qv_isqrt(static_cast<uint32_t>(a)), expected(a)) << a;
    }
}

TEST(Isqrt, SixtyFourBitFloors) {
    struct Case {
        int64_t value;
        int64_t root;
    } cases[] = {
        {-1, 0},
        {INT64_MIN, 0},
        {13, 4},  // below 2^32: the rounded root
        {int64_t{1} << 32, 65536},
        {(int64_t{1} << 40) - 1, (int64_t{1} << 20) - 1},
        {int64_t{2147483647} * 2147483647, 2147483647},
        {int64_t{2147483647} * 2147483647 + 2 * int64_t{2147483647}, 2147483647},
        {INT64_MAX, 3037000499},
    };
    for (const Case &c : cases) EXPECT_EQ(qv_isqrt64(c.value), c.root) << c.value;
}
