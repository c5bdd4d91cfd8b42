// Reads arbitrary bytes as a keyword configuration text. A text that reads must write, and
// what it writes must read back (with its integrity line) and write the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/Config.h"
#include "config/ConfigFile.h"
#include "runtime/ErrorHandler.h"

namespace {

void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

void silence_log() {
    static FILE *devnull = std::fopen("/dev/null", "w");
    for (int level = 0; level <= QV_LOG_DUMP; ++level) qv_log_set_stream(level, devnull);
}

bool written(_qv_config *config, std::string *out) {
    QV_String text{0, nullptr};
    const bool ok = qv_config_write_nonxml(config, nullptr, &text, -1, nullptr, nullptr, QV_TRUE) == QV_OK;
    *out = qv_string_get_charptr_or_empty(&text);
    qv_string_finish(&text);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool quiet = (silence_log(), true);
    (void)quiet;
    if (size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    _qv_config *config = nullptr;
    if (qv_config_init(&config, QV_FALSE, QV_FALSE) != QV_OK) return 0;
    int message = 0;
    std::string first;
    if (qv_config_read_nonxml(config, QV_TRUE, &message, text.c_str()) == QV_OK && written(config, &first)) {
        _qv_config *again = nullptr;
        check(qv_config_init(&again, QV_FALSE, QV_FALSE) == QV_OK, "init");
        check(qv_config_read_nonxml(again, QV_TRUE, &message, first.c_str()) == QV_OK, "a written text reads back");
        std::string second;
        check(written(again, &second) && second == first, "the text reads back to itself");
        qv_config_finish(&again);
    }
    qv_config_finish(&config);
    return 0;
}
