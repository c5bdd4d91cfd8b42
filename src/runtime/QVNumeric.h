#pragma once
// Numeric toolbox: integer and floating square roots, whole-degree trigonometry
// from tables (double and 16.16 fixed point), a series arctangent, small
// symmetric eigenproblems, a least-squares line, rationals, 16.16 log and exp.

#include <cstdint>

#include "runtime/QVTypes.h"

// Square root of a 32-bit value rounded to the nearest integer (at most 65536).
unsigned int qv_isqrt(uint32_t value);
// Square root of a 64-bit value (0 for a negative one); below 2^32 it is qv_isqrt.
int64_t qv_isqrt64(int64_t value);
