#pragma once
// The field cipher (DES in cipher-block chaining, written as nibble text), the integrity
// code (a DES CBC-MAC as 16 upper-case hexadecimal digits) and two byte encodings.
//
// The keys come from the protocol settings (runtime/QVProtocolSettings.h) and are part of
// the program, so the cipher only keeps credentials out of plain sight in files and
// messages. Deciphered values are never logged.

#include <cstddef>
#include <cstdint>

#include "runtime/QVTypes.h"

// Key slot of the credential fields of configuration files and server messages.
#define QV_CIPHER_CREDENTIAL_SLOT 4
// Characters of an integrity code with its NUL.
#define QV_MDC_SIZE 17

// Enciphers (decrypt 0) or deciphers (decrypt non-zero) inputLength bytes or characters.
// Enciphering writes 16 nibble characters per 8-byte block (the last block padded with
// zero bytes) and a NUL, and returns that count with the NUL; deciphering reads nibble
// text (an odd last character is ignored; characters outside base..base+15 are refused),
// writes 8 bytes per block and a NUL after them, and returns the byte count. -1 on error.
int qv_encrypt_cbc(const void *input, int outputSize, int inputLength, int decrypt, void *output, int keySlot,
                   char nibbleBase);
// The same with the digits slot and the base '0', or the letters slot and the base 'a'.
int qv_encrypt_cbc_digits(const void *input, int outputSize, int inputLength, int decrypt, void *output);
int qv_encrypt_cbc_letters(const void *input, int outputSize, int inputLength, int decrypt, void *output);

// Integrity code of the first length bytes of the text, or of the bytes before the first
// occurrence of the marker when one is given and found, into a 17-byte result. Returns 0.
QV_Status text_mdc(char *result, const char *text, size_t length, const char *marker);
// The same code computed over a text handed in pieces (on any thread, one at a time): the pieces
// give the code of their concatenation.
struct QV_MdcState {
    uint32_t schedule[32];  // the round keys
    uint64_t chain;         // chaining value, kept permuted
    uint8_t pending[8];     // bytes of the block not yet complete
    unsigned pendingCount;
};
void qv_mdc_begin(QV_MdcState *state);
void qv_mdc_update(QV_MdcState *state, const char *text, size_t length);
// The 16 digits and a NUL into result; the state must be begun again before further use.
void qv_mdc_end(QV_MdcState *state, char *result);
// Integrity code of a file's bytes before the first occurrence of the marker.
// 0; 4 when the file cannot be examined, opened or read whole, or holds no marker; 2 without memory.
QV_Status file_mdc(const char *fileName, const char *marker, int permissionMode, char *result);

// Upper-case hexadecimal, with a '-' before every group of hyphenInterval digits after the
// first when hyphenInterval > 0 (it must be even). *written gets the digit and hyphen count.
QV_Status qv_hex_encode(const uint8_t *bytes, int count, char *output, int outputSize, int *written,
                        int hyphenInterval);
// Pairs of hexadecimal digits to bytes; blanks, tabs, line ends and '-' between pairs are
// skipped. The byte count, or -1.
int hex_decode(const char *text, uint8_t *output, int outputSize);

// Five bits a symbol, no padding symbols; a '-' before every groupSize symbols after the
// first when groupSize > 0. *outputSize: in, the buffer's size; out, the symbols written.
QV_Status qv_base32_encode(const uint8_t *bytes, char *output, int groupSize, int count, int *outputSize);
// The inverse; blanks, tabs, line ends and '-' are skipped. The byte count, or -1.
int b32_decode(const char *text, uint8_t *output, int outputSize);
