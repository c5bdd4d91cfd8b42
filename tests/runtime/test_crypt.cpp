// The field cipher, the integrity code and the byte encodings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "OpenSslDes.h"
#include "TestText.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVProfile.h"
#include "runtime/QVProtocolSettings.h"

namespace fs = std::filesystem;

namespace {

// Reads two digits at a time, so "85e8" gives {0x85, 0xe8}. The bound i + 1 < size leaves out an
// odd last digit and also holds for an empty string, where size() - 1 would wrap around.
std::vector<uint8_t> bytes_of_hex(const std::string &hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Nibble text of cipher bytes given in hexadecimal.
std::string nibbles_of_hex(const std::string &hex, char base = '0') {
    std::string out;
    for (uint8_t b : bytes_of_hex(hex)) {
        // The high nibble comes first. With base '0' the byte 0x85 becomes "85", but 0xe8 becomes
        // ">8", because '0' + 14 is '>': values above nine run on into ':' to '?', not into
        // letters.
        out += static_cast<char>(base + (b >> 4));
        out += static_cast<char>(base + (b & 15));
    }
    return out;
}

// Goes the other way, from cipher text to hexadecimal. Both this and the openssl wrapper below end
// in hex_of, so their results can be compared without minding the case of the letters.
std::string hex_of_nibbles(const std::string &text, char base = '0') {
    const std::vector<uint8_t> bytes = nibble_bytes(text, base);
    return hex_of(bytes.data(), bytes.size());
}

// Enciphers and returns the text without its NUL. The count from qv_encrypt_cbc includes that NUL,
// hence n - 1. A failed call is recorded as a non-fatal failure and gives an empty string, so the
// calling test runs on.
std::string encipher(const void *data, int length, int slot = QV_CIPHER_CREDENTIAL_SLOT, char base = '0') {
    // Each 8-byte block takes 16 characters and the text one NUL, so 512 characters hold 31
    // blocks, that is 248 bytes of input.
    char out[512];
    int n = qv_encrypt_cbc(data, sizeof out, length, 0, out, slot, base);
    EXPECT_GT(n, 0);
    return n > 0 ? std::string(out, static_cast<size_t>(n - 1)) : std::string();
}

// Points the profile store at a file of its own, for tests that override protocol settings.
class ProtocolStore : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/qvcryptXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char *previous = std::getenv(QV_PROFILE_FILE_VARIABLE);
        // Remembers "unset" apart from "set to an empty string", so that TearDown can put back
        // exactly what was there. The value is copied before setenv, which may invalidate the
        // pointer from getenv.
        hadFile_ = previous != nullptr;
        if (hadFile_) savedFile_ = previous;
        setenv(QV_PROFILE_FILE_VARIABLE, (dir_ + "/profile.ini").c_str(), 1);
    }
    void TearDown() override {
        if (hadFile_)
            setenv(QV_PROFILE_FILE_VARIABLE, savedFile_.c_str(), 1);
        else
            unsetenv(QV_PROFILE_FILE_VARIABLE);
        // The reload has to follow the restored variable: it replaces the settings read from this
        // test's file, which later tests would otherwise still get from qv_protocol_settings().
        qv_protocol_settings_reload();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Only writes to the profile. The value takes effect at the next
    // qv_protocol_settings_reload(), which each test calls itself after its last set. A failed
    // ASSERT here leaves this helper, not the test.
    void set(const char *name, const char *value) {
        ASSERT_EQ(
            qv_profile_write_string_at(QV_PROTOCOL_SETTINGS_ROOT, QV_PROTOCOL_SETTINGS_SECTION, name, QV_REG_SZ, value),
            0);
    }
    void set_slot(const char *name, uint32_t value) {
        ASSERT_EQ(qv_profile_write_dword_at(QV_PROTOCOL_SETTINGS_ROOT, QV_PROTOCOL_SETTINGS_SECTION, name, value), 0);
    }

    std::string dir_;
    std::string savedFile_;
    bool hadFile_ = false;
};

// openssl's DES-CBC of the bytes (zero-padded to whole blocks) in hexadecimal.
std::string openssl_des_cbc(const std::string &dir, std::vector<uint8_t> data, const uint8_t key[8],
                            const uint8_t iv[8]) {
    // Rounds up to a multiple of eight: 27 bytes give 34 / 8 * 8 = 32, while 24 stay 24.
    data.resize((data.size() + 7) / 8 * 8, 0);
    // The leading :: is needed because this function has the same name as the global helper and
    // hides it inside the namespace.
    const std::string cipher = ::openssl_des_cbc(dir, false, std::string(data.begin(), data.end()), key, iv);
    return hex_of(reinterpret_cast<const uint8_t *>(cipher.data()), cipher.size());
}

// Integrity codes are written in capitals while hex_of gives small letters, so expected codes pass
// through here. The cast to unsigned char keeps toupper defined for negative char values.
std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST_F(ProtocolStore, DesKnownAnswers) {
    // One block with a zero IV is the bare block cipher.
    struct Case {
        const char *key;
        const char *plain;
        const char *cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85e813540f0ab405"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0123456789ABCDEF", "4E6F772069732074", "3fa40e8a984d4815"},
    };
    set("CipherIV", "0000000000000000");
    // Each key is written to slot 0 and reloaded before use, then the block goes through both
    // directions. DES ignores the low bit of each key byte, so the key of 01 bytes has all its
    // effective bits zero, and 80 in the first byte sets just one.
    for (const Case &c : cases) {
        set("CipherKey0", c.key);
        qv_protocol_settings_reload();
        const std::vector<uint8_t> plain = bytes_of_hex(c.plain);
        const std::string text = encipher(plain.data(), 8, 0);
        EXPECT_EQ(text, nibbles_of_hex(c.cipher)) << c.key << " " << c.plain;
        // Deciphering 16 characters gives 8 bytes but also needs room for a closing NUL, so a
        // buffer of 8 would be refused.
        uint8_t back[16];
        ASSERT_EQ(qv_encrypt_cbc(text.c_str(), sizeof back, static_cast<int>(text.size()), 1, back, 0, '0'), 8);
        EXPECT_EQ(hex_of(back, 8), hex_of(plain.data(), 8));
    }
}

TEST_F(ProtocolStore, CbcChainsBlocks) {
    // The cipher-block chaining example: three blocks under one key and IV.
    set("CipherKey3", "0123456789abcdef");
    set("CipherIV", "1234567890abcdef");
    qv_protocol_settings_reload();
    const char plain[] = "Now is the time for all ";
    // The length 24 leaves out the NUL of the literal, which would otherwise start a fourth block.
    // Without chaining the first 16 characters would still match and the later ones would not.
    const std::string text = encipher(plain, 24, 3);
    EXPECT_EQ(text, nibbles_of_hex("e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"));
    char back[32];
    ASSERT_EQ(qv_encrypt_cbc(text.c_str(), sizeof back, static_cast<int>(text.size()), 1, back, 3, '0'), 24);
    // Comparing as a string relies on the zero byte that deciphering puts after the 24 bytes.
    EXPECT_STREQ(back, plain);
}

// Each setting is rejected in its own way: text that is not hexadecimal, a namespace containing a
// quote, and a slot outside 0 to 7. The capture has to exist before the reload, since that is when
// the complaint is logged.
TEST_F(ProtocolStore, MalformedSettingsKeepTheBuiltInValues) {
    LogCapture log;
    set("CipherKey2", "not a key");
    set("MessageNamespace", "urn:x\" injected=\"1");
    set_slot("MdcKeySlot", 9);
    const QV_ProtocolSettings *s = qv_protocol_settings_reload();
    const QV_ProtocolSettings *d = qv_protocol_settings_defaults();
    EXPECT_EQ(std::memcmp(s->cipherKeys[2], d->cipherKeys[2], 8), 0);
    EXPECT_STREQ(s->messageNamespace, d->messageNamespace);
    EXPECT_EQ(s->mdcKeySlot, d->mdcKeySlot);
    EXPECT_TRUE(log.contains("CipherKey2"));
    EXPECT_FALSE(log.contains("not a key"));  // values are never logged
}

TEST(Crypt, AgreesWithOpenssl) {
    // OpenSSL 3 keeps single DES in its legacy provider, so the test is skipped where that cannot
    // be loaded.
    if (!have_openssl()) GTEST_SKIP() << "openssl with the legacy provider is not available";
    char dir[] = "/tmp/qvosslXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const QV_ProtocolSettings *s = qv_protocol_settings();

    // A credential is enciphered with its NUL, zero-padded.
    const char secret[] = "Pa55word with some length!";
    // sizeof counts the NUL, so 27 bytes are enciphered. Both sides pad them to 32, which makes 64
    // nibble characters.
    const std::vector<uint8_t> plain(secret, secret + sizeof secret);
    const std::string text = encipher(secret, sizeof secret);
    EXPECT_EQ(hex_of_nibbles(text), openssl_des_cbc(dir, plain, s->cipherKeys[QV_CIPHER_CREDENTIAL_SLOT], s->cipherIv));

    // The integrity code is the last cipher block.
    std::string document = "<?xml version=\"1.0\"?>\n<VideoConfig>\n  <a>1</a>\n</VideoConfig>\n";
    char mdc[QV_MDC_SIZE];
    ASSERT_EQ(text_mdc(mdc, document.c_str(), document.size(), nullptr), QV_OK);
    const std::string all = openssl_des_cbc(dir, std::vector<uint8_t>(document.begin(), document.end()),
                                            s->cipherKeys[s->mdcKeySlot], s->cipherIv);
    // The last eight cipher bytes are the last 16 hexadecimal digits. Earlier blocks count too,
    // since each one is chained into the next.
    EXPECT_EQ(mdc, upper(all.substr(all.size() - 16)));
    fs::remove_all(dir);
}

TEST(Crypt, FieldCipherForms) {
    char out[64];
    // One character: one block, 16 characters and the NUL.
    EXPECT_EQ(qv_encrypt_cbc("x", sizeof out, 1, 0, out, QV_CIPHER_CREDENTIAL_SLOT, '0'), 17);
    EXPECT_EQ(std::strlen(out), 16u);
    for (const char *p = out; *p != '\0'; ++p) EXPECT_TRUE(*p >= '0' && *p <= '?') << *p;
    char back[32];
    // Filling with 'Z' first proves that the zeros checked below were written by the call.
    memset(back, 'Z', sizeof back);
    EXPECT_EQ(qv_encrypt_cbc(out, sizeof back, 16, 1, back, QV_CIPHER_CREDENTIAL_SLOT, '0'), 8);
    EXPECT_EQ(back[0], 'x');
    // Bytes 1 to 7 are the padding of the block, and byte 8 is the NUL placed after it.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(back[i], 0) << i;

    // Letters form: base 'a', its own slot; the digits form matches its slot.
    EXPECT_EQ(qv_encrypt_cbc_letters("abc", sizeof out, 3, 0, out), 17);
    // The sixteen nibble values reach from 'a' to 'a' + 15, which is 'p'.
    for (const char *p = out; *p != '\0'; ++p) EXPECT_TRUE(*p >= 'a' && *p <= 'p') << *p;
    EXPECT_EQ(qv_encrypt_cbc_letters(out, sizeof back, 16, 1, back), 8);
    EXPECT_STREQ(back, "abc");
    EXPECT_EQ(qv_encrypt_cbc_digits("abc", sizeof out, 3, 0, out), 17);
    // Ties the digits form to the general call: same text as base '0' with the slot named in the
    // settings.
    EXPECT_EQ(std::string(out), encipher("abc", 3, qv_protocol_settings()->digitsKeySlot));
}

TEST(Crypt, FieldCipherRefusals) {
    LogCapture log;
    char out[64];
    const std::string nine(9, 'q');  // two blocks
    struct Case {
        const char *what;
        const void *input;
        // The size told to the function, not that of the real buffer, which stays 64 so that a
        // missed check cannot write past it in these cases.
        int outputSize;
        int length;
        int decrypt;
        int slot;
    };
    // Each row breaks one condition. Nine bytes need 2 * 16 + 1 = 33 characters, so 32 is refused
    // and 33 accepted below. Sixteen characters decipher to eight bytes plus a NUL, so 8 is too
    // small. '@' is '0' + 16 and '/' is '0' - 1, the nearest characters outside the range.
    const Case cases[] = {
        {"null input", nullptr, 64, 1, 0, 4},
        {"empty input", "a", 64, 0, 0, 4},
        {"no room for the NUL", nine.c_str(), 32, 9, 0, 4},
        {"no such slot", "a", 64, 1, 0, 8},
        {"negative slot", "a", 64, 1, 0, -1},
        {"deciphered output too small", "0000000000000000", 8, 16, 1, 4},
        {"character past the nibble range", "000000000000000@", 64, 16, 1, 4},
        {"character below the nibble range", "/000000000000000", 64, 16, 1, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qv_encrypt_cbc(c.input, c.outputSize, c.length, c.decrypt, out, c.slot, '0'), -1) << c.what;
    EXPECT_EQ(qv_encrypt_cbc(nine.c_str(), 33, 9, 0, out, 4, '0'), 33);
    // An odd last character is ignored; a short text deciphers its whole bytes padded with zeros.
    const std::string text = encipher("odd", 4);
    EXPECT_EQ(qv_encrypt_cbc((text + "0").c_str(), sizeof out, 17, 1, out, 4, '0'), 8);
    EXPECT_STREQ(out, "odd");
    // One character makes no whole byte, which counts as empty output (0) and not as an error
    // (-1).
    EXPECT_EQ(qv_encrypt_cbc("1", sizeof out, 1, 1, out, 4, '0'), 0);
}

TEST(Crypt, IntegrityCode) {
    char a[QV_MDC_SIZE];
    char b[QV_MDC_SIZE];
    const std::string text = "<VideoConfig>\n  <x/>\n";
    ASSERT_EQ(text_mdc(a, text.c_str(), text.size(), nullptr), QV_OK);
    EXPECT_EQ(std::strlen(a), 16u);
    for (const char *p = a; *p != '\0'; ++p)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(*p)) && !std::islower(static_cast<unsigned char>(*p)));
    // The marker and what follows it do not count.
    const std::string sealed = text + "  <MDC>0123</MDC>\n</VideoConfig>\n";
    // The marker includes its two leading spaces, so the bytes before it are exactly those of the
    // unsealed text.
    ASSERT_EQ(text_mdc(b, sealed.c_str(), sealed.size(), "  <MDC>"), QV_OK);
    EXPECT_STREQ(a, b);
    // Any change of a byte changes it, and so does a zero byte more at the end.
    std::string changed = text;
    // Flips a single bit of the fourth byte and keeps the length.
    changed[3] ^= 1;
    ASSERT_EQ(text_mdc(b, changed.c_str(), changed.size(), nullptr), QV_OK);
    EXPECT_STRNE(a, b);
    // The text has 21 bytes and is padded with zeros to 24. With one zero byte more it has 22 and
    // pads to the same 24, so the codes are equal.
    const std::string padded = text + std::string(1, '\0');
    ASSERT_EQ(text_mdc(b, padded.c_str(), padded.size(), nullptr), QV_OK);
    EXPECT_STREQ(a, b) << "zero padding is part of the code's definition";
    // An empty text gives the initialisation vector.
    ASSERT_EQ(text_mdc(b, "", 0, nullptr), QV_OK);
    const QV_ProtocolSettings *s = qv_protocol_settings();
    // With no block to encipher, the chaining value is still the vector it started from.
    EXPECT_EQ(b, upper(hex_of(s->cipherIv, 8)));
}

TEST(Crypt, IntegrityCodeInPiecesMatchesTheWholeText) {
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += "<Zone id=\"" + std::to_string(i) + "\" type=\"3\"/>\n";
    // Lengths around the 8-byte block, and pieces that do and do not fall on block bounds.
    const size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 4095, text.size()};
    // The last piece size exceeds every length, so that the whole text arrives in one update.
    const size_t pieces[] = {1, 3, 7, 8, 13, 4000, 1 << 20};
    for (size_t length : lengths) {
        char whole[QV_MDC_SIZE];
        ASSERT_EQ(text_mdc(whole, text.data(), length, nullptr), QV_OK);
        for (size_t piece : pieces) {
            SCOPED_TRACE(std::to_string(length) + " bytes in pieces of " + std::to_string(piece));
            // A fresh state for each combination: begin, any number of updates, then end. A piece
            // of 3 leaves a partial block that the state must carry into the next update.
            QV_MdcState state;
            qv_mdc_begin(&state);
            for (size_t at = 0; at < length; at += piece)
                qv_mdc_update(&state, text.data() + at, std::min(piece, length - at));
            qv_mdc_update(&state, text.data(), 0);  // an empty piece changes nothing
            char code[QV_MDC_SIZE];
            qv_mdc_end(&state, code);
            EXPECT_STREQ(code, whole);
        }
    }
}

TEST(Crypt, FileIntegrityCode) {
    char dir[] = "/tmp/qvmdcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/config.xml";
    const std::string body = "<VideoConfig>\n  <x/>\n";
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before file_mdc opens it.
    std::ofstream(path, std::ios::binary) << body << "  <MDC>ABCD</MDC>\n</VideoConfig>\n";
    char fromFile[QV_MDC_SIZE];
    char fromText[QV_MDC_SIZE];
    ASSERT_EQ(file_mdc(path.c_str(), "  <MDC>", 0600, fromFile), QV_OK);
    ASSERT_EQ(text_mdc(fromText, body.c_str(), body.size(), nullptr), QV_OK);
    EXPECT_STREQ(fromFile, fromText);

    LogCapture log;
    // A marker that is asked for but absent is an error for a file; the code is not silently taken
    // over the whole content.
    EXPECT_EQ(file_mdc(path.c_str(), "<Missing>", 0600, fromFile), QV_EXTERNAL_ERROR);
    EXPECT_TRUE(log.contains("file_mdc: <Missing> not found in file"));
    EXPECT_EQ(file_mdc((std::string(dir) + "/none.xml").c_str(), "  <MDC>", 0600, fromFile), QV_EXTERNAL_ERROR);
    EXPECT_TRUE(log.contains("file_mdc: error get file"));
    EXPECT_EQ(file_mdc(dir, "  <MDC>", 0600, fromFile), QV_EXTERNAL_ERROR);  // a folder
    fs::remove_all(dir);
}

TEST(Crypt, HexEncoding) {
    const uint8_t bytes[] = {0xAB, 0xCD, 0xEF, 0x01};
    char out[32];
    int written = 0;
    // The interval counts hexadecimal digits, not bytes: a hyphen follows the four digits of AB
    // CD. The reported length of 7 includes the hyphen but not the NUL.
    ASSERT_EQ(qv_hex_encode(bytes, 3, out, sizeof out, &written, 4), QV_OK);
    EXPECT_STREQ(out, "ABCD-EF");
    EXPECT_EQ(written, 7);
    ASSERT_EQ(qv_hex_encode(bytes, 4, out, sizeof out, &written, 0), QV_OK);
    EXPECT_STREQ(out, "ABCDEF01");

    LogCapture log;
    // An odd interval would put a hyphen between the two digits of one byte.
    EXPECT_EQ(qv_hex_encode(bytes, 3, out, sizeof out, &written, 3), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("odd hyphenInterval"));
    // Four bytes need eight digits and a NUL, so 8 is one short.
    EXPECT_EQ(qv_hex_encode(bytes, 4, out, 8, &written, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_hex_encode(bytes, 0, out, sizeof out, &written, 0), QV_BAD_PARAMETER);

    uint8_t back[8];
    // Hyphens, spaces and line breaks are skipped and both cases are read. An odd number of
    // digits, a foreign character or too small a buffer gives -1, as checked below.
    EXPECT_EQ(hex_decode("ab-CD ef\n01", back, sizeof back), 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_EQ(hex_decode("abc", back, sizeof back), -1);
    EXPECT_EQ(hex_decode("zz", back, sizeof back), -1);
    EXPECT_EQ(hex_decode("0102030405", back, 4), -1);
}

TEST(Crypt, Base32RoundTrips) {
    std::vector<uint8_t> data;
    // Base32 works in groups of five bytes, and counts 1 to 11 meet each remainder at least twice,
    // with and without a full group before it.
    for (int count = 1; count <= 11; ++count) {
        data.push_back(static_cast<uint8_t>(count * 37 + 11));
        char text[64];
        // Goes in as the capacity and comes back as the text length without the NUL, so it has to
        // be set again before each call.
        int size = sizeof text;
        ASSERT_EQ(qv_base32_encode(data.data(), text, 4, count, &size), QV_OK) << count;
        EXPECT_EQ(size, static_cast<int>(std::strlen(text)));
        uint8_t back[16];
        ASSERT_EQ(b32_decode(text, back, sizeof back), count) << text;
        EXPECT_EQ(std::memcmp(back, data.data(), data.size()), 0) << text;
    }
    char text[64];
    int size = sizeof text;
    // Five bytes are 40 bits, which is eight symbols of five bits with no padding; the value zero
    // is written 'A'.
    const uint8_t five[] = {0, 0, 0, 0, 0};
    ASSERT_EQ(qv_base32_encode(five, text, 0, 5, &size), QV_OK);
    EXPECT_STREQ(text, "AAAAAAAA");
    LogCapture log;
    size = 8;  // one short of eight symbols and the NUL
    EXPECT_EQ(qv_base32_encode(five, text, 0, 5, &size), QV_BAD_PARAMETER);
    uint8_t back[4];
    EXPECT_EQ(b32_decode("AB0C", back, sizeof back), -1);  // '0' is no symbol
    // Eight symbols decode to five bytes, one more than the buffer holds.
    EXPECT_EQ(b32_decode("AAAAAAAA", back, sizeof back), -1);
}
