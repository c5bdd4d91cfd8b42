// Plain requests against python3's http.server (HTTP/1.0 replies with "Content-type" and
// "Content-Length"), a server nobody here wrote.
#include <gtest/gtest.h>

#include <string>

#include "ClientTestSupport.h"
#include "TestServer.h"
#include "Watchdog.h"
#include "server/QVHttpdClient.h"

namespace {

// One server is shared by the whole suite, while each test gets its own client. SetUpTestSuite
// runs before the first SetUp, so SetUp can use peer without a null check.
class PythonPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new qvtest::PythonHttpServer(qvtest::fixture_folder() + "/http/peer"); }
    static void TearDownTestSuite() {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override {
        // A skip returns from SetUp before the client exists; the test body is then not run, but
        // TearDown still is, with client null.
        if (!peer->available()) GTEST_SKIP() << "SKIPPED: no python3 http.server peer (" << peer->reason() << ")";
        // The setting takes no client, so it would carry over into later tests if TearDown did not
        // put 1000 back.
        qv_httpd_client_set_second_ms(20);
        ASSERT_EQ(qv_httpd_client_create(&client, "127.0.0.1", peer->port(), nullptr, nullptr, 0, 0, QV_LANG_EN_US),
                  QV_OK);
    }
    void TearDown() override {
        qv_httpd_client_delete(&client);
        qv_httpd_client_set_second_ms(1000);
    }
    // Sends a request without a body and turns the callback into a return value: the collector
    // waits for one event, and exactly one is expected. A default event is returned when none
    // came, so events[0] is not read from an empty list.
    ClientEvent get(const char *page) {
        Collector collector;
        EXPECT_EQ(qv_httpd_client_send_xml(client, page, nullptr, 0, nullptr, nullptr, 0, Collector::callback,
                                           &collector, nullptr, 5000, 0, 0, 0),
                  QV_OK);
        EXPECT_TRUE(collector.waitForEvents(1, 10000));
        auto events = collector.events();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? ClientEvent() : events[0];
    }

    static qvtest::PythonHttpServer *peer;
    Watchdog watchdog{60000, "python peer test"};
    QV_HttpdClient *client = nullptr;
};

qvtest::PythonHttpServer *PythonPeer::peer = nullptr;

}  // namespace

TEST_F(PythonPeer, FilesAndMissingPages) {
    struct Case {
        const char *page;
        const char *file;
        int code;
        int status;
    };
    const Case cases[] = {
        {"/server_info.xml", "http/peer/server_info.xml", 0, 200},
        {"/picture.jpg", "http/peer/picture.jpg", 0, 200},  // larger than the first reply buffer
        {"/missing.xml", nullptr, 22, 404},
    };
    for (const Case &c : cases) {
        ClientEvent e = get(c.page);
        EXPECT_EQ(e.code, c.code) << c.page << ": " << e.message;
        EXPECT_EQ(e.httpStatus, c.status) << c.page;
        if (c.file != nullptr) {
            EXPECT_TRUE(e.body == qvtest::read_fixture(c.file)) << c.page;
            EXPECT_FALSE(e.contentType.empty()) << c.page;
        } else {
            // With position 0, rfind can match only at the start, so the message must begin with
            // 404.
            EXPECT_EQ(e.message.rfind("404", 0), 0u) << e.message;
        }
    }
}

TEST_F(PythonPeer, SynchronousGet) {
    QV_HttpdClient_Response *response = nullptr;
    ASSERT_EQ(qv_httpd_client_send_xml_sync(client, "/server_info.xml", nullptr, 0, nullptr, nullptr, 5000, &response,
                                            0, 0),
              QV_OK);
    // Stops the test on null, since the next lines read through the pointer.
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(std::string(response->body, static_cast<size_t>(response->bodyLength)),
              qvtest::read_fixture("http/peer/server_info.xml"));
    qv_httpd_client_response_free(&response);
}
