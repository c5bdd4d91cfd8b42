#pragma once
// Numeric toolbox: integer and floating square roots, whole-degree trigonometry
// from tables (double and 16.16 fixed point), a series arctangent, small
// symmetric eigenproblems, a least-squares line, rationals, 16.16 log and exp.
// Only the integer square root has callers in this program; the rest is kept
// small and follows the same rules.

#include <cstdint>

#include "runtime/QVTypes.h"

// ---- Square roots ----

// Square root of a 32-bit value rounded to the nearest integer (at most 65536).
unsigned int qv_isqrt(uint32_t value);
// Square root of a 64-bit value (0 for a negative one); below 2^32 it is qv_isqrt.
int64_t qv_isqrt64(int64_t value);
// Newton roots of at most 20 steps, stopping once two estimates differ by at
// most 1: of an int, and of an 8.8 fixed-point value (result 8.8). 0 below 1.
int qv_newton_sqrt(int value);
int qv_newton_sqrt_fixed8(int value);
// Long-double root by Newton steps from the integer root (0 for a negative value).
long double qv_sqrtl(long double value);

// ---- Whole-degree trigonometry (any angle, reduced modulo 360) ----

double qv_sin_deg(int degrees);
double qv_cos_deg(int degrees);
double qv_tan_deg(int degrees);  // +-90: the largest double, signed as tan approaches
int qv_fixedpt16_sin_deg(int degrees);
int qv_fixedpt16_cos_deg(int degrees);
int qv_fixedpt16_tan_deg(int degrees);  // +-90: INT_MAX or INT_MIN
// Inverse functions in whole degrees, by binary search over the same tables.
int qv_asin_deg(double value);
int qv_acos_deg(double value);
int qv_atan_deg(double value);
int qv_atan2_deg(double y, double x);
int qv_fixedpt16_asin_deg(int value);
int qv_fixedpt16_acos_deg(int value);
int qv_fixedpt16_atan_deg(int value);
int qv_fixedpt16_atan2_deg(int y, int x);

// Radian arctangent by series, and its two-argument form.
long double qv_atanl(long double value);
long double qv_atan2l(long double y, long double x);

// ---- Rationals: numerator in the low word, denominator in the high word ----

typedef int64_t QV_Rational;

QV_Rational qv_rat_make(int numerator, int denominator);
int qv_rat_num(QV_Rational r);
int qv_rat_den(QV_Rational r);
int qv_gcd(int a, int b);  // signs ignored; gcd(a, 0) = |a|
int qv_lcm(int a, int b);
int qv_floor_div(int a, int b);  // 0 when b is 0
int qv_ceil_div(int a, int b);
int qv_rat_sign(QV_Rational r);  // -1, 0 or 1
QV_Rational qv_rat_sign_to_num(QV_Rational r);
QV_Rational qv_rat_reduce(QV_Rational r);
// Scales by 10 until the value passes 2^27 or the denominator does; not reduced.
QV_Rational qv_rat_from_double(double value);
long double qv_rat_to_long_double(QV_Rational r);

QV_Rational qv_rat_add(QV_Rational a, QV_Rational b);
QV_Rational qv_rat_sub(QV_Rational a, QV_Rational b);
QV_Rational qv_rat_mul(QV_Rational a, QV_Rational b);
QV_Rational qv_rat_div(QV_Rational a, QV_Rational b);
QV_Rational qv_rat_add_int(QV_Rational a, int b);
QV_Rational qv_rat_sub_int(QV_Rational a, int b);
QV_Rational qv_rat_int_sub(int a, QV_Rational b);
QV_Rational qv_rat_mul_int(QV_Rational a, int b);
QV_Rational qv_rat_div_int(QV_Rational a, int b);
QV_Rational qv_rat_int_div(int a, QV_Rational b);
QV_Rational qv_rat_neg(QV_Rational r);
QV_Rational qv_rat_reciprocal(QV_Rational r);
QV_Rational qv_rat_pow(QV_Rational r, int exponent);
QV_Rational qv_rat_square(QV_Rational r);
QV_Bool qv_rat_ge(QV_Rational a, QV_Rational b);
QV_Bool qv_rat_lt(QV_Rational a, QV_Rational b);
QV_Bool qv_rat_ge_int(QV_Rational a, int b);
QV_Bool qv_rat_lt_int(QV_Rational a, int b);
QV_Bool qv_rat_int_ge(int a, QV_Rational b);
QV_Bool qv_rat_int_lt(int a, QV_Rational b);
// a/b equals c/d when both parts are equal or both are negated.
QV_Bool qv_rat_eq(QV_Rational a, QV_Rational b);
QV_Bool qv_rat_ne(QV_Rational a, QV_Rational b);

// Elementary functions, pi taken as 100443/31972 and ln 2 as 3057423/4410929.
QV_Rational qv_rat_sin(QV_Rational x);
QV_Rational qv_rat_cos(QV_Rational x);
QV_Rational qv_rat_tan(QV_Rational x);
QV_Rational qv_rat_atan(QV_Rational x);
QV_Rational qv_rat_sqrt(QV_Rational x);  // 0 for x <= 0
QV_Rational qv_rat_log(QV_Rational x);   // 0 for x <= 0

// ---- Small symmetric eigenproblems and the least-squares line ----

// Symmetric 2x2 [a c; c b] (row-major): eigenvalues (larger first) and the
// normalised eigenvectors, written back into the matrix as its columns.
QV_Status qv_eigen_sym2(double *matrix, double *eigenvalues);
QV_Status qv_rat_eigen_sym2(QV_Rational *matrix, QV_Rational *eigenvalues);
// Symmetric 3x3 (row-major): Householder reduction then QL with implicit
// shifts; eigenvectors as the matrix's columns. 6 when it does not converge.
QV_Status qv_eigen_sym3(double *matrix, double *eigenvalues);

// Line fit over x[first..last], y[first..last] (at least 3 points): the
// intercept, the slope, sum(x*x)/e and n/e with e the determinant; all 0 when
// e is below 1e-15 or there are too few points. Null outputs are skipped.
QV_Status qv_least_squares_line(const int *x, const int *y, int first, int last, double *intercept, double *slope,
                                double *interceptFactor, double *slopeFactor);
QV_Status qv_rat_least_squares_line(const int *x, const int *y, int first, int last, QV_Rational *intercept,
                                    QV_Rational *slope, QV_Rational *interceptFactor, QV_Rational *slopeFactor);

// ---- 16.16 fixed-point logarithm and exponential ----

int qv_fixedpt16_log2(int x);    // 0 (and an ERROR line) for x <= 0
int qv_fixedpt16_ln(int x);
int qv_fixedpt16_exp_kernel(int x);  // x in [-1, 1]
int qv_fixedpt16_exp(int x);     // |x| below 10; beyond, e^10 or 3 with a WARNING line
