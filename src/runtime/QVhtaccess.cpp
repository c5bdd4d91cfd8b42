// SHA-1, base64, nonces and the username token lines.
#include "runtime/QVhtaccess.h"

#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVtime.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVRandomPlatform.h"

// ---- SHA-1 ----

namespace {

// The bit count must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined in
// C++. The calls here pass 1, 5 and 30.
uint32_t rotate_left(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

// Folds the 64 bytes of Message_Block into Intermediate_Hash and sets the index back to 0, so the
// caller can start filling the next block at once. The block must be full when this is called.
void sha1_process_block(SHA1Context *context) {
    static const uint32_t kRoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t *b = context->Message_Block + 4 * t;
        // The bytes are read in big-endian order whatever the host order: 61 62 63 80 becomes
        // 0x61626380. Widening to uint32_t first keeps a top byte of 0x80 or more from overflowing
        // a signed int.
        w[t] = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
               static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = context->Intermediate_Hash[0];
    uint32_t b = context->Intermediate_Hash[1];
    uint32_t c = context->Intermediate_Hash[2];
    uint32_t d = context->Intermediate_Hash[3];
    uint32_t e = context->Intermediate_Hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) f = (b & c) | (~b & d);
        else if (t < 40) f = b ^ c ^ d;
        else if (t < 60) f = (b & c) | (b & d) | (c & d);
        else f = b ^ c ^ d;
        // Unsigned addition wraps at 2^32, which the algorithm relies on. t / 20 turns rounds 0 to
        // 79 into constant indexes 0 to 3.
        uint32_t temp = rotate_left(a, 5) + f + e + w[t] + kRoundConstants[t / 20];
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = temp;
    }
    context->Intermediate_Hash[0] += a;
    context->Intermediate_Hash[1] += b;
    context->Intermediate_Hash[2] += c;
    context->Intermediate_Hash[3] += d;
    context->Intermediate_Hash[4] += e;
    context->Message_Block_Index = 0;
}

// Appends the 1 bit, zeros and the 64-bit length, processing one or two blocks.
void sha1_pad(SHA1Context *context) {
    // There is room for the marker because SHA1Input empties a block as soon as it holds 64 bytes,
    // so the index is at most 63 here.
    context->Message_Block[context->Message_Block_Index++] = 0x80;
    // The length takes the last 8 bytes, so the data and marker may fill at most 56. A 55-byte
    // message ends at index 56 and fits one block; a 56-byte message ends at 57 and needs a
    // second.
    if (context->Message_Block_Index > 56) {
        while (context->Message_Block_Index < 64) context->Message_Block[context->Message_Block_Index++] = 0;
        sha1_process_block(context);
    }
    while (context->Message_Block_Index < 56) context->Message_Block[context->Message_Block_Index++] = 0;
    const uint32_t high = context->Length_High;
    const uint32_t low = context->Length_Low;
    for (int i = 0; i < 4; ++i) {
        context->Message_Block[56 + i] = static_cast<uint8_t>(high >> (24 - 8 * i));
        context->Message_Block[60 + i] = static_cast<uint8_t>(low >> (24 - 8 * i));
    }
    sha1_process_block(context);
}

}  // namespace

int SHA1Reset(SHA1Context *context) {
    if (context == nullptr) return shaNull;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301u;
    context->Intermediate_Hash[1] = 0xEFCDAB89u;
    context->Intermediate_Hash[2] = 0x98BADCFEu;
    context->Intermediate_Hash[3] = 0x10325476u;
    context->Intermediate_Hash[4] = 0xC3D2E1F0u;
    context->Computed = 0;
    context->Corrupted = 0;
    return shaSuccess;
}

int SHA1Input(SHA1Context *context, const uint8_t *message, unsigned int length) {
    // Tested before the pointers, so an empty piece succeeds even with a null message and even
    // after the result was taken.
    if (length == 0) return shaSuccess;
    if (context == nullptr || message == nullptr) return shaNull;
    if (context->Computed) {
        // The error sticks: later non-empty inputs and SHA1Result fail with it until SHA1Reset
        // runs.
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted) return context->Corrupted;
    while (length-- > 0) {
        context->Message_Block[context->Message_Block_Index++] = *message++;
        // The length is counted in bits, 8 per byte. The low word comes back to 0 after 536870912
        // bytes (2^32 bits) and then carries into the high word; if that also wraps, the 64-bit
        // length is exhausted.
        context->Length_Low += 8;
        if (context->Length_Low == 0) {
            context->Length_High++;
            if (context->Length_High == 0) {
                context->Corrupted = shaInputTooLong;
                return shaInputTooLong;
            }
        }
        if (context->Message_Block_Index == 64) sha1_process_block(context);
    }
    return shaSuccess;
}

int SHA1Result(SHA1Context *context, uint8_t digest[SHA1HashSize]) {
    if (context == nullptr || digest == nullptr) return shaNull;
    if (context->Corrupted) return context->Corrupted;
    // Padding and the final block run once. Later calls find Computed set and write the same
    // digest again.
    if (!context->Computed) {
        sha1_pad(context);
        // The message is no longer needed.
        memset(context->Message_Block, 0, sizeof context->Message_Block);
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    for (int i = 0; i < SHA1HashSize; ++i) {
        digest[i] = static_cast<uint8_t>(context->Intermediate_Hash[i >> 2] >> (8 * (3 - (i & 3))));
    }
    return shaSuccess;
}

// Stops at the first step that fails and returns its code; the digest is written only when the
// steps before it succeeded. A length of 0 gives the hash of the empty message.
int qv_sha1(const uint8_t *message, unsigned int length, uint8_t digest[SHA1HashSize]) {
    SHA1Context context;
    int result = SHA1Reset(&context);
    if (result == shaSuccess) result = SHA1Input(&context, message, length);
    if (result == shaSuccess) result = SHA1Result(&context, digest);
    return result;
}

// ---- base64 ----

int qv_base64_encoded_length(int length) {
    return length <= 0 ? 0 : (length + 2) / 3 * 4;
}

QV_Status qv_base64_encode(const unsigned char *input, int length, char *output, int *outputLength) {
    // The capacity test covers the padded groups and the NUL: 20 bytes need 4 * 20 / 3 + 4 = 30,
    // while 28 characters and a NUL are written. Empty input is refused, and on refusal nothing is
    // written.
    if (input == nullptr || output == nullptr || outputLength == nullptr || length <= 0 ||
        *outputLength < 4 * length / 3 + 4) {
        return QV_BAD_PARAMETER;
    }
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int written = 0;
    for (int i = 0; i < length; i += 3) {
        const int left = length - i;
        // Three bytes form 24 bits that are cut into four 6-bit indexes. Missing bytes count as
        // zero and their characters become '=': the single byte 0x4D gives indexes 19 and 16, so
        // "TQ==".
        uint32_t group = static_cast<uint32_t>(input[i]) << 16;
        if (left > 1) group |= static_cast<uint32_t>(input[i + 1]) << 8;
        if (left > 2) group |= input[i + 2];
        output[written++] = kAlphabet[(group >> 18) & 63];
        output[written++] = kAlphabet[(group >> 12) & 63];
        output[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        output[written++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    output[written] = '\0';
    *outputLength = written;
    return QV_OK;
}

// ---- Nonces ----

QV_Status qv_create_unique_id(unsigned char *buffer, int *length) {
    if (buffer == nullptr || length == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_create_unique_id: bad/null parameter");
        return QV_BAD_PARAMETER;
    }
    if (qv_random_platform_bytes(buffer, 16) == 0) {
        *length = 16;
        return QV_OK;
    }
    // The kernel refused: a generator seeded once per process with the time.
    static std::mutex &fallbackLock = *new std::mutex;  // never destroyed
    // Built on the first fallback call. C++ lets one thread initialize a local static while others
    // wait, so this can stand before the lock.
    static std::mt19937 generator(static_cast<uint32_t>(qv_time_platform_realtime_ns() / 1000000000) ^
                                  static_cast<uint32_t>(qv_time_platform_monotonic_ms()));
    std::lock_guard<std::mutex> guard(fallbackLock);
    for (int i = 0; i < QV_UNIQUE_ID_MAX; ++i) buffer[i] = static_cast<unsigned char>(generator() % 256);
    *length = QV_UNIQUE_ID_MAX;
    return QV_OK;
}

// ---- Token lines ----

QV_Status qv_htaccess_make_username_token_digest(const unsigned char *nonce, int nonceLength, const char *created,
                                                 const char *password, char *output, int *capacity) {
    if (nonce == nullptr || nonceLength <= 0 || created == nullptr || output == nullptr || capacity == nullptr ||
        *capacity < 30) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    SHA1Context context;
    if (SHA1Reset(&context) != shaSuccess) {
        qv_log(QV_LOG_ERROR, "SHA1Reset failed");
        return QV_SYSTEM_ERROR;
    }
    if (SHA1Input(&context, nonce, static_cast<unsigned>(nonceLength)) != shaSuccess) {
        qv_log(QV_LOG_ERROR, "SHA1Input add nonce failed");
        return QV_SYSTEM_ERROR;
    }
    // The parts are hashed back to back with no separator, in the order nonce, time, password. The
    // nonce goes in as raw bytes, not as its base64 text; another order or form would give another
    // digest.
    if (SHA1Input(&context, reinterpret_cast<const uint8_t *>(created), static_cast<unsigned>(strlen(created))) !=
        shaSuccess) {
        qv_log(QV_LOG_ERROR, "SHA1Input add created time failed");
        return QV_SYSTEM_ERROR;
    }
    if (password != nullptr && password[0] != '\0' &&
        SHA1Input(&context, reinterpret_cast<const uint8_t *>(password), static_cast<unsigned>(strlen(password))) !=
            shaSuccess) {
        qv_log(QV_LOG_ERROR, "SHA1Input add password failed");
        return QV_SYSTEM_ERROR;
    }
    uint8_t digest[SHA1HashSize];
    if (SHA1Result(&context, digest) != shaSuccess) {
        qv_log(QV_LOG_ERROR, "SHA1Result create hash failed");
        return QV_SYSTEM_ERROR;
    }
    QV_Status status = qv_base64_encode(digest, SHA1HashSize, output, capacity);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

namespace {

constexpr const char kPrefixToken[] = "Authorization: UsernameTokenSHA1 ";
constexpr const char kPrefixPassword[] = "Authorization: UsernamePasswordSHA1 ";
constexpr int kCreatedLength = 23;  // "2012-09-03T16:29:18.007"
constexpr int kDigestLength = 28;

int cipher_blocks(const char *password) {
    // Rounds up to whole 8-byte blocks: 8 characters take 1 block, 9 take 2, and an empty password
    // takes none.
    return password == nullptr ? 0 : static_cast<int>((strlen(password) + 7) / 8);
}

// The password as the field cipher's nibble text (16 characters per 8-byte block).
QV_Status encipher_password(const char *password, std::string *cipher) {
    const int length = static_cast<int>(strlen(password));
    cipher->assign(static_cast<size_t>(16 * cipher_blocks(password) + 1), '\0');
    // The expected count includes the NUL: 9 password characters make 2 blocks, so 33. Any other
    // count is treated as a failure.
    const int written = qv_encrypt_cbc(password, static_cast<int>(cipher->size()), length, 0, cipher->data(),
                                       QV_CIPHER_CREDENTIAL_SLOT, QV_HTACCESS_PASSWORD_BASE);
    if (written != static_cast<int>(cipher->size())) {
        qv_log(QV_LOG_ERROR, "qv_htaccess_make_username_token_auth: enciphering the password failed");
        return QV_SYSTEM_ERROR;
    }
    // Drops the counted NUL so that size() is the length of the nibble text; c_str() still
    // supplies the terminator that the caller encodes along with it.
    cipher->resize(cipher->size() - 1);
    return QV_OK;
}

}  // namespace

int qv_htaccess_token_line_size(QV_HttpdAuthType authType, const char *user, const char *password) {
    // An upper bound, not the exact length: it takes the longer prefix with its NUL and a 32-byte
    // nonce, 44 characters in base64. Without a password field the sum is 138 plus the user name,
    // so 141 for a 3-character user.
    int64_t size = static_cast<int64_t>(sizeof kPrefixPassword) + qv_base64_encoded_length(QV_UNIQUE_ID_MAX) + 1 +
                   (user != nullptr ? static_cast<int64_t>(strlen(user)) : 0) + 1 + kCreatedLength + 1 + kDigestLength +
                   2 + 1;
    if (authType == QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1 && password != nullptr && password[0] != '\0') {
        // One separator plus the encoded nibble text and its NUL: a 9-character password gives 33
        // bytes, hence 1 + 44 = 45.
        size += 1 + qv_base64_encoded_length(16 * cipher_blocks(password) + 1);
    }
    // The sum is kept in 64 bits and capped at 2^30, so it fits the int result even for huge
    // texts.
    return size > (1 << 30) ? (1 << 30) : static_cast<int>(size);
}

QV_Status qv_htaccess_make_username_token_auth(QV_HttpdAuthType authType, const char *user, const char *password,
                                               char *output, int outputSize, int *lineLength) {
    if (user == nullptr || output == nullptr || outputSize <= 0) {
        qv_log(QV_LOG_ERROR, "qv_htaccess_make_username_token_auth: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    char created[64];
    // A null time means now in UTC. The same created text goes into the digest and into the line,
    // so a receiver can compute the digest again from the line and the password.
    QV_Status status = qv_time_format_iso8601(nullptr, nullptr, created, sizeof created);
    unsigned char nonce[QV_UNIQUE_ID_MAX];
    int nonceLength = 0;
    if (status == QV_OK) status = qv_create_unique_id(nonce, &nonceLength);
    char digest[64];
    int digestLength = sizeof digest;
    if (status == QV_OK) {
        status = qv_htaccess_make_username_token_digest(nonce, nonceLength, created, password, digest, &digestLength);
    }
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    const char *prefix;
    if (authType == QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1) prefix = kPrefixToken;
    else if (authType == QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1) prefix = kPrefixPassword;
    else {
        qv_log(QV_LOG_ERROR, "qv_htaccess_make_username_token_auth: invalid authType %d", authType);
        return QV_BAD_PARAMETER;
    }
    std::string line;
    try {
        line = prefix;
        char encoded[64];
        int encodedLength = sizeof encoded;
        qv_base64_encode(nonce, nonceLength, encoded, &encodedLength);
        line.append(encoded, static_cast<size_t>(encodedLength));
        line += '|';
        line += user;
        line += '|';
        line += created;
        line += '|';
        line.append(digest, static_cast<size_t>(digestLength));
        // The same test as in qv_htaccess_token_line_size; the two must agree, or the computed
        // buffer size would not fit the line.
        if (authType == QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1 && password != nullptr && password[0] != '\0') {
            std::string cipher;
            status = encipher_password(password, &cipher);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                return status;
            }
            std::string text(4 * (cipher.size() + 1) / 3 + 5, '\0');
            int textLength = static_cast<int>(text.size());
            // The encoding covers the nibble text and its NUL.
            qv_base64_encode(reinterpret_cast<const unsigned char *>(cipher.c_str()),
                             static_cast<int>(cipher.size()) + 1, text.data(), &textLength);
            line += '|';
            line.append(text.data(), static_cast<size_t>(textLength));
        }
        line += "\r\n";
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
    // Equality also fails, because the NUL needs one byte more than the line. The output is
    // written only after this test, so a failed call leaves it untouched.
    if (line.size() >= static_cast<size_t>(outputSize)) {
        qv_log(QV_LOG_ERROR, "qv_htaccess_make_username_token_auth: Output buffer too small");
        return QV_BAD_PARAMETER;
    }
    memcpy(output, line.c_str(), line.size() + 1);
    if (lineLength != nullptr) *lineLength = static_cast<int>(line.size());
    return QV_OK;
}
