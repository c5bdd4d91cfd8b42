// SMTP replies from a server: where a reply ends and its code, checked against the
// rules themselves: "ddd-" lines go on, the first other line ends the reply.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "mail/MailInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t length = qv_mail_complete_reply_length(text);
    QV_FUZZ_CHECK(length <= text.size());
    // Reference walk over the lines.
    size_t expected = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        const bool goesOn = end - start >= 4 && text[start + 3] == '-';
        if (!goesOn) {
            expected = end + 1;
            break;
        }
        start = end + 1;
    }
    QV_FUZZ_CHECK(length == expected);
    if (length == 0) return 0;
    const std::string reply = text.substr(0, length);
    const int code = qv_mail_reply_code(reply);
    size_t lineStart = 0;
    size_t lineEnd = 0;
    qv_mail_reply_last_line(reply, &lineStart, &lineEnd);
    QV_FUZZ_CHECK(lineStart <= lineEnd && lineEnd <= reply.size());
    QV_FUZZ_CHECK(code >= -1 && code <= 999);
    QV_FUZZ_CHECK(code < 0 || std::to_string(code + 1000).substr(1) == reply.substr(lineStart, 3));
    return 0;
}
