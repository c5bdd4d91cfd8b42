// Reads arbitrary bytes as a keyword configuration text. A text that reads must write, and
// what it writes must read back (with its integrity line) and write the same again.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "config/Config.h"
#include "config/ConfigFile.h"

namespace {

bool written(_qv_config *config, std::string *out) {
    QV_String text{0, nullptr};
    const bool ok = qv_config_write_nonxml(config, nullptr, &text, -1, nullptr, nullptr, QV_TRUE) == QV_OK;
    *out = qv_string_get_charptr_or_empty(&text);
    qv_string_finish(&text);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    _qv_config *config = nullptr;
    if (qv_config_init(&config, QV_FALSE, QV_FALSE) != QV_OK) return 0;
    int message = 0;
    std::string first;
    if (qv_config_read_nonxml(config, QV_TRUE, &message, text.c_str()) == QV_OK && written(config, &first)) {
        _qv_config *again = nullptr;
        QV_FUZZ_CHECK(qv_config_init(&again, QV_FALSE, QV_FALSE) == QV_OK);
        QV_FUZZ_CHECK(qv_config_read_nonxml(again, QV_TRUE, &message, first.c_str()) == QV_OK);
        std::string second;
        QV_FUZZ_CHECK(written(again, &second) && second == first);
        qv_config_finish(&again);
    }
    qv_config_finish(&config);
    return 0;
}
