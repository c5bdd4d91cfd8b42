#pragma once
// Helpers shared by the modules of the domain layer.

#include <cstddef>

// Catalogue code of a domain text: a five-letter family prefix ("KTRZN",
// "KTRES", ...) and the number in four lower-case hex digits. The buffer
// holds at least QV_DOMAIN_CODE_SIZE bytes; a longer prefix is cut.
#define QV_DOMAIN_CODE_SIZE 12
void qv_domain_catalogue_code(char *code, const char *prefix, int number);
