// SHA-1, base64, nonces and the username token lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base64Decode.h"
#include "LogCapture.h"
#include "TestText.h"
#include "runtime/QVhtaccess.h"

namespace {

// Checks SHA-1, base64 and the username token functions from the bottom up, so a failure in a
// lower layer shows before the layers built on it. The hash and encoding tests compare with fixed
// texts, and sha1_hex takes a context through reset, one or more inputs and the result, the order
// that the state test then breaks on purpose. The digest test fixes the nonce and the time to get
// repeatable output. A complete header line carries a nonce not known beforehand, so that test
// splits the line and computes the digest again from its own fields. Refused calls are checked by
// status and, in places, by the captured log text.
std::string sha1_hex(const std::string &text, int repeat = 1) {
    SHA1Context context;
    EXPECT_EQ(SHA1Reset(&context), shaSuccess);
    // The context collects the input over several calls, so the digest covers the text written
    // repeat times in a row, not the last piece alone.
    for (int i = 0; i < repeat; ++i) {
        EXPECT_EQ(SHA1Input(&context, reinterpret_cast<const uint8_t *>(text.data()),
                            static_cast<unsigned>(text.size())),
                  shaSuccess);
    }
    uint8_t digest[SHA1HashSize];
    EXPECT_EQ(SHA1Result(&context, digest), shaSuccess);
    return hex_of(digest, SHA1HashSize);
}

}  // namespace

TEST(Sha1, KnownDigests) {
    EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes plus the 0x80 byte and the 8-byte length make 65, one more than a block
    // holds, so the padding needs a second block.
    EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // One million bytes in pieces of 1000. Since 1000 is 15 * 64 + 40, pieces end inside a block
    // and the rest must carry over to the next call.
    EXPECT_EQ(sha1_hex(std::string(1000, 'a'), 1000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // An input of length 0 must still return shaSuccess inside sha1_hex, and the result is the
    // digest of the padding alone.
    EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Block boundaries: 55, 56 and 64 bytes take one or two padding blocks.
    EXPECT_EQ(sha1_hex(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    // 55 + 1 + 8 = 64 just fits one block, while 56 + 1 + 8 = 65 does not. At 64 bytes the data
    // fills its block and the padding takes a whole block of its own.
    EXPECT_EQ(sha1_hex(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    EXPECT_EQ(sha1_hex(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");

    uint8_t once[SHA1HashSize];
    // The one-call form must give the same digest as the reset, input and result sequence.
    ASSERT_EQ(qv_sha1(reinterpret_cast<const uint8_t *>("abc"), 3, once), shaSuccess);
    EXPECT_EQ(hex_of(once, SHA1HashSize), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, StateErrors) {
    SHA1Context context;
    uint8_t digest[SHA1HashSize];
    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    EXPECT_EQ(SHA1Result(nullptr, digest), shaNull);
    SHA1Reset(&context);
    // This has to run before SHA1Result: the context still accepts input here, so the error can
    // only come from the null data with a length of 3.
    EXPECT_EQ(SHA1Input(&context, nullptr, 3), shaNull);
    SHA1Result(&context, digest);
    // Taking the result closes the context. Both further input and a second result are state
    // errors until it is reset.
    EXPECT_EQ(SHA1Input(&context, reinterpret_cast<const uint8_t *>("x"), 1), shaStateError);
    EXPECT_EQ(SHA1Result(&context, digest), shaStateError);
}

TEST(Base64, EncodingAndCapacity) {
    struct Case {
        std::string input;
        const char *expected;
    };
    // The lengths 1, 2 and 3 give two, one and no '=' signs. The last case holds a zero byte, so
    // the string needs its explicit length of 3, and its output uses both '/' and '+'.
    const Case cases[] = {{"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"admin:secret", "YWUkaM59x0YpbvG0"},
                          {std::string("\xff\x00\xfe", 3), "/wD+"}};
    for (const Case &c : cases) {
        char out[64];
        // The length goes in as the capacity of out and comes back as the number of characters
        // without the terminator, so it is set afresh for each case.
        int length = sizeof out;
        ASSERT_EQ(qv_base64_encode(reinterpret_cast<const unsigned char *>(c.input.data()),
                                   static_cast<int>(c.input.size()), out, &length),
                  QV_OK);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(length, static_cast<int>(strlen(c.expected)));
        EXPECT_EQ(qv_base64_encoded_length(static_cast<int>(c.input.size())), length);
    }
    // Capacity: at least 4 * length / 3 + 4.
    char out[16];
    // For 3 bytes the rule gives 4 * 3 / 3 + 4 = 8. A capacity of 7 is refused even though "YWJj"
    // and its terminator need only 5.
    int length = 7;
    EXPECT_EQ(qv_base64_encode(reinterpret_cast<const unsigned char *>("abc"), 3, out, &length), QV_BAD_PARAMETER);
    length = 8;
    EXPECT_EQ(qv_base64_encode(reinterpret_cast<const unsigned char *>("abc"), 3, out, &length), QV_OK);
    // The successful call left the text length 4 here. Without this reset the empty input could be
    // refused for its capacity instead.
    length = 8;
    EXPECT_EQ(qv_base64_encode(reinterpret_cast<const unsigned char *>("abc"), 0, out, &length), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_base64_encode(nullptr, 3, out, &length), QV_BAD_PARAMETER);
}

TEST(UsernameToken, DigestOfKnownInputs) {
    unsigned char nonce[16];
    for (int i = 0; i < 16; ++i) nonce[i] = static_cast<unsigned char>(i);
    const char *created = "2012-09-03T16:29:18.007";
    struct Case {
        const char *password;
        const char *digest;
    };
    // A null password must hash like an empty one, hence the same digest twice.
    const Case cases[] = {{"secret", "xIQQX/p3yRenIwraOESLJiIO5gc="},
                          {nullptr, "rZUomPEIu3DOW1dpRahutuAhtjo="},
                          {"", "rZUomPEIu3DOW1dpRahutuAhtjo="}};
    for (const Case &c : cases) {
        char out[40];
        int capacity = sizeof out;
        ASSERT_EQ(qv_htaccess_make_username_token_digest(nonce, 16, created, c.password, out, &capacity), QV_OK);
        EXPECT_STREQ(out, c.digest);
        // A SHA-1 digest has 20 bytes, which is seven base64 groups, so 7 * 4 = 28 characters
        // including one '='.
        EXPECT_EQ(capacity, 28);
    }
    LogCapture log;
    char out[40];
    // 28 characters and a terminator would fit in 29, but the base64 capacity rule asks for 4 * 20
    // / 3 + 4 = 30 in integer arithmetic.
    int capacity = 29;
    EXPECT_EQ(qv_htaccess_make_username_token_digest(nonce, 16, created, "x", out, &capacity), QV_BAD_PARAMETER);
}

TEST(UsernameToken, NoncesAreFreshSixteenBytes) {
    unsigned char a[QV_UNIQUE_ID_MAX];
    unsigned char b[QV_UNIQUE_ID_MAX];
    int lengthA = 0;
    int lengthB = 0;
    ASSERT_EQ(qv_create_unique_id(a, &lengthA), QV_OK);
    ASSERT_EQ(qv_create_unique_id(b, &lengthB), QV_OK);
    EXPECT_EQ(lengthA, 16);
    EXPECT_EQ(lengthB, 16);
    // Only the 16 reported bytes are compared, since anything after them in the arrays was never
    // set by this test.
    EXPECT_NE(memcmp(a, b, 16), 0);
    LogCapture log;
    EXPECT_EQ(qv_create_unique_id(nullptr, &lengthA), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_create_unique_id: bad/null parameter"));
}

TEST(UsernameToken, LineFieldsCheckOut) {
    // Type 2 with and without a password: prefix, then nonce|user|created|digest, CR LF.
    for (const char *password : {"secret", ""}) {
        char line[512];
        int length = 0;
        ASSERT_EQ(qv_htaccess_make_username_token_auth(QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1, "admin", password, line,
                                                       sizeof line, &length),
                  QV_OK);
        std::string text(line);
        // The reported length counts the CR LF but not the terminator.
        EXPECT_EQ(static_cast<int>(text.size()), length);
        const std::string prefix = "Authorization: UsernameTokenSHA1 ";
        ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
        // The prefix and the final two characters are cut off first, so that CR LF does not end up
        // in the digest field.
        std::vector<std::string> fields = split(text.substr(prefix.size(), text.size() - prefix.size() - 2), '|');
        // Neither base64 nor the user name used here contains '|', so there must be exactly four
        // fields. The assertion also guards the indexing below.
        ASSERT_EQ(fields.size(), 4u) << text;
        std::string nonce;
        ASSERT_TRUE(test_base64_decode(fields[0], &nonce));
        EXPECT_EQ(nonce.size(), 16u);
        EXPECT_EQ(fields[1], "admin");
        // A time such as 2012-09-03T16:29:18.007 has 23 characters, and its date takes the first
        // ten, which puts the 'T' at index 10.
        EXPECT_EQ(fields[2].size(), 23u);
        EXPECT_EQ(fields[2][10], 'T');
        char digest[40];
        int capacity = sizeof digest;
        // The time is hashed as the text in the line and the nonce as its decoded bytes, as a
        // receiver of the line would do it.
        ASSERT_EQ(qv_htaccess_make_username_token_digest(reinterpret_cast<const unsigned char *>(nonce.data()), 16,
                                                         fields[2].c_str(), password, digest, &capacity),
                  QV_OK);
        EXPECT_EQ(fields[3], digest);
    }
}

TEST(UsernameToken, LongInputsAndBadArguments) {
    LogCapture log;
    const std::string user(300, 'u');
    // The buffer size comes from the library, because a user name of 300 characters makes the line
    // longer than a small fixed buffer.
    std::vector<char> line(static_cast<size_t>(qv_htaccess_token_line_size(QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1,
                                                                           user.c_str(), "pw")));
    int length = 0;
    EXPECT_EQ(qv_htaccess_make_username_token_auth(QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1, user.c_str(), "pw",
                                                   line.data(), static_cast<int>(line.size()), &length),
              QV_OK);
    // Strictly less, since the terminator needs a place after the counted characters.
    EXPECT_LT(length, static_cast<int>(line.size()));

    char small[64];
    // The line needs 118 characters: prefix 33, nonce 24, user with its bars 7, time 23, bar 1,
    // digest 28 and CR LF 2.
    EXPECT_EQ(qv_htaccess_make_username_token_auth(QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1, "admin", "pw", small,
                                                   sizeof small, &length),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_htaccess_make_username_token_auth: Output buffer too small"));
    // Apart from the type every argument is valid here, so the refusal can only be due to the
    // type.
    EXPECT_EQ(qv_htaccess_make_username_token_auth(1, "admin", "pw", line.data(), static_cast<int>(line.size()),
                                                   &length),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_htaccess_make_username_token_auth: invalid authType 1"));
    EXPECT_EQ(qv_htaccess_make_username_token_auth(QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1, nullptr, "pw", line.data(),
                                                   static_cast<int>(line.size()), &length),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_htaccess_make_username_token_auth: Bad Parameter"));
}
