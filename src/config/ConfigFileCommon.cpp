// Helpers shared by the configuration file modules.
#include <cstdint>
#include <cstring>

#include "config/ConfigFileInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVNumberText.h"

namespace {

// Longest credential whose enciphered form (with its NUL) fits 256 characters.
constexpr size_t kMaxCredentialLength = 119;

}  // namespace

void qv_config_collapse_crlf(std::string *text) {
    size_t kept = 0;
    for (size_t i = 0; i < text->size(); ++i)
        if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) (*text)[kept++] = (*text)[i];
    text->resize(kept);
}

bool qv_config_parse_version(const char *text, unsigned *version) {
    if (text == nullptr || version == nullptr) return false;
    uint64_t major = 0;
    uint64_t minor = 0;
    const char *end = nullptr;
    if (qv_text_to_uint64(text, 10, &major, &end) != 0 || *end != '.') return false;
    if (qv_text_to_uint64(end + 1, 10, &minor, nullptr) != 0) return false;
    if (major > 0xFFFFFF || minor > 0xFFFF) return false;
    *version = static_cast<unsigned>(major * 256 + minor);
    return true;
}

bool qv_config_encipher_credential(const char *plain, const char *what, int id, char *text) {
    const size_t length = std::strlen(plain);
    if (length > kMaxCredentialLength) {
        qv_log(QV_LOG_ERROR, "The %s %d is longer than %zu characters and cannot be written", what, id,
               kMaxCredentialLength);
        return false;
    }
    if (qv_encrypt_cbc(plain, QV_CONFIG_CIPHER_TEXT_SIZE, static_cast<int>(length + 1), 0, text,
                       QV_CIPHER_CREDENTIAL_SLOT, '0') < 0) {
        qv_log(QV_LOG_ERROR, "The %s %d cannot be enciphered", what, id);
        return false;
    }
    return true;
}

bool qv_config_decipher_credential(const char *text, char *plain) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > INT32_MAX) return false;
    return qv_encrypt_cbc(text, QV_CONFIG_CIPHER_TEXT_SIZE, static_cast<int>(length), 1, plain,
                          QV_CIPHER_CREDENTIAL_SLOT, '0') >= 0;
}
