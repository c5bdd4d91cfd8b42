// Numeric toolbox: square roots, table trigonometry, rationals, eigenproblems, line fit, 16.16 log and exp.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdint>

#include "LogCapture.h"
#include "runtime/QVNumeric.h"

namespace {

// Floor of the square root, exact for every 32-bit value.
uint64_t floor_sqrt(uint64_t a) {
    // The double root is only a first guess. The loops below move it until r * r <= a < (r + 1) *
    // (r + 1). For 32-bit input the products stay near 2^32, far inside 64 bits.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(a)));
    while (r * r > a) r--;
    while ((r + 1) * (r + 1) <= a) r++;
    return r;
}

}  // namespace

// The pairs sit on both sides of a half: the root of 6 is 2.45 and gives 2, that of 7 is 2.65 and
// gives 3. 4294901760 is 65535 * 65536, the last value that rounds to 65535. Above it the result
// is 65536, which no longer fits in 16 bits.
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
        // The half (r + 0.5) squared is r * r + r + 0.25, so no integer lies exactly on it. For r
        // = 3 it is 12.25: 12 gives 3 and 13 gives 4.
        return a >= r * r + r + 1 ? r + 1 : r;
    };
    for (uint64_t a = 0; a < (1u << 16); ++a) ASSERT_EQ(qv_isqrt(static_cast<uint32_t>(a)), expected(a)) << a;
    // The loop variable has 64 bits so that it can pass 0xFFFFFFFF and end the loop. A 32-bit one
    // would wrap round. The odd step varies the low bits of the samples.
    for (uint64_t a = 1u << 16; a <= 0xFFFFFFFFu; a += 65521) {
        ASSERT_EQ(qv_isqrt(static_cast<uint32_t>(a)), expected(a)) << a;
    }
    // Tests around each chosen root: just below and at the square, then the last value that rounds
    // down and the first that rounds up.
    for (uint64_t r = 2; r < 65536; r += 251) {
        for (uint64_t a : {r * r - 1, r * r, r * r + r, r * r + r + 1})
            ASSERT_EQ(qv_isqrt(static_cast<uint32_t>(a)), expected(a)) << a;
    }
}

// Negative values give 0. From 2^32 on the result is the floor: 2^40 - 1 gives 2^20 - 1, although
// 2^20 is nearer. The value r * r + 2 * r is the last one before the next square, so its root is
// still r.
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

TEST(NewtonSqrt, IntAndEightDotEight) {
    struct Case {
        // The third number is 16 times the root, since sqrt(v / 256) * 256 = 16 * sqrt(v). For 100
        // this is 160, and for 1 it is 16.
        int value, root, fixed8;
    } cases[] = {
        {0, 0, 0}, {-4, 0, 0}, {1, 1, 16}, {4, 2, 32}, {100, 10, 160}, {256, 16, 256}, {1000000, 1000, 16000},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(qv_newton_sqrt(c.value), c.root, 1) << c.value;
        // 8.8 in and out: the root of value/256, times 256.
        EXPECT_NEAR(qv_newton_sqrt_fixed8(c.value), c.fixed8, 1) << c.value;
    }
}

TEST(Sqrtl, AcrossItsRanges) {
    // The list has values below and above 1, both sides of 2^30, and one too large for 32 bits.
    for (long double v : {0.0L, 1.0L, 0.25L, 0.7L, 1.9L, 2.0L, 10.0L, 12345.678L, 1073741823.0L, 1073741824.0L, 4e12L}) {
        // The tolerance grows with the root, and the small fixed part leaves some room at 0, where
        // the relative part vanishes.
        EXPECT_NEAR(static_cast<double>(qv_sqrtl(v)), std::sqrt(static_cast<double>(v)),
                    1e-9 * std::sqrt(static_cast<double>(v)) + 1e-12)
            << static_cast<double>(v);
    }
    // A negative input yields 0, not the NaN that std::sqrt would return.
    EXPECT_EQ(qv_sqrtl(-4), 0);
}

TEST(DegreeTrig, TablesAndSymmetry) {
    struct Case {
        int degrees;
        double sine;
    } cases[] = {{0, 0}, {30, 0.5}, {90, 1}, {150, 0.5}, {180, 0}, {210, -0.5}, {270, -1}, {-30, -0.5}, {390, 0.5},
                 {-390, -0.5}, {720, 0}};
    for (const Case &c : cases) {
        EXPECT_NEAR(qv_sin_deg(c.degrees), c.sine, 1e-12) << c.degrees;
        // Half a unit of 16.16 means the result must be the nearest integer. For 30 degrees that
        // is 32768.
        EXPECT_NEAR(qv_fixedpt16_sin_deg(c.degrees), c.sine * 65536, 0.5) << c.degrees;
    }
    // Compared exactly: a negative angle and one beyond a full turn must lead to the same table
    // value, not merely to a close one.
    EXPECT_EQ(qv_sin_deg(-30), -qv_sin_deg(30));
    EXPECT_EQ(qv_sin_deg(390), qv_sin_deg(30));
    EXPECT_NEAR(qv_cos_deg(60), 0.5, 1e-12);
    EXPECT_NEAR(qv_cos_deg(-120), -0.5, 1e-12);
    EXPECT_EQ(qv_fixedpt16_cos_deg(0), 65536);
    EXPECT_NEAR(qv_tan_deg(45), 1, 1e-12);
    EXPECT_NEAR(qv_tan_deg(135), -1, 1e-12);
    EXPECT_NEAR(qv_tan_deg(-45), -1, 1e-12);
    EXPECT_EQ(qv_fixedpt16_tan_deg(45), 65536);
    // 225 is 45 + 180, and the tangent repeats every 180 degrees, so this is again exactly 1.0 in
    // 16.16.
    EXPECT_EQ(qv_fixedpt16_tan_deg(225), 65536);
    // The tangent has no value at 90 degrees, and callers get a huge positive number for it.
    EXPECT_GT(qv_tan_deg(90), 1e300);
    // INT_MIN % 360 is -128. The angle has to be reduced before its sign is changed, because
    // -INT_MIN does not fit in an int.
    EXPECT_EQ(qv_sin_deg(INT_MIN), qv_sin_deg(INT_MIN % 360));
}

TEST(DegreeTrig, InverseFunctions) {
    struct Case {
        double value;
        // The results are whole degrees. The arc sine of 2 does not exist and is held at 90, while
        // the arc tangent of 2 is 63.4 degrees. The arc tangents may be off by one.
        int asine, atangent;
    } cases[] = {{0, 0, 0}, {0.5, 30, 27}, {1, 90, 45}, {-0.5, -30, -27}, {-1, -90, -45}, {2, 90, 63}};
    for (const Case &c : cases) {
        EXPECT_EQ(qv_asin_deg(c.value), c.asine) << c.value;
        EXPECT_EQ(qv_fixedpt16_asin_deg(static_cast<int>(c.value * 65536)), c.asine) << c.value;
        EXPECT_NEAR(qv_atan_deg(c.value), c.atangent, 1) << c.value;
        EXPECT_NEAR(qv_fixedpt16_atan_deg(static_cast<int>(c.value * 65536)), c.atangent, 1) << c.value;
    }
    EXPECT_EQ(qv_acos_deg(0.5), 60);
    EXPECT_EQ(qv_fixedpt16_acos_deg(0), 90);
    // The tangent of 89.5 degrees is about 114.58865, so 114.5887 rounds up to 90 and 114.5 stays
    // at 89.
    EXPECT_EQ(qv_atan_deg(114.5887), 90);
    EXPECT_EQ(qv_atan_deg(114.5), 89);
    // The same limit in 16.16: 114.58865 * 65536 is about 7509681.8, cut to 7509681. One unit less
    // already gives 89.
    EXPECT_EQ(qv_fixedpt16_atan_deg(7509681), 90);
    EXPECT_EQ(qv_fixedpt16_atan_deg(7509680), 89);
    // The axes and the diagonals of all four quadrants. The origin gives 0 instead of dividing by
    // zero, and the negative x axis gives 180, not -180.
    struct Quadrant {
        int y, x, degrees;
    } quadrants[] = {{0, 0, 0}, {5, 0, 90}, {-5, 0, -90}, {0, 5, 0}, {0, -5, 180},
                     {1, 1, 45}, {1, -1, 135}, {-1, -1, -135}, {-1, 1, -45}};
    for (const Quadrant &q : quadrants) {
        EXPECT_EQ(qv_atan2_deg(q.y, q.x), q.degrees) << q.y << "," << q.x;
        // Scaling both sides by 65536 leaves their ratio and so the angle unchanged.
        EXPECT_EQ(qv_fixedpt16_atan2_deg(q.y * 65536, q.x * 65536), q.degrees) << q.y << "," << q.x;
    }
}

TEST(RadianAtan, SeriesPieces) {
    for (long double v : {0.0L, 0.00005L, 0.1L, 0.5L, 0.7L, 1.0L, 1.5L, 40.0L, 20000.0L, -0.3L, -3.0L}) {
        // The input 0.00005 is answered with 0, as checked below, so its error is as large as the
        // value itself. The other inputs are held to 2e-4.
        const double tolerance = std::fabs(static_cast<double>(v)) < 0.00007 ? 7e-5 : 2e-4;
        EXPECT_NEAR(static_cast<double>(qv_atanl(v)), std::atan(static_cast<double>(v)), tolerance)
            << static_cast<double>(v);
    }
    EXPECT_EQ(qv_atanl(0.00005L), 0);
    // Both parts are negative, so the angle is -135 degrees. The quotient alone is 1 and would
    // give 45, which is why the signs of y and x have to be looked at separately.
    EXPECT_NEAR(static_cast<double>(qv_atan2l(-1, -1)), -3 * M_PI / 4, 1e-4);
    EXPECT_NEAR(static_cast<double>(qv_atan2l(0, -2)), M_PI, 1e-12);
    EXPECT_NEAR(static_cast<double>(qv_atan2l(-2, 0)), -M_PI / 2, 1e-12);
}

TEST(Rational, PartsAndIntegerHelpers) {
    QV_Rational r = qv_rat_make(-3, 7);
    EXPECT_EQ(qv_rat_num(r), -3);
    EXPECT_EQ(qv_rat_den(r), 7);
    EXPECT_EQ(static_cast<uint64_t>(r) & 0xFFFFFFFFu, 0xFFFFFFFDu);  // numerator in the low word
    // C++ division cuts towards zero, so -7 / 2 is -3. The floor must be -4 and the ceiling -3,
    // also when the minus sign is on the divisor. A divisor of 0 gives 0 for both.
    struct Division {
        int a, b, floor, ceil;
    } divisions[] = {{7, 2, 3, 4}, {-7, 2, -4, -3}, {7, -2, -4, -3}, {-7, -2, 3, 4}, {6, 3, 2, 2}, {5, 0, 0, 0}};
    for (const Division &d : divisions) {
        EXPECT_EQ(qv_floor_div(d.a, d.b), d.floor) << d.a << "/" << d.b;
        EXPECT_EQ(qv_ceil_div(d.a, d.b), d.ceil) << d.a << "/" << d.b;
    }
    // The result is positive whatever the signs, and with one zero it is the size of the other
    // number.
    EXPECT_EQ(qv_gcd(12, -18), 6);
    EXPECT_EQ(qv_gcd(0, 9), 9);
    EXPECT_EQ(qv_gcd(-9, 0), 9);
    EXPECT_EQ(qv_lcm(4, -6), 12);
    // With a zero operand the multiple is 0.
    EXPECT_EQ(qv_lcm(0, 6), 0);
    // The sign belongs to the whole fraction, so a minus in the denominator counts and two of them
    // cancel.
    EXPECT_EQ(qv_rat_sign(qv_rat_make(3, -4)), -1);
    EXPECT_EQ(qv_rat_sign(qv_rat_make(-3, -4)), 1);
    EXPECT_EQ(qv_rat_sign(qv_rat_make(0, 5)), 0);
    // Moves the minus to the numerator without changing the value: 3/-4 becomes -3/4.
    QV_Rational moved = qv_rat_sign_to_num(qv_rat_make(3, -4));
    EXPECT_EQ(qv_rat_num(moved), -3);
    EXPECT_EQ(qv_rat_den(moved), 4);
    // Reducing divides both parts by 2 but leaves the minus where it was, so callers that need a
    // positive denominator must also move the sign.
    QV_Rational reduced = qv_rat_reduce(qv_rat_make(6, -8));
    EXPECT_EQ(qv_rat_num(reduced), 3);
    EXPECT_EQ(qv_rat_den(reduced), -4);
}

TEST(Rational, FromDoubleAndComparisons) {
    QV_Rational half = qv_rat_from_double(0.5);
    // The denominator is a power of ten and the fraction is not reduced, so fractions have to be
    // compared by value and not by their parts.
    EXPECT_EQ(qv_rat_num(half), 500000000);
    EXPECT_EQ(qv_rat_den(half), 1000000000);
    EXPECT_TRUE(qv_rat_eq(half, qv_rat_make(1, 2)));
    EXPECT_TRUE(qv_rat_eq(qv_rat_make(1, 2), qv_rat_make(-1, -2)));
    EXPECT_TRUE(qv_rat_ne(half, qv_rat_make(-1, 2)));
    QV_Rational three = qv_rat_from_double(3.0);
    // With 10^9 below, the numerator would be 3000000000, which is more than an int can hold, so
    // the denominator is 10^8 here.
    EXPECT_EQ(qv_rat_num(three), 300000000);
    EXPECT_EQ(qv_rat_den(three), 100000000);
    EXPECT_NEAR(static_cast<double>(qv_rat_to_long_double(qv_rat_from_double(-2.718281828))), -2.718281828, 1e-8);
    EXPECT_EQ(qv_rat_num(qv_rat_from_double(1e12)), INT_MAX);  // saturates

    EXPECT_TRUE(qv_rat_ge(qv_rat_make(1, 2), qv_rat_make(1, 3)));
    EXPECT_TRUE(qv_rat_ge(qv_rat_make(1, 2), qv_rat_make(2, 4)));
    // Cross-multiplying 1/-2 and 1/3 as they stand would ask whether 3 < -2 and get the wrong
    // answer. The negative denominator must turn the comparison.
    EXPECT_TRUE(qv_rat_lt(qv_rat_make(1, -2), qv_rat_make(1, 3)));  // a negative denominator
    EXPECT_FALSE(qv_rat_lt(qv_rat_make(-1, -2), qv_rat_make(1, 3)));
    EXPECT_TRUE(qv_rat_ge_int(qv_rat_make(7, 2), 3));
    EXPECT_TRUE(qv_rat_lt_int(qv_rat_make(7, 2), 4));
    // The int_ forms have the whole number on the left: 4 >= 7/2 and 3 < 7/2.
    EXPECT_TRUE(qv_rat_int_ge(4, qv_rat_make(7, 2)));
    EXPECT_TRUE(qv_rat_int_lt(3, qv_rat_make(7, 2)));
}

TEST(Rational, Arithmetic) {
    auto value = [](QV_Rational r) { return static_cast<double>(qv_rat_to_long_double(r)); };
    const QV_Rational a = qv_rat_make(1, 3), b = qv_rat_make(-1, 6);
    EXPECT_DOUBLE_EQ(value(qv_rat_add(a, b)), 1.0 / 6);
    EXPECT_DOUBLE_EQ(value(qv_rat_sub(a, b)), 0.5);
    EXPECT_DOUBLE_EQ(value(qv_rat_mul(a, b)), -1.0 / 18);
    EXPECT_DOUBLE_EQ(value(qv_rat_div(a, b)), -2);
    EXPECT_DOUBLE_EQ(value(qv_rat_add_int(a, 2)), 7.0 / 3);
    EXPECT_DOUBLE_EQ(value(qv_rat_sub_int(a, 1)), -2.0 / 3);
    // Here the fraction is taken from the whole number, 1 - 1/3, where the line above computes 1/3
    // - 1. The pair would show swapped operands.
    EXPECT_DOUBLE_EQ(value(qv_rat_int_sub(1, a)), 2.0 / 3);
    EXPECT_DOUBLE_EQ(value(qv_rat_mul_int(a, 6)), 2);
    EXPECT_DOUBLE_EQ(value(qv_rat_div_int(a, 2)), 1.0 / 6);
    EXPECT_DOUBLE_EQ(value(qv_rat_int_div(2, a)), 6);
    EXPECT_DOUBLE_EQ(value(qv_rat_neg(a)), -1.0 / 3);
    EXPECT_DOUBLE_EQ(value(qv_rat_reciprocal(b)), -6);
    EXPECT_DOUBLE_EQ(value(qv_rat_square(b)), 1.0 / 36);
    struct Power {
        int exponent;
        double expected;
    } powers[] = {{0, 1}, {1, 2.0 / 3}, {2, 4.0 / 9}, {5, 32.0 / 243}, {-2, 9.0 / 4}};
    // A negative exponent inverts the fraction first or last: (2/3)^-2 is 9/4. An exponent of 0
    // gives 1.
    for (const Power &p : powers) EXPECT_DOUBLE_EQ(value(qv_rat_pow(qv_rat_make(2, 3), p.exponent)), p.expected);
    // Results beyond 32 bits keep both parts within them, close to the true value.
    const QV_Rational big = qv_rat_mul(qv_rat_make(2000000011, 3), qv_rat_make(5, 2000000033));
    // The exact parts are 10000000055 and 6000000099. Both exceed 32 bits, so the result is an
    // approximation near 1.6667.
    EXPECT_NEAR(value(big), 2000000011.0 * 5 / (3.0 * 2000000033), 1e-8);
    // The product is about 4 * 10^18, which no fraction of two ints can reach. The denominator
    // stays 1 so that the result is as large as possible.
    EXPECT_EQ(qv_rat_den(qv_rat_mul(qv_rat_make(2000000011, 1), qv_rat_make(2000000033, 1))), 1);  // saturated
    // The common denominator would be about 4.6 * 10^18, while the sum is only about 9.3e-10, so
    // the tolerance has to be far smaller than that.
    EXPECT_NEAR(value(qv_rat_add(qv_rat_make(1, 2147483647), qv_rat_make(1, 2147483646))), 2.0 / 2147483646.5, 1e-15);
}

TEST(Rational, ElementaryFunctions) {
    auto value = [](QV_Rational r) { return static_cast<double>(qv_rat_to_long_double(r)); };
    const double pi = 100443.0 / 31972;
    for (double x : {0.0, 0.5, 1.0, 2.0, 3.0, -1.2, 7.5, -20.0}) {
        const QV_Rational r = qv_rat_from_double(x);
        // The expected angle is scaled by M_PI / pi, so that a half turn is exactly 100443/31972.
        // The inputs include negative angles and ones beyond a full turn, which have to be reduced
        // first.
        EXPECT_NEAR(value(qv_rat_sin(r)), std::sin(x * M_PI / pi), 1e-5) << x;
        EXPECT_NEAR(value(qv_rat_cos(r)), std::cos(x * M_PI / pi), 1e-5) << x;
        EXPECT_NEAR(value(qv_rat_atan(r)), std::atan(x), 1e-5) << x;
    }
    EXPECT_NEAR(value(qv_rat_tan(qv_rat_make(1, 2))), std::tan(0.5), 1e-5);
    for (double x : {0.01, 0.5, 1.0, 2.0, 10.0, 12345.0}) {
        const QV_Rational r = qv_rat_from_double(x);
        // Roots are compared by ratio, because they run from 0.1 to about 111. The logarithm
        // passes through 0 at x = 1, so it needs an absolute tolerance.
        EXPECT_NEAR(value(qv_rat_sqrt(r)) / std::sqrt(x), 1, 1e-6) << x;
        EXPECT_NEAR(value(qv_rat_log(r)), std::log(x), 1e-5) << x;
    }
    // Outside their domain the root and the logarithm return a fraction with numerator 0.
    EXPECT_EQ(qv_rat_num(qv_rat_sqrt(qv_rat_make(-4, 1))), 0);
    EXPECT_EQ(qv_rat_num(qv_rat_log(qv_rat_make(0, 1))), 0);
}

TEST(Eigen, SymmetricTwoByTwo) {
    double m[4] = {2, 1, 1, 2};
    double values[2];
    // The call overwrites the matrix with its eigenvectors, stored as columns, so the first vector
    // is m[0] and m[2]. The larger eigenvalue comes first.
    ASSERT_EQ(qv_eigen_sym2(m, values), QV_OK);
    EXPECT_DOUBLE_EQ(values[0], 3);
    EXPECT_DOUBLE_EQ(values[1], 1);
    EXPECT_NEAR(m[0], M_SQRT1_2, 1e-12);  // columns (1, 1)/sqrt 2 and (-1, 1)/sqrt 2
    EXPECT_NEAR(m[2], M_SQRT1_2, 1e-12);
    // The product of the two columns is 0, so the vectors are at right angles whichever sign the
    // second one has.
    EXPECT_NEAR(m[1] * m[0] + m[3] * m[2], 0, 1e-12);
    // No rotation is needed here, but the larger value 5 belongs to the second axis, so the
    // vectors have to change places along with the values.
    double diagonal[4] = {1, 0, 0, 5};
    ASSERT_EQ(qv_eigen_sym2(diagonal, values), QV_OK);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(diagonal[0], 0);  // the first eigenvector is (0, 1)
    EXPECT_EQ(diagonal[2], 1);

    QV_Rational r[4] = {qv_rat_make(2, 1), qv_rat_make(1, 1), qv_rat_make(1, 1), qv_rat_make(2, 1)};
    QV_Rational rv[2];
    ASSERT_EQ(qv_rat_eigen_sym2(r, rv), QV_OK);
    // The square root of 2 is not a fraction, so the rational version is held only to 1e-6.
    EXPECT_NEAR(static_cast<double>(qv_rat_to_long_double(rv[0])), 3, 1e-6);
    EXPECT_NEAR(static_cast<double>(qv_rat_to_long_double(rv[1])), 1, 1e-6);
    EXPECT_NEAR(static_cast<double>(qv_rat_to_long_double(r[0])), M_SQRT1_2, 1e-6);
    EXPECT_EQ(qv_eigen_sym2(nullptr, values), QV_BAD_PARAMETER);
}

TEST(Eigen, SymmetricThreeByThree) {
    // The first matrix has the eigenvalue 3 twice, the identity has 1 three times and the zero
    // matrix has only 0. With equal values the vectors are not unique, so the test checks their
    // properties instead of fixed numbers.
    const double matrices[][9] = {
        {2, 1, 0, 1, 2, 0, 0, 0, 3},
        {4, 1, 2, 1, 3, 0, 2, 0, 5},
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &original : matrices) {
        double m[9], values[3];
        // The call replaces m by the vectors, and the original is still needed for the product A
        // v.
        std::copy(original, original + 9, m);
        ASSERT_EQ(qv_eigen_sym3(m, values), QV_OK);
        // Each column v of the result satisfies A v = lambda v, with |v| = 1.
        for (int k = 0; k < 3; ++k) {
            double norm = 0;
            for (int i = 0; i < 3; ++i) {
                double av = 0;
                // Row i of the original times column k of the result.
                for (int j = 0; j < 3; ++j) av += original[i * 3 + j] * m[j * 3 + k];
                EXPECT_NEAR(av, values[k] * m[i * 3 + k], 1e-9);
                norm += m[i * 3 + k] * m[i * 3 + k];
            }
            EXPECT_NEAR(norm, 1, 1e-9);
        }
        // The sum of the eigenvalues equals the sum of the diagonal, for the second matrix 4 + 3 +
        // 5 = 12. This would reveal one value reported in place of another.
        EXPECT_NEAR(values[0] + values[1] + values[2], original[0] + original[4] + original[8], 1e-9);
    }
}

TEST(LeastSquares, LineFit) {
    // The first five points lie on y = 2x + 1. The sixth does not and would spoil the fit if the
    // last index, 4, were not respected.
    const int x[] = {0, 1, 2, 3, 4, 9}, y[] = {1, 3, 5, 7, 9, 100};
    double intercept = -1, slope = -1, fa = -1, fb = -1;
    ASSERT_EQ(qv_least_squares_line(x, y, 0, 4, &intercept, &slope, &fa, &fb), QV_OK);
    EXPECT_NEAR(intercept, 1, 1e-12);
    EXPECT_NEAR(slope, 2, 1e-12);
    EXPECT_NEAR(fa, 30.0 / 50, 1e-12);  // sum(x*x) / e with e = 5 * 30 - 10 * 10
    // The number of points over e, 5 / 50.
    EXPECT_NEAR(fb, 5.0 / 50, 1e-12);
    ASSERT_EQ(qv_least_squares_line(x, y, 0, 1, &intercept, &slope, &fa, &fb), QV_OK);  // two points
    // Two points are not fitted: the line through them has intercept 1, but the call returns QV_OK
    // with 0.
    EXPECT_EQ(intercept, 0);
    EXPECT_EQ(fb, 0);
    const int same[] = {3, 3, 3};
    // With all x equal, e = 3 * 27 - 9 * 9 = 0 and no slope can be computed, so 0 is returned
    // instead of dividing. The last two outputs may be null.
    ASSERT_EQ(qv_least_squares_line(same, y, 0, 2, &intercept, &slope, nullptr, nullptr), QV_OK);  // e = 0
    EXPECT_EQ(slope, 0);

    QV_Rational ri, rs;
    ASSERT_EQ(qv_rat_least_squares_line(x, y, 0, 4, &ri, &rs, nullptr, nullptr), QV_OK);
    // The parts may be unreduced, so the exact results 1 and 2 are compared by value.
    EXPECT_TRUE(qv_rat_eq(ri, qv_rat_make(1, 1)));
    EXPECT_TRUE(qv_rat_eq(rs, qv_rat_make(2, 1)));
}

TEST(FixedPoint, Log2AndLn) {
    struct Case {
        int x;
        double log2;
    } cases[] = {{65536, 0}, {131072, 1}, {32768, -1}, {1, -16}, {1 << 30, 14}, {3 * 65536, 1.5849625},
                 {98304, 0.5849625}, {100, -9.356143}, {INT_MAX, 15}};
    for (const Case &c : cases) EXPECT_NEAR(qv_fixedpt16_log2(c.x), c.log2 * 65536, 2) << c.x;
    EXPECT_NEAR(qv_fixedpt16_ln(10 * 65536), std::log(10.0) * 65536, 4);
    LogCapture log;
    // Zero is also the correct answer for 1.0, so only the log message tells a refused input from
    // a real result.
    EXPECT_EQ(qv_fixedpt16_log2(0), 0);
    EXPECT_EQ(qv_fixedpt16_log2(-5), 0);
    EXPECT_TRUE(log.contains("qv_fixedpt16_log2: input<=0"));
}

TEST(FixedPoint, Exp) {
    EXPECT_EQ(qv_fixedpt16_exp_kernel(0), 65536);
    // 178145 / 65536 is about 2.71828. The kernel covers only -1 to 1, and both ends belong to its
    // range.
    EXPECT_EQ(qv_fixedpt16_exp_kernel(65536), 178145);  // e in 16.16
    EXPECT_NEAR(qv_fixedpt16_exp_kernel(-65536), 65536 / M_E, 1);
    for (double x : {0.0, 0.3, 1.0, 2.5, 5.0, 9.9, -0.5, -3.0, -9.5}) {
        const double expected = std::exp(x) * 65536;
        // Allows 0.4 percent plus one unit. At -9.5 the true value is only about 4.9 units, so
        // there the single unit matters most.
        EXPECT_NEAR(qv_fixedpt16_exp(static_cast<int>(x * 65536)), expected, expected * 0.004 + 1) << x;
    }
    LogCapture log;
    // An input of 10 is still computed, with a message. A 16.16 int ends just below 32768, which
    // e^x reaches near x = 10.4.
    EXPECT_EQ(qv_fixedpt16_exp(10 * 65536), 1443526462);
    EXPECT_TRUE(log.contains("qv_fixedpt16_exp: not recommended for input>=10"));
    // e^-10 * 65536 is about 2.98, so only one digit is left at this end of the range.
    EXPECT_EQ(qv_fixedpt16_exp(-10 * 65536), 3);
    EXPECT_TRUE(log.contains("qv_fixedpt16_exp: not recommended for input<=-10"));
    // One unit above 1.0 is already refused, and the kernel then returns 65536, which is the
    // result for an input of 0.
    EXPECT_EQ(qv_fixedpt16_exp_kernel(65537), 65536);
    EXPECT_TRUE(log.contains("qv_fixedpt16_exp: this func is only for input in [-1, 1]"));
}
