// Reply heads as the HTTP client checks them: the verdict's kind and code agree, a body length is within
// the client's limit, and the texts end within their fields. The first byte picks the modes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "server/QVHttpWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size < 1 || size > 65536) return 0;
    const int raw = data[0] & 1;
    const int plain = (data[0] >> 1) & 1;
    const int bufferSize = (data[0] & 4) ? QV_HTTPD_BUFFER_STEP : 16;
    auto verdict = std::make_unique<QV_HttpReplyHead>();
    const QV_Status status = qv_httpd_check_reply_head(reinterpret_cast<const char *>(data + 1),
                                                       static_cast<int>(size - 1), bufferSize, raw, plain, verdict.get());
    QV_FUZZ_CHECK(status == QV_OK);
    QV_FUZZ_CHECK(verdict->kind >= QV_HTTP_REPLY_OK && verdict->kind <= QV_HTTP_REPLY_FAILED);
    if (verdict->kind == QV_HTTP_REPLY_FAILED) {
        QV_FUZZ_CHECK(verdict->code >= QV_HTTPD_BAD_VERSION && verdict->code <= QV_HTTPD_BAD_HEADER_END);
    } else {
        QV_FUZZ_CHECK(verdict->code == 0);
        QV_FUZZ_CHECK(verdict->contentLength >= 0 && verdict->contentLength < QV_HTTPD_BUFFER_LIMIT);
        QV_FUZZ_CHECK(verdict->bufferSize >= bufferSize && verdict->bufferSize <= QV_HTTPD_BUFFER_LIMIT);
        QV_FUZZ_CHECK(verdict->contentLength < verdict->bufferSize || raw);
    }
    QV_FUZZ_CHECK(memchr(verdict->contentType, '\0', sizeof verdict->contentType) != nullptr);
    QV_FUZZ_CHECK(memchr(verdict->statusText, '\0', sizeof verdict->statusText) != nullptr);
    return 0;
}
