// Deciphers arbitrary bytes as nibble text of the credential fields, and enciphers them as a
// field: deciphering the result must give the bytes back, zero-padded to whole blocks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"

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
    if (size == 0 || size > 4096) return 0;
    const int length = static_cast<int>(size);
    std::vector<uint8_t> plain(size / 2 + 16);
    const int bytes =
        qv_encrypt_cbc(data, static_cast<int>(plain.size()), length, 1, plain.data(), QV_CIPHER_CREDENTIAL_SLOT, '0');
    check(bytes == -1 || (bytes % 8 == 0 && bytes <= length / 2 + 7), "deciphered length");

    std::vector<char> cipher(16 * ((size + 7) / 8) + 1);
    const int written =
        qv_encrypt_cbc(data, static_cast<int>(cipher.size()), length, 0, cipher.data(), QV_CIPHER_CREDENTIAL_SLOT, '0');
    check(written == static_cast<int>(cipher.size()), "enciphered length");
    std::vector<uint8_t> back(8 * ((size + 7) / 8) + 1);
    check(qv_encrypt_cbc(cipher.data(), static_cast<int>(back.size()), written - 1, 1, back.data(),
                         QV_CIPHER_CREDENTIAL_SLOT, '0') == static_cast<int>(back.size()) - 1,
          "deciphers");
    check(std::memcmp(back.data(), data, size) == 0, "round trip");
    for (size_t i = size; i + 1 < back.size(); ++i) check(back[i] == 0, "zero padding");

    char code[QV_MDC_SIZE];
    text_mdc(code, reinterpret_cast<const char *>(data), size, "MDC");
    check(std::strlen(code) == 16, "integrity code");
    return 0;
}
