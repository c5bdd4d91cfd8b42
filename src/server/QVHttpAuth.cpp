// The authorization negotiation and the optional request lines.
#include "server/QVHttpAuth.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "config/XmlTools.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVGuiMessages.h"
#include "server/QVHttpdClient.h"
#include "server/ServerInternal.h"

// Settles with a server which authorization scheme a client uses, and builds the optional head
// lines that follow from it. The negotiation fetches the offer page, turns its XML into two bit
// masks, picks a scheme from one and compares the client's language with the other. Its results go
// into the client's authType and serverSpeaksMyLanguage, and the negotiation state is stored after
// them. The request side loads that state first and adds an authorization line only once it is
// DONE. User name and password are read under client->lock, while the negotiated values are loaded
// without it.
QV_Status qv_httpd_auth_parse_types(const char *body, int length, QV_HttpdAuthOffer *offer) {
    if (offer == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_auth_parse_types");
        return QV_BAD_PARAMETER;
    }
    // Cleared before the remaining early returns, so a caller that gets QV_NOT_FOUND holds an
    // empty offer and no stale bits.
    offer->schemes = 0;
    offer->languages = 0;
    if (body == nullptr || length <= 0) return QV_NOT_FOUND;
    _xmlDoc *doc = qv_xml_parse_memory(body, length, QV_FALSE, QV_FALSE);
    if (doc == nullptr) return QV_NOT_FOUND;
    _xmlNode *types = qv_xml_find_node(qv_xml_doc_root(doc), "authTypes");
    if (types == nullptr) {
        qv_xml_free_doc(doc);
        return QV_NOT_FOUND;
    }
    static const struct {
        const char *name;
        int bit;
    } kSchemes[] = {{"UsernameTokenSHA1", QV_HTTPD_OFFER_TOKEN},
                    {"UsernamePasswordSHA1", QV_HTTPD_OFFER_PASSWORD},
                    {"Basic", QV_HTTPD_OFFER_BASIC}};
    // The first element below authTypes, then its following siblings of that name.
    for (_xmlNode *node = qv_xml_find_node(types, "authType"); node != nullptr;
         node = qv_xml_next_sibling(node, "authType")) {
        const char *text = qv_xml_get_text(node);
        for (const auto &scheme : kSchemes) {
            // An unknown name sets no bit and a repeated one sets the same bit again, so neither
            // the order nor the number of elements matters.
            if (text != nullptr && qv_ascii_casecmp(text, scheme.name) == 0) offer->schemes |= scheme.bit;
        }
    }
    for (_xmlNode *node = qv_xml_find_node(types, "language"); node != nullptr;
         node = qv_xml_next_sibling(node, "language")) {
        const QV_LangId language = qv_langname2id(qv_xml_get_text(node));
        // The range check must come before the shift: language 3 sets 1 << 3 = 8, while a negative
        // id would make the shift undefined.
        if (language >= 0 && language < QV_NUM_LANGUAGES) offer->languages |= 1 << language;
    }
    qv_xml_free_doc(doc);
    // Also returned when no scheme was recognised; schemes is then 0 and qv_httpd_auth_choose
    // keeps the preset.
    return QV_OK;
}

QV_HttpdAuthType qv_httpd_auth_choose(QV_HttpdAuthType preset, int schemes) {
    if (preset == QV_HTTPD_AUTH_NONE) return preset;
    // The order of these tests is the ranking. An offer of 0x1 | 0x4 = 5 has no token bit, so it
    // yields UsernamePasswordSHA1 although Basic is offered too.
    if (schemes & QV_HTTPD_OFFER_TOKEN) return QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1;
    if (schemes & QV_HTTPD_OFFER_PASSWORD) return QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1;
    if (schemes & QV_HTTPD_OFFER_BASIC) return QV_HTTPD_AUTH_BASIC;
    return preset;
}

QV_Status qv_httpd_auth_basic_line(const char *user, const char *password, char *line, int size) {
    if (user == nullptr || line == nullptr || size <= 0) {
        QV_NULL_PARAMETER("qv_httpd_auth_basic_line");
        return QV_BAD_PARAMETER;
    }
    line[0] = '\0';
    // A missing password still produces a pair, "user:" with nothing after the colon.
    if (password == nullptr) password = "";
    char pair[QV_HTTPD_BASIC_PAIR_SIZE];
    const int pairLength = qv_snprintf(pair, sizeof pair, "%s:%s", user, password);
    // Base64 turns 3 bytes into 4 characters, so the longest pair of 99 characters needs 132, well
    // inside these 200 bytes.
    char encoded[2 * QV_HTTPD_BASIC_PAIR_SIZE];
    int encodedLength = sizeof encoded;
    // The tests run in order and stop at the first failure: a cut pair is not encoded, and a
    // failed encoding is not formatted. A user of 49 and a password of 50 characters make 100 with
    // the colon, one too many.
    if (pairLength < 0 || pairLength >= static_cast<int>(sizeof pair) ||
        qv_base64_encode(reinterpret_cast<const unsigned char *>(pair), pairLength, encoded, &encodedLength) != QV_OK ||
        qv_snprintf(line, static_cast<size_t>(size), "Authorization: Basic %s\r\n", encoded) >= size) {
        memset(pair, 0, sizeof pair);
        // The last formatting step may have left a cut header here, so the line is emptied again.
        line[0] = '\0';
        qv_log(QV_LOG_ERROR, "Username/password too long");
        return QV_BAD_PARAMETER;
    }
    memset(pair, 0, sizeof pair);
    return QV_OK;
}

QV_Status qv_httpd_auth_language_line(QV_LangId language, char *line, int size) {
    if (line == nullptr || size <= 0) {
        QV_NULL_PARAMETER("qv_httpd_auth_language_line");
        return QV_BAD_PARAMETER;
    }
    const int written =
        qv_snprintf(line, static_cast<size_t>(size), "Accept-Language: %s\r\n", qv_langid2name(language));
    // A cut line may remain in the buffer on failure, so callers must go by the status.
    return written >= 0 && written < size ? QV_OK : QV_OUTPUT_BUFFER_FULL;
}

QV_Status qv_httpd_auth_request_lines(_qv_HttpdClient *client, std::string *basicCache, std::string *authLine,
                                      std::string *languageLine) {
    authLine->clear();
    languageLine->clear();
    // Until the state is DONE, authType may still be the preset, so the request goes out without
    // an authorization line.
    if (client->negotiationState.load() == QV_HTTPD_NEGOTIATION_DONE) {
        const int type = client->authType.load();
        QV_Status status = qv_mutex_lock(&client->lock);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        const char *user = qv_string_get_charptr_or_empty(&client->userName);
        const char *password = qv_string_get_charptr_or_empty(&client->password);
        // The string and vector work below can throw; catching it here makes sure the mutex is
        // released on that path too.
        try {
            if (type == QV_HTTPD_AUTH_BASIC) {
                // A filled cache is used without comparing it with the current user and password,
                // so the caller has to empty it when they change. A failed build leaves it empty
                // and the next call tries again.
                if (basicCache->empty()) {
                    char line[QV_HTTPD_AUTH_LINE_SIZE];
                    status = qv_httpd_auth_basic_line(user, password, line, sizeof line);
                    if (status == QV_OK) *basicCache = line;
                    memset(line, 0, sizeof line);
                }
                *authLine = *basicCache;
            } else if (type == QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1 || type == QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1) {
                // Unlike the Basic line, this one is built anew for each request, in a buffer
                // sized for this user and password.
                std::vector<char> line(static_cast<size_t>(qv_htaccess_token_line_size(type, user, password)));
                status = qv_htaccess_make_username_token_auth(type, user, password, line.data(),
                                                              static_cast<int>(line.size()), nullptr);
                if (status == QV_OK) *authLine = line.data();
            }
        } catch (const std::bad_alloc &) {
            status = QV_OUT_OF_MEMORY;
        }
        qv_mutex_release(&client->lock);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    if (client->serverSpeaksMyLanguage.load()) {
        char line[QV_HTTPD_LANGUAGE_LINE_SIZE];
        QV_Status status = qv_httpd_auth_language_line(client->language, line, sizeof line);
        // authLine may already be filled at this point, so a caller must not take it as a sign of
        // success.
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        *languageLine = line;
    }
    return QV_OK;
}

void qv_httpd_auth_negotiate(_qv_HttpdClient *client, int firstResponseTimeout) {
    QV_HttpdClient_Response *answer = nullptr;
    QV_Status status = qv_httpd_client_send_xml_sync(client, QV_HTTPD_AUTH_TYPES_PAGE, nullptr, 0, nullptr, nullptr,
                                                     firstResponseTimeout, &answer, 1, 0);
    if (status != QV_OK || answer == nullptr) {
        // Nothing was asked: try again with the next request rather than fall back to the preset.
        client->negotiationRetry.store(1);
        // Stored after the retry flag, so a thread that reads this NONE also finds the flag set.
        client->negotiationState.store(QV_HTTPD_NEGOTIATION_NONE);
        return;
    }
    if (answer->bodyLength == 0 || answer->body == nullptr) {
        // Only these two codes leave the negotiation open. Any other reply without a body falls
        // through to DONE with the preset type.
        if (answer->code == QV_HTTPD_CONNECT_FAILED || answer->code == QV_HTTPD_NO_RESPONSE) {
            client->negotiationRetry.store(1);
            client->negotiationState.store(QV_HTTPD_NEGOTIATION_NONE);
            qv_httpd_client_response_free(&answer);
            return;
        }
    } else if (answer->code == QV_HTTPD_OK) {
        // Only a 200 reply names schemes; an error page does not.
        QV_HttpdAuthOffer offer{};
        if (qv_httpd_auth_parse_types(answer->body, answer->bodyLength, &offer) == QV_OK) {
            client->authType.store(qv_httpd_auth_choose(client->authType.load(), offer.schemes));
            if (offer.languages != 0) {
                // Only a catalogue language has a bit in the offer (the shift stays below 32).
                const QV_LangId language = client->language;
                const bool known = language >= 0 && language < QV_NUM_LANGUAGES;
                // With language 2 and an offer of 5 (bits 0 and 2), 1 << 2 = 4 is set and the
                // language line is switched on.
                if (known && (offer.languages & (1 << language)) != 0) {
                    client->serverSpeaksMyLanguage.store(1);
                } else {
                    qv_log(QV_LOG_WARNING,
                           "The compiled client Language: %s is not supported by server_ip: %s and server_port: %d",
                           qv_langid2name(client->language), qv_string_get_charptr_or_empty(&client->serverHost),
                           client->serverPort);
                    client->serverSpeaksMyLanguage.store(0);
                }
            }
        }
    }
    // Applies both to Basic taken from the offer and to a Basic preset that was kept.
    if (client->authType.load() == QV_HTTPD_AUTH_BASIC) {
        qv_log(QV_LOG_WARNING, "Server %s:%d takes Basic authorization only: the password travels base64-encoded",
               qv_string_get_charptr_or_empty(&client->serverHost), client->serverPort);
    }
    qv_httpd_client_response_free(&answer);
    // Stored last: a thread that loads DONE then finds authType and serverSpeaksMyLanguage already
    // settled.
    client->negotiationState.store(QV_HTTPD_NEGOTIATION_DONE);
}
