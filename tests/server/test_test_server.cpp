// The test server's own checks, which the client and application tests rely on: token replays and stale
// creation times are refused, the request log keeps what arrived, and a stream is there for pushes as
// soon as its request is logged.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestServer.h"
#include "runtime/QVhtaccess.h"

namespace {

// Sends raw bytes and returns the status line of the reply.
std::string exchange(int port, const std::string &request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // A send that takes fewer bytes than the request counts as a failure, just like a failed
    // connect. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
    // would end the whole test program.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got;
        // The search runs over the whole reply gathered so far, so a CR LF split between two
        // receives is still found.
        while (reply.find("\r\n") == std::string::npos && (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            reply.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    // Without a CR LF find gives npos and substr returns all the text. After a failed connect or
    // send the result is empty, which matches no expected status line.
    return reply.substr(0, reply.find("\r\n"));
}

// Returns a connected socket that the caller must close, or -1. Each receive on it gives up after
// 5 seconds, which is what keeps read_until from waiting forever.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the text holds the marker or the peer closes (each read bounded by the socket's time-out).
std::string read_until(int fd, const std::string &marker, bool *closed) {
    std::string text;
    char buffer[4096];
    *closed = false;
    while (text.find(marker) == std::string::npos) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // 0 is an orderly close by the peer, -1 a time-out or an error. Only the first sets
        // closed, so a test can tell a dropped stream from a silent one.
        if (got <= 0) {
            *closed = got == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// Builds a complete header line, CR LF included, for user admin with password secret, the pair
// TokenChecks gives the server. The creation text goes into the digest and in clear into the line,
// so both must be the same string. The 16 nonce bytes become 24 Base64 characters, which fit the
// 40-byte buffer with their NUL.
std::string token_line(const std::string &created, const unsigned char *nonce) {
    char digest[40];
    int capacity = sizeof digest;
    qv_htaccess_make_username_token_digest(nonce, 16, created.c_str(), "secret", digest, &capacity);
    char encoded[40];
    int length = sizeof encoded;
    qv_base64_encode(nonce, 16, encoded, &length);
    return "Authorization: UsernameTokenSHA1 " + std::string(encoded) + "|admin|" + created + "|" + digest + "\r\n";
}

// UTC time shifted by the offset, with the milliseconds fixed at 000; -3600 gives the time one
// hour ago.
std::string now_text(int offsetSeconds) {
    time_t now = time(nullptr) + offsetSeconds;
    tm fields{};
    gmtime_r(&now, &fields);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000", &fields);
    return text;
}

}  // namespace

TEST(TestServer, TokenChecks) {
    qvtest::TestServer server;
    server.setCredentials("admin", "secret");
    qvtest::Route route = qvtest::Route::reply(qvtest::HttpReply::xml("<ok/>"));
    route.auth = qvtest::Auth::Token;
    server.route("/p.xml", route);
    // Three different nonces, the unset bytes being zero. Only the replay case uses one twice, so
    // no other case can be refused for its nonce.
    unsigned char first[16] = {1, 2, 3};
    unsigned char second[16] = {4, 5, 6};
    unsigned char third[16] = {7, 8, 9};
    struct Case {
        std::string line;
        const char *status;
        const char *error;
    };
    // The order matters: the replay is only a replay because the line before it was accepted. The
    // stale token has a fresh nonce, which leaves its time as the sole reason for refusal, and the
    // last case shows that a clock 60 seconds ahead is tolerated.
    const Case cases[] = {
        {token_line(now_text(0), first), "HTTP/1.1 200 OK", ""},
        {token_line(now_text(0), first), "HTTP/1.1 401 Unauthorized", "nonce replayed"},
        {token_line(now_text(-3600), second), "HTTP/1.1 401 Unauthorized", "creation time outside the window"},
        {"Authorization: Basic YWRtaW46c2VjcmV0\r\n", "HTTP/1.1 401 Unauthorized", "scheme Basic not accepted"},
        {"", "HTTP/1.1 401 Unauthorized", "no Authorization line"},
        {token_line(now_text(60), third), "HTTP/1.1 200 OK", ""},
    };
    for (const Case &c : cases) {
        // The case's line brings its own CR LF, so the final one here is the empty line that ends
        // the headers. With an empty case the request simply carries Host alone.
        EXPECT_EQ(exchange(server.port(), "GET /p.xml?x=1 HTTP/1.1\r\nHost: t\r\n" + c.line + "\r\n"), c.status)
            << c.line;
    }
    auto requests = server.requests("/p.xml");
    ASSERT_EQ(requests.size(), sizeof cases / sizeof cases[0]);
    // Refused requests are logged like accepted ones, in order of arrival. The header sent as Host
    // is found as host, and since exchange opens a new connection per call, request i has
    // connection number i + 1.
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].authError, cases[i].error) << i;
        EXPECT_EQ(requests[i].query, "x=1");
        EXPECT_EQ(requests[i].header("host"), "t");
        EXPECT_EQ(requests[i].connection, static_cast<int>(i) + 1);
    }
}

TEST(TestServer, StreamIsListedWithItsRequestAndPushesFollowTheRoutesReplies) {
    qvtest::TestServer server;
    qvtest::Route route = qvtest::Route::streaming({qvtest::HttpReply::xml("<first/>")});
    route.delayMs = 300;  // the route's own reply is still to come when the test pushes
    server.route("/s.xml", route);
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /s.xml HTTP/1.1\r\nHost: t\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(server.waitForRequests(1, 5000, "/s.xml"));
    // Checked without a further wait: a request seen in the log must already have its stream
    // listed, or a push made now could miss it.
    EXPECT_EQ(server.openStreams("/s.xml"), 1);
    // This falls within the 300 ms delay, so the pushed part has to wait behind the route's own
    // reply.
    server.push("/s.xml", qvtest::HttpReply::xml("<pushed/>"));
    bool closed = false;
    const std::string text = read_until(fd, "<pushed/>", &closed);
    ASSERT_NE(text.find("<pushed/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<first/>"), std::string::npos) << text;
    EXPECT_LT(text.find("<first/>"), text.find("<pushed/>")) << text;

    // Dropped: unlisted at once, and the client sees the close.
    server.dropStreams("/s.xml");
    EXPECT_EQ(server.openStreams("/s.xml"), 0);
    // The marker never arrives, so reading ends by the close or by the time-out, and closed tells
    // which.
    read_until(fd, "never sent", &closed);
    EXPECT_TRUE(closed);
    close(fd);
}

// What a program on the test server relies on: it can keep what it was sent (observer) and answer with
// it (a route's callback), one request after the other.
TEST(TestServer, ObserverKeepsWhatWasSentAndTheCallbackAnswersWithIt) {
    qvtest::TestServer server;
    std::mutex kept;
    std::string document = "<empty/>";
    std::vector<std::string> seen;
    server.observe([&](const qvtest::LoggedRequest &request) {
        std::lock_guard<std::mutex> guard(kept);
        seen.push_back(request.method + " " + request.path);
        // The observer sees the GET requests too; without the path check their bodies would
        // replace the document.
        if (request.path == "/set.xml") document = request.body;
    });
    server.route("/get.xml", qvtest::Route::answering([&](const qvtest::LoggedRequest &request) {
        std::lock_guard<std::mutex> guard(kept);
        return qvtest::HttpReply::xml(document + "<!--" + request.query + "-->");
    }));
    server.route("/set.xml", qvtest::HttpReply::xml("<ok/>"));
    // Two rounds show that the callback runs anew for each request: the second GET must answer
    // with the second body, so the observer has to be done with a POST before the following GET is
    // answered.
    for (const std::string body : {"<first/>", "<second/>"}) {
        const std::string post = "POST /set.xml HTTP/1.1\r\nHost: t\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(exchange(server.port(), post), "HTTP/1.1 200 OK");
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0);
        const std::string get = "GET /get.xml?n=1 HTTP/1.1\r\nHost: t\r\n\r\n";
        ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()));
        bool closed = false;
        const std::string text = read_until(fd, "-->", &closed);
        close(fd);
        EXPECT_NE(text.find(body + "<!--n=1-->"), std::string::npos) << text;
    }
    std::lock_guard<std::mutex> guard(kept);
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /set.xml", "GET /get.xml", "POST /set.xml", "GET /get.xml"}));
}

// A thread per connection is joined once its connection ends, so that long runs (the benchmarks make tens
// of thousands of connections) keep a bounded number of threads.
TEST(TestServer, ConnectionThreadsAreJoinedAsTheyEnd) {
    qvtest::TestServer server;
    server.route("/a.xml", qvtest::HttpReply::xml("<a/>"));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(exchange(server.port(), "GET /a.xml HTTP/1.1\r\nHost: t\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(server.requestCount("/a.xml"), 200u);
    // The client closes as soon as it has the status line, so the server's threads may end a
    // little later. Polling every 10 ms allows them up to 10 seconds, and the check after the loop
    // decides.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.liveThreads() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.liveThreads(), 0u);
}
