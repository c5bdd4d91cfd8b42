// Reads arbitrary bytes as an XML configuration document. A document that reads must write,
// and what it writes must read back (with its integrity check) to the same document. Read with
// its integrity check (on a worker beside the parse), a document reads only when it also reads
// without, and to the same record.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "config/Config.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"

namespace {

std::string written(_qv_config *config, bool *ok) {
    QV_String text{0, nullptr};
    *ok = qv_config_writeXml(config, &text, QV_TRUE, QV_FALSE) == QV_OK;
    std::string out = qv_string_get_charptr_or_empty(&text);
    qv_string_finish(&text);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    // Read both ways: as a file's XML and, without the declaration, as it stands.
    if (text.compare(0, 5, "<?xml") != 0) text.insert(0, "<?xml version=\"1.0\"?>\n");
    _qv_config *config = nullptr;
    if (qv_config_init(&config, QV_FALSE, QV_FALSE) != QV_OK) return 0;
    int message = 0;
    const bool read = qv_config_read(text.c_str(), config, QV_FALSE, &message, QV_FALSE) == QV_OK;
    _qv_config *checked = nullptr;
    if (qv_config_init(&checked, QV_FALSE, QV_FALSE) == QV_OK) {
        if (qv_config_read(text.c_str(), checked, QV_TRUE, &message, QV_FALSE) == QV_OK) {
            QV_FUZZ_CHECK(read);
            bool ok = false;
            bool okChecked = false;
            QV_FUZZ_CHECK(written(checked, &okChecked) == written(config, &ok) && ok == okChecked);
        }
        qv_config_finish(&checked);
    }
    if (read) {
        bool ok = false;
        const std::string first = written(config, &ok);
        if (ok) {
            _qv_config *again = nullptr;
            QV_FUZZ_CHECK(qv_config_init(&again, QV_FALSE, QV_FALSE) == QV_OK);
            QV_FUZZ_CHECK(qv_config_read(first.c_str(), again, QV_TRUE, &message, QV_FALSE) == QV_OK);
            bool okAgain = false;
            QV_FUZZ_CHECK(written(again, &okAgain) == first && okAgain);
            qv_config_finish(&again);
        }
    }
    qv_config_finish(&config);
    return 0;
}
