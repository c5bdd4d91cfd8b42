// The HTTP wire format: request heads, reply-head verdicts, keep-alives, percent-encoding, result codes and
// the commandStatus element.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogCapture.h"
#include "TestServer.h"
#include "runtime/QVGuiMessages.h"
#include "server/QVHttpWire.h"

namespace {

// Returns the formatted head as one string to compare. The reported length must equal strlen, so
// it leaves out the terminator.
std::string head(const char *page, const char *host, const char *auth, const char *language, int postLength,
                 const char *type, const char *boundary) {
    char buffer[QV_HTTPD_HEAD_SIZE];
    int length = -1;
    EXPECT_EQ(qv_httpd_format_request_head(buffer, sizeof buffer, &length, page, host, auth, language, postLength,
                                           type, boundary),
              QV_OK);
    EXPECT_EQ(length, static_cast<int>(strlen(buffer)));
    return buffer;
}

struct Verdict {
    std::unique_ptr<QV_HttpReplyHead> head = std::make_unique<QV_HttpReplyHead>();
    QV_HttpReplyHead *operator->() { return head.get(); }
};

// Parses text with its exact size. The call must return QV_OK even for a head that is refused: the
// refusal shows in kind and code, not in the return status.
Verdict check(const std::string &text, int bufferSize = QV_HTTPD_BUFFER_STEP, int raw = 0, int plain = 1) {
    Verdict verdict;
    EXPECT_EQ(qv_httpd_check_reply_head(text.c_str(), static_cast<int>(text.size()), bufferSize, raw, plain,
                                        verdict.head.get()),
              QV_OK);
    return verdict;
}

// Adds the line end of the status line and the empty line that closes the head. Each field must
// bring its own line end.
std::string reply_head(const std::string &statusLine, const std::string &fields) {
    return statusLine + "\r\n" + fields + "\r\n";
}

}  // namespace

// The body length picks the method: 0 gives GET, while 87 and 1234 give POST with a type and a
// length. The expected strings also fix the order of the header lines.
TEST(HttpWire, RequestHeadsByteForByte) {
    EXPECT_EQ(head("/getImage.xml?camera=3", "WS12", nullptr, nullptr, 0, nullptr, nullptr),
              "GET /getImage.xml?camera=3 HTTP/1.1\r\nHost: WS12\r\n\r\n");
    // A type and a boundary are passed here, yet with length 0 neither appears in the head.
    EXPECT_EQ(head("/getServerInfo.xml", "WS12", "Authorization: Basic YWRtaW46c2VjcmV0\r\n",
                   "Accept-Language: fr-FR\r\n", 0, "text/xml", "ignored"),
              "GET /getServerInfo.xml HTTP/1.1\r\nHost: WS12\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"
              "Accept-Language: fr-FR\r\n\r\n");
    EXPECT_EQ(head("/setControl.xml", "WS12", "Authorization: Basic YWRtaW46c2VjcmV0\r\n", "Accept-Language: fr-FR\r\n",
                   87, "text/xml", ""),
              "POST /setControl.xml HTTP/1.1\r\nHost: WS12\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"
              "Accept-Language: fr-FR\r\nContent-Type: text/xml\r\nContent-Length: 87\r\n\r\n");
    // Empty authorization and language strings add no line, just like null. A non-empty boundary
    // follows the type in quotes.
    EXPECT_EQ(head("/addMap.xml", "WS12", "", "", 1234, "multipart/mixed", "b0undary"),
              "POST /addMap.xml HTTP/1.1\r\nHost: WS12\r\nContent-Type: multipart/mixed; boundary=\"b0undary\"\r\n"
              "Content-Length: 1234\r\n\r\n");
}

TEST(HttpWire, RequestHeadLimitAndLineBreaks) {
    LogCapture log;
    char buffer[QV_HTTPD_HEAD_SIZE];
    int length = 0;
    // "GET " + page + " HTTP/1.1\r\nHost: h\r\n\r\n" is 26 characters besides the page.
    std::string page = "/" + std::string(1023 - 26 - 1, 'p');
    EXPECT_EQ(qv_httpd_format_request_head(buffer, sizeof buffer, &length, page.c_str(), "h", nullptr, nullptr, 0,
                                           nullptr, nullptr),
              QV_OK);
    // The page is a slash and 996 letters, 997 characters, and 997 + 26 = 1023.
    EXPECT_EQ(length, 1023);
    // One more character makes the head 1024 long, and the call must then report a full buffer.
    page += "p";
    EXPECT_EQ(qv_httpd_format_request_head(buffer, sizeof buffer, &length, page.c_str(), "h", nullptr, nullptr, 0,
                                           nullptr, nullptr),
              QV_OUTPUT_BUFFER_FULL);
    for (const char *bad : {"/a\r\nX-Injected: 1", "/a\nb"}) {
        EXPECT_EQ(qv_httpd_format_request_head(buffer, sizeof buffer, &length, bad, "h", nullptr, nullptr, 0, nullptr,
                                               nullptr),
                  QV_BAD_PARAMETER);
    }
    // The length is 5 because the type is written only when there is a body; with 0 it is left out
    // of the head.
    EXPECT_EQ(qv_httpd_format_request_head(buffer, sizeof buffer, &length, "/a", "h", nullptr, nullptr, 5,
                                           "text/xml\r\nX: 1", nullptr),
              QV_BAD_PARAMETER);
    // The optional lines are one header each: a break inside them would start another header.
    struct Line {
        const char *auth;
        const char *language;
        QV_Status status;
    };
    // An optional line must end in CR LF and hold no other CR or LF. The first row keeps to this,
    // the next three have a CR LF, a lone LF and a lone CR inside, and the last lacks the line
    // end.
    const Line lines[] = {
        {"Authorization: Basic YQ==\r\n", "Accept-Language: fr-FR\r\n", QV_OK},
        {"Authorization: UsernameTokenSHA1 n|ad\r\nX-Injected: 1|t|d\r\n", nullptr, QV_BAD_PARAMETER},
        {"Authorization: UsernameTokenSHA1 n|ad\nmin|t|d\r\n", nullptr, QV_BAD_PARAMETER},
        {nullptr, "Accept-Language: fr\rX: 1\r\n", QV_BAD_PARAMETER},
        {"Authorization: Basic YQ==", nullptr, QV_BAD_PARAMETER},
    };
    for (const Line &line : lines) {
        EXPECT_EQ(qv_httpd_format_request_head(buffer, sizeof buffer, &length, "/a", "h", line.auth, line.language, 0,
                                               nullptr, nullptr),
                  line.status)
            << (line.auth != nullptr ? line.auth : line.language);
    }
}

// In each verdict, kind says whether the reply can be used, code says why a head failed, and
// httpStatus holds the number from the status line.
TEST(HttpWire, ReplyHeadVerdicts) {
    struct Case {
        std::string head;
        int kind;
        // Stays 0 unless kind is FAILED. The rows tie 8 to an unaccepted version, 9 to a status
        // line ending in a lone LF, 10 to a missing length, 11 to a negative one, 13 to one too
        // large or with too many digits, 15 to trailing letters, 16 to length 0 without a
        // keep-alive type, 17 to a missing type, 18 to a type without a line end and 19 to a type
        // of 100 characters.
        int code;
        // Is 0 when the version is not accepted. With a lone LF after the status line the number
        // is still reported, so those rows expect 200 and 404.
        int status;
        // The largest accepted length is 4194303; 4194304 fails. The nine digits of 000000001 fail
        // too, although the value is 1, so the digit count is limited apart from the value.
        int length;
        const char *type;
    };
    const std::string xml = "Content-Type: text/xml\r\nContent-Length: 12\r\n";
    const Case cases[] = {
        {reply_head("HTTP/1.1 200 OK", xml), QV_HTTP_REPLY_OK, 0, 200, 12, "text/xml"},
        {reply_head("HTTP/1.0 200 OK", xml), QV_HTTP_REPLY_OK, 0, 200, 12, "text/xml"},
        {reply_head("http/1.1 200 ok", xml), QV_HTTP_REPLY_OK, 0, 200, 12, "text/xml"},
        {reply_head("HTTP/2 200 OK", xml), QV_HTTP_REPLY_FAILED, 8, 0, 0, ""},
        {reply_head("ICY 200 OK", xml), QV_HTTP_REPLY_FAILED, 8, 0, 0, ""},
        {"HTTP/1.1 200 OK\n" + xml + "\n", QV_HTTP_REPLY_FAILED, 9, 200, 0, ""},
        {"HTTP/1.1 404 Not Found\n" + xml + "\n", QV_HTTP_REPLY_FAILED, 9, 404, 0, ""},
        {reply_head("HTTP/1.1 404 Not Found", xml), QV_HTTP_REPLY_NOT_OK, 0, 404, 12, "text/xml"},
        // Header names match without case, only at a line start and with one blank after the colon.
        {reply_head("HTTP/1.1 200 OK", "content-type: text/xml\r\ncontent-length: 12\r\n"), QV_HTTP_REPLY_OK, 0, 200,
         12, "text/xml"},
        {reply_head("HTTP/1.1 200 OK", "Content-Type:text/xml\r\nContent-Length: 12\r\n"), QV_HTTP_REPLY_FAILED, 17,
         200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "X-Content-Type: text/xml\r\nContent-Length: 12\r\n"), QV_HTTP_REPLY_FAILED, 17,
         200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: " + std::string(99, 't') + "\r\nContent-Length: 1\r\n"),
         QV_HTTP_REPLY_OK, 0, 200, 1, nullptr},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: " + std::string(100, 't') + "\r\nContent-Length: 1\r\n"),
         QV_HTTP_REPLY_FAILED, 19, 200, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Type: text/xml", QV_HTTP_REPLY_FAILED, 18, 200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n"), QV_HTTP_REPLY_FAILED, 10, 200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 4194303\r\n"), QV_HTTP_REPLY_OK, 0,
         200, 4194303, "text/xml"},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 4194304\r\n"), QV_HTTP_REPLY_FAILED,
         13, 200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 000000001\r\n"),
         QV_HTTP_REPLY_FAILED, 13, 200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 99999999999999999999\r\n"),
         QV_HTTP_REPLY_FAILED, 13, 200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 12abc\r\n"), QV_HTTP_REPLY_FAILED, 15,
         200, 0, ""},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: -1\r\n"), QV_HTTP_REPLY_FAILED, 11,
         200, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\nContent-Length: 5\n\n", QV_HTTP_REPLY_OK, 0, 200, 5, "text/xml"},
        // Length 0: keep-alive by content type (compared with case), else code 16.
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/plain; keep-alive\r\nContent-Length: 0\r\n"),
         QV_HTTP_REPLY_KEEP_ALIVE, 0, 200, 0, "text/plain; keep-alive"},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/Keep-Alive\r\nContent-Length: 0\r\n"), QV_HTTP_REPLY_FAILED,
         16, 200, 0, nullptr},
        {reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 0\r\n"), QV_HTTP_REPLY_FAILED, 16,
         200, 0, nullptr},
        // A non-OK reply is reported by its status line even without a body or its headers.
        {reply_head("HTTP/1.1 401 Unauthorized", "Content-Type: text/xml\r\nContent-Length: 0\r\n"),
         QV_HTTP_REPLY_NOT_OK, 0, 401, 0, "text/xml"},
        {reply_head("HTTP/1.1 401 Unauthorized", "WWW-Authenticate: Basic\r\n"), QV_HTTP_REPLY_NOT_OK, 0, 401, 0, ""},
    };
    for (const Case &c : cases) {
        Verdict v = check(c.head);
        EXPECT_EQ(v->kind, c.kind) << c.head;
        EXPECT_EQ(v->code, c.code) << c.head;
        EXPECT_EQ(v->httpStatus, c.status) << c.head;
        if (c.kind != QV_HTTP_REPLY_FAILED) {
            EXPECT_EQ(v->contentLength, c.length) << c.head;
            if (c.type != nullptr) {
                EXPECT_STREQ(v->contentType, c.type) << c.head;
            }
        }
        // These two failures report the size of the whole head in errNum. The HTTP/2 row has 15
        // characters of status line, 44 of fields and 2 for the empty line, so it expects 61.
        if (c.code == 8 || c.code == 9) {
            EXPECT_EQ(v->errNum, static_cast<int>(c.head.size()));
        }
    }
}

// Heads that two readers could split or measure differently are refused as a bad head, each with
// one WARNING; the same length twice is no ambiguity.
TEST(HttpWire, AmbiguousHeadsAreRefused) {
    // The refused rows share one code, so the warning text is what tells the causes apart. Header
    // name and coding match without case, and chunked is also found behind gzip in a list;
    // identity beside a length is accepted.
    const struct {
        const char *name;
        std::string head;
        const char *warning;  // null: accepted
    } cases[] = {
        {"chunked beside a length",
         reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nTransfer-Encoding: chunked\r\nContent-Length: 12\r\n"),
         "Transfer-Encoding chunked together with a Content-Length"},
        {"chunked in other words",
         reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 12\r\ntransfer-encoding: gzip, Chunked\r\n"),
         "Transfer-Encoding chunked together with a Content-Length"},
        {"two lengths", reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 12\r\nContent-Length: 7\r\n"),
         "two different Content-Length values"},
        {"a bare CR line, then a second status line",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 5\r\n\r\n",
         "an empty line inside the head"},
        {"a bare CR inside a line",
         reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\rHTTP/1.1 200 OK\r\nContent-Length: 5\r\n"),
         "a bare CR in the head"},
        {"the same length twice", reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nContent-Length: 12\r\nContent-Length: 12\r\n"),
         nullptr},
        {"another coding", reply_head("HTTP/1.1 200 OK", "Content-Type: text/xml\r\nTransfer-Encoding: identity\r\nContent-Length: 12\r\n"),
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps the warnings of one head out of the count for the next.
        LogCapture log;
        Verdict v = check(c.head);
        int warnings = 0;
        for (const std::string &line : log.lines())
            if (line.find("WARNING") != std::string::npos) ++warnings;
        if (c.warning == nullptr) {
            EXPECT_EQ(v->kind, QV_HTTP_REPLY_OK);
            EXPECT_EQ(v->contentLength, 12);
            EXPECT_EQ(warnings, 0);
        } else {
            EXPECT_EQ(v->kind, QV_HTTP_REPLY_FAILED);
            EXPECT_EQ(v->code, QV_HTTPD_BAD_HEADER_END);
            EXPECT_EQ(warnings, 1);
            EXPECT_TRUE(log.contains(std::string("HTTP reply head refused: ") + c.warning));
        }
    }
}

TEST(HttpWire, StatusTextAndBufferGrowth) {
    Verdict v = check(reply_head("HTTP/1.1 404 Not Found", "Content-Type: text/xml\r\nContent-Length: 3\r\n"));
    EXPECT_STREQ(v->statusText, "404 Not Found");
    struct Case {
        int length;
        int bufferSize;
        int grown;
    };
    // The body needs length + 1 bytes, and the buffer grows to a multiple of 65536 that holds
    // them. 65535 + 1 just fits in 65536, 65536 needs one byte more and gets 131072, and 200000
    // gets 4 * 65536 = 262144, since 3 * 65536 = 196608 is too small. The last row shows that a
    // larger buffer is not shrunk.
    const Case cases[] = {{65535, 65536, 65536}, {65536, 65536, 131072}, {200000, 65536, 262144},
                          {4194303, 65536, 4194304}, {10, 131072, 131072}};
    for (const Case &c : cases) {
        Verdict g = check(reply_head("HTTP/1.1 200 OK", "Content-Type: image/jpeg\r\nContent-Length: " +
                                                            std::to_string(c.length) + "\r\n"),
                          c.bufferSize);
        EXPECT_EQ(g->kind, QV_HTTP_REPLY_OK);
        EXPECT_EQ(g->bufferSize, c.grown) << c.length;
    }
}

// A 204 without fields is OK here with both flags at 1; with either one at 0 it is NOT_OK. The raw
// flag alone is enough to accept a 200 that has neither type nor length.
TEST(HttpWire, RawBodyMode) {
    Verdict noContent = check(reply_head("HTTP/1.1 204 No Content", ""), QV_HTTPD_BUFFER_STEP, 1, 1);
    EXPECT_EQ(noContent->kind, QV_HTTP_REPLY_OK);
    EXPECT_EQ(noContent->httpStatus, 204);
    Verdict stream = check(reply_head("HTTP/1.1 204 No Content", ""), QV_HTTPD_BUFFER_STEP, 1, 0);
    EXPECT_EQ(stream->kind, QV_HTTP_REPLY_NOT_OK);
    Verdict plain = check(reply_head("HTTP/1.1 204 No Content", ""), QV_HTTPD_BUFFER_STEP, 0, 1);
    EXPECT_EQ(plain->kind, QV_HTTP_REPLY_NOT_OK);
    // Without the type and length checks.
    Verdict bare = check(reply_head("HTTP/1.1 200 OK", ""), QV_HTTPD_BUFFER_STEP, 1, 0);
    EXPECT_EQ(bare->kind, QV_HTTP_REPLY_OK);
}

// A body counts as a keep-alive when it holds the element and is shorter than 50 bytes; blanks in
// front are accepted.
TEST(HttpWire, KeepAliveBodies) {
    const std::string small = "<keep_alive/>";
    EXPECT_EQ(qv_httpd_is_keep_alive_body(small.c_str(), static_cast<int>(small.size())), 1);
    // The element has 13 characters, so 36 blanks bring the body to 49, and 37 bring it to 50, one
    // too many.
    std::string at49 = std::string(49 - small.size(), ' ') + small;
    std::string at50 = std::string(50 - small.size(), ' ') + small;
    EXPECT_EQ(qv_httpd_is_keep_alive_body(at49.c_str(), 49), 1);
    EXPECT_EQ(qv_httpd_is_keep_alive_body(at50.c_str(), 50), 0);
    EXPECT_EQ(qv_httpd_is_keep_alive_body("<status/>", 9), 0);
}

TEST(HttpWire, UrlEncode) {
    struct Case {
        const char *text;
        unsigned size;
        QV_Status status;
        const char *out;
    };
    // The size counts the terminator, so a%20b needs 6 bytes. On failure the output is still
    // terminated and keeps only whole pieces: in 5 bytes a%20 stays and the b is dropped, while
    // abc in 3 bytes gives an empty string, not ab. Escapes use lower-case hex, and a UTF-8
    // character is escaped byte by byte.
    const Case cases[] = {
        {"a b", 6, QV_OK, "a%20b"},
        {"a b", 5, QV_BAD_PARAMETER, "a%20"},
        {"abc", 3, QV_BAD_PARAMETER, ""},
        {"abc", 4, QV_OK, "abc"},
        {"&~", 7, QV_OK, "%26%7e"},
        {"\"<>%\\^[]`+$,@:;/!#?=&", 64, QV_OK,
         "%22%3c%3e%25%5c%5e%5b%5d%60%2b%24%2c%40%3a%3b%2f%21%23%3f%3d%26"},
        {"Az09-_.*'()|{}", 64, QV_OK, "Az09-_.*'()%7c%7b%7d"},
        {"\xc3\xa9", 7, QV_OK, "%c3%a9"},
    };
    LogCapture log;
    for (const Case &c : cases) {
        // The old content proves that the empty result of the abc row was written by the call. A
        // new row must not give a size above the 64 bytes reserved here.
        char out[64] = "untouched";
        EXPECT_EQ(qv_url_encode(c.text, out, c.size), c.status) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
    EXPECT_TRUE(log.contains("qv_url_encode: destLen too small"));
}

TEST(HttpWire, ResultCodes) {
    for (int code : {0, 23, 24, 25, 26}) EXPECT_EQ(qv_httpd_client_is_error(code), 0) << code;
    for (int code : {1, 6, 7, 21, 22, 27, 28, -1}) EXPECT_EQ(qv_httpd_client_is_error(code), 1) << code;
    for (int code = -1; code <= 28; ++code) {
        // Connection errors are a narrower group than errors: 21 and 22 count as errors in the
        // loop above but not as connection errors here.
        const bool connection = (code >= 1 && code <= 7) || code == 27;
        EXPECT_EQ(qv_httpd_client_is_connection_error(code), connection ? 1 : 0) << code;
    }
    EXPECT_STREQ(qv_httpd_client_error_string_ext(1, QV_LANG_EN_US, 1), "Failed to connect to http server.");
    EXPECT_STREQ(qv_httpd_client_error_string_ext(24, QV_LANG_EN_US, 1), "Thread Starting");
    EXPECT_STREQ(qv_httpd_client_error_string_ext(27, QV_LANG_EN_US, 1),
                 "Timeout waiting for next streaming response or keepalive");
    EXPECT_STREQ(qv_httpd_client_error_string_ext(22, QV_LANG_FR_FR, 1), "Réponse non OK");
    // The capture starts here for the unknown value 40, which must give a fallback text and log
    // the number.
    LogCapture log;
    EXPECT_STREQ(qv_httpd_client_error_string_ext(40, QV_LANG_EN_US, 1), "Invalid HTTP client error value");
    EXPECT_TRUE(log.contains("qv_httpd_client_error_string_ext: Invalid QV_HttpdClient_Error value = 40"));

    char text[512];
    QV_MsgArg args[2] = {};
    args[0].type = QV_ARG_INT;
    args[0].name = "errNum";
    args[0].value.intValue = 17;
    args[1].type = QV_ARG_STRING;
    args[1].name = "errMsg";
    args[1].value.textValue = "HTTP/2 200";
    ASSERT_EQ(qv_httpd_client_error_text(8, nullptr, QV_LANG_EN_US, text, sizeof text, 2, args), QV_OK);
    EXPECT_STREQ(text, "Failed to read Http version header (17:HTTP/2 200)");
}

TEST(HttpWire, FindNoCase) {
    const char *text = "HTTP/1.1 200 OK\r\ncontent-LENGTH: 5\r\n";
    // The match begins at the LF at index 16, after 15 characters and the CR. Starting the needle
    // with a line feed ties the name to the start of a line. The last argument is the needle's
    // length, 1 + 14 + 2 = 17.
    EXPECT_EQ(qv_httpd_client_find_nocase(text, "\nContent-Length: ", 17), text + 16);
    EXPECT_EQ(qv_httpd_client_find_nocase(text, "ok\r", 3), text + 13);
    EXPECT_EQ(qv_httpd_client_find_nocase(text, "Ok\r", 3), text + 13);
    EXPECT_EQ(qv_httpd_client_find_nocase(text, "\nContent-Type: ", 15), nullptr);
    EXPECT_EQ(qv_httpd_client_find_nocase(nullptr, "a", 1), nullptr);
}

// A body without the element, broken markup and an empty body alike give QV_NOT_FOUND rather than
// a parse error, and leave both strings empty and the code 0.
TEST(HttpWire, CommandStatus) {
    struct Case {
        std::string body;
        QV_Status status;
        const char *message;
        const char *alt;
        // Is 0 when the attribute is missing or not a number, as in code="x". The code is then 0
        // too, so only this flag tells that from a real 0.
        int hasCode;
        int code;
    };
    // Other bytes ahead of the markup are not skipped: the row starting with ff d8 is not found
    // although the element follows.
    const Case cases[] = {
        {qvtest::read_fixture("http/command_status.xml"), QV_OK, "Camera 3 is not configured",
         "La caméra 3 n'est pas configurée", 1, 5},
        // Found below the root without case; no children: the element's own text for both.
        {qvtest::read_fixture("http/command_status_nested.xml"), QV_OK, "Configuration refused",
         "Configuration refused", 1, 17},
        {"<commandStatus><message>only</message></commandStatus>", QV_OK, "only", "", 0, 0},
        // A prefix, a byte-order mark and blanks before the document.
        {"\xEF\xBB\xBF \r\n<k:commandStatus xmlns:k=\"urn:k\" code=\"3\"><k:message>m</k:message></k:commandStatus>",
         QV_OK, "m", "", 1, 3},
        {"<commandStatus code=\"x\"/>", QV_OK, "", "", 0, 0},
        {"<reply><status>ok</status></reply>", QV_NOT_FOUND, "", "", 0, 0},
        {"<html><body>404", QV_NOT_FOUND, "", "", 0, 0},
        {"\xff\xd8<commandStatus code=\"1\"/>", QV_NOT_FOUND, "", "", 0, 0},
        {"", QV_NOT_FOUND, "", "", 0, 0},
    };
    for (const Case &c : cases) {
        QV_String message;
        QV_String alt;
        qv_string_init_null(&message);
        qv_string_init_null(&alt);
        // Starting from -1, which no row expects, proves that the call sets both numbers in each
        // case, QV_NOT_FOUND included.
        int code = -1;
        int hasCode = -1;
        EXPECT_EQ(qv_httpd_read_command_status(c.body.c_str(), static_cast<int>(c.body.size()), &message, &alt, &code,
                                               &hasCode),
                  c.status)
            << c.body;
        EXPECT_STREQ(qv_string_get_charptr_or_empty(&message), c.message) << c.body;
        EXPECT_STREQ(qv_string_get_charptr_or_empty(&alt), c.alt) << c.body;
        EXPECT_EQ(hasCode, c.hasCode) << c.body;
        EXPECT_EQ(code, c.code) << c.body;
        qv_string_finish(&message);
        qv_string_finish(&alt);
    }
}
