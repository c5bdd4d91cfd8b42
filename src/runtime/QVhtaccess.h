#pragma once
// Request tokens: base64, SHA-1 (the interface of RFC 3174), nonces, and the username token lines of the
// two SHA-1 authorization schemes.

#include <cstdint>

#include "runtime/QVTypes.h"

// ---- SHA-1 ----

enum {
    shaSuccess = 0,
    shaNull,          // null pointer argument
    shaInputTooLong,  // more than 2^64 - 1 bits
    shaStateError     // input after the result
};

#define SHA1HashSize 20

struct SHA1Context {
    uint32_t Intermediate_Hash[SHA1HashSize / 4];
    uint32_t Length_Low;  // message length in bits
    uint32_t Length_High;
    int_least16_t Message_Block_Index;
    uint8_t Message_Block[64];
    int Computed;
    int Corrupted;
};

int SHA1Reset(SHA1Context *context);
int SHA1Input(SHA1Context *context, const uint8_t *message, unsigned int length);
int SHA1Result(SHA1Context *context, uint8_t digest[SHA1HashSize]);
// Reset, one input and the result.
int qv_sha1(const uint8_t *message, unsigned int length, uint8_t digest[SHA1HashSize]);

// ---- base64 (RFC 4648 alphabet, '=' padding) ----

// *outputLength in: capacity, at least 4 * length / 3 + 4; out: characters written (a NUL follows).
QV_Status qv_base64_encode(const unsigned char *input, int length, char *output, int *outputLength);
// Characters base64 of a count of bytes takes (without the NUL).
int qv_base64_encoded_length(int length);

// ---- Tokens ----

// Authorization schemes.
typedef int QV_HttpdAuthType;
enum QV_HttpdAuthTypeValue : int {
    QV_HTTPD_AUTH_NONE = 0,
    QV_HTTPD_AUTH_BASIC = 1,
    QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1 = 2,
    QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1 = 3
};

#define QV_UNIQUE_ID_MAX 32
// 16 random bytes from the system, or 32 from the fallback generator; *length gets 16 or 32.
// buffer holds at least QV_UNIQUE_ID_MAX bytes.
QV_Status qv_create_unique_id(unsigned char *buffer, int *length);

// base64 of SHA-1 over nonce, creation time and password (left out when null or empty).
// *capacity in: at least 30; out: the digest length (28).
QV_Status qv_htaccess_make_username_token_digest(const unsigned char *nonce, int nonceLength, const char *created,
                                                 const char *password, char *output, int *capacity);
// Writes "Authorization: <scheme> <nonce>|<user>|<created>|<digest>[|<enciphered password>]\r\n".
QV_Status qv_htaccess_make_username_token_auth(QV_HttpdAuthType authType, const char *user, const char *password,
                                               char *output, int outputSize, int *lineLength);
// Buffer size a token line of the scheme needs for the user and password (terminator included).
int qv_htaccess_token_line_size(QV_HttpdAuthType authType, const char *user, const char *password);

// Nibble base of the scheme-3 password (enciphered in the credential slot of the field cipher).
#define QV_HTACCESS_PASSWORD_BASE '0'
