// The golden replies served by the test server and read through the real HTTP client, then parsed.
#include <gtest/gtest.h>

#include <string>

#include "ReplyTestSupport.h"
#include "TestServer.h"
#include "config/SystemConfig.h"
#include "domain/Image.h"
#include "server/QVHttpdClient.h"
#include "server/QVXmlParse.h"
#include "server/QvXmlParse2.h"

namespace {

using qvtest::HttpReply;

// Each test gets a loopback server that answers fixed pages from fixture files and a client
// already pointed at its port. A test calls fetch for the raw body and hands the bytes to the
// parser it wants to check, so the transport and the parser are exercised together.
class ServedReplies : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // The call names no client, so the value would outlast this test; TearDown sets 1000
        // again.
        qv_httpd_client_set_second_ms(20);
        const char *routes[][2] = {
            {"/getServerInfo.xml", "server/server_info_5_24.xml"},
            {"/userPermissions.xml", "server/user_permissions.xml"},
            {"/getSupportedZones.xml", "server/supported_zones_5_24.xml"},
            {"/getSupportedEvents.xml", "server/supported_events_5_24.xml"},
            {"/getProductInfo.xml", "server/product_info.xml"},
            {"/getDatabaseProperties.xml", "server/database_properties.xml"},
            {"/getHaldenAdminInfo.xml", "server/halden_admin_info.xml"},
        };
        for (const auto &route : routes) server.route(route[0], HttpReply::fixture(route[1]));
        // The picture reply needs its own content type, because the header has to name the
        // boundary that separates the parts of the body.
        HttpReply picture = HttpReply::fixture("server/image_multipart.bin");
        picture.contentType = "multipart/mixed; boundary=kelvaraPart";
        server.route("/getImage.xml", picture);
        // A failed ASSERT here makes gtest skip the test body, yet TearDown still runs.
        ASSERT_EQ(qv_httpd_client_create(&client, "127.0.0.1", server.port(), nullptr, nullptr, 1, 0, QV_LANG_EN_US),
                  QV_OK);
    }
    void TearDown() override {
        // The server is a member and is destroyed after TearDown, so the client goes away while
        // its peer still exists.
        qv_httpd_client_delete(&client);
        qv_httpd_client_set_second_ms(1000);
        RegistryTest::TearDown();
    }

    // The body of a GET through the client.
    std::string fetch(const char *page) {
        // The response belongs to the caller, so the body is copied out before the free. The copy
        // uses bodyLength because the picture's bytes may contain zeros. EXPECT is used since
        // ASSERT cannot stand in a function that returns a value.
        QV_HttpdClient_Response *response = nullptr;
        std::string body;
        EXPECT_EQ(qv_httpd_client_send_xml_sync(client, page, nullptr, 0, nullptr, nullptr, 5000, &response, 0, 0),
                  QV_OK);
        if (response != nullptr) {
            EXPECT_EQ(response->code, 0) << page;
            if (response->body != nullptr) body.assign(response->body, static_cast<size_t>(response->bodyLength));
            qv_httpd_client_response_free(&response);
        }
        return body;
    }

    qvtest::TestServer server;
    // Null until SetUp creates it, which gives TearDown a defined pointer even when SetUp stops
    // early.
    QV_HttpdClient *client = nullptr;
};

TEST_F(ServedReplies, EveryLoadAnswerParsesAfterTheWire) {
    std::string body = fetch("/getServerInfo.xml");
    CKtrServerInfo info;
    ASSERT_EQ(info.ParseServerInfo(body.data(), body_length(body)), 0);
    // The version is packed as major * 256 + minor: 5 * 256 + 24 = 1304.
    EXPECT_EQ(info.GetServerVersion(), 1304);
    EXPECT_TRUE(info.IsMultiviewSupported());

    body = fetch("/userPermissions.xml");
    QV_UserPermissions permissions{};
    ASSERT_EQ(qv_user_config_parse_userpermissions_xml(&permissions, body.data(), body_length(body)), QV_OK);
    EXPECT_EQ(permissions.writeConfig, 1);

    body = fetch("/getSupportedZones.xml");
    ASSERT_EQ(qv_xml_parse_supported_zones(body.data(), body_length(body), nullptr), QV_OK);
    EXPECT_EQ(qv_zone_type_get_count(), 4);

    body = fetch("/getSupportedEvents.xml");
    int changes = 0;
    ASSERT_EQ(qv_xml_parse_supported_events(body.data(), body_length(body), 1, &changes, nullptr, nullptr), QV_OK);
    EXPECT_TRUE(qv_event_is_valid_type(210));
    // The events parser must have let go of the registry lock by the time it returns.
    EXPECT_TRUE(event_registry_lock_is_free());

    body = fetch("/getProductInfo.xml");
    ASSERT_EQ(qv_xml_parse_product_info(body.data(), body_length(body), nullptr), QV_OK);
    EXPECT_TRUE(qv_product_type_exists(33));

    // The next two answers fill this one configuration, so its values are checked after both were
    // parsed.
    _qv_system_config *config = nullptr;
    ASSERT_EQ(qv_system_config_init(&config), QV_OK);
    body = fetch("/getDatabaseProperties.xml");
    EXPECT_EQ(qv_xml_parse_database_properties(body.data(), body_length(body), config, nullptr, nullptr, nullptr), QV_OK);
    body = fetch("/getHaldenAdminInfo.xml");
    EXPECT_EQ(qv_xml_parse_halden_admin_info(body.data(), body_length(body), config, nullptr, nullptr), QV_OK);
    EXPECT_EQ(qv_system_config_get_db_port(config), 5433);
    // XML text cannot hold a bare ampersand, so the plain character shows that the parser undid
    // the escape.
    EXPECT_STREQ(qv_system_config_get_dvr_admin_password(config), "s3cret&pass");
    qv_system_config_finish(&config);

    body = fetch("/getImage.xml");
    QV_Image picture;
    qv_image_init_real(&picture, nullptr, 0, nullptr, 1);
    QV_Time time{};
    int camera = 0, scale = 0, type = 0, found = 0;
    EXPECT_EQ(qv_xml_parse_image(body.data(), body_length(body), &picture, &time, &camera, &scale, &type, &found), QV_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(qv_image_get_width(&picture), 97);
    EXPECT_EQ(camera, 4);
    qv_image_finish(&picture);
}

}  // namespace
