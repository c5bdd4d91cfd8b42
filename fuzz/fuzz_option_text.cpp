// Splits arbitrary bytes as an option line and walks the value as number lists. A key and
// value the writer accepts must come back from the line it writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ErrorHandler.h"
#include "runtime/QVOptionText.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool quiet = (silence_log(), true);
    (void)quiet;
    if (size > 4096) return 0;
    std::string line(reinterpret_cast<const char *>(data), size);
    char *key = nullptr;
    char *value = nullptr;
    if (qv_options_parse_keyvalue(line.data(), &key, &value) != 0) return 0;
    const std::string k = key;
    const std::string v = value;
    check(k.find('=') == std::string::npos, "a key holds no '='");

    // Number lists stop, whatever the text.
    std::string list = v;
    char *position = list.data();
    int number = 0;
    for (size_t i = 0; qv_options_get_next_int(&number, &position) == 1; ++i) check(i <= list.size(), "progress");
    list = v;
    position = list.data();
    float real = 0;
    for (size_t i = 0; qv_options_get_next_float(&real, &position) == 1; ++i) check(i <= list.size(), "progress");
    list = v;
    position = list.data();
    unsigned hex = 0;
    for (size_t i = 0; qv_options_get_next_hex_uint(&hex, &position) == 1; ++i) check(i <= list.size(), "progress");

    QV_String out{0, nullptr};
    if (qv_options_prepare_string(&out, k.c_str(), v.c_str()) == QV_OK) {
        std::string again = qv_string_get_charptr_or_empty(&out);
        char *key2 = nullptr;
        char *value2 = nullptr;
        check(qv_options_parse_keyvalue(again.data(), &key2, &value2) == 0, "a written line parses");
        check(k == key2 && v == value2, "a written line gives its key and value back");
    }
    qv_string_finish(&out);
    int stored = 0;
    qv_options_process_int(k.c_str(), v.c_str(), k.c_str(), &stored);
    return 0;
}
