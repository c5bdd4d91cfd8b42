#pragma once
// Small text helpers of the tests: hexadecimal and nibble forms of bytes, and splitting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lower-case hexadecimal of the bytes, two digits each.
inline std::string hex_of(const uint8_t *bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The bytes of a nibble text: two characters a byte, each base plus a nibble.
inline std::vector<uint8_t> nibble_bytes(const std::string &nibbles, char base = '0') {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < nibbles.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>((nibbles[i] - base) * 16 + (nibbles[i + 1] - base)));
    return bytes;
}

// The parts between separators (an empty text gives one empty part).
inline std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}
