// XML bodies from the server read by the HTTP client: the commandStatus element and the negotiation reply.
// Any bytes are read safely; a commandStatus built from printable text reads back as that text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "server/QVHttpAuth.h"
#include "server/QVHttpWire.h"

namespace {

// The input is used in three ways: as a body for the command status reader, as a body for the
// negotiation reader, whose offered schemes then feed the choice of an authentication type, and as
// message text in a document built here. This helper replaces the characters that would be read as
// markup in that document. Both status reads share the same output variables, so the second must
// overwrite what the first left.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();

    const char *body = reinterpret_cast<const char *>(data);
    const int length = static_cast<int>(size);
    QV_String message;
    QV_String alt;
    qv_string_init_null(&message);
    qv_string_init_null(&alt);
    int code = -1;
    int hasCode = -1;
    QV_Status status = qv_httpd_read_command_status(body, length, &message, &alt, &code, &hasCode);
    if (status != QV_OK && status != QV_NOT_FOUND) abort();
    // Since hasCode starts at -1, a reader that finds nothing still has to set it to 0.
    if (status == QV_NOT_FOUND && (qv_string_get_length(&message) != 0 || hasCode != 0)) abort();
    if (hasCode == 0 && code != 0) abort();

    QV_HttpdAuthOffer offer{};
    status = qv_httpd_auth_parse_types(body, length, &offer);
    if (status != QV_OK && status != QV_NOT_FOUND) abort();
    if (offer.schemes & ~(QV_HTTPD_OFFER_BASIC | QV_HTTPD_OFFER_TOKEN | QV_HTTPD_OFFER_PASSWORD)) abort();
    // The mask has one low bit per language: three languages would give 7, and bit 3 upwards would
    // have to be clear.
    if (offer.languages & ~((1 << QV_NUM_LANGUAGES) - 1)) abort();
    const QV_HttpdAuthType chosen = qv_httpd_auth_choose(QV_HTTPD_AUTH_BASIC, offer.schemes);
    if (chosen < QV_HTTPD_AUTH_BASIC || chosen > QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1) abort();

    // Round trip over the printable part of the input.
    std::string text;
    // Starting at 0x21 leaves out the space, so the comparison does not depend on how white space
    // is treated.
    for (size_t i = 0; i < size; ++i)
        if (data[i] >= 0x21 && data[i] < 0x7f) text += static_cast<char>(data[i]);
    const std::string document = "<?xml version=\"1.0\"?><reply><commandStatus code=\"" + std::to_string(size) +
                                 "\"><message>" + escaped(text) + "</message></commandStatus></reply>";
    status = qv_httpd_read_command_status(document.c_str(), static_cast<int>(document.size()), &message, &alt, &code,
                                          &hasCode);
    if (status != QV_OK || hasCode != 1 || code != static_cast<int>(size)) abort();
    if (std::string(qv_string_get_charptr_or_empty(&message)) != text) abort();
    qv_string_finish(&message);
    qv_string_finish(&alt);
    return 0;
}
