// Numeric toolbox: square roots, table trigonometry, eigenproblems, line fit,
// rationals and 16.16 fixed-point logarithm and exponential.
#include "runtime/QVNumeric.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "runtime/ErrorHandler.h"

namespace {

// Computes roots, angles, fractions, eigenvectors, line fits and 16.16 logarithms, largely from
// integers and small tables built on first use. Fraction arithmetic forms its products in 128 bits
// and hands them to pack, which squeezes them into the two 32-bit halves of one 64-bit value, so
// precision is lost there by rounding and not by wraparound. The series, the fraction roots and
// the fraction eigenproblem are chains of those operations. Degree functions fold an angle into
// the first quadrant, and their inverses search the same tables. The tables do not change once
// built.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Angle tables, one entry per whole degree, computed once.
struct AngleTables {
    // Sine covers 0 to 90 inclusive; the tangent tables stop at 89 because 90 has no finite
    // tangent. The fixed tables hold the same values times 65536, rounded, so the sine of 30 is
    // 32768.
    double sine[91];
    double tangent[90];
    int sineFixed[91];
    int tangentFixed[90];
    AngleTables() {
        for (int d = 0; d <= 90; ++d) {
            // The exact values stay exact, so the inverse searches find them.
            sine[d] = d == 90 ? 1.0 : d == 30 ? 0.5 : d == 0 ? 0.0 : std::sin(d * static_cast<double>(kPi) / 180.0);
            sineFixed[d] = static_cast<int>(std::lround(sine[d] * 65536.0));
        }
        for (int d = 0; d < 90; ++d) {
            tangent[d] = d == 45 ? 1.0 : d == 0 ? 0.0 : std::tan(d * static_cast<double>(kPi) / 180.0);
            tangentFixed[d] = static_cast<int>(std::lround(tangent[d] * 65536.0));
        }
    }
};

const AngleTables &angles() {
    // Built by the first caller; the language makes other threads wait until the constructor has
    // finished.
    static const AngleTables tables;
    return tables;
}

int reduce_degrees(int degrees) {
    // The remainder keeps the sign of the dividend, so -30 gives -30 here and becomes 330 below.
    int a = degrees % 360;
    return a < 0 ? a + 360 : a;
}

// Uses the symmetry of the sine so that one quadrant of values serves the full circle. 210 degrees
// reads entry 30 negated, -0.5, and 150 degrees reads entry 30 unchanged.
template <typename T>
T sine_of(const T *table, int degrees) {
    const int a = reduce_degrees(degrees);
    if (a <= 90) return table[a];
    if (a <= 180) return table[180 - a];
    if (a <= 270) return -table[a - 180];
    return -table[360 - a];
}

template <typename T>
T tangent_of(const T *table, int degrees, T infinite) {
    const int a = reduce_degrees(degrees) % 180;
    if (a < 90) return table[a];
    if (a == 90) return infinite;
    return -table[180 - a];
}

// Binary search in an ascending table: the index of an exact match, else the last probed one.
template <typename T>
int search(const T *table, int size, T value) {
    // Without an exact match the last probe is one of the two neighbours of the value, below or
    // above it, and not necessarily the nearer. For a sine of 0.6 the probes are 45, 22, 33, 39,
    // 36 and 37, so the answer is 37.
    int low = 0, high = size - 1, probe = 0;
    while (low <= high) {
        probe = (low + high) / 2;
        if (table[probe] == value) return probe;
        if (table[probe] < value) low = probe + 1;
        else high = probe - 1;
    }
    return probe;
}

// Places a first-quadrant angle t by the signs of y and x (both non-zero).
template <typename T>
T in_quadrant(T t, bool yNegative, bool xNegative, T half) {
    // half is a half turn in the caller's unit, 180 or pi. With y and x both negative, 45 becomes
    // 45 - 180 = -135; with x alone negative it becomes 135.
    if (!xNegative) return yNegative ? -t : t;
    return yNegative ? t - half : half - t;
}

typedef __int128 Wide;

Wide wide_abs(Wide v) {
    return v < 0 ? -v : v;
}

// Euclid's algorithm on absolute values: 12 and 18 pass through (18, 12) and (12, 6) to 6. A zero
// argument gives the other one's size and two zeros give 0, so callers test the result before
// dividing by it.
Wide wide_gcd(Wide a, Wide b) {
    a = wide_abs(a);
    b = wide_abs(b);
    while (b != 0) {
        Wide t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool fits32(Wide v) {
    return v >= INT_MIN && v <= INT_MAX;
}

// v / 2^k rounded to nearest.
Wide round_shift(Wide v, int k) {
    if (k == 0) return v;
    // Adding half before the shift rounds, and working on the absolute value makes ties go away
    // from zero for both signs: with k = 1, 5 becomes 3 and -5 becomes -3.
    const Wide half = Wide{1} << (k - 1);
    return v >= 0 ? (v + half) >> k : -((-v + half) >> k);
}

// A rational from wide parts: reduced by their gcd when it does not fit, then
// both halved together (rounding) until they do; a value too large for any
// denominator saturates.
QV_Rational pack(Wide num, Wide den) {
    // Parts that fit already are kept unreduced, so 2/4 stays 2/4. 6000000000/4000000000 does not
    // fit and is divided by its gcd to 3/2.
    if (!fits32(num) || !fits32(den)) {
        Wide g = wide_gcd(num, den);
        if (g > 1) {
            num /= g;
            den /= g;
        }
    }
    // Both parts are shifted by the same k so that their quotient is nearly kept: 3000000001/1000
    // needs k = 1 and becomes 1500000001/500.
    int k = 0;
    while (!fits32(round_shift(num, k)) || !fits32(round_shift(den, k))) k++;
    if (k > 0) {
        // The sign has to be taken before the shift, because a denominator that rounds to zero no
        // longer carries one.
        const bool negative = (num < 0) != (den < 0);
        num = round_shift(num, k);
        den = round_shift(den, k);
        if (den == 0) {
            // Reached when the denominator vanished in the shift: 2^40 over 1 needs k = 10, which
            // leaves 0 below, so the result is INT_MAX/1. Using -INT_MAX on the other side keeps
            // the value negatable.
            num = negative ? -INT_MAX : INT_MAX;
            den = 1;
        }
    }
    return qv_rat_make(static_cast<int>(num), static_cast<int>(den));
}

// Widened to 128 bits at once, so that products of two parts and their sums cannot overflow in the
// expressions below.
Wide N(QV_Rational r) {
    return qv_rat_num(r);
}
Wide D(QV_Rational r) {
    return qv_rat_den(r);
}

}  // namespace

// Rounds to the nearest integer instead of cutting off, which is why 3 gives 2. The small cases
// are answered directly, and from 4294901761 on the nearest root is 65536.
unsigned int qv_isqrt(uint32_t value) {
    if (value == 0) return 0;
    if (value <= 2) return 1;
    if (value <= 5) return 2;
    if (value >= 4294901761u) return 65536;
    const uint64_t a = value;
    // Smallest power of two whose square reaches the value, by halving the exponent.
    uint64_t root = 65536;
    for (int step = 16; step > 0; step /= 2) {
        uint64_t lower = root >> step;
        if (lower != 0 && lower * lower >= a) root = lower;
    }
    // Newton steps from above converge on the floor of the root.
    for (uint64_t next = (root + a / root) / 2; next < root; next = (root + a / root) / 2) root = next;
    // The root is the floor here; it moves up when the value is nearer the next square. For 7 the
    // floor is 2, the distances are 3 to 4 and 2 to 9, so the result is 3. Neighbouring squares
    // differ by an odd number, so there is no tie.
    if (a - root * root >= (root + 1) * (root + 1) - a) root++;
    return static_cast<unsigned int>(root);
}

// Values below 2^32 get the rounded root of qv_isqrt; from 2^32 on the result is the floor.
// Negative input gives 0.
int64_t qv_isqrt64(int64_t value) {
    if (value < 0) return 0;
    if (value < (int64_t{1} << 32)) return qv_isqrt(static_cast<uint32_t>(value));
    const uint64_t a = static_cast<uint64_t>(value);
    int bits = 0;
    while (bits < 64 && (a >> bits) != 0) bits++;
    // For 2^32 the bit count is 33, so the start is 2^17. Starting above the root makes the Newton
    // steps fall steadily, and the first one that does not fall ends the loop.
    uint64_t root = uint64_t{1} << ((bits + 1) / 2);  // its square is above the value
    for (uint64_t next = (root + a / root) / 2; next < root; next = (root + a / root) / 2) root = next;
    return static_cast<int64_t>(root);
}

// Integer Newton iteration from half the value: 10 goes from 5 to 3 and stays there. The result is
// an approximation that may lie on either side of the true root, as 8 gives 3.
int qv_newton_sqrt(int value) {
    if (value < 1) return 0;
    int64_t root = value > 1 ? value / 2 : 1;
    for (int step = 0; step < 20; ++step) {
        const int64_t next = (root + value / root) / 2;
        const int64_t change = next > root ? next - root : root - next;
        root = next;
        // Waiting for no change at all could go on until the step limit: for 3 the integer step
        // swings between 1 and 2.
        if (change <= 1) break;
    }
    return static_cast<int>(root);
}

int qv_newton_sqrt_fixed8(int value) {
    if (value < 1) return 0;
    // Worked in 64 bits because the shifted value can exceed an int. 512, which stands for 2.0,
    // becomes 131072 and runs 256, 384, 362; 362/256 is about 1.414.
    const int64_t target = static_cast<int64_t>(value) << 8;  // root of value/256 is root(value*256)/256
    int64_t root = 256;
    for (int step = 0; step < 20; ++step) {
        const int64_t next = (root + target / root) / 2;
        const int64_t change = next > root ? next - root : root - next;
        root = next;
        if (change <= 1) break;
    }
    return static_cast<int>(root);
}

long double qv_sqrtl(long double value) {
    // Written as a negated comparison so that NaN also ends here with 0.
    if (!(value > 0)) return 0;
    if (value == 1) return 1;
    // Values near 1 are moved to 2 or more, and small ones below are inverted, so that the integer
    // starting root is at least 1 and never a zero divisor.
    if (value >= 0.5L && value < 2) return qv_sqrtl(4 * value) / 2;
    if (value < 0.5L) return 1 / qv_sqrtl(1 / value);
    // Below 2^30 the integer root is within one of the answer and ten steps refine it. Larger
    // values start from 32768, the root of 2^30, and get more steps to climb.
    const bool large = value >= 1073741824.0L;
    long double root = large ? 32768.0L : static_cast<long double>(qv_isqrt64(static_cast<int64_t>(value)));
    for (int step = 0; step < (large ? 24 : 10); ++step) root = (root + value / root) / 2;
    return root;
}

// ---- Whole-degree trigonometry ----

double qv_sin_deg(int degrees) {
    return sine_of(angles().sine, degrees);
}
double qv_cos_deg(int degrees) {
    // The cosine of d is the sine of 90 - d. Reducing first keeps the subtraction from overflowing
    // for extreme input; 120 becomes -30 and gives -0.5.
    return sine_of(angles().sine, 90 - reduce_degrees(degrees));
}
double qv_tan_deg(int degrees) {
    // DBL_MAX stands for the infinite tangent at 90 and 270 degrees; the fixed-point form uses
    // INT_MAX.
    return tangent_of(angles().tangent, degrees, DBL_MAX);
}
int qv_fixedpt16_sin_deg(int degrees) {
    return sine_of(angles().sineFixed, degrees);
}
int qv_fixedpt16_cos_deg(int degrees) {
    return sine_of(angles().sineFixed, 90 - reduce_degrees(degrees));
}
int qv_fixedpt16_tan_deg(int degrees) {
    return tangent_of(angles().tangentFixed, degrees, INT_MAX);
}

int qv_asin_deg(double value) {
    // The table holds non-negative sines, so negative input is mirrored. Values of 1 and beyond
    // are clamped to 90 degrees instead of being refused.
    if (value < 0) return -qv_asin_deg(-value);
    if (value == 0) return 0;
    if (value >= 1) return 90;
    return search(angles().sine, 91, value);
}
int qv_acos_deg(double value) {
    // Follows from the arcsine, so the range is 0 to 180: -1 gives 90 + 90.
    return 90 - qv_asin_deg(value);
}
int qv_atan_deg(double value) {
    if (value < 0) return -qv_atan_deg(-value);
    // The last table entry belongs to 89 degrees, so the search cannot answer 90 and large values
    // need this limit.
    if (value >= 114.5887) return 90;
    return search(angles().tangent, 90, value);
}
int qv_atan2_deg(double y, double x) {
    // Settles the axes before the division: it avoids dividing by zero, and in_quadrant needs both
    // signs to be meaningful. The origin gives 0.
    if (x == 0) return y == 0 ? 0 : y > 0 ? 90 : -90;
    if (y == 0) return x > 0 ? 0 : 180;
    return in_quadrant(qv_atan_deg(std::fabs(y / x)), y < 0, x < 0, 180);
}
int qv_fixedpt16_asin_deg(int value) {
    // INT_MIN has no positive counterpart in an int, so it is answered before the negation; it
    // lies far below -1.0 and clamps to -90 like its neighbours.
    if (value < 0) return value == INT_MIN ? -90 : -qv_fixedpt16_asin_deg(-value);
    if (value == 0) return 0;
    if (value >= 65536) return 90;
    return search(angles().sineFixed, 91, value);
}
int qv_fixedpt16_acos_deg(int value) {
    return 90 - qv_fixedpt16_asin_deg(value);
}
int qv_fixedpt16_atan_deg(int value) {
    if (value < 0) return value == INT_MIN ? -90 : -qv_fixedpt16_atan_deg(-value);
    if (value >= 7509681) return 90;
    return search(angles().tangentFixed, 90, value);
}
int qv_fixedpt16_atan2_deg(int y, int x) {
    if (x == 0) return y == 0 ? 0 : y > 0 ? 90 : -90;
    if (y == 0) return x > 0 ? 0 : 180;
    // Absolute values are taken in 64 bits, where even INT_MIN can be negated and the shift by 16
    // has room.
    const int64_t ay = y < 0 ? -static_cast<int64_t>(y) : y, ax = x < 0 ? -static_cast<int64_t>(x) : x;
    const int64_t ratio = (ay << 16) / ax;
    // The quotient can reach 2^47, so it is capped before narrowing; anything that large is 90
    // degrees anyway. For y = 1 and x = -1 the ratio is 65536, the angle 45 and the result 135.
    return in_quadrant(qv_fixedpt16_atan_deg(ratio > INT_MAX ? INT_MAX : static_cast<int>(ratio)), y < 0, x < 0, 180);
}

long double qv_atanl(long double value) {
    if (value == 0) return 0;
    if (value < 0) return -qv_atanl(-value);
    // Very small values are flattened to 0 and very large ones to a quarter turn; in between, the
    // reciprocal brings values above 1 into the range of the two series below.
    if (value < 0.00007L) return 0;
    if (value > 14286) return kPi / 2;
    if (value == 1) return kPi / 4;
    if (value > 1) return kPi / 2 - qv_atanl(1 / value);
    if (value > 0.5L) {
        const long double t = value - 1;
        // Taylor coefficients of the arctangent around 1, indexed by power of t. The series around
        // 0 converges slowly this close to 1, whereas here t stays within half a unit.
        static constexpr long double c[7] = {0, 1.0L / 2, -1.0L / 4, 1.0L / 12, 0, -1.0L / 40, 1.0L / 48};
        long double sum = 0, power = 1;
        for (int k = 1; k <= 6; ++k) {
            power *= t;
            sum += c[k] * power;
        }
        return kPi / 4 + sum;
    }
    const long double x2 = value * value;
    long double term = value, sum = 0;
    for (int k = 1; k <= 9; k += 2) {
        // Terms alternate in sign and stop at x^9/9. With x at most 0.5 the first one left out,
        // x^11/11, is below 0.00005.
        sum += ((k / 2) % 2 == 0 ? term : -term) / k;
        term *= x2;
    }
    return sum;
}

long double qv_atan2l(long double y, long double x) {
    if (x == 0) return y == 0 ? 0 : y > 0 ? kPi / 2 : -kPi / 2;
    if (y == 0) return x > 0 ? 0 : kPi;
    return in_quadrant(qv_atanl(std::fabs(y / x)), y < 0, x < 0, kPi);
}

// ---- Rationals ----

QV_Rational qv_rat_make(int numerator, int denominator) {
    // The numerator occupies the low 32 bits and the denominator the high ones. Passing through
    // uint32_t keeps the sign bits of a negative numerator from spilling into the denominator.
    // Nothing is reduced or checked, so a zero or negative denominator is stored as given.
    return static_cast<QV_Rational>(static_cast<uint64_t>(static_cast<uint32_t>(numerator)) |
                                    (static_cast<uint64_t>(static_cast<uint32_t>(denominator)) << 32));
}
int qv_rat_num(QV_Rational r) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}
int qv_rat_den(QV_Rational r) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r) >> 32));
}

int qv_gcd(int a, int b) {
    Wide g = wide_gcd(a, b);
    // INT_MIN with 0 or with itself has the divisor 2^31, one more than an int holds, so it
    // saturates.
    return g > INT_MAX ? INT_MAX : static_cast<int>(g);
}

int qv_lcm(int a, int b) {
    if (a == 0 || b == 0) return 0;
    // Dividing before multiplying keeps the intermediate small: 4 and 6 give 4 / 2 * 6 = 12.
    Wide l = wide_abs(a) / wide_gcd(a, b) * wide_abs(b);
    return l > INT_MAX ? INT_MAX : static_cast<int>(l);
}

int qv_floor_div(int a, int b) {
    if (b == 0) return 0;
    int64_t q = static_cast<int64_t>(a) / b;
    // Integer division cuts toward zero, so an inexact negative quotient is one too high for a
    // floor: -7 / 2 gives -3 and becomes -4.
    if (static_cast<int64_t>(a) % b != 0 && ((a < 0) != (b < 0))) q--;
    // INT_MIN divided by -1 is 2^31 and saturates to INT_MAX.
    return q > INT_MAX ? INT_MAX : static_cast<int>(q);
}

int qv_ceil_div(int a, int b) {
    if (b == 0) return 0;
    int64_t q = static_cast<int64_t>(a) / b;
    // The mirror case: an inexact positive quotient was cut down, so 7 / 2 gives 3 and becomes 4,
    // while -7 / 2 stays at -3.
    if (static_cast<int64_t>(a) % b != 0 && ((a < 0) == (b < 0))) q++;
    return q > INT_MAX ? INT_MAX : static_cast<int>(q);
}

int qv_rat_sign(QV_Rational r) {
    // The product counts a negative sign in either half, so 3/-4 is negative and -3/-4 positive. A
    // zero denominator also yields 0.
    const Wide product = N(r) * D(r);
    return (product > 0) - (product < 0);
}

QV_Rational qv_rat_sign_to_num(QV_Rational r) {
    return D(r) < 0 ? pack(-N(r), -D(r)) : r;
}

QV_Rational qv_rat_reduce(QV_Rational r) {
    Wide g = wide_gcd(N(r), D(r));
    return g > 1 ? pack(N(r) / g, D(r) / g) : r;
}

QV_Rational qv_rat_from_double(double value) {
    if (!std::isfinite(value)) return qv_rat_make(0, 1);
    const double limit = 134217728.0;  // 2^27
    double scaled = value;
    int64_t denominator = 1;
    // Scales by tens until either part passes 2^27; one more step from there still fits an int.
    // 0.5 ends as 500000000/1000000000 and is left unreduced.
    while (std::fabs(scaled) <= limit && denominator <= 134217728) {
        scaled *= 10;
        denominator *= 10;
    }
    // Matters for input that was beyond the int range from the start, where the loop never ran and
    // the denominator is still 1.
    if (scaled > INT_MAX) scaled = INT_MAX;
    if (scaled < -INT_MAX) scaled = -INT_MAX;
    return pack(static_cast<Wide>(scaled), denominator);
}

long double qv_rat_to_long_double(QV_Rational r) {
    return static_cast<long double>(qv_rat_num(r)) / qv_rat_den(r);
}

QV_Rational qv_rat_add(QV_Rational a, QV_Rational b) {
    return pack(N(a) * D(b) + N(b) * D(a), D(a) * D(b));
}
QV_Rational qv_rat_sub(QV_Rational a, QV_Rational b) {
    return pack(N(a) * D(b) - N(b) * D(a), D(a) * D(b));
}
QV_Rational qv_rat_mul(QV_Rational a, QV_Rational b) {
    return pack(N(a) * N(b), D(a) * D(b));
}
QV_Rational qv_rat_div(QV_Rational a, QV_Rational b) {
    // Dividing by a zero fraction gives a result with a zero denominator, which is passed on
    // without a report.
    return pack(N(a) * D(b), D(a) * N(b));
}
QV_Rational qv_rat_add_int(QV_Rational a, int b) {
    return qv_rat_add(a, qv_rat_make(b, 1));
}
QV_Rational qv_rat_sub_int(QV_Rational a, int b) {
    return qv_rat_sub(a, qv_rat_make(b, 1));
}
QV_Rational qv_rat_int_sub(int a, QV_Rational b) {
    return qv_rat_sub(qv_rat_make(a, 1), b);
}
QV_Rational qv_rat_mul_int(QV_Rational a, int b) {
    return qv_rat_mul(a, qv_rat_make(b, 1));
}
QV_Rational qv_rat_div_int(QV_Rational a, int b) {
    return qv_rat_div(a, qv_rat_make(b, 1));
}
QV_Rational qv_rat_int_div(int a, QV_Rational b) {
    return qv_rat_div(qv_rat_make(a, 1), b);
}
QV_Rational qv_rat_neg(QV_Rational r) {
    return pack(-N(r), D(r));
}
QV_Rational qv_rat_reciprocal(QV_Rational r) {
    // Swaps the halves without touching signs, so -2/3 becomes 3/-2. Comparison and sign tests
    // here accept negative denominators.
    return qv_rat_make(qv_rat_den(r), qv_rat_num(r));
}
QV_Rational qv_rat_square(QV_Rational r) {
    return qv_rat_mul(r, r);
}

QV_Rational qv_rat_pow(QV_Rational r, int exponent) {
    if (exponent < 0) {
        // |INT_MIN| is taken one step at a time.
        QV_Rational result = qv_rat_reciprocal(qv_rat_pow(r, -(exponent + 1)));
        // One factor was left out of the recursive power and is supplied here: for -3 the
        // recursion computes the square, and this adds the third reciprocal.
        return qv_rat_mul(result, qv_rat_reciprocal(r));
    }
    QV_Rational result = qv_rat_make(1, 1), base = r;
    // Square and multiply: for exponent 5, binary 101, the result takes r, then base grows to r^2
    // and r^4, and the result becomes r^5. Each product may be rounded by pack.
    for (unsigned e = static_cast<unsigned>(exponent); e != 0; e >>= 1) {
        if (e & 1u) result = qv_rat_mul(result, base);
        if (e > 1) base = qv_rat_mul(base, base);
    }
    return result;
}

namespace {
// Sign of a - b.
int compare(QV_Rational a, QV_Rational b) {
    // Cross-multiplying avoids a rounded subtraction, but exactly one negative denominator
    // reverses the order and needs the flip. For 1/2 and 1/-3 the difference is -3 - 2 = -5,
    // flipped to 5, so the first is greater.
    const Wide difference = (N(a) * D(b) - N(b) * D(a)) * ((D(a) < 0) != (D(b) < 0) ? -1 : 1);
    return (difference > 0) - (difference < 0);
}
}  // namespace

QV_Bool qv_rat_ge(QV_Rational a, QV_Rational b) {
    return compare(a, b) >= 0;
}
QV_Bool qv_rat_lt(QV_Rational a, QV_Rational b) {
    return compare(a, b) < 0;
}
QV_Bool qv_rat_ge_int(QV_Rational a, int b) {
    return compare(a, qv_rat_make(b, 1)) >= 0;
}
QV_Bool qv_rat_lt_int(QV_Rational a, int b) {
    return compare(a, qv_rat_make(b, 1)) < 0;
}
QV_Bool qv_rat_int_ge(int a, QV_Rational b) {
    return compare(qv_rat_make(a, 1), b) >= 0;
}
QV_Bool qv_rat_int_lt(int a, QV_Rational b) {
    return compare(qv_rat_make(a, 1), b) < 0;
}

QV_Bool qv_rat_eq(QV_Rational a, QV_Rational b) {
    a = qv_rat_reduce(a);
    b = qv_rat_reduce(b);
    // After reduction equal fractions can still differ by a sign in both halves, as 1/2 and -1/-2
    // do.
    return (N(a) == N(b) && D(a) == D(b)) || (N(a) == -N(b) && D(a) == -D(b));
}
QV_Bool qv_rat_ne(QV_Rational a, QV_Rational b) {
    return !qv_rat_eq(a, b);
}

// ---- Elementary functions of rationals ----

namespace {
// The multiples below share this numerator and scale the denominator, so they are exact halves,
// quarters and doubles of one another and the folding in qv_rat_sin adds no mismatch.
const QV_Rational kRatPi = qv_rat_make(100443, 31972);
const QV_Rational kRatHalfPi = qv_rat_make(100443, 63944);
const QV_Rational kRatTwoPi = qv_rat_make(100443, 15986);
const QV_Rational kRatQuarterPi = qv_rat_make(100443, 127888);
const QV_Rational kRatLn2 = qv_rat_make(3057423, 4410929);

// Sum of the odd series x^k * sign^((k-1)/2) / divisor(k) for k = 1, 3, ... up to terms.
template <typename Divisor>
QV_Rational odd_series(QV_Rational x, bool alternate, int terms, Divisor divisor) {
    const QV_Rational x2 = qv_rat_mul(x, x);
    QV_Rational power = x, sum = qv_rat_make(0, 1);
    for (int i = 0; i < terms; ++i) {
        const int k = 2 * i + 1;
        QV_Rational term = qv_rat_div_int(power, divisor(k));
        sum = (alternate && i % 2 == 1) ? qv_rat_sub(sum, term) : qv_rat_add(sum, term);
        // Moves to the next odd power. pack may round it, so small errors build up with the number
        // of terms.
        power = qv_rat_mul(power, x2);
    }
    return sum;
}
}  // namespace

QV_Rational qv_rat_sin(QV_Rational x) {
    // Into (-pi, pi], then [-pi/2, pi/2] by symmetry.
    const QV_Rational turns = qv_rat_div(x, kRatTwoPi);
    // A floor, not a cut toward zero, is needed for negative angles: -1 is -0.16 turns, floors to
    // -1 and becomes about 5.28, which the next line brings back to about -1.
    x = qv_rat_sub(x, qv_rat_mul_int(kRatTwoPi, qv_floor_div(qv_rat_num(turns), qv_rat_den(turns))));
    if (qv_rat_lt(kRatPi, x)) x = qv_rat_sub(x, kRatTwoPi);
    if (qv_rat_lt(kRatHalfPi, x)) x = qv_rat_sub(kRatPi, x);
    if (qv_rat_lt(x, qv_rat_neg(kRatHalfPi))) x = qv_rat_sub(qv_rat_neg(kRatPi), x);
    static constexpr int kFactorials[] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800};
    // Six terms reach k = 11, the last index of the factorial table.
    return odd_series(x, true, 6, [](int k) { return kFactorials[k]; });
}

QV_Rational qv_rat_cos(QV_Rational x) {
    return qv_rat_sin(qv_rat_sub(kRatHalfPi, x));
}

QV_Rational qv_rat_tan(QV_Rational x) {
    return qv_rat_div(qv_rat_sin(x), qv_rat_cos(x));
}

QV_Rational qv_rat_atan(QV_Rational x) {
    if (qv_rat_sign(x) < 0) return qv_rat_neg(qv_rat_atan(qv_rat_neg(x)));
    if (qv_rat_int_lt(1, x))
        return qv_rat_sub(kRatHalfPi, qv_rat_atan(qv_rat_reciprocal(x)));
    if (qv_rat_lt(qv_rat_make(2, 5), x)) {
        // atan x = pi/4 + atan((x - 1) / (x + 1)), the argument within 3/7.
        const QV_Rational u = qv_rat_div(qv_rat_sub_int(x, 1), qv_rat_add_int(x, 1));
        return qv_rat_add(kRatQuarterPi, qv_rat_atan(u));
    }
    return odd_series(x, true, 9, [](int k) { return k; });
}

QV_Rational qv_rat_sqrt(QV_Rational x) {
    if (qv_rat_sign(x) <= 0) return qv_rat_make(0, 1);
    // Scale by powers of 4 into [1/4, 4], Newton from 1, scale back by powers of 2.
    int halvings = 0;
    // For 100 the loop passes 25 and 6.25 to 1.5625 with three halvings; its root 1.25 is then
    // doubled three times to 10.
    while (qv_rat_int_lt(4, x)) {
        x = qv_rat_div_int(x, 4);
        halvings++;
    }
    while (qv_rat_lt(x, qv_rat_make(1, 4))) {
        x = qv_rat_mul_int(x, 4);
        halvings--;
    }
    QV_Rational root = qv_rat_make(1, 1);
    // Working near 1 keeps the fractions well inside 32 bits and lets a fixed number of steps
    // suffice.
    for (int step = 0; step < 8; ++step) root = qv_rat_div_int(qv_rat_add(root, qv_rat_div(x, root)), 2);
    for (; halvings > 0; --halvings) root = qv_rat_mul_int(root, 2);
    for (; halvings < 0; ++halvings) root = qv_rat_div_int(root, 2);
    return root;
}

QV_Rational qv_rat_log(QV_Rational x) {
    if (qv_rat_sign(x) <= 0) {
        qv_log(QV_LOG_ERROR, "qv_rat_log: input<=0");
        return qv_rat_make(0, 1);
    }
    // x = m * 2^k with m in [1, 2); ln m = 2 atanh((m - 1) / (m + 1)).
    int k = 0;
    // For 10 the halving gives 1.25 with k = 3, so u is 1/9 and the result is 3 ln 2 + 0.2231,
    // about 2.3026.
    while (qv_rat_ge_int(x, 2)) {
        x = qv_rat_div_int(x, 2);
        k++;
    }
    while (qv_rat_lt_int(x, 1)) {
        x = qv_rat_mul_int(x, 2);
        k--;
    }
    const QV_Rational u = qv_rat_div(qv_rat_sub_int(x, 1), qv_rat_add_int(x, 1));
    // With m below 2, u stays below 1/3, so seven terms, up to u^13/13, shrink quickly.
    const QV_Rational series = qv_rat_mul_int(odd_series(u, false, 7, [](int j) { return j; }), 2);
    return qv_rat_add(qv_rat_mul_int(kRatLn2, k), series);
}

// ---- Eigenproblems and the line fit ----

QV_Status qv_eigen_sym2(double *matrix, double *eigenvalues) {
    if (matrix == nullptr || eigenvalues == nullptr) {
        QV_NULL_PARAMETER("qv_eigen_sym2");
        return QV_BAD_PARAMETER;
    }
    // Copied out first because the loop overwrites the matrix. Element 2 is taken to equal element
    // 1 and is not read.
    const double a = matrix[0], b = matrix[3], c = matrix[1];
    const double d = std::sqrt((a - b) * (a - b) + 4 * c * c);
    // The larger eigenvalue comes first. For {2, 1, 1, 2} d is 2 and the values are 3 and 1.
    const double values[2] = {((a + b) + d) / 2, ((a + b) - d) / 2};
    for (int k = 0; k < 2; ++k) {
        double vx = values[k] - b, vy = c;
        // With a diagonal matrix the formula above would give a zero vector for one of the values,
        // so the axes are used; the x axis goes with the larger value when a >= b.
        if (c == 0) {
            const bool first = (k == 0) == (a >= b);
            vx = first ? 1 : 0;
            vy = first ? 0 : 1;
        }
        const double norm = std::sqrt(vx * vx + vy * vy);
        // Eigenvectors are stored as columns of unit length, so column k belongs to eigenvalue k.
        matrix[k] = vx / norm;
        matrix[2 + k] = vy / norm;
        eigenvalues[k] = values[k];
    }
    return QV_OK;
}

QV_Status qv_rat_eigen_sym2(QV_Rational *matrix, QV_Rational *eigenvalues) {
    if (matrix == nullptr || eigenvalues == nullptr) {
        QV_NULL_PARAMETER("qv_rat_eigen_sym2");
        return QV_BAD_PARAMETER;
    }
    const QV_Rational a = matrix[0], b = matrix[3], c = matrix[1];
    const QV_Rational difference = qv_rat_sub(a, b), twoC = qv_rat_mul_int(c, 2);
    // The same steps as in qv_eigen_sym2, with the root, the squares and the quotients each
    // rounded to 32-bit parts, so the vectors have unit length only approximately.
    const QV_Rational d = qv_rat_sqrt(qv_rat_add(qv_rat_square(difference), qv_rat_square(twoC)));
    const QV_Rational sum = qv_rat_add(a, b);
    const QV_Rational values[2] = {qv_rat_div_int(qv_rat_add(sum, d), 2), qv_rat_div_int(qv_rat_sub(sum, d), 2)};
    for (int k = 0; k < 2; ++k) {
        QV_Rational vx = qv_rat_sub(values[k], b), vy = c;
        if (qv_rat_sign(c) == 0) {
            const bool first = (k == 0) == (qv_rat_ge(a, b) != 0);
            vx = qv_rat_make(first ? 1 : 0, 1);
            vy = qv_rat_make(first ? 0 : 1, 1);
        }
        const QV_Rational norm = qv_rat_sqrt(qv_rat_add(qv_rat_square(vx), qv_rat_square(vy)));
        matrix[k] = qv_rat_div(vx, norm);
        matrix[2 + k] = qv_rat_div(vy, norm);
        eigenvalues[k] = values[k];
    }
    return QV_OK;
}

namespace {
constexpr int kN = 3;

// Householder reduction of the symmetric a to tridiagonal form: diagonal d,
// sub-diagonal e (e[0] = 0); a becomes the orthogonal transformation.
void householder(double a[kN][kN], double d[kN], double e[kN]) {
    for (int i = kN - 1; i > 0; --i) {
        const int l = i - 1;
        double h = 0;
        if (l > 0) {
            double scale = 0;
            // Dividing the row by the sum of its magnitudes keeps the squares from overflowing or
            // underflowing. A row of zeros needs no reflection.
            for (int k = 0; k <= l; ++k) scale += std::fabs(a[i][k]);
            if (scale == 0) {
                e[i] = a[i][l];
            } else {
                for (int k = 0; k <= l; ++k) {
                    a[i][k] /= scale;
                    h += a[i][k] * a[i][k];
                }
                double f = a[i][l];
                // The sign opposite to f makes f - g an addition of magnitudes, so no digits
                // cancel. For the row (3, 4) the scale is 7, g is -5/7 and e becomes -5, minus the
                // row's length.
                double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a[i][l] = f - g;
                f = 0;
                for (int j = 0; j <= l; ++j) {
                    // The scaled vector is kept in the unused upper part, where the second pass
                    // reads it to build the transformation.
                    a[j][i] = a[i][j] / h;
                    g = 0;
                    for (int k = 0; k <= j; ++k) g += a[j][k] * a[i][k];
                    for (int k = j + 1; k <= l; ++k) g += a[k][j] * a[i][k];
                    e[j] = g / h;
                    f += e[j] * a[i][j];
                }
                const double hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    f = a[i][j];
                    e[j] = g = e[j] - hh * f;
                    // Subtracts the two-sided reflection from the lower triangle alone; symmetry
                    // makes the upper part redundant.
                    for (int k = 0; k <= j; ++k) a[j][k] -= f * e[k] + g * a[i][k];
                }
            }
        } else {
            e[i] = a[i][l];
        }
        // Holds h for now; the second pass takes a non-zero value as the sign that this row was
        // reflected, and then replaces it with the diagonal.
        d[i] = h;
    }
    d[0] = 0;
    e[0] = 0;
    for (int i = 0; i < kN; ++i) {
        if (d[i] != 0) {
            for (int j = 0; j < i; ++j) {
                double g = 0;
                for (int k = 0; k < i; ++k) g += a[i][k] * a[k][j];
                // Applies the stored reflection to the part of the transformation already built,
                // so rows have to be taken in ascending order.
                for (int k = 0; k < i; ++k) a[k][j] -= g * a[k][i];
            }
        }
        d[i] = a[i][i];
        a[i][i] = 1;
        for (int j = 0; j < i; ++j) a[j][i] = a[i][j] = 0;
    }
}

// QL with implicit shifts on the tridiagonal (d, e); z collects the eigenvectors.
bool ql_implicit(double d[kN], double e[kN], double z[kN][kN]) {
    // Moves the sub-diagonal down by one, so that e[i] couples d[i] with d[i + 1].
    for (int i = 1; i < kN; ++i) e[i - 1] = e[i];
    e[kN - 1] = 0;
    for (int l = 0; l < kN; ++l) {
        int iterations = 0;
        int m;
        do {
            // Looks for the first coupling too small to matter beside its neighbours, which splits
            // off a block from l to m. When m equals l, d[l] is an eigenvalue.
            for (m = l; m < kN - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) <= DBL_EPSILON * dd) break;
            }
            if (m == l) break;
            if (iterations++ == 30) return false;
            double g = (d[l + 1] - d[l]) / (2 * e[l]);
            double r = std::hypot(g, 1.0);
            // The shift is taken from the leading 2 by 2 block; giving r the sign of g keeps the
            // denominator away from zero.
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1, c = 1, p = 0;
            int i;
            // Plane rotations run upward from m - 1 to l, each pushing the unwanted element
            // created by the previous one a row further.
            for (i = m - 1; i >= l; --i) {
                double f = s * e[i];
                const double b = c * e[i];
                e[i + 1] = r = std::hypot(f, g);
                // A rotation of zero length means the block has split early; the pending shift is
                // undone and the search for a small coupling starts again.
                if (r == 0) {
                    d[i + 1] -= p;
                    e[m] = 0;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2 * c * b;
                d[i + 1] = g + (p = s * r);
                g = c * r - b;
                for (int k = 0; k < kN; ++k) {
                    // The same rotation is applied to two columns of z, which keeps column k the
                    // eigenvector of d[k].
                    f = z[k][i + 1];
                    z[k][i + 1] = s * z[k][i] + c * f;
                    z[k][i] = c * z[k][i] - s * f;
                }
            }
            if (r == 0 && i >= l) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        } while (m != l);
    }
    return true;
}
}  // namespace

QV_Status qv_eigen_sym3(double *matrix, double *eigenvalues) {
    if (matrix == nullptr || eigenvalues == nullptr) {
        QV_NULL_PARAMETER("qv_eigen_sym3");
        return QV_BAD_PARAMETER;
    }
    double a[kN][kN], e[kN];
    for (int i = 0; i < kN * kN; ++i) a[i / kN][i % kN] = matrix[i];
    // The diagonal is built straight in the caller's eigenvalues array, so that array is changed
    // even when the iteration fails, whereas the matrix is written back only on success. The
    // values are not sorted.
    householder(a, eigenvalues, e);
    if (!ql_implicit(eigenvalues, e, a)) {
        qv_log(QV_LOG_ERROR, "Too many iterations in TQLI");
        return QV_MATH_ERROR;
    }
    for (int i = 0; i < kN * kN; ++i) matrix[i] = a[i / kN][i % kN];
    return QV_OK;
}

namespace {
struct LineSums {
    Wide n = 0, x = 0, y = 0, xx = 0, xy = 0;
};

bool line_sums(const int *x, const int *y, int first, int last, LineSums *sums) {
    // Fewer than three points give no fit; callers then return QV_OK with the zeros they stored
    // beforehand.
    if (first < 0 || last - first + 1 < 3) return false;
    for (int i = first; i <= last; ++i) {
        sums->n++;
        sums->x += x[i];
        sums->y += y[i];
        sums->xx += static_cast<Wide>(x[i]) * x[i];
        sums->xy += static_cast<Wide>(x[i]) * y[i];
    }
    return true;
}

template <typename T>
void set_results(T *a, T *b, T *c, T *d, T va, T vb, T vc, T vd) {
    if (a != nullptr) *a = va;
    if (b != nullptr) *b = vb;
    if (c != nullptr) *c = vc;
    if (d != nullptr) *d = vd;
}
}  // namespace

QV_Status qv_least_squares_line(const int *x, const int *y, int first, int last, double *intercept, double *slope,
                                double *interceptFactor, double *slopeFactor) {
    // Stored before the checks so that the early returns leave defined results. Null result
    // pointers are skipped.
    set_results(intercept, slope, interceptFactor, slopeFactor, 0.0, 0.0, 0.0, 0.0);
    if (x == nullptr || y == nullptr) {
        QV_NULL_PARAMETER("qv_least_squares_line");
        return QV_BAD_PARAMETER;
    }
    LineSums s;
    if (!line_sums(x, y, first, last, &s)) return QV_OK;
    // Formed exactly in integers before the conversion. It is zero when the x values are
    // identical, where no slope exists.
    const double e = static_cast<double>(s.n * s.xx - s.x * s.x);
    if (e < 1e-15) return QV_OK;
    // For (0, 1), (1, 3), (2, 5) the sums are n 3, x 3, y 9, xx 5, xy 13, so e is 6, the intercept
    // (45 - 39) / 6 = 1 and the slope (39 - 27) / 6 = 2.
    set_results(intercept, slope, interceptFactor, slopeFactor, static_cast<double>(s.xx * s.y - s.xy * s.x) / e,
                static_cast<double>(s.n * s.xy - s.x * s.y) / e, static_cast<double>(s.xx) / e,
                static_cast<double>(s.n) / e);
    return QV_OK;
}

QV_Status qv_rat_least_squares_line(const int *x, const int *y, int first, int last, QV_Rational *intercept,
                                    QV_Rational *slope, QV_Rational *interceptFactor, QV_Rational *slopeFactor) {
    const QV_Rational zero = qv_rat_make(0, 1);
    set_results(intercept, slope, interceptFactor, slopeFactor, zero, zero, zero, zero);
    if (x == nullptr || y == nullptr) {
        QV_NULL_PARAMETER("qv_rat_least_squares_line");
        return QV_BAD_PARAMETER;
    }
    LineSums s;
    if (!line_sums(x, y, first, last, &s)) return QV_OK;
    const Wide e = s.n * s.xx - s.x * s.x;
    if (e <= 0) return QV_OK;
    // The same quotients kept as fractions; parts that fit are not reduced, so that slope of 2 is
    // returned as 12/6.
    set_results(intercept, slope, interceptFactor, slopeFactor, pack(s.xx * s.y - s.xy * s.x, e),
                pack(s.n * s.xy - s.x * s.y, e), pack(s.xx, e), pack(s.n, e));
    return QV_OK;
}

// ---- 16.16 fixed-point logarithm and exponential ----

namespace {
// Base-2 logarithms of 1 + 2^-k in 32 fraction bits, and e^(i/256) in 16.16.
struct LogExpTables {
    // 64 bits are needed because entry 0, the logarithm of 2, is already 2^32. The kernel has 257
    // entries so that both 0 and 1 have one.
    int64_t log2Factor[32];
    int expKernel[257];
    int64_t powersOfE[10];
    LogExpTables() {
        for (int k = 0; k < 32; ++k) log2Factor[k] = std::llround(std::log2(1.0L + std::ldexp(1.0L, -k)) * 4294967296.0L);
        for (int i = 0; i <= 256; ++i) expKernel[i] = static_cast<int>(std::lround(std::exp(i / 256.0) * 65536.0));
        for (int n = 0; n < 10; ++n) powersOfE[n] = std::llround(std::exp(static_cast<double>(n)) * 65536.0);
    }
};

const LogExpTables &log_exp() {
    static const LogExpTables tables;
    return tables;
}
}  // namespace

int qv_fixedpt16_log2(int x) {
    if (x <= 0) {
        qv_log(QV_LOG_ERROR, "qv_fixedpt16_log2: input<=0");
        return 0;
    }
    int top = 30;
    while ((x >> top) == 0) top--;
    // 1.0 is 65536, bit 16, so the distance of the top bit from 16 is the whole part of the
    // logarithm.
    const int exponent = top - 16;
    // Powers of two are exact without the tables: 131072 gives 65536 and 32768 gives -65536.
    if ((x & (x - 1)) == 0) return exponent * 65536;
    // Mantissa in [1, 2) with 31 fraction bits, then shift-and-add over 1 + 2^-k.
    const uint64_t mantissa = static_cast<uint64_t>(x) << (31 - top);
    uint64_t product = uint64_t{1} << 31;
    int64_t fraction = 0;
    for (int k = 1; k < 32; ++k) {
        const uint64_t next = product + (product >> k);
        // A factor is taken when the product stays at or below the mantissa, and its logarithm is
        // added. For 1.5 the first factor matches at once, giving 38336, about 0.585.
        if (next <= mantissa) {
            product = next;
            fraction += log_exp().log2Factor[k];
        }
    }
    // The fraction has 32 bits and is rounded to 16. It is added even when the exponent is
    // negative, since the mantissa is at least 1.
    return exponent * 65536 + static_cast<int>((fraction + 32768) >> 16);
}

int qv_fixedpt16_ln(int x) {
    // Multiplies by ln 2 in 16.16; the 64-bit product is needed before the shift. Input of 0 or
    // less is logged by the call and gives 0.
    return static_cast<int>((static_cast<int64_t>(qv_fixedpt16_log2(x)) * 45426) >> 16);
}

int qv_fixedpt16_exp_kernel(int x) {
    if (x < -65536 || x > 65536) {
        qv_log(QV_LOG_WARNING, "qv_fixedpt16_exp: this func is only for input in [-1, 1]");
        return 65536;
    }
    const int magnitude = x < 0 ? -x : x;
    // Rounds to the nearest 1/256: 0.5 is 32768 and selects entry 128, which is 108051.
    int index = (magnitude + 128) >> 8;
    if (index > 256) index = 256;
    const int value = log_exp().expKernel[index];
    if (x >= 0) return value;
    // A negative argument takes the rounded reciprocal, with 2^32 as 1.0 squared: for -0.5 it is
    // 2^32 / 108051 = 39749.
    return static_cast<int>(((int64_t{1} << 32) + value / 2) / value);
}

int qv_fixedpt16_exp(int x) {
    // The two limits also keep the index into powersOfE, which ends at e^9, within the table.
    if (x >= 10 * 65536) {
        qv_log(QV_LOG_WARNING, "qv_fixedpt16_exp: not recommended for input>=10");
        return 1443526462;
    }
    if (x <= -10 * 65536) {
        qv_log(QV_LOG_WARNING, "qv_fixedpt16_exp: not recommended for input<=-10");
        return 3;
    }
    // e^x = e^n * e^f with n the whole part (toward zero) and |f| < 1.
    const int whole = x / 65536;
    const int kernel = qv_fixedpt16_exp_kernel(x - whole * 65536);
    const int64_t power = log_exp().powersOfE[whole < 0 ? -whole : whole];
    // A negative whole part divides by the positive power. For -1.5 the whole part is -1, the
    // kernel 39749 and the power 178145, which gives 14623, about 0.2231.
    const int64_t result = whole >= 0 ? (power * kernel + 32768) >> 16 : ((static_cast<int64_t>(kernel) << 16) + power / 2) / power;
    return result > INT_MAX ? INT_MAX : static_cast<int>(result);
}
