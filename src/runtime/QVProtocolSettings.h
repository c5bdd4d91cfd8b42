#pragma once
// Constants that every reader and writer of our files and server messages must share:
// the key table and initialisation vector of the field cipher, the key slots of the
// integrity code and of the two fixed-slot cipher forms, and the message namespace URI.
//
// Each is a value of the profile store (root QV_PROTOCOL_SETTINGS_ROOT, section
// QV_PROTOCOL_SETTINGS_SECTION) whose default is the built-in value; a value that is
// missing or malformed falls back to its default. The values are read once, on first
// use. The keys are built in because the file format needs them: the cipher hides
// credentials from a casual reader, it does not protect them from anyone who has the
// program.

#include <cstdint>

#include "runtime/QVTypes.h"

#define QV_PROTOCOL_SETTINGS_ROOT "Software\\Sentrova\\Configuration"
#define QV_PROTOCOL_SETTINGS_SECTION "Protocol"

// Value names: "CipherKey0" .. "CipherKey7" and "CipherIV" (16 hexadecimal digits each),
// "MdcKeySlot", "DigitsKeySlot", "LettersKeySlot" (DWORD, 0 to 7), "MessageNamespace" (text).
#define QV_CIPHER_KEY_SLOTS 8
#define QV_MESSAGE_NAMESPACE_SIZE 256

struct QV_ProtocolSettings {
    uint8_t cipherKeys[QV_CIPHER_KEY_SLOTS][8];
    uint8_t cipherIv[8];
    int mdcKeySlot;
    int digitsKeySlot;
    int lettersKeySlot;
    char messageNamespace[QV_MESSAGE_NAMESPACE_SIZE];
};

// The values in force, read from the store on first use. Never null; the record stays
// valid for the life of the process.
const QV_ProtocolSettings *qv_protocol_settings(void);
// The built-in values.
const QV_ProtocolSettings *qv_protocol_settings_defaults(void);
// Reads the store again (after the values were changed there); returns the new values.
const QV_ProtocolSettings *qv_protocol_settings_reload(void);
