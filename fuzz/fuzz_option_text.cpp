// Splits arbitrary bytes as an option line and walks the value as number lists. A key and
// value the writer accepts must come back from the line it writes.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVOptionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > 4096) return 0;
    std::string line(reinterpret_cast<const char *>(data), size);
    char *key = nullptr;
    char *value = nullptr;
    if (qv_options_parse_keyvalue(line.data(), &key, &value) != 0) return 0;
    const std::string k = key;
    const std::string v = value;
    QV_FUZZ_CHECK(k.find('=') == std::string::npos);

    // Number lists stop, whatever the text.
    std::string list = v;
    char *position = list.data();
    int number = 0;
    for (size_t i = 0; qv_options_get_next_int(&number, &position) == 1; ++i) QV_FUZZ_CHECK(i <= list.size());
    list = v;
    position = list.data();
    float real = 0;
    for (size_t i = 0; qv_options_get_next_float(&real, &position) == 1; ++i) QV_FUZZ_CHECK(i <= list.size());
    list = v;
    position = list.data();
    unsigned hex = 0;
    for (size_t i = 0; qv_options_get_next_hex_uint(&hex, &position) == 1; ++i) QV_FUZZ_CHECK(i <= list.size());

    QV_String out{0, nullptr};
    if (qv_options_prepare_string(&out, k.c_str(), v.c_str()) == QV_OK) {
        std::string again = qv_string_get_charptr_or_empty(&out);
        char *key2 = nullptr;
        char *value2 = nullptr;
        QV_FUZZ_CHECK(qv_options_parse_keyvalue(again.data(), &key2, &value2) == 0);
        QV_FUZZ_CHECK(k == key2 && v == value2);
    }
    qv_string_finish(&out);
    int stored = 0;
    qv_options_process_int(k.c_str(), v.c_str(), k.c_str(), &stored);
    return 0;
}
