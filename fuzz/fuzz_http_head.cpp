// Reply heads from the server: any bytes give a verdict that keeps its limits, and a head built from a type
// and a length reads back as them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "server/QVHttpWire.h"

namespace {

// These limits are applied twice per input: to the verdict on the raw bytes, then to the verdict
// on a well-formed head built from the same bytes, whose outcome is also predicted. One verdict
// object serves both calls and is kept between inputs, so the checker has to fill it afresh each
// time. A broken rule ends the process through abort.
void check_limits(const QV_HttpReplyHead &v, int bufferSize) {
    if (v.kind < QV_HTTP_REPLY_OK || v.kind > QV_HTTP_REPLY_FAILED) abort();
    if (strnlen(v.contentType, sizeof v.contentType) >= sizeof v.contentType) abort();
    if (strnlen(v.statusText, sizeof v.statusText) >= sizeof v.statusText) abort();
    if (v.kind == QV_HTTP_REPLY_FAILED) {
        if (v.code < QV_HTTPD_BAD_VERSION || v.code > QV_HTTPD_BAD_HEADER_END) abort();
        return;
    }
    if (v.code != 0) abort();
    if (v.contentLength < 0 || v.contentLength > QV_HTTPD_BUFFER_LIMIT - 1) abort();
    if (v.bufferSize < bufferSize || v.bufferSize > QV_HTTPD_BUFFER_LIMIT) abort();
    // A body that does not fit the starting buffer needs one larger than itself: with bufferSize
    // 100 and contentLength 100, at least 101.
    if (v.contentLength >= bufferSize && v.bufferSize <= v.contentLength) abort();
    if (v.kind == QV_HTTP_REPLY_KEEP_ALIVE && (v.contentLength != 0 || !strstr(v.contentType, "keep-alive"))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size < 1) return 0;

    static auto verdict = std::make_unique<QV_HttpReplyHead>();
    // The low two bits give one to four steps, apart from the mode bits: 0x31 means two steps with
    // raw and plain both set.
    const int bufferSize = QV_HTTPD_BUFFER_STEP * (1 + data[0] % 4);
    const int raw = data[0] & 0x10 ? 1 : 0;
    const int plain = data[0] & 0x20 ? 1 : 0;
    std::string head(reinterpret_cast<const char *>(data + 1), size - 1);
    if (qv_httpd_check_reply_head(head.c_str(), static_cast<int>(head.size()), bufferSize, raw, plain, verdict.get()) !=
        QV_OK) {
        abort();
    }
    check_limits(*verdict, bufferSize);

    // Round trip: the rest split into a type text and a length.
    std::string type;
    // CR and LF would end the header line and NUL would cut the text at c_str(), so they are
    // dropped.
    for (char c : head) {
        if (c != '\r' && c != '\n' && c != '\0') type += c;
        if (type.size() == 99) break;
    }
    // The remainder keeps the length between 0 and 4194303; a first byte of 1 and a size of 1 give
    // 16411 + 131 = 16542.
    const int length = static_cast<int>((static_cast<unsigned>(data[0]) * 16411u + size * 131u) % 4194304u);
    const std::string built =
        "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    if (qv_httpd_check_reply_head(built.c_str(), static_cast<int>(built.size()), bufferSize, 0, plain, verdict.get()) !=
        QV_OK) {
        abort();
    }
    check_limits(*verdict, bufferSize);
    if (length == 0) {
        const int expected =
            type.find("keep-alive") != std::string::npos ? QV_HTTP_REPLY_KEEP_ALIVE : QV_HTTP_REPLY_FAILED;
        if (verdict->kind != expected) abort();
    } else if (verdict->kind != QV_HTTP_REPLY_OK || verdict->contentLength != length || type != verdict->contentType) {
        abort();
    }
    return 0;
}
