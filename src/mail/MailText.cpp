// Text forms of a mail: line ends, quoted-printable, dot-stuffing, subjects, addresses.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mail/MailInternal.h"
#include "runtime/QVhtaccess.h"
#include "runtime/QVstring.h"
#include "runtime/QVAscii.h"

namespace {

// Longest line SMTP carries, without its CR LF.
constexpr size_t kMaxLineLength = 998;
// Longest quoted-printable line, with the '=' of a soft break.
constexpr size_t kQuotedPrintableLine = 76;
// Bytes of text per encoded word: 60 base64 characters, a word of 72.
constexpr size_t kEncodedWordBytes = 45;

std::vector<std::string> split_lines(const char *text) {
    std::vector<std::string> lines(1);
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n') ++p;
            lines.emplace_back();
        } else {
            lines.back() += *p;
        }
    }
    return lines;
}

}  // namespace

bool qv_mail_base64(const void *bytes, size_t count, std::string *out) {
    int capacity = static_cast<int>(count / 3 * 4 + 8);
    out->assign(static_cast<size_t>(capacity), '\0');
    if (qv_base64_encode(static_cast<const unsigned char *>(bytes), static_cast<int>(count), out->data(),
                         &capacity) != 0)
        return false;
    out->resize(static_cast<size_t>(capacity));
    return true;
}

size_t qv_mail_length_without_line_end(const std::string &text) {
    size_t length = text.size();
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    return length;
}

std::string qv_mail_quoted_printable_line(const std::string &line) {
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        char token[4] = {static_cast<char>(c), '\0', '\0', '\0'};
        // Blanks stay readable except at the end of a line, where transports may drop them.
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
        if (!literal) {
            token[0] = '=';
            token[1] = qv_hex_digit(c >> 4, true);
            token[2] = qv_hex_digit(c & 15u, true);
        }
        const size_t length = strlen(token);
        // Room for the soft break's '=' unless this is the last token of the line.
        const size_t limit = last ? kQuotedPrintableLine : kQuotedPrintableLine - 1;
        if (column + length > limit) {
            out += "=\r\n";
            column = 0;
        }
        out += token;
        column += length;
    }
    return out;
}

QV_MailTextPart qv_mail_make_text_part(const char *text) {
    std::vector<std::string> lines = split_lines(text != nullptr ? text : "");
    bool plain = qv_is_7bit(text, strlen(text != nullptr ? text : ""));
    for (const std::string &line : lines) plain = plain && line.size() <= kMaxLineLength;
    QV_MailTextPart part{std::string(), plain ? "us-ascii" : "utf-8", plain ? "7bit" : "quoted-printable"};
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) part.body += "\r\n";
        part.body += plain ? lines[i] : qv_mail_quoted_printable_line(lines[i]);
    }
    return part;
}

std::string qv_mail_dot_stuff(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

namespace {

// "<field>:" and the text as folded utf-8 encoded words, never splitting a character.
bool encoded_words(const char *field, const std::string &text, std::string *header) {
    *header = std::string(field) + ":";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start + kEncodedWordBytes < text.size() ? start + kEncodedWordBytes : text.size();
        while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        std::string encoded;
        if (!qv_mail_base64(text.data() + start, end - start, &encoded)) return false;
        if (start > 0) *header += "\r\n";
        *header += " =?utf-8?B?" + encoded + "?=";
        start = end;
    }
    return true;
}

}  // namespace

bool qv_mail_subject_header(const char *subject, std::string *header) {
    const std::string text = subject != nullptr ? subject : "";
    if (qv_is_7bit(text.data(), text.size())) {
        *header = "Subject: " + text;
        return true;
    }
    return encoded_words("Subject", text, header);
}

bool qv_mail_address_header(const char *field, const char *value, std::string *header) {
    const std::string text = value != nullptr ? value : "";
    const size_t open = text.rfind('<');
    if (qv_is_7bit(text.data(), text.size()) || open == std::string::npos) {
        *header = std::string(field) + ": " + text;
        return true;
    }
    size_t first = 0;
    size_t last = open;
    while (first < last && text[first] == ' ') ++first;
    while (last > first && text[last - 1] == ' ') --last;
    if (last - first >= 2 && text[first] == '"' && text[last - 1] == '"') {
        ++first;
        --last;
    }
    if (first == last) {
        *header = std::string(field) + ": " + text.substr(open);
        return true;
    }
    if (!encoded_words(field, text.substr(first, last - first), header)) return false;
    *header += " " + text.substr(open);
    return true;
}

bool qv_mail_has_line_break(const char *text) {
    return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

bool qv_mail_envelope_address(const char *text, std::string *address) {
    if (text == nullptr) return false;
    std::string value(text);
    const size_t open = value.rfind('<');
    if (open != std::string::npos) {
        const size_t close = value.find('>', open);
        if (close == std::string::npos) return false;
        for (size_t i = close + 1; i < value.size(); ++i)
            if (value[i] != ' ' && value[i] != '\t') return false;
        value = value.substr(open + 1, close - open - 1);
    } else {
        const size_t first = value.find_first_not_of(" \t");
        const size_t last = value.find_last_not_of(" \t");
        value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    }
    if (value.empty()) return false;
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '<' || c == '>') return false;
    }
    *address = value;
    return true;
}

std::string qv_mail_make_boundary() {
    // The runtime's unique id: the kernel's random bytes, or its own seeded generator.
    unsigned char id[QV_UNIQUE_ID_MAX] = {};
    int length = 0;
    if (qv_create_unique_id(id, &length) != QV_OK) length = 0;
    uint32_t seed[QV_UNIQUE_ID_MAX / 4] = {};
    for (int i = 0; i < length && i < QV_UNIQUE_ID_MAX; ++i) seed[i / 4] = seed[i / 4] << 8 | id[i];
    seed[0] ^= static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&seed));
    std::seed_seq sequence(std::begin(seed), std::end(seed));
    std::mt19937 generator(sequence);
    std::uniform_int_distribution<int> letter(0, 25);
    std::string boundary(12, '-');
    for (int i = 0; i < 24; ++i) boundary += static_cast<char>('A' + letter(generator));
    return boundary;
}

size_t qv_mail_complete_reply_length(const std::string &text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return 0;
        // "ddd-" goes on; "ddd " or "ddd" (or anything malformed) ends the reply.
        if (!(end - start > 3 && text[start + 3] == '-')) return end + 1;
        start = end + 1;
    }
    return 0;
}

void qv_mail_reply_last_line(const std::string &reply, size_t *start, size_t *end) {
    const size_t stop = qv_mail_length_without_line_end(reply);
    const size_t newline = stop > 0 ? reply.rfind('\n', stop - 1) : std::string::npos;
    *start = newline == std::string::npos ? 0 : newline + 1;
    *end = stop;
}

int qv_mail_reply_code(const std::string &reply) {
    size_t start = 0;
    size_t end = 0;
    qv_mail_reply_last_line(reply, &start, &end);
    if (end - start < 3 || (end - start > 3 && reply[start + 3] != ' ')) return -1;
    int code = 0;
    for (size_t i = start; i < start + 3; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return -1;
        code = code * 10 + (reply[i] - '0');
    }
    return code;
}
