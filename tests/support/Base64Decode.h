#pragma once
// base64 decoding for the tests and the test server (the program itself only encodes).

#include <string>

// Standard alphabet with '=' padding; false on any other character or a bad length.
inline bool test_base64_decode(const std::string &text, std::string *bytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<size_t>(k)];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return false;
            v[k] = value(c);
            if (v[k] < 0) return false;
        }
        unsigned group = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        bytes->push_back(static_cast<char>(group >> 16));
        if (pad < 2) bytes->push_back(static_cast<char>((group >> 8) & 0xFF));
        if (pad < 1) bytes->push_back(static_cast<char>(group & 0xFF));
    }
    return true;
}
