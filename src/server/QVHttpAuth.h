#pragma once
// Request authorization: the "/getAuthTypes.xml" negotiation, the Basic and language lines.

#include "runtime/QVTypes.h"
#include "runtime/QVhtaccess.h"

struct _qv_HttpdClient;

// Schemes and languages a negotiation reply offers.
#define QV_HTTPD_OFFER_BASIC 0x1
#define QV_HTTPD_OFFER_TOKEN 0x2      // "UsernameTokenSHA1"
#define QV_HTTPD_OFFER_PASSWORD 0x4   // "UsernamePasswordSHA1"

struct QV_HttpdAuthOffer {
    int schemes;    // QV_HTTPD_OFFER_* bits
    int languages;  // bit n: catalogue language n
};

// Reads the "authTypes" element of a reply body; 0, or 24 when the body does not parse or lacks it.
QV_Status qv_httpd_auth_parse_types(const char *body, int length, QV_HttpdAuthOffer *offer);
// The scheme a client with the preset type takes from an offer: the strongest offered
// (UsernameTokenSHA1, UsernamePasswordSHA1, Basic); a preset of 0 (no user) stays 0, and an offer
// without a known scheme keeps the preset.
QV_HttpdAuthType qv_httpd_auth_choose(QV_HttpdAuthType preset, int schemes);

// Negotiates once for the client on the calling request thread (the caller moved the state from 0 to 1):
// leaves the state at 2, or at 0 with the retry flag when the server could not be reached.
void qv_httpd_auth_negotiate(_qv_HttpdClient *client, int firstResponseTimeout);

// "Authorization: Basic <base64 of user:password>\r\n"; the pair takes at most 99 characters.
QV_Status qv_httpd_auth_basic_line(const char *user, const char *password, char *line, int size);
// "Accept-Language: <name>\r\n".
QV_Status qv_httpd_auth_language_line(QV_LangId language, char *line, int size);

#define QV_HTTPD_BASIC_PAIR_SIZE 100
#define QV_HTTPD_AUTH_LINE_SIZE 256
#define QV_HTTPD_LANGUAGE_LINE_SIZE 128
