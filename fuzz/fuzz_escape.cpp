// The escape and bounded-print helpers: XML escaping reads back to the text and never passes
// its buffer; the octal escape matches a plain reference; bounded prints write the text whole
// or report that it did not fit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

std::string xml_unescape(const std::string &text) {
    static const struct {
        const char *entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto &e : kEntities) {
            const size_t n = std::strlen(e.entity);
            if (text.compare(i, n, e.entity) == 0) {
                out += e.c;
                i += n;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The octal escape written plainly: printable bytes as they are, others as "\\ooo", up to a
// NUL or the end, and only what fits whole in destSize - 1 bytes.
std::string oct_reference(const std::string &source, size_t destSize) {
    std::string out;
    for (unsigned char c : source) {
        if (c == 0) break;
        if (c >= 0x20 && c < 0x7F) {
            if (out.size() + 1 >= destSize) break;
            out += static_cast<char>(c);
        } else {
            if (destSize - out.size() < 5) break;
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const size_t room = size > 0 ? 1 + data[0] % 200 : 1;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string text = size > 1 ? input.substr(1).c_str() : "";

    // XML escape: all of it fits in a large buffer and reads back; a small buffer holds a
    // terminated prefix of whole characters and entities, or all of it.
    std::vector<char> out(text.size() * 6 + 1, 'z');
    QV_FUZZ_CHECK(qv_xml_escape(out.size(), out.data(), text.c_str(), -1) == 0);
    const std::string escaped = out.data();
    QV_FUZZ_CHECK(xml_unescape(escaped) == text);
    QV_FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
    std::vector<char> smallOut(room + 8, 'z');
    const int cut = qv_xml_escape(room, smallOut.data(), text.c_str(), -1);
    const size_t written = std::strlen(smallOut.data());
    QV_FUZZ_CHECK(written < room);
    QV_FUZZ_CHECK(escaped.compare(0, written, smallOut.data()) == 0);
    QV_FUZZ_CHECK((cut == 0) == (written == escaped.size()));
    QV_FUZZ_CHECK(smallOut[room] == 'z');  // nothing written past the size given

    // Octal escape of the raw bytes (a length, so bytes after a NUL are not read).
    std::vector<char> oct(room + 8, 'z');
    const int sourceLength = static_cast<int>(input.size());
    const int octResult = qv_prep_oct_escape(input.data(), oct.data(), static_cast<int>(room), sourceLength);
    if (sourceLength < 1) {
        QV_FUZZ_CHECK(octResult == 1);
    } else {
        QV_FUZZ_CHECK(octResult == 0);
        QV_FUZZ_CHECK(oct_reference(input, room) == oct.data() && oct[room] == 'z');
    }

    // Bounded prints: the whole text or -1, always terminated within the size.
    std::vector<char> printed(room + 8, 'z');
    const int n = qv_snprintf(printed.data(), room, "%s", text.c_str());
    if (text.size() < room) {
        QV_FUZZ_CHECK(n == static_cast<int>(text.size()) && text == printed.data());
    } else {
        QV_FUZZ_CHECK(n == -1 && std::strlen(printed.data()) < room);
    }
    QV_FUZZ_CHECK(printed[room] == 'z');
    return 0;
}
