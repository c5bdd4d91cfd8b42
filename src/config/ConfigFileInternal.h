#pragma once
// Helpers shared by the configuration file modules (XML document, keyword text, change sets).

#include <cstddef>
#include <string>

// A version text "major.minor" as major*256+minor ("%u.%u": leading blanks, what follows the
// minor is ignored); false when it does not parse.
bool qv_config_parse_version(const char *text, unsigned *version);

// Enciphers a credential (with its NUL) into the 256-character nibble form of the files;
// false after an ERROR line when it is longer than 119 characters or the cipher fails.
// what and id name the field in that line; the value itself is never logged.
#define QV_CONFIG_CIPHER_TEXT_SIZE 256
bool qv_config_encipher_credential(const char *plain, const char *what, int id, char *text);
// Deciphers such a text into plain (256 bytes); false when it is no such text.
bool qv_config_decipher_credential(const char *text, char *plain);

// Turns every CR LF into LF, as a reader of a file copied in text mode sees it.
void qv_config_collapse_crlf(std::string *text);
