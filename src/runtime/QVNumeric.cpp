// Numeric toolbox: square roots, table trigonometry, eigenproblems, line fit,
// rationals and 16.16 fixed-point logarithm and exponential.
#include "runtime/QVNumeric.h"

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
    if (a - root * root >= (root + 1) * (root + 1) - a) root++;
    return static_cast<unsigned int>(root);
}

int64_t qv_isqrt64(int64_t value) {
    if (value < 0) return 0;
    if (value < (int64_t{1} << 32)) return qv_isqrt(static_cast<uint32_t>(value));
    const uint64_t a = static_cast<uint64_t>(value);
    int bits = 0;
    while (bits < 64 && (a >> bits) != 0) bits++;
    uint64_t root = uint64_t{1} << ((bits + 1) / 2);  // its square is above the value
    for (uint64_t next = (root + a / root) / 2; next < root; next = (root + a / root) / 2) root = next;
    return static_cast<int64_t>(root);
}
