// DES (64-bit blocks, 56-bit keys, 16 rounds) in cipher-block chaining for the field
// cipher and the integrity code, and the hexadecimal and base32 encodings.
//
// The permutations and substitution boxes are combined at compile time into lookup
// tables: the initial and final permutations as one table per input byte, and the
// substitution boxes merged with the round permutation. In the rounds both halves are
// kept rotated left by one bit, so that each six-bit group of the expansion is a plain
// shift of the half (or of the half rotated by four); the rotation is part of the
// permutation tables. The integrity code keeps its chaining value permuted: the initial
// permutation is linear, so only each text block is permuted (off the rounds' critical
// path) and the final permutation is applied once at the end.
#include "runtime/QVCrypt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/ErrorHandler.h"
#include "runtime/QVFile.h"
#include "runtime/QVProtocolSettings.h"
#include "runtime/RuntimeInternal.h"

namespace {

// ---- The standard's tables (bit numbers count from 1 at the most significant bit) ----

constexpr uint8_t kInitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Entry j names the input bit that goes to output bit j + 1: the first output bit is input bit 16.
// make_sp_table applies it ahead of time, so the rounds do not do this step.
constexpr uint8_t kRoundPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// The multiples of 8 are absent, so the lowest bit of each key byte has no effect on the schedule.
// The first 28 entries fill the half c in make_schedule and the other 28 fill d.
constexpr uint8_t kKeyChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                     35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                     46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Selects 48 of the 56 bits for a round key. The first 24 entries are at most 28 and so come from
// c, the others from d.
constexpr uint8_t kKeyChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                     26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                     51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, the width of a half, so after the last round both halves are back where
// they started.
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column. make_sp_table takes the row from the outer two bits of a six-bit
// group and the column from the middle four.
constexpr uint8_t kSBoxes[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                        {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                        {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                        {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                       {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                        {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                        {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                        {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                       {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                        {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                        {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                        {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                       {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                        {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                        {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                        {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                       {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                        {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                        {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                        {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                       {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                        {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                        {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                        {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                       {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                        {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                        {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                        {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                       {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                        {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                        {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                        {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Every row of a substitution box is a permutation of 0..15.
constexpr bool sboxes_are_permutations() {
    for (const auto &box : kSBoxes)
        for (const auto &row : box) {
            // One bit for each value met. A row has 16 entries, so all 16 bits can be set only if
            // no value repeats; a mistyped entry that doubles another stops the build.
            unsigned seen = 0;
            for (uint8_t value : row) seen |= 1u << value;
            if (seen != 0xFFFFu) return false;
        }
    return true;
}
// Catches a repeated or missing value, but not two entries swapped within a row.
static_assert(sboxes_are_permutations(), "substitution box rows must be permutations");

// ---- Combined tables, built at compile time ----

using ByteTable = std::array<std::array<uint64_t, 256>, 8>;

// Table of a 64-bit permutation, one row per input byte: out bit j = in bit perm[j-1].
constexpr ByteTable make_byte_table(const uint8_t (&perm)[64]) {
    ByteTable table{};
    for (int byte = 0; byte < 8; ++byte)
        for (int value = 0; value < 256; ++value) {
            uint64_t out = 0;
            for (int j = 0; j < 64; ++j) {
                // Bit numbers count from 1 at the top, so input bit 1 becomes in = 0: byte 0, mask
                // 0x80. Input bit 58 becomes in = 57: byte 7, mask 0x40.
                const int in = perm[j] - 1;
                if (in / 8 == byte && (value >> (7 - in % 8)) & 1) out |= uint64_t{1} << (63 - j);
            }
            // Each row holds only the output bits fed by its own byte. The eight rows therefore
            // set disjoint bits and can be joined with OR in permute.
            table[byte][value] = out;
        }
    return table;
}

// A wrapper that lets the constexpr functions below return the table by value, which a plain array
// does not allow.
struct Permutation64 {
    uint8_t bits[64];
};

constexpr Permutation64 inverse_initial_permutation() {
    Permutation64 inverse{};
    // If output bit j + 1 takes input bit p, the inverse puts bit j + 1 back at p. The first entry
    // is 58, so the inverse has 1 at index 57.
    for (int j = 0; j < 64; ++j) inverse.bits[kInitialPermutation[j] - 1] = static_cast<uint8_t>(j + 1);
    return inverse;
}

// Both halves rotated left by one bit after the initial permutation; the final
// permutation applied to halves still so rotated.
constexpr Permutation64 rotated_initial_permutation() {
    Permutation64 rotated{};
    for (int half = 0; half < 2; ++half)
        for (int j = 0; j < 32; ++j) rotated.bits[32 * half + j] = kInitialPermutation[32 * half + (j + 1) % 32];
    return rotated;
}

// Undoes the rotation and the initial permutation in one table, by looking up where each wanted
// bit now stands. It must match rotated_initial_permutation: a change to one without the other
// garbles every block.
constexpr Permutation64 rotated_final_permutation() {
    const Permutation64 inverse = inverse_initial_permutation();
    Permutation64 rotated{};
    for (int j = 0; j < 64; ++j) {
        const int in = inverse.bits[j] - 1;  // bit of the unrotated preoutput
        const int half = in / 32;
        // The left rotation moved each bit one place up within its half, and adding 31 modulo 32
        // is that step back. For the bit numbered 1, in is 0 and the new place is (0 + 31) % 32 +
        // 1 = 32, the end of the same half.
        rotated.bits[j] = static_cast<uint8_t>(32 * half + (in % 32 + 31) % 32 + 1);
    }
    return rotated;
}

constexpr ByteTable kInitialTable = make_byte_table(rotated_initial_permutation().bits);
constexpr ByteTable kFinalTable = make_byte_table(rotated_final_permutation().bits);

// n must be from 1 to 31, since 0 would shift by the full width of 32, which is undefined. The
// same holds for rotr32; the calls here use 1 and 4.
constexpr uint32_t rotl32(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
constexpr uint32_t rotr32(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Substitution box i merged with the round permutation, for the rotated half.
using SpTable = std::array<std::array<uint32_t, 64>, 8>;
constexpr SpTable make_sp_table() {
    SpTable table{};
    for (int box = 0; box < 8; ++box)
        for (int value = 0; value < 64; ++value) {
            // The top and bottom bits of the group give the row, the four between them the column.
            // The value 27 (binary 011011) gives row 1 and column 13, which holds 5 in the first
            // box.
            const int row = ((value >> 4) & 2) | (value & 1);
            const int column = (value >> 1) & 15;
            // Box 0 supplies the top four bits and box 7 the lowest four. The 5 of the example
            // becomes 0x50000000, so bits 2 and 4 are set.
            const uint32_t placed = static_cast<uint32_t>(kSBoxes[box][row][column]) << (28 - 4 * box);
            uint32_t out = 0;
            for (int j = 0; j < 32; ++j)
                if ((placed >> (32 - kRoundPermutation[j])) & 1) out |= 1u << (31 - j);
            // Rotated so that the result can be combined directly with a half that is kept
            // rotated. In the example the round permutation moves bits 2 and 4 to 17 and 31,
            // giving 0x00008002, and the rotation makes that 0x00010004.
            table[box][value] = rotl32(out, 1);
        }
    return table;
}
constexpr SpTable kSp = make_sp_table();

uint64_t permute(const ByteTable &table, uint64_t x) {
    // Works with either table; the row index is the byte's place counted from the most significant
    // end, as in make_byte_table.
    return table[0][x >> 56] | table[1][(x >> 48) & 0xFF] | table[2][(x >> 40) & 0xFF] | table[3][(x >> 32) & 0xFF] |
           table[4][(x >> 24) & 0xFF] | table[5][(x >> 16) & 0xFF] | table[6][(x >> 8) & 0xFF] | table[7][x & 0xFF];
}

// The 16 round keys, each as two words of four six-bit groups: groups 0, 2, 4, 6 and 1, 3, 5, 7.
struct KeySchedule {
    // Round r uses words[2 * r] and words[2 * r + 1]. Each group sits in the low six bits of its
    // own byte, lined up with the lookups in round_function.
    uint32_t words[32];
};

KeySchedule make_schedule(const uint8_t key[8]) {
    uint64_t k = 0;
    // The first key byte ends up in the most significant place, as the bit numbers of the tables
    // require.
    for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
    uint64_t cd = 0;  // 56 bits, bit 1 the most significant
    for (int j = 0; j < 56; ++j)
        if ((k >> (64 - kKeyChoice1[j])) & 1) cd |= uint64_t{1} << (55 - j);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
    KeySchedule schedule{};
    for (int round = 0; round < 16; ++round) {
        const int s = kKeyShifts[round];
        // A rotation within 28 bits: the bits pushed out at the top return at the bottom, and the
        // mask clears what remains above the half. The shifts accumulate from round to round, so
        // the rounds must be built in order.
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
        const uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
        uint64_t sub = 0;  // 48 bits
        for (int j = 0; j < 48; ++j)
            if ((joined >> (56 - kKeyChoice2[j])) & 1) sub |= uint64_t{1} << (47 - j);
        uint32_t group[8];
        // Cuts the 48 bits into eight groups from the top: group 0 is taken with a shift of 42 and
        // group 7 with a shift of 0.
        for (int g = 0; g < 8; ++g) group[g] = static_cast<uint32_t>(sub >> (42 - 6 * g)) & 63;
        // The groups are split into even and odd because neighbouring groups of the expansion
        // overlap by two bits. Taking every second one leaves them eight bits apart, so four fit
        // in a word and one XOR mixes in all four.
        schedule.words[2 * round] = (group[0] << 24) | (group[2] << 16) | (group[4] << 8) | group[6];
        schedule.words[2 * round + 1] = (group[1] << 24) | (group[3] << 16) | (group[5] << 8) | group[7];
    }
    return schedule;
}

// The same tables indexed by a whole byte (its top two bits ignored), so that a lookup
// takes the byte as it stands.
using SpByteTable = std::array<std::array<uint32_t, 256>, 8>;
constexpr SpByteTable make_sp_byte_table() {
    SpByteTable table{};
    for (int box = 0; box < 8; ++box)
        for (int value = 0; value < 256; ++value) table[box][value] = kSp[box][value & 63];
    return table;
}
constexpr SpByteTable kSpByte = make_sp_byte_table();

inline uint32_t round_function(uint32_t right, const uint32_t *key) {
    // Rotating right by four lines up groups 0, 2, 4 and 6 with the low six bits of each byte,
    // while the odd groups already stand there in the half as it is. The top two bits of a byte
    // are neighbours from another group, which kSpByte ignores.
    const uint32_t even = rotr32(right, 4) ^ key[0];
    const uint32_t odd = right ^ key[1];
    const uint32_t a = kSpByte[0][even >> 24] | kSpByte[2][static_cast<uint8_t>(even >> 16)];
    const uint32_t b = kSpByte[4][static_cast<uint8_t>(even >> 8)] | kSpByte[6][static_cast<uint8_t>(even)];
    const uint32_t c = kSpByte[1][odd >> 24] | kSpByte[3][static_cast<uint8_t>(odd >> 16)];
    const uint32_t d = kSpByte[5][static_cast<uint8_t>(odd >> 8)] | kSpByte[7][static_cast<uint8_t>(odd)];
    // Each box fills four output bits of its own, so OR joins the results without loss.
    return (a | b) | (c | d);
}

// The 16 rounds over a permuted block (halves rotated), giving the permuted output: the
// halves swapped, as the final permutation expects them.
inline uint64_t des_rounds(const KeySchedule &schedule, uint64_t permuted, bool decrypt) {
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    if (!decrypt) {
        // Two rounds a turn: the halves change roles between the two lines, so no swap is needed
        // in between. The round keys are two words each, hence the offsets 2 * round and 2 * round
        // + 2.
        for (int round = 0; round < 16; round += 2) {
            left ^= round_function(right, &schedule.words[2 * round]);
            right ^= round_function(left, &schedule.words[2 * round + 2]);
        }
    } else {
        // Decryption is the same network with the round keys in reverse order: the first turn uses
        // rounds 15 and 14, the last one rounds 1 and 0.
        for (int round = 15; round > 0; round -= 2) {
            left ^= round_function(right, &schedule.words[2 * round]);
            right ^= round_function(left, &schedule.words[2 * round - 2]);
        }
    }
    return (static_cast<uint64_t>(right) << 32) | left;
}

// A whole block from plain to plain form. The chained integrity code calls des_rounds directly
// instead, as it keeps its value permuted between blocks.
uint64_t des_block(const KeySchedule &schedule, uint64_t block, bool decrypt) {
    return permute(kFinalTable, des_rounds(schedule, permute(kInitialTable, block), decrypt));
}

uint64_t load_block(const uint8_t *bytes, size_t available) {
    // The first byte must become the most significant one, so the loaded word is swapped on
    // little-endian machines. Going through memcpy allows any alignment of the text.
    if (available >= 8) {
        uint64_t block;
        std::memcpy(&block, bytes, 8);
        if constexpr (std::endian::native == std::endian::little) block = __builtin_bswap64(block);
        return block;
    }
    uint64_t block = 0;
    // A short block is filled with zero bytes on the right: the three bytes 01 02 03 give
    // 0x0102030000000000. The filling is not marked, so whoever needs the true length must keep it
    // separately.
    for (size_t i = 0; i < 8; ++i) block = (block << 8) | (i < available ? bytes[i] : 0);
    return block;
}

uint64_t load_iv() {
    return load_block(qv_protocol_settings()->cipherIv, 8);
}

void store_block(uint64_t block, uint8_t *out) {
    // Writes the lowest byte last, the reverse of load_block, whatever the machine's byte order.
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(block);
        block >>= 8;
    }
}

// Code of the final chaining value into 17 characters.
void mdc_digits(uint64_t chain, char *result) {
    uint8_t code[8];
    // The one place where the chaining value leaves its permuted form. result needs room for 16
    // digits and the terminator.
    store_block(permute(kFinalTable, chain), code);
    for (int i = 0; i < 8; ++i) {
        result[2 * i] = qv_hex_digit(code[i] >> 4, true);
        result[2 * i + 1] = qv_hex_digit(code[i] & 15, true);
    }
    result[16] = '\0';
}

// Chains whole blocks; gives the new chaining value (in the permuted domain the next chaining
// value is the rounds' output itself).
uint64_t mdc_blocks(const KeySchedule &schedule, uint64_t chain, const uint8_t *bytes, size_t blocks) {
    // With no blocks the value comes back unchanged and bytes is not read, so a null pointer is
    // fine for an empty text.
    for (size_t b = 0; b < blocks; ++b)
        chain = des_rounds(schedule, chain ^ permute(kInitialTable, load_block(bytes + 8 * b, 8)), false);
    return chain;
}

KeySchedule mdc_schedule() {
    // The schedule is built anew from the current settings with each call. A running computation
    // keeps its own copy in QV_MdcState.
    return make_schedule(qv_protocol_settings()->cipherKeys[qv_protocol_settings()->mdcKeySlot]);
}

// Integrity code of a byte run into 17 characters.
void mdc_of(const uint8_t *bytes, size_t length, char *result) {
    const KeySchedule schedule = mdc_schedule();
    // For a length of 20 this chains two blocks; the four bytes from offset 16 are then filled up
    // with zeros and chained as a third. With length 0 no round is run, and the result is the
    // start value in hexadecimal, because the two permutations cancel each other.
    uint64_t chain = mdc_blocks(schedule, permute(kInitialTable, load_iv()), bytes, length / 8);
    if (length % 8 != 0)
        chain = des_rounds(schedule, chain ^ permute(kInitialTable, load_block(bytes + length / 8 * 8, length % 8)),
                           false);
    mdc_digits(chain, result);
}

// The functions below copy the schedule with memcpy in both directions, so a difference in size
// would read or write past one of the two.
static_assert(sizeof(KeySchedule) == sizeof(QV_MdcState::schedule), "the state holds one key schedule");

// A null or empty marker, or one that does not occur, leaves the whole length. The search stays
// within length, so text needs no terminator, but marker does.
size_t cut_at_marker(const char *text, size_t length, const char *marker) {
    if (marker == nullptr || marker[0] == '\0') return length;
    const size_t found = std::string_view(text, length).find(marker);
    return found == std::string_view::npos ? length : found;
}

// Covers the hyphens the two encoders insert, plus blanks and line ends, so that a grouped or
// wrapped code can be decoded as it stands.
bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-';
}

// I, O, 0 and 1 are left out. The place in the string is the symbol's value, so its order must not
// change, or codes already made would decode differently.
constexpr char kBase32Alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// 32 symbols and the terminator.
static_assert(sizeof kBase32Alphabet == 33, "base32 needs 32 symbols");

int base32_value(char c) {
    // std::strchr also finds the terminator, so '\0' is ruled out first; it would otherwise count
    // as the value 32. Lower-case letters are not in the alphabet and give -1.
    const char *found = c != '\0' ? std::strchr(kBase32Alphabet, c) : nullptr;
    return found != nullptr ? static_cast<int>(found - kBase32Alphabet) : -1;
}

}  // namespace

// Turns bytes into text and back, with each byte written as two characters counted up from
// nibbleBase. Note the two kinds of result: encrypting returns the characters written including
// the terminator, decrypting returns the bytes without it. Both write whole blocks, so decrypted
// data can end in the zero bytes that filled the last block. Failures return -1.
int qv_encrypt_cbc(const void *input, int outputSize, int inputLength, int decrypt, void *output, int keySlot,
                   char nibbleBase) {
    if (input == nullptr || inputLength < 1) {
        qv_log(QV_LOG_ERROR, "qv_encrypt_cbc: input/inputLength error");
        return -1;
    }
    if (output == nullptr || outputSize < 1) {
        qv_log(QV_LOG_ERROR, "qv_encrypt_cbc: outputLength %d too short", outputSize);
        return -1;
    }
    if (keySlot < 0 || keySlot >= QV_CIPHER_KEY_SLOTS) {
        qv_log(QV_LOG_ERROR, "qv_encrypt_cbc: no key slot %d", keySlot);
        return -1;
    }
    const QV_ProtocolSettings *settings = qv_protocol_settings();
    const KeySchedule schedule = make_schedule(settings->cipherKeys[keySlot]);
    uint64_t chain = load_iv();
    // Unsigned, so that the range check on the text below also works for characters above 127.
    const auto base = static_cast<unsigned char>(nibbleBase);

    if (decrypt == 0) {
        const auto *in = static_cast<const uint8_t *>(input);
        // Rounded up to whole blocks, in 64 bits so that the sum cannot overflow. Ten input bytes
        // make 2 blocks and need 2 * 16 + 1 = 33 characters.
        const int64_t blocks = (static_cast<int64_t>(inputLength) + 7) / 8;
        if (static_cast<int64_t>(outputSize) < 16 * blocks + 1) {
            qv_log(QV_LOG_ERROR, "qv_encrypt_cbc: outputLength %d too short", outputSize);
            return -1;
        }
        auto *out = static_cast<char *>(output);
        for (int64_t b = 0; b < blocks; ++b) {
            const size_t pos = static_cast<size_t>(b) * 8;
            // Each block is mixed with the cipher block before it, and the first with the start
            // value, so equal blocks within one text give different output. load_block gets the
            // number of bytes left and fills up the last block.
            chain = des_block(schedule, chain ^ load_block(in + pos, static_cast<size_t>(inputLength) - pos), false);
            uint8_t cipher[8];
            store_block(chain, cipher);
            // The high nibble comes first. With the base '0' the byte 0xAB becomes ":;", the
            // characters ten and eleven places after '0'; with the base 'a' it becomes "kl".
            for (int i = 0; i < 8; ++i) {
                *out++ = static_cast<char>(base + (cipher[i] >> 4));
                *out++ = static_cast<char>(base + (cipher[i] & 15));
            }
        }
        *out = '\0';
        return static_cast<int>(16 * blocks + 1);
    }

    const auto *text = static_cast<const unsigned char *>(input);
    // An odd last character is ignored. The length 33 that encrypting returned for two blocks can
    // therefore be passed back as it is: it gives 16 bytes, and the terminator drops out.
    const int64_t bytes = inputLength / 2;
    const int64_t blocks = (bytes + 7) / 8;
    // The extra byte is for the zero written after the data.
    if (static_cast<int64_t>(outputSize) < 8 * blocks + 1) {
        qv_log(QV_LOG_ERROR, "qv_encrypt_cbc: outputLength %d too short", outputSize);
        return -1;
    }
    // The whole text is checked before the first block is written, so a bad character leaves the
    // output as it was.
    for (int64_t i = 0; i < 2 * bytes; ++i)
        if (text[i] < base || text[i] > base + 15) {
            qv_log(QV_LOG_ERROR, "qv_encrypt_cbc: character at offset %lld is no nibble character",
                   static_cast<long long>(i));
            return -1;
        }
    auto *out = static_cast<uint8_t *>(output);
    for (int64_t b = 0; b < blocks; ++b) {
        // Cleared for each block, so a last block with missing characters is completed with zeros
        // and not with leftovers.
        uint8_t cipher[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 8 && b * 8 + i < bytes; ++i) {
            const int64_t at = 2 * (b * 8 + i);
            cipher[i] = static_cast<uint8_t>((text[at] - base) * 16 + (text[at + 1] - base));
        }
        const uint64_t block = load_block(cipher, 8);
        store_block(des_block(schedule, block, true) ^ chain, out + b * 8);
        // The next block is chained with the cipher text, not with the result, so it has to be
        // kept from before the decryption.
        chain = block;
    }
    out[8 * blocks] = 0;
    return static_cast<int>(8 * blocks);
}

int qv_encrypt_cbc_digits(const void *input, int outputSize, int inputLength, int decrypt, void *output) {
    // With this base the nibble values 10 to 15 become the characters from ':' to '?', so the text
    // is not made of decimal digits alone.
    return qv_encrypt_cbc(input, outputSize, inputLength, decrypt, output, qv_protocol_settings()->digitsKeySlot, '0');
}

int qv_encrypt_cbc_letters(const void *input, int outputSize, int inputLength, int decrypt, void *output) {
    return qv_encrypt_cbc(input, outputSize, inputLength, decrypt, output, qv_protocol_settings()->lettersKeySlot, 'a');
}

QV_Status text_mdc(char *result, const char *text, size_t length, const char *marker) {
    // A null text is accepted with length 0 and gives the code of an empty text.
    if (result == nullptr || (text == nullptr && length > 0)) {
        QV_NULL_PARAMETER("text_mdc");
        return QV_BAD_PARAMETER;
    }
    if (text == nullptr) {
        mdc_of(nullptr, 0, result);
        return QV_OK;
    }
    // The code covers the text before the first marker and not the marker itself, so a text can
    // carry its own code after one.
    mdc_of(reinterpret_cast<const uint8_t *>(text), cut_at_marker(text, length, marker), result);
    return QV_OK;
}

// Starts a code that is computed piece by piece: one call of this, then qv_mdc_update as often as
// needed, then qv_mdc_end. The result equals that of text_mdc without a marker over the joined
// pieces, however they are cut.
void qv_mdc_begin(QV_MdcState *state) {
    if (state == nullptr) {
        QV_NULL_PARAMETER("qv_mdc_begin");
        return;
    }
    const KeySchedule schedule = mdc_schedule();
    std::memcpy(state->schedule, schedule.words, sizeof state->schedule);
    state->chain = permute(kInitialTable, load_iv());
    state->pendingCount = 0;
}

void qv_mdc_update(QV_MdcState *state, const char *text, size_t length) {
    if (state == nullptr || (text == nullptr && length > 0)) {
        QV_NULL_PARAMETER("qv_mdc_update");
        return;
    }
    KeySchedule schedule;
    std::memcpy(schedule.words, state->schedule, sizeof schedule.words);
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    // Bytes held back from the last call must complete their block first, or the block limits
    // would depend on how the text was cut. With 5 bytes pending and 10 new ones, 3 complete the
    // block and the other 7 become pending.
    if (state->pendingCount > 0) {
        const size_t take = std::min<size_t>(8 - state->pendingCount, length);
        std::memcpy(state->pending + state->pendingCount, bytes, take);
        state->pendingCount += static_cast<unsigned>(take);
        bytes += take;
        length -= take;
        // The piece was used up without completing the block, so there is nothing to chain yet.
        if (state->pendingCount < 8) return;
        state->chain = mdc_blocks(schedule, state->chain, state->pending, 1);
        state->pendingCount = 0;
    }
    // Whole blocks are chained straight from the caller's text; only the rest of at most 7 bytes
    // is copied. pendingCount is therefore below 8 between calls, which qv_mdc_end relies on.
    state->chain = mdc_blocks(schedule, state->chain, bytes, length / 8);
    state->pendingCount = static_cast<unsigned>(length % 8);
    if (state->pendingCount > 0) std::memcpy(state->pending, bytes + length / 8 * 8, state->pendingCount);
}

void qv_mdc_end(QV_MdcState *state, char *result) {
    if (state == nullptr || result == nullptr) {
        QV_NULL_PARAMETER("qv_mdc_end");
        return;
    }
    // Works on a copy and leaves the state as it was, so the code of the text so far can be taken
    // and more text added afterwards.
    uint64_t chain = state->chain;
    if (state->pendingCount > 0) {
        KeySchedule schedule;
        std::memcpy(schedule.words, state->schedule, sizeof schedule.words);
        chain = des_rounds(schedule, chain ^ permute(kInitialTable, load_block(state->pending, state->pendingCount)),
                           false);
    }
    mdc_digits(chain, result);
}

// Unlike text_mdc, this treats a missing or empty marker as a failure, so a file cut off before
// its marker gets no code. A marker at the very start is accepted and gives the code of an empty
// text.
QV_Status file_mdc(const char *fileName, const char *marker, int permissionMode, char *result) {
    if (fileName == nullptr || marker == nullptr || result == nullptr) {
        QV_NULL_PARAMETER("file_mdc");
        return QV_BAD_PARAMETER;
    }
    (void)permissionMode;  // the file is only read
    // Reading into a std::string may throw; the exception is turned into a status here and does
    // not reach the caller.
    try {
        std::string content;
        switch (qv_file_read_all(fileName, true, QV_FILE_MAX_READ, &content)) {
            case QV_FILE_READ_DONE:
                break;
            case QV_FILE_READ_MISSING:
                qv_log(QV_LOG_WARNING, "file_mdc: error get file %s info", fileName);
                return QV_EXTERNAL_ERROR;
            case QV_FILE_READ_UNOPENED:
                qv_log(QV_LOG_WARNING, "file_mdc: error open file %s", fileName);
                return QV_EXTERNAL_ERROR;
            default:
                qv_log(QV_LOG_WARNING, "file_mdc: problem reading file %s", fileName);
                return QV_EXTERNAL_ERROR;
        }
        const size_t found = std::string_view(content).find(marker);
        if (marker[0] == '\0' || found == std::string_view::npos) {
            qv_log(QV_LOG_WARNING, "file_mdc: %s not found in file %s", marker, fileName);
            return QV_EXTERNAL_ERROR;
        }
        // found is the marker's offset, so the bytes before it are covered and those from it on
        // are not.
        mdc_of(reinterpret_cast<const uint8_t *>(content.data()), found, result);
        return QV_OK;
    } catch (const std::bad_alloc &) {
        QV_ERROR_AT("file_mdc: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_hex_encode(const uint8_t *bytes, int count, char *output, int outputSize, int *written,
                        int hyphenInterval) {
    if (bytes == nullptr || output == nullptr || written == nullptr || count < 1) return QV_BAD_PARAMETER;
    // The interval counts digits, not bytes. An odd one would put a hyphen between the two digits
    // of a byte. Zero or a negative value means no hyphens.
    if (hyphenInterval > 0 && hyphenInterval % 2 != 0) {
        qv_log(QV_LOG_ERROR, "qv_hex_encode: odd hyphenInterval not allowed");
        return QV_BAD_PARAMETER;
    }
    const int64_t digits = 2 * static_cast<int64_t>(count);
    int64_t needed = digits + 1;
    // An upper bound that can be one more than is used: 8 bytes with interval 4 ask for 17 + 17 /
    // 4 = 21 characters, while 16 digits, 3 hyphens and the terminator take 20.
    if (hyphenInterval > 0) needed += (digits + 1) / hyphenInterval;
    if (outputSize < needed) {
        qv_log(QV_LOG_ERROR, "qv_hex_encode: Output buffer size (%d) must be at least %lld", outputSize,
               static_cast<long long>(needed));
        return QV_BAD_PARAMETER;
    }
    char *out = output;
    for (int64_t d = 0; d < digits; ++d) {
        // The test for d > 0 avoids a leading hyphen, and as the hyphen comes before a digit there
        // is none at the end.
        if (hyphenInterval > 0 && d > 0 && d % hyphenInterval == 0) *out++ = '-';
        const uint8_t byte = bytes[d / 2];
        *out++ = qv_hex_digit(d % 2 == 0 ? byte >> 4 : byte & 15, true);
    }
    *out = '\0';
    *written = static_cast<int>(out - output);
    return QV_OK;
}

// Goes over the text twice: the first pass checks and counts, the second writes, so output is
// untouched when -1 is returned. The result is the number of bytes; no terminator is added, and an
// empty text gives 0.
int hex_decode(const char *text, uint8_t *output, int outputSize) {
    if (text == nullptr || output == nullptr) return -1;
    int64_t digits = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (is_separator(*p)) continue;
        if (qv_hex_digit_value(*p) < 0) {
            qv_log(QV_LOG_ERROR, "hex_decode: invalid character %c (0x%02X) at offset %d in %s", *p,
                   static_cast<unsigned char>(*p), static_cast<int>(p - text), text);
            return -1;
        }
        ++digits;
    }
    // Checked on the digits alone, without separators: "AB-C" has three and is refused.
    if (digits % 2 != 0) {
        qv_log(QV_LOG_ERROR, "hex_decode: Wrong number of characters in %s", text);
        return -1;
    }
    if (digits / 2 > outputSize) {
        qv_log(QV_LOG_ERROR, "hex_decode: output size %d too small for input %s (len %d)", outputSize, text,
               static_cast<int>(std::strlen(text)));
        return -1;
    }
    int64_t n = 0;
    // -1 means that no first digit is waiting. A separator does not reset it, so "A-B" decodes to
    // the single byte 0xAB.
    int high = -1;
    for (const char *p = text; *p != '\0'; ++p) {
        if (is_separator(*p)) continue;
        const int value = qv_hex_digit_value(*p);
        if (high < 0) {
            high = value;
        } else {
            output[n++] = static_cast<uint8_t>(high * 16 + value);
            high = -1;
        }
    }
    return static_cast<int>(n);
}

// outputSize is read as the size of the buffer and set to the length written, without the
// terminator, so it must be set again before each call. On failure it keeps its value.
QV_Status qv_base32_encode(const uint8_t *bytes, char *output, int groupSize, int count, int *outputSize) {
    if (bytes == nullptr || output == nullptr || outputSize == nullptr || count < 1) return QV_BAD_PARAMETER;
    // Rounded up to whole symbols of five bits: 5 bytes give 44 / 5 = 8 symbols, and 1 byte gives
    // 12 / 5 = 2.
    const int64_t symbols = (static_cast<int64_t>(count) * 8 + 4) / 5;
    int64_t needed = symbols + 1;
    // One hyphen between groups and none at the end: 8 symbols in groups of 4 need (8 - 1) / 4 =
    // 1, so 10 characters with the terminator.
    if (groupSize > 0) needed += (symbols - 1) / groupSize;
    if (*outputSize < needed) {
        qv_log(QV_LOG_ERROR, "qv_base32_encode: Output buffer size (%d) must be at least %lld", *outputSize,
               static_cast<long long>(needed));
        return QV_BAD_PARAMETER;
    }
    const int64_t capacity = *outputSize;
    int64_t at = 0;
    uint32_t bits = 0;
    int held = 0;
    int64_t emitted = 0;
    auto put = [&](char c) {
        // Keeps the last place free for the terminator.
        if (at + 1 >= capacity) return false;
        output[at++] = c;
        return true;
    };
    // Each turn either takes in a byte or puts out a symbol, so i is advanced inside the loop. It
    // goes on after the last byte until the remaining bits are out.
    for (int i = 0; i < count || held > 0;) {
        // A byte is taken in only while fewer than five bits are held, so held is at most 12.
        // Older bits that leave the 32-bit word at the top have already been used.
        if (held < 5 && i < count) {
            bits = (bits << 8) | bytes[i++];
            held += 8;
            continue;
        }
        int value;
        if (held >= 5) {
            value = static_cast<int>((bits >> (held - 5)) & 31);
            held -= 5;
        } else {
            // The last bits are moved up and filled with zeros on the right. The byte 0xFF gives
            // the symbol value 31, then the remaining 111 becomes 11100 = 28, which makes "96".
            value = static_cast<int>((bits << (5 - held)) & 31);
            held = 0;
        }
        if (groupSize > 0 && emitted > 0 && emitted % groupSize == 0 && !put('-')) {
            qv_log(QV_LOG_ERROR, "qv_base32_encode: Output buffer too small / calculation error");
            return QV_BAD_PARAMETER;
        }
        if (!put(kBase32Alphabet[value])) {
            qv_log(QV_LOG_ERROR, "qv_base32_encode: Output buffer too small / calculation error");
            return QV_BAD_PARAMETER;
        }
        ++emitted;
    }
    output[at] = '\0';
    *outputSize = static_cast<int>(at);
    return QV_OK;
}

// The counterpart of qv_base32_encode, with the check before the first write as in hex_decode.
// Separators are skipped wherever they stand, and the number of bytes is returned.
int b32_decode(const char *text, uint8_t *output, int outputSize) {
    if (text == nullptr || output == nullptr) return -1;
    int64_t symbols = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (is_separator(*p)) continue;
        if (base32_value(*p) < 0) {
            qv_log(QV_LOG_ERROR, "b32_decode: invalid character %c (0x%02X) at offset %d in %s", *p,
                   static_cast<unsigned char>(*p), static_cast<int>(p - text), text);
            return -1;
        }
        ++symbols;
    }
    // Rounded down, because the bits left after the last whole byte are the encoder's filling: 2
    // symbols hold 10 bits and give 1 byte.
    const int64_t bytes = symbols * 5 / 8;
    if (bytes > outputSize) {
        qv_log(QV_LOG_ERROR, "b32_decode: output size %d too small for input %s (len %d)", outputSize, text,
               static_cast<int>(std::strlen(text)));
        return -1;
    }
    uint32_t bits = 0;
    int held = 0;
    int64_t n = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (is_separator(*p)) continue;
        bits = (bits << 5) | static_cast<uint32_t>(base32_value(*p));
        held += 5;
        // At most 7 bits are left from before, so a symbol completes one byte at most. For "96"
        // the ten bits 1111111100 give 0xFF, and the two zeros left over are dropped without being
        // checked.
        if (held >= 8) {
            output[n++] = static_cast<uint8_t>(bits >> (held - 8));
            held -= 8;
        }
    }
    return static_cast<int>(n);
}
