// Deciphers arbitrary bytes as nibble text of the credential fields, and enciphers them as a
// field: deciphering the result must give the bytes back, zero-padded to whole blocks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "runtime/QVCrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size == 0 || size > 4096) return 0;
    const int length = static_cast<int>(size);
    std::vector<uint8_t> plain(size / 2 + 16);
    const int bytes =
        qv_encrypt_cbc(data, static_cast<int>(plain.size()), length, 1, plain.data(), QV_CIPHER_CREDENTIAL_SLOT, '0');
    QV_FUZZ_CHECK(bytes == -1 || (bytes % 8 == 0 && bytes <= length / 2 + 7));

    std::vector<char> cipher(16 * ((size + 7) / 8) + 1);
    const int written =
        qv_encrypt_cbc(data, static_cast<int>(cipher.size()), length, 0, cipher.data(), QV_CIPHER_CREDENTIAL_SLOT, '0');
    QV_FUZZ_CHECK(written == static_cast<int>(cipher.size()));
    std::vector<uint8_t> back(8 * ((size + 7) / 8) + 1);
    QV_FUZZ_CHECK(qv_encrypt_cbc(cipher.data(), static_cast<int>(back.size()), written - 1, 1, back.data(),
                                 QV_CIPHER_CREDENTIAL_SLOT, '0') == static_cast<int>(back.size()) - 1);
    QV_FUZZ_CHECK(std::memcmp(back.data(), data, size) == 0);
    for (size_t i = size; i + 1 < back.size(); ++i) QV_FUZZ_CHECK(back[i] == 0);

    char code[QV_MDC_SIZE];
    text_mdc(code, reinterpret_cast<const char *>(data), size, "MDC");
    QV_FUZZ_CHECK(std::strlen(code) == 16);
    return 0;
}
