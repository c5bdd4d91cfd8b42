// The HTTP client through the loopback test server: plain requests, streams, the synchronous send,
// time-outs, body sizes and deletion.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ClientTestSupport.h"
#include "LogCapture.h"
#include "TestServer.h"
#include "Watchdog.h"
#include "server/QVHttpdClient.h"

using qvtest::Fault;
using qvtest::HttpReply;
using qvtest::Route;

namespace {

// The client's "second" in these tests.
constexpr int kSecondMs = 20;

// Members are built before SetUp runs, so the server is already listening on a port when the
// client is created for it. TearDown deletes the client while the server still exists, because the
// members go only after TearDown returns.
class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        // The length of a second is set for the whole process, not for one client, as the call
        // takes no client. It is shortened before the client exists, and TearDown puts back 1000
        // so that later tests in the same process count real seconds.
        qv_httpd_client_set_second_ms(kSecondMs);
        ASSERT_EQ(qv_httpd_client_create(&client, "127.0.0.1", server.port(), nullptr, nullptr, 0, 0, QV_LANG_EN_US),
                  QV_OK);
    }
    void TearDown() override {
        // This also runs when SetUp failed or when the test has deleted the client itself.
        // Deleting clears the pointer, and a cleared pointer does nothing, so a second delete has
        // no effect.
        qv_httpd_client_delete(&client);
        qv_httpd_client_set_second_ms(1000);
    }

    // Sends a GET whose events go to the collector and returns the handle needed to reset a stream
    // or change its page. The collector is usually a local of the test body and is gone before
    // TearDown deletes the client, so a test has to see its request end first: one answer for a
    // plain request, code 23 for a stream.
    QV_HttpdClient_Request *get(const char *page, Collector *collector, int timeout = 2000, int streaming = 0,
                                int interval = -1, int firstResponse = 0) {
        QV_HttpdClient_Request *handle = nullptr;
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer. A failed send is reported here and the test goes on
        // with whatever is in the handle.
        EXPECT_EQ(qv_httpd_client_send_xml(client, page, nullptr, 0, nullptr, nullptr, streaming, Collector::callback,
                                           collector, &handle, timeout, interval, 0, firstResponse),
                  QV_OK);
        return handle;
    }

    // Declared first, so it is built before the server and destroyed after it, and its span covers
    // the server's start and shutdown as well as the test.
    Watchdog watchdog{60000, "HTTP client test"};
    qvtest::TestServer server;
    QV_HttpdClient *client = nullptr;
};

// Fills with 'x' and puts a letter at every 997th byte, running through the alphabet: 'a' at 0,
// 'b' at 997, and 'a' again at 25922. As 997 is no divisor of a power-of-two buffer size, blocks
// that are swapped or repeated at such a boundary move the letters and the comparison fails.
std::string sized_body(size_t size) {
    std::string body(size, 'x');
    for (size_t i = 0; i < size; i += 997) body[i] = static_cast<char>('a' + (i / 997) % 26);
    return body;
}

}  // namespace

TEST_F(HttpClient, PlainGetDeliversTheBodyOnce) {
    server.route("/getServerInfo.xml", HttpReply::xml("<serverInfo><version>5.24</version></serverInfo>"));
    Collector collector;
    get("/getServerInfo.xml", &collector);
    ASSERT_TRUE(collector.waitForEvents(1));
    // Five client seconds, 100 ms, in which a second delivery would still show up. Without the
    // pause the check for exactly one code could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kSecondMs));
    ASSERT_EQ(collector.codes(), std::vector<int>{0});
    ClientEvent e = collector.events()[0];
    EXPECT_EQ(e.body, "<serverInfo><version>5.24</version></serverInfo>");
    EXPECT_EQ(e.contentType, "text/xml");
    EXPECT_EQ(e.httpStatus, 200);

    // The request went out as the wire format says: request line, Host with this computer's name, nothing else.
    auto requests = server.requests("/getServerInfo.xml");
    ASSERT_EQ(requests.size(), 1u);
    char name[1024];
    ASSERT_EQ(qv_socket_get_local_hostname(name, sizeof name), 0);
    // The whole head is compared as one string, so an extra header, another order or a different
    // line end fails the test.
    EXPECT_EQ(requests[0].head, "GET /getServerInfo.xml HTTP/1.1\r\nHost: " + std::string(name) + "\r\n\r\n");
    // The negotiation came first, on a connection of its own.
    auto all = server.requests();
    // Two entries for one get: the request for the authentication types and then the page itself,
    // each on its own connection.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].path, QV_HTTPD_AUTH_TYPES_PAGE);
    EXPECT_NE(all[0].connection, all[1].connection);
}

// The HTTP status decides the code: 22 for the 404, not the 7 inside the commandStatus. The two
// texts part ways, the second going to the callback as the message and the first to the log. The
// route is registered without the query, yet the log entry shows the page as it was asked for,
// query included.
TEST_F(HttpClient, NotOkWithCommandStatusGivesTheUserText) {
    LogCapture log;
    server.route("/getVideoConfig.xml",
                 HttpReply::commandStatus(404, "Not Found", 7, "No configuration on disk", "Aucune configuration"));
    Collector collector;
    get("/getVideoConfig.xml?version=5.24", &collector);
    ASSERT_TRUE(collector.waitForEvents(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kSecondMs));
    ASSERT_EQ(collector.codes(), std::vector<int>{22});
    ClientEvent e = collector.events()[0];
    EXPECT_EQ(e.message, "Aucune configuration");
    EXPECT_EQ(e.alt, "");
    EXPECT_EQ(e.httpStatus, 404);
    EXPECT_NE(e.body.find("commandStatus"), std::string::npos);
    EXPECT_TRUE(log.contains("/getVideoConfig.xml?version=5.24\nError 22 (No configuration on disk)"));
}

// With no commandStatus to take a text from, the message and the alternative both come from the
// status line. The reply also lacks a Content-Type, which gives code 17 on a 200 reply in
// WireFaultsGiveTheirCodes; here the refusal status wins and the code stays 22.
TEST_F(HttpClient, NotOkWithoutABodyGivesTheStatusLine) {
    HttpReply unauthorized;
    unauthorized.status = 401;
    unauthorized.reason = "Unauthorized";
    unauthorized.sendContentType = false;
    server.route("/userPermissions.xml", unauthorized);
    Collector collector;
    get("/userPermissions.xml", &collector);
    ASSERT_TRUE(collector.waitForEvents(1));
    ClientEvent e = collector.events()[0];
    EXPECT_EQ(e.code, 22);
    EXPECT_EQ(e.message, "401 Unauthorized");
    EXPECT_EQ(e.alt, "401 Unauthorized");
    EXPECT_EQ(e.httpStatus, 401);
}

// Keep-alive replies, of both kinds, are consumed without an event, and the request goes on
// waiting for its real answer. Three of them come first, so a client that took one for the answer
// would deliver the wrong body or more than one code.
TEST_F(HttpClient, KeepAlivesBeforeAPlainAnswer) {
    Route route;
    route.replies = {HttpReply::keepAlive(), HttpReply::keepAliveBody(), HttpReply::keepAlive(),
                     HttpReply::xml("<answer/>")};
    server.route("/getSupportedZones.xml", route);
    Collector collector;
    get("/getSupportedZones.xml", &collector);
    ASSERT_TRUE(collector.waitForEvents(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kSecondMs));
    ASSERT_EQ(collector.codes(), std::vector<int>{0});
    EXPECT_EQ(collector.events()[0].body, "<answer/>");
}

// Each row pairs a damaged or awkward reply with the code the callback must get. The later checks
// pick rows by position, 0 for /http2.xml and 5 for /split.xml, so a row added or moved above them
// means changing those indices too.
TEST_F(HttpClient, WireFaultsGiveTheirCodes) {
    struct Case {
        const char *page;
        Route route;
        int code;
    };
    HttpReply http2 = HttpReply::xml("<a/>");
    http2.statusLine = "HTTP/2 200";
    HttpReply noType = HttpReply::xml("<a/>");
    noType.sendContentType = false;
    HttpReply noLength = HttpReply::xml("<a/>");
    noLength.sendContentLength = false;
    HttpReply lying = HttpReply::xml("<a/>");
    // The value starts with digits, so a parser that stopped at the first letter would read a
    // length of 12. Code 15 shows that the whole text has to be a number.
    lying.contentLengthText = "12abc";
    HttpReply shortBody = HttpReply::xml("<a/>");
    // Forty bytes are announced and "<a/>" has four, so the client is left waiting for 36 that do
    // not come and ends with 6.
    shortBody.contentLengthText = "40";
    Route split = Route::reply(HttpReply::xml("<split/>"));
    // The one fault in the table that must do no harm: a reply arriving in single bytes has to be
    // put together across many reads and end with code 0.
    split.fault = Fault::ByteByByte;
    Route closing;
    closing.fault = Fault::CloseBeforeReply;
    Route stall = Route::reply(HttpReply::xml(std::string(5000, 's')));
    stall.fault = Fault::StallAfterHead;
    const Case cases[] = {
        {"/http2.xml", Route::reply(http2), 8},
        {"/notype.xml", Route::reply(noType), 17},
        {"/nolength.xml", Route::reply(noLength), 10},
        {"/lying.xml", Route::reply(lying), 15},
        {"/short.xml", Route::reply(shortBody), 6},
        {"/split.xml", split, 0},
        {"/closing.xml", closing, 6},
        {"/stall.xml", stall, 6},
    };
    for (const Case &c : cases) server.route(c.page, c.route);
    // The vector gets its full size at once and never grows, since the client holds pointers to
    // its elements while the requests run.
    std::vector<Collector> collectors(sizeof cases / sizeof cases[0]);
    // All requests are sent before the first wait, so the cases that run into the 300 ms time-out
    // can spend it side by side instead of one after another.
    for (size_t i = 0; i < collectors.size(); ++i) get(cases[i].page, &collectors[i], 300);
    for (size_t i = 0; i < collectors.size(); ++i) {
        ASSERT_TRUE(collectors[i].waitForEvents(1)) << cases[i].page;
        EXPECT_EQ(collectors[i].codes(), std::vector<int>{cases[i].code}) << cases[i].page;
    }
    EXPECT_EQ(collectors[5].events()[0].body, "<split/>");
    // A find result of 0 means that the message begins with this text. What follows the bracket is
    // left open.
    EXPECT_EQ(collectors[0].events()[0].message.find("Failed to read Http version header ("), 0u);
}

// The sizes sit on both sides of two limits. 65535 and 65536 bytes surround 64 KiB, where nothing
// may change for the caller. 4194303 bytes, one less than 4 MiB, is the largest body here that is
// delivered, and one byte more gives code 13.
TEST_F(HttpClient, BodySizesAroundTheBufferSteps) {
    struct Case {
        size_t size;
        int code;
    };
    const Case cases[] = {{65535, 0}, {65536, 0}, {200000, 0}, {4194303, 0}, {4194304, 13}};
    std::vector<Collector> collectors(sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < collectors.size(); ++i) {
        const std::string page = "/body" + std::to_string(cases[i].size);
        server.route(page, HttpReply::xml(sized_body(cases[i].size)));
        get(page.c_str(), &collectors[i], 10000);
    }
    for (size_t i = 0; i < collectors.size(); ++i) {
        ASSERT_TRUE(collectors[i].waitForEvents(1, 20000)) << cases[i].size;
        ClientEvent e = collectors[i].events()[0];
        EXPECT_EQ(e.code, cases[i].code) << cases[i].size;
        if (cases[i].code == 0) {
            // The bodies are compared inside EXPECT_TRUE, so a mismatch reports just the size and
            // does not print up to 4 MiB of text.
            EXPECT_TRUE(e.body == sized_body(cases[i].size)) << cases[i].size;
        }
    }
}

TEST_F(HttpClient, FirstResponseAndReadTimeOuts) {
    Route slow = Route::reply(HttpReply::xml("<late/>"));
    // The answer comes after 400 ms, between the limits of the two requests. The early one allows
    // 100 ms for the first response and fails with 6, though its read time-out is 5000. The
    // patient one allows 3000 ms for it and succeeds, though its read time-out is 100. So the read
    // time-out does not apply while the first response is awaited.
    slow.delayMs = 400;
    server.route("/slow.xml", slow);
    Collector early;
    Collector patient;
    get("/slow.xml", &early, 5000, 0, -1, 100);  // first response due after 100 ms
    get("/slow.xml", &patient, 100, 0, -1, 3000);
    ASSERT_TRUE(early.waitForEvents(1));
    ASSERT_TRUE(patient.waitForEvents(1));
    EXPECT_EQ(early.codes(), std::vector<int>{6});
    EXPECT_EQ(early.events()[0].message, "Server failed to respond to request");
    EXPECT_EQ(patient.codes(), std::vector<int>{0});

    // A stream whose server goes quiet after the first reply: code 27, not logged, and an immediate retry.
    LogCapture log;
    server.route("/streamResults.xml", Route::streaming({HttpReply::xml("<status>1</status>")}));
    Collector stream;
    // The read time-out of 100 ms ends the quiet connection, and the interval is 60. The interval
    // is not used because a reply did arrive, and the connection lasted about five client seconds
    // of 20 ms, so there is no one-second floor either and the message says 0 seconds.
    QV_HttpdClient_Request *handle = get("/streamResults.xml?status", &stream, 100, 1, 60, 3000);
    ASSERT_TRUE(stream.waitForCode(25));
    EXPECT_EQ(stream.count(27), 1);
    EXPECT_FALSE(log.contains("Error 27"));
    // The events run 24, 26, the body, 27 and 25, which puts the lost connection at index 4. The
    // code is asserted before the text is looked at.
    ClientEvent lost = stream.events()[4];
    ASSERT_EQ(lost.code, 25);
    EXPECT_EQ(lost.message.find("Connection Lost.  Will attempt reconnect in 0 seconds to 127.0.0.1:"), 0u)
        << lost.message;
    // A second request at the server shows that the announced retry really took place.
    ASSERT_TRUE(server.waitForRequests(2, 5000, "/streamResults.xml"));
    qv_httpd_client_request_reset_streaming(handle);
    ASSERT_TRUE(stream.waitForCode(23));
}

TEST_F(HttpClient, StreamOfTwoBodiesThenCloseThenReset) {
    Route route = Route::streaming({HttpReply::xml("<part>1</part>"), HttpReply::xml("<part>2</part>")});
    // The server closes the connection itself after the second part, so this loss comes from the
    // far end and not from a time-out.
    route.closeAfter = 2;
    server.route("/streamResults.xml", route);
    // A "second" long enough that the short connection surely counts as short, also under sanitizers.
    const int second = 200;
    // Takes effect for the client that SetUp has already created, as the gap between the two
    // requests below shows. TearDown sets the normal length again.
    qv_httpd_client_set_second_ms(second);
    Collector stream;
    QV_HttpdClient_Request *handle = get("/streamResults.xml?status", &stream, 2000, 1, 5);
    ASSERT_TRUE(stream.waitForCode(25));
    std::vector<ClientEvent> events = stream.events();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0].code, 24);
    EXPECT_EQ(events[0].message, "");
    EXPECT_EQ(events[1].code, 26);
    EXPECT_EQ(events[1].message.find("Connected socket "), 0u);
    EXPECT_NE(
        events[1].message.find(" to 127.0.0.1:" + std::to_string(server.port()) + " with /streamResults.xml?status"),
        std::string::npos);
    EXPECT_EQ(events[2].body, "<part>1</part>");
    EXPECT_EQ(events[3].body, "<part>2</part>");
    EXPECT_EQ(events[4].code, 27);
    // Replies came, so no interval; the connection was short, so a one-second floor.
    EXPECT_EQ(events[5].code, 25);
    EXPECT_NE(events[5].message.find("reconnect in 1 seconds"), std::string::npos) << events[5].message;
    ASSERT_TRUE(server.waitForRequests(2, 5000, "/streamResults.xml"));
    auto requests = server.requests("/streamResults.xml");
    // One client second is 200 ms here, so the second request must come at least 195 ms after the
    // first. The 5 ms are slack for rounding in the two time stamps.
    EXPECT_GE(requests[1].atMs - requests[0].atMs, second - 5);

    qv_httpd_client_request_reset_streaming(handle);
    ASSERT_TRUE(stream.waitForCode(23));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kSecondMs));
    events = stream.events();
    EXPECT_EQ(events.back().code, 23);
    EXPECT_EQ(stream.count(23), 1);
    // Code 24 came once although the stream connected twice: it marks the start of the stream, not
    // of each connection. Code 23 is its counterpart and the last event.
    EXPECT_EQ(stream.count(24), 1);
}

// Pins how the interval argument becomes a wait. -1 means no reconnect, 0 and the other negative
// value stand for 60, 1 is raised to 2, and from 2 on the number is used as given.
TEST_F(HttpClient, ReconnectIntervals) {
    // A stream on a page the server refuses: every connection ends without a reply, so the wait is the interval.
    struct Case {
        int interval;
        int shown;  // -1: no reconnect
    };
    const Case cases[] = {{-1, -1}, {0, 60}, {1, 2}, {2, 2}, {3, 3}, {-5, 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        // The cases share one page, so the request log is emptied to make requests[0] and
        // requests[1] below belong to the current case.
        server.clearLog();
        Collector stream;
        QV_HttpdClient_Request *handle = get("/missing.xml", &stream, 2000, 1, c.interval);
        ASSERT_TRUE(stream.waitForCode(25));
        ClientEvent lost;
        // Runs through all events and keeps the last one with code 25.
        for (const ClientEvent &e : stream.events())
            if (e.code == 25) lost = e;
        if (c.shown < 0) {
            EXPECT_EQ(lost.message,
                      "Connection lost to 127.0.0.1:" + std::to_string(server.port()) + " with /missing.xml");
            ASSERT_TRUE(stream.waitForCode(23));
            // Without a reconnect the stream ends by itself: start, connected, refused with 22,
            // lost, finished. No reset is needed, so the case moves on to the next.
            EXPECT_EQ(stream.codes(), (std::vector<int>{24, 26, 22, 25, 23}));
            continue;
        }
        EXPECT_NE(lost.message.find("reconnect in " + std::to_string(c.shown) + " seconds"), std::string::npos)
            << lost.message;
        // The 60-second cases would wait 1200 ms each even with short seconds, so they are judged
        // by the message alone and the reset below cuts their wait short.
        if (c.shown <= 3) {
            ASSERT_TRUE(server.waitForRequests(2, 5000, "/missing.xml"));
            auto requests = server.requests("/missing.xml");
            // For a shown interval of 3 this asks for at least 3 * 20 - 5 = 55 ms between the two
            // requests.
            EXPECT_GE(requests[1].atMs - requests[0].atMs, c.shown * kSecondMs - 5);
        }
        qv_httpd_client_request_reset_streaming(handle);
        ASSERT_TRUE(stream.waitForCode(23));
    }
}

TEST_F(HttpClient, StreamStartedWhileTheServerIsDown) {
    LogCapture log;
    server.route("/streamResults.xml", Route::streaming({HttpReply::xml("<status>up</status>")}));
    server.refuseConnections(true);
    Collector stream;
    QV_HttpdClient_Request *handle = get("/streamResults.xml?status", &stream, 2000, 1, 2);
    // Waits for the third lost connection, so that there are several failures to compare the
    // callbacks with the log.
    ASSERT_TRUE(stream.waitForCode(25, 3));
    // Connection failures are reported each time but logged once.
    EXPECT_GE(stream.count(1), 3);
    int logged = 0;
    for (const std::string &line : log.lines()) {
        // Each captured entry is a whole log message with its line break inside, so the page and
        // the error can be searched for together. The comparison adds 1 for a match and 0
        // otherwise.
        logged += line.find("/streamResults.xml?status\nError 1 (Failed to connect") != std::string::npos;
    }
    EXPECT_EQ(logged, 1);
    for (const ClientEvent &e : stream.events()) {
        if (e.code == 25) {
            EXPECT_NE(e.message.find("reconnect in 2 seconds"), std::string::npos);
        }
    }
    // Nothing is sent again by the test. The stream that was started while the server refused
    // connections has to get through on one of its own retries.
    server.refuseConnections(false);
    ASSERT_TRUE(stream.waitFor(
        [](const std::vector<ClientEvent> &events) {
            for (const ClientEvent &e : events)
                if (e.code == 0 && e.body == "<status>up</status>") return true;
            return false;
        },
        5000));
    // Pushes go to the streams the server lists.
    ASSERT_TRUE(server.waitForStreams("/streamResults.xml", 1, 5000));
    server.push("/streamResults.xml", HttpReply::xml("<status>more</status>"));
    ASSERT_TRUE(stream.waitFor(
        [](const std::vector<ClientEvent> &events) { return events.back().body == "<status>more</status>"; }, 5000));
    qv_httpd_client_request_reset_streaming(handle);
    ASSERT_TRUE(stream.waitForCode(23));
}

TEST_F(HttpClient, EachStreamReplyIsJudgedByItsOwnStatusLine) {
    server.route("/streamResults.xml", Route::streaming({HttpReply::xml("<ok/>")}));
    Collector stream;
    QV_HttpdClient_Request *handle = get("/streamResults.xml?status", &stream, 2000, 1, 3);
    ASSERT_TRUE(server.waitForStreams("/streamResults.xml", 1, 5000));
    ASSERT_TRUE(stream.waitForCode(0));
    // Pushed on the connection that has already delivered a 200 reply. The client must not carry
    // the first status over: this reply gives 22 with status 500 and the server's second text.
    server.push("/streamResults.xml", HttpReply::commandStatus(500, "Internal Server Error", 3, "broken", "cassé"));
    ASSERT_TRUE(stream.waitForCode(22));
    ClientEvent refused;
    for (const ClientEvent &e : stream.events())
        if (e.code == 22) refused = e;
    EXPECT_EQ(refused.httpStatus, 500);
    EXPECT_EQ(refused.message, "cassé");
    qv_httpd_client_request_reset_streaming(handle);
    ASSERT_TRUE(stream.waitForCode(23));
}

// The new page is stored for later and does not disturb the open connection. The test waits until
// the first connection is listed, changes the page, and then has the server drop the stream to
// force the reconnect that uses it.
TEST_F(HttpClient, SetPageTakesEffectAtTheNextConnection) {
    server.route("/streamResults.xml", Route::streaming({HttpReply::xml("<camera/>")}));
    Collector stream;
    QV_HttpdClient_Request *handle = get("/streamResults.xml?camera=1", &stream, 2000, 1, 3);
    ASSERT_TRUE(server.waitForStreams("/streamResults.xml", 1, 5000));
    EXPECT_EQ(qv_httpd_client_request_set_page(handle, "/streamResults.xml?camera=2"), QV_OK);
    server.dropStreams("/streamResults.xml");
    ASSERT_TRUE(server.waitForRequests(2, 5000, "/streamResults.xml"));
    auto requests = server.requests("/streamResults.xml");
    EXPECT_EQ(requests[0].query, "camera=1");
    EXPECT_EQ(requests[1].query, "camera=2");
    LogCapture log;
    // A missing handle and a missing page are both refused, the second on a handle that is still
    // in use, and the stream can be reset normally afterwards.
    EXPECT_EQ(qv_httpd_client_request_set_page(nullptr, "/x"), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_httpd_client_request_set_page(handle, nullptr), QV_BAD_PARAMETER);
    qv_httpd_client_request_reset_streaming(handle);
    ASSERT_TRUE(stream.waitForCode(23));
}

TEST_F(HttpClient, ResetAllStreamsAndSendData) {
    server.route("/streamResults.xml", Route::streaming({HttpReply::xml("<s/>")}));
    Collector a;
    Collector b;
    QV_HttpdClient_Request *first = get("/streamResults.xml?status", &a, 2000, 1, 3);
    get("/streamResults.xml?images", &b, 2000, 1, 3);
    // Both streams run under one route and differ in their query, so the count of 2 covers the
    // pair. The reset comes only when both are connected.
    ASSERT_TRUE(server.waitForStreams("/streamResults.xml", 2, 5000));
    ASSERT_TRUE(a.waitForCode(0));
    EXPECT_EQ(qv_httpd_client_request_send_data(first, "ping", 0), QV_OK);
    // One call ends all streams of the client, and each collector gets its own code 23.
    EXPECT_EQ(qv_httpd_client_reset_all_streams(client), QV_OK);
    ASSERT_TRUE(a.waitForCode(23));
    ASSERT_TRUE(b.waitForCode(23));
    EXPECT_EQ(a.count(25), 0);  // a reset stream reports no lost connection
}

TEST_F(HttpClient, SynchronousPost) {
    server.route("/addMap.xml", HttpReply::xml("<ok/>"));
    server.route("/setControl.xml", HttpReply::commandStatus(200, "OK", 5, "Cannot run: no channel", "Impossible"));
    const std::string body = "<?xml version=\"1.0\"?>\r\n<setRunState>run</setRunState>\r\n";
    QV_HttpdClient_Response *response = nullptr;
    // The length argument is 0 and the string is sent whole, as the comparison with the posted
    // body and its Content-Length shows. Content type and boundary are passed apart and joined
    // into one header with the boundary in quotes.
    ASSERT_EQ(qv_httpd_client_send_xml_sync(client, "/addMap.xml", body.c_str(), 0, "multipart/mixed", "XyZ", 2000,
                                            &response, 0, 0),
              QV_OK);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->code, 0);
    EXPECT_STREQ(response->body, "<ok/>");
    EXPECT_EQ(response->ownsBody, 1);
    // The caller owns the response and has to free it; freeing also clears the pointer, so it can
    // be used for the next send.
    qv_httpd_client_response_free(&response);
    EXPECT_EQ(response, nullptr);
    auto posted = server.requests("/addMap.xml");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].method, "POST");
    EXPECT_EQ(posted[0].body, body);
    EXPECT_EQ(posted[0].header("Content-Type"), "multipart/mixed; boundary=\"XyZ\"");
    EXPECT_EQ(posted[0].header("Content-Length"), std::to_string(body.size()));

    // A commandStatus code: a failure, or the server's message with the keep flag.
    LogCapture log;
    // The HTTP status is 200, but the commandStatus inside carries code 5. With the keep flag at 0
    // the call fails, leaves no response and logs the server's text with the start of the posted
    // data. With the flag at 1, as below, it returns QV_OK and the text is found in the response.
    EXPECT_EQ(qv_httpd_client_send_xml_sync(client, "/setControl.xml", body.c_str(), 0, nullptr, nullptr, 2000,
                                            &response, 0, 0),
              QV_EXTERNAL_ERROR);
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(log.contains("Request /setControl.xml\n\terror 5 Cannot run: no channel"));
    EXPECT_TRUE(log.contains("Post data: " + std::to_string(body.size()) + " bytes: <?xml"));
    ASSERT_EQ(qv_httpd_client_send_xml_sync(client, "/setControl.xml", body.c_str(), 0, nullptr, nullptr, 2000,
                                            &response, 1, 0),
              QV_OK);
    ASSERT_NE(response, nullptr);
    EXPECT_STREQ(qv_string_get_charptr_or_empty(&response->message), "Cannot run: no channel");
    // No content type was given for this post, so the header falls back to text/xml.
    EXPECT_EQ(server.requests("/setControl.xml")[0].header("Content-Type"), "text/xml");
    qv_httpd_client_response_free(&response);
}

TEST_F(HttpClient, CredentialBodiesNeverReachTheLog) {
    LogCapture log;
    // The 400 makes the request fail, which is when posted data gets into the log. For this post
    // the entry gives the byte count and leaves the content out.
    server.route("/setVideoConfig.xml", HttpReply::commandStatus(400, "Bad Request", 9, "refused", "refusé"));
    Collector collector;
    const std::string secret = "<VideoConfig><password>hunter2</password></VideoConfig>";
    qv_httpd_client_send_xml(client, "/setVideoConfig.xml", secret.c_str(), 0, nullptr, nullptr, 0, Collector::callback,
                             &collector, nullptr, 2000, 0, 0, 0);
    ASSERT_TRUE(collector.waitForEvents(1));
    EXPECT_TRUE(log.contains("Post data: " + std::to_string(secret.size()) + " bytes (not logged)"));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(HttpClient, SynchronousSendsThatCannotBeAnswered) {
    // A closed port and a server that never answers: both end, bounded by the time-out.
    Route silent;
    silent.fault = Fault::NeverAnswer;
    server.route("/silent.xml", silent);
    QV_HttpdClient_Response *response = nullptr;
    auto start = std::chrono::steady_clock::now();
    // The keep flag is 1, so the time-out comes back as QV_OK with code 6 in the response. Callers
    // that set the flag have to look at the response's code and not just at the return value.
    EXPECT_EQ(qv_httpd_client_send_xml_sync(client, "/silent.xml", nullptr, 0, nullptr, nullptr, 200, &response, 1, 0),
              QV_OK);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->code, 6);
    qv_httpd_client_response_free(&response);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    QV_HttpdClient *closed = nullptr;
    int port = server.port();
    {
        // This server lives just for the block. Its port was certainly free to bind, and once the
        // block ends nobody listens there.
        qvtest::TestServer gone;
        port = gone.port();
    }
    // Creating a client succeeds with nobody listening on the port; the failure shows at the first
    // send.
    ASSERT_EQ(qv_httpd_client_create(&closed, "127.0.0.1", port, nullptr, nullptr, 0, 0, QV_LANG_EN_US), QV_OK);
    EXPECT_EQ(
        qv_httpd_client_send_xml_sync(closed, "/getServerInfo.xml", nullptr, 0, nullptr, nullptr, 500, &response, 0, 0),
        QV_EXTERNAL_ERROR);
    EXPECT_EQ(response, nullptr);
    // The same failure with the keep flag: code 1 and its text in a response, where the call above
    // gave an error and a null pointer.
    EXPECT_EQ(
        qv_httpd_client_send_xml_sync(closed, "/getServerInfo.xml", nullptr, 0, nullptr, nullptr, 500, &response, 1, 0),
        QV_OK);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->code, 1);
    EXPECT_STREQ(qv_string_get_charptr_or_empty(&response->message), "Failed to connect to http server.");
    qv_httpd_client_response_free(&response);
    qv_httpd_client_delete(&closed);
}

TEST_F(HttpClient, DeleteStopsEverythingAndNoCallbackFollows) {
    Route silent;
    silent.fault = Fault::NeverAnswer;
    server.route("/silent.xml", silent);
    server.route("/streamResults.xml", Route::streaming({HttpReply::xml("<s/>")}));
    // The flag is raised after the delete has returned, so events delivered while it is still at
    // work are allowed. Both values are atomic because the callbacks do not run on the test's
    // thread.
    std::atomic<bool> deleted{false};
    std::atomic<int> late{0};
    Collector plain;
    Collector stream;
    auto watch = [&](const ClientEvent &) {
        if (deleted.load()) late.fetch_add(1);
    };
    // The hook is set before the requests are sent, so no event can arrive without passing it.
    plain.onEvent = watch;
    stream.onEvent = watch;
    get("/silent.xml", &plain, 60000);
    get("/streamResults.xml?status", &stream, 60000, 1, 3);
    ASSERT_TRUE(server.waitForStreams("/streamResults.xml", 1, 5000));
    // Both requests must have reached the server before the delete, so that it meets a plain
    // request stuck waiting and an open stream, not work that has yet to begin.
    ASSERT_TRUE(server.waitForRequests(1, 5000, "/silent.xml"));
    auto start = std::chrono::steady_clock::now();
    qv_httpd_client_delete(&client);
    deleted = true;
    EXPECT_EQ(client, nullptr);
    // The requests have time-outs of 60 seconds, so finishing within 5 shows that the delete
    // breaks off the waits and does not sit them out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * kSecondMs));
    EXPECT_EQ(late.load(), 0);
    qv_httpd_client_delete(&client);  // a cleared pointer does nothing
}

// Resetting all streams also ends plain requests that are still waiting. Such a request gets code
// 7, exactly once, where a stream gets 23.
TEST_F(HttpClient, PlainRequestsAnswerOnceWhenReset) {
    Route silent;
    silent.fault = Fault::NeverAnswer;
    server.route("/silent.xml", silent);
    Collector collector;
    get("/silent.xml", &collector, 60000);
    ASSERT_TRUE(server.waitForRequests(1, 5000, "/silent.xml"));
    qv_httpd_client_reset_all_streams(client);
    ASSERT_TRUE(collector.waitForEvents(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * kSecondMs));
    ASSERT_EQ(collector.codes(), std::vector<int>{7});
    EXPECT_EQ(collector.events()[0].message, "Connection aborted");
}

TEST_F(HttpClient, RawModesSkipTheChecksAndTheNegotiation) {
    HttpReply bare;
    // The reply has neither Content-Type nor Content-Length, which would give codes 17 and 10 in
    // the normal mode. Here everything after the blank line is the body.
    bare.raw = "HTTP/1.1 200 OK\r\nX-Any: 1\r\n\r\nraw bytes";
    server.route("/raw.xml", bare);
    HttpReply noContent;
    noContent.raw = "HTTP/1.1 204 No Content\r\n\r\n";
    server.route("/empty.xml", noContent);
    server.route("/refused.xml", HttpReply::commandStatus(403, "Forbidden", 4, "no", "non"));
    QV_HttpdClient *raw = nullptr;
    // Both mode flags are set and credentials are given. No request for the authentication types
    // is made, so the client sends the Basic header with the page request itself.
    ASSERT_EQ(qv_httpd_client_create(&raw, "127.0.0.1", server.port(), "admin", "secret", 1, 1, QV_LANG_EN_US), QV_OK);
    struct Case {
        const char *page;
        int code;
        const char *body;
        const char *message;
    };
    const Case cases[] = {
        {"/raw.xml", 0, "raw bytes", ""}, {"/empty.xml", 0, "", ""}, {"/refused.xml", 22, "", "403 Forbidden"}};
    for (const Case &c : cases) {
        Collector collector;
        qv_httpd_client_send_xml(raw, c.page, nullptr, 0, nullptr, nullptr, 0, Collector::callback, &collector, nullptr,
                                 2000, 0, 0, 0);
        ASSERT_TRUE(collector.waitForEvents(1)) << c.page;
        ClientEvent e = collector.events()[0];
        EXPECT_EQ(e.code, c.code) << c.page;
        EXPECT_EQ(e.body, c.body) << c.page;
        EXPECT_EQ(e.message, c.message) << c.page;
    }
    qv_httpd_client_delete(&raw);
    EXPECT_EQ(server.requestCount(QV_HTTPD_AUTH_TYPES_PAGE), 0u);
    EXPECT_EQ(server.requests("/raw.xml")[0].header("Authorization"), "Basic YWRtaW46c2VjcmV0");
}

// Wrong arguments are refused by the return value and a log line that names the one at fault. The
// capture has to exist before the calls, and the failed creates leave nothing to delete.
TEST_F(HttpClient, ArgumentChecks) {
    LogCapture log;
    Collector collector;
    QV_HttpdClient *made = nullptr;
    EXPECT_EQ(qv_httpd_client_create(nullptr, "h", 1, nullptr, nullptr, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_httpd_client_create(&made, nullptr, 1, nullptr, nullptr, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_httpd_client_create(&made, "h", 0, nullptr, nullptr, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad client parameter"));
    EXPECT_TRUE(log.contains("Bad server host parameter"));
    EXPECT_TRUE(log.contains("Bad server port parameter"));
    EXPECT_EQ(qv_httpd_client_send_xml(nullptr, "/a", nullptr, 0, nullptr, nullptr, 0, Collector::callback, &collector,
                                       nullptr, 1000, 0, 0, 0),
              QV_BAD_PARAMETER);
    EXPECT_EQ(qv_httpd_client_send_xml(client, nullptr, nullptr, 0, nullptr, nullptr, 0, Collector::callback,
                                       &collector, nullptr, 1000, 0, 0, 0),
              QV_BAD_PARAMETER);
    EXPECT_EQ(qv_httpd_client_send_xml(client, "/a", nullptr, 0, nullptr, nullptr, 0, nullptr, &collector, nullptr,
                                       1000, 0, 0, 0),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_httpd_client_send_xml: NULL client parameter"));
    EXPECT_TRUE(log.contains("Bad page parameter"));
    EXPECT_TRUE(log.contains("Bad callback parameter"));
    EXPECT_EQ(qv_httpd_client_request_reset_streaming(nullptr), QV_BAD_PARAMETER);
}

// Reply heads that could be read two ways, served by the test server, end as a bad head.
TEST_F(HttpClient, AmbiguousReplyHeadsAreRefused) {
    // The first head has both a transfer encoding and a length, the second has two different
    // lengths, and the third ends a header line with a bare line feed before what could be a
    // second reply.
    const char *const heads[] = {
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4\r\nContent-Length: 40\r\n\r\n",
        ("HTTP/1.1 200 OK\r\nContent-Type: text/xml\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
         "Content-Length: 4\r\n\r\n"),
    };
    std::vector<Collector> collectors(3);
    for (int i = 0; i < 3; ++i) {
        HttpReply reply;
        // The four bytes of "<a/>" match the length of 4 found in each head. A client that settled
        // for that reading would deliver the body with code 0, so the test would notice.
        reply.raw = std::string(heads[i]) + "<a/>";
        const std::string page = "/ambiguous" + std::to_string(i) + ".xml";
        server.route(page, reply);
        get(page.c_str(), &collectors[static_cast<size_t>(i)]);
    }
    for (Collector &collector : collectors) {
        ASSERT_TRUE(collector.waitForEvents(1));
        EXPECT_EQ(collector.codes(), std::vector<int>{QV_HTTPD_BAD_HEADER_END});
    }
}

namespace {

// A peer on a loopback port that answers every connection with a reply written one byte at a
// time, gapMs apart, until it is written or the client goes.
class DrippingPeer {
public:
    // The port in the address is 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the constructor returns, so a client can connect as soon as it knows
    // the port.
    DrippingPeer(std::string reply, int gapMs) : reply_(std::move(reply)), gapMs_(gapMs) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        // Started last, in the body, when all members have their initial values. In the
        // initialiser list the thread could run before stop_ and sent_, which are declared after
        // it, were set.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is joined before the listener is closed, so serve never polls a closed
    // descriptor. It looks at stop_ between bytes and after each poll.
    ~DrippingPeer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    size_t sent() const { return sent_; }

private:
    // Serves one connection at a time; a further client waits in the listen queue until the
    // current reply is finished or given up.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms limit brings the loop back to stop_ when nobody connects; a blocking
            // accept would hold up the destructor.
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            // The request is read once and ignored. Closing a socket with unread data can reset
            // the connection and lose the end of the reply.
            char request[4096];
            (void)recv(fd, request, sizeof request, 0);
            for (size_t i = 0; i < reply_.size() && !stop_; ++i) {
                // When the client has gone the send fails and the loop ends. Without MSG_NOSIGNAL
                // the broken connection would raise SIGPIPE and end the whole test program.
                if (send(fd, &reply_[i], 1, MSG_NOSIGNAL) != 1) break;
                // Starts again at 1 with each connection, so sent() speaks of the latest one.
                sent_ = i + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs_));
            }
            close(fd);
        }
    }
    std::string reply_;
    int gapMs_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
};

}  // namespace

// A server that drips its reply a byte at a time, each just inside the read time-out: a plain
// request ends as timed out once its whole-reply deadline has passed (here ten of the client's
// seconds, 200 ms, against first response and four reads, 1 s), with most of the reply unsent;
// a stream keeps the per-read rule and takes its slow reply whole.
TEST_F(HttpClient, DrippedRepliesMeetTheWholeReplyDeadline) {
    const std::string body(400, 'd');
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    DrippingPeer peer(reply, 10);  // 5 s for the whole reply
    QV_HttpdClient *direct = nullptr;
    ASSERT_EQ(qv_httpd_client_create(&direct, "127.0.0.1", peer.port(), nullptr, nullptr, 1, 0, QV_LANG_EN_US),
              QV_OK);
    Collector plain;
    ASSERT_EQ(qv_httpd_client_send_xml(direct, "/drip.xml", nullptr, 0, nullptr, nullptr, 0, Collector::callback,
                                       &plain, nullptr, 200, -1, 0, 200),
              QV_OK);
    ASSERT_TRUE(plain.waitForEvents(1, 10000));
    EXPECT_EQ(plain.codes(), std::vector<int>{QV_HTTPD_NO_RESPONSE});
    // The reply has 64 bytes of head and 400 of body, so the limit is 232. In 200 ms at 10 ms a
    // byte about 20 go out, which leaves ample room on a slow machine.
    EXPECT_LT(peer.sent(), reply.size() / 2) << "ended by the deadline, not by the end of the reply";

    Collector stream;
    QV_HttpdClient_Request *handle = nullptr;
    ASSERT_EQ(qv_httpd_client_send_xml(direct, "/drip.xml", nullptr, 0, nullptr, nullptr, 1, Collector::callback,
                                       &stream, &handle, 200, 60, 0, 200),
              QV_OK);
    ASSERT_TRUE(stream.waitForCode(0, 1, 20000));
    ClientEvent delivered;
    // The stream may connect again and take the reply once more, so this keeps the last delivery;
    // each one carries the same body.
    for (const ClientEvent &e : stream.events())
        if (e.code == 0) delivered = e;
    EXPECT_EQ(delivered.body, body);
    qv_httpd_client_request_reset_streaming(handle);
    ASSERT_TRUE(stream.waitForCode(23, 1, 10000));
    // The client goes before the collectors and the peer, which are destroyed at the end of the
    // body.
    qv_httpd_client_delete(&direct);
}
