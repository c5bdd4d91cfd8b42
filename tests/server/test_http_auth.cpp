// Request authorization: the negotiation, Basic and both token schemes checked by the test server, and the
// language line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "LogCapture.h"
#include "TestServer.h"
#include "Watchdog.h"
#include "server/QVHttpAuth.h"
#include "server/QVHttpdClient.h"

using qvtest::Auth;
using qvtest::HttpReply;
using qvtest::Route;

TEST(HttpAuthLines, Basic) {
    char line[QV_HTTPD_AUTH_LINE_SIZE];
    // The finished line carries its own line end, so it can go into a request head as it stands.
    ASSERT_EQ(qv_httpd_auth_basic_line("admin", "secret", line, sizeof line), QV_OK);
    EXPECT_STREQ(line, "Authorization: Basic YWRtaW46c2VjcmV0\r\n");
    ASSERT_EQ(qv_httpd_auth_basic_line("admin", "", line, sizeof line), QV_OK);
    EXPECT_STREQ(line, "Authorization: Basic YWRtaW46\r\n");  // "admin:"
    // The pair "user:password" takes at most 99 characters.
    const std::string user(49, 'u');
    // 49 + 1 for the colon + 49 makes exactly 99, the longest pair that fits. One more password
    // character makes 100 and is refused.
    EXPECT_EQ(qv_httpd_auth_basic_line(user.c_str(), std::string(49, 'p').c_str(), line, sizeof line), QV_OK);
    LogCapture log;
    EXPECT_EQ(qv_httpd_auth_basic_line(user.c_str(), std::string(50, 'p').c_str(), line, sizeof line),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Username/password too long"));
    // A refusal empties the buffer, so the line built just before cannot be sent by mistake.
    EXPECT_STREQ(line, "");
}

TEST(HttpAuthLines, Language) {
    char line[QV_HTTPD_LANGUAGE_LINE_SIZE];
    ASSERT_EQ(qv_httpd_auth_language_line(QV_LANG_FR_FR, line, sizeof line), QV_OK);
    EXPECT_STREQ(line, "Accept-Language: fr-FR\r\n");
}

TEST(HttpAuthNegotiation, OffersAndChoice) {
    // Schemes are a set of offer flags, and languages have one bit per language id.
    struct Case {
        std::string body;
        QV_Status status;
        int schemes;
        int languages;
    };
    const Case cases[] = {
        {qvtest::read_fixture("http/auth_types_all.xml"), QV_OK,
         QV_HTTPD_OFFER_BASIC | QV_HTTPD_OFFER_TOKEN | QV_HTTPD_OFFER_PASSWORD, 1 << 0 | 1 << 1},
        {qvtest::read_fixture("http/auth_types_unknown.xml"), QV_OK, 0, 1 << 0 | 1 << 2},
        {"<AUTHTYPES><AuthType>basic</AuthType><other><authType>UsernameTokenSHA1</authType></other></AUTHTYPES>",
         QV_OK, QV_HTTPD_OFFER_BASIC, 0},
        {"<authTypes/>", QV_OK, 0, 0},
        {"<serverInfo/>", QV_NOT_FOUND, 0, 0},
        {"not xml", QV_NOT_FOUND, 0, 0},
    };
    // Element names match in either case, and only authType elements directly under the root
    // count: the one inside other adds nothing. An empty authTypes element is a valid answer with
    // no offers, while another root or text that is not XML gives QV_NOT_FOUND.
    for (const Case &c : cases) {
        // Starts with every bit set, so the zeros expected after a failed parse prove that the
        // parser resets the offer itself.
        QV_HttpdAuthOffer offer{-1, -1};
        EXPECT_EQ(qv_httpd_auth_parse_types(c.body.c_str(), static_cast<int>(c.body.size()), &offer), c.status)
            << c.body;
        EXPECT_EQ(offer.schemes, c.schemes) << c.body;
        EXPECT_EQ(offer.languages, c.languages) << c.body;
    }
    const int all = QV_HTTPD_OFFER_BASIC | QV_HTTPD_OFFER_TOKEN | QV_HTTPD_OFFER_PASSWORD;
    // The token scheme wins over the password scheme, and both win over Basic. With no offer at
    // all the preset Basic stays, and a client preset to no authorization keeps that whatever the
    // server offers.
    EXPECT_EQ(qv_httpd_auth_choose(QV_HTTPD_AUTH_BASIC, all), QV_HTTPD_AUTH_USERNAME_TOKEN_SHA1);
    EXPECT_EQ(qv_httpd_auth_choose(QV_HTTPD_AUTH_BASIC, QV_HTTPD_OFFER_BASIC | QV_HTTPD_OFFER_PASSWORD),
              QV_HTTPD_AUTH_USERNAME_PASSWORD_SHA1);
    EXPECT_EQ(qv_httpd_auth_choose(QV_HTTPD_AUTH_BASIC, QV_HTTPD_OFFER_BASIC), QV_HTTPD_AUTH_BASIC);
    EXPECT_EQ(qv_httpd_auth_choose(QV_HTTPD_AUTH_BASIC, 0), QV_HTTPD_AUTH_BASIC);
    EXPECT_EQ(qv_httpd_auth_choose(QV_HTTPD_AUTH_NONE, all), QV_HTTPD_AUTH_NONE);
}

namespace {

// Length in milliseconds that the client is told a second has, so waits counted in seconds pass
// quickly.
constexpr int kSecondMs = 20;

// Gives each test its own server, which accepts admin with "secret" unless the test changes it.
// Tests set the routes first, then connect, then send requests with get.
class HttpAuth : public ::testing::Test {
protected:
    void SetUp() override {
        qv_httpd_client_set_second_ms(kSecondMs);
        server.setCredentials("admin", "secret");
    }
    void TearDown() override {
        // The client goes here, before the server member is destroyed. This also runs after tests
        // that have already deleted their client.
        qv_httpd_client_delete(&client);
        // The setting takes no client and so outlives this fixture; without the reset, later tests
        // would run with short seconds.
        qv_httpd_client_set_second_ms(1000);
    }
    // Overwrites the client pointer, so a test that connects again deletes the earlier client
    // first. A failed assertion here leaves only this helper, not the calling test.
    void connect(const char *user, const char *password, QV_LangId language = QV_LANG_FR_FR) {
        ASSERT_EQ(qv_httpd_client_create(&client, "127.0.0.1", server.port(), user, password, 0, 0, language), QV_OK);
    }
    // A plain GET answered by the route; returns its one event.
    ClientEvent get(const char *page) {
        Collector collector;
        EXPECT_EQ(qv_httpd_client_send_xml(client, page, nullptr, 0, nullptr, nullptr, 0, Collector::callback,
                                           &collector, nullptr, 2000, 0, 0, 0),
                  QV_OK);
        EXPECT_TRUE(collector.waitForEvents(1));
        std::vector<ClientEvent> events = collector.events();
        if (events.empty()) {
            ClientEvent none;
            // ClientEvent starts with code 0, which the tests read as success. The -1 keeps a
            // request that never answered from passing as granted.
            none.code = -1;
            return none;
        }
        return events[0];
    }
    // Puts a page behind an authorization check, so a reply of "<granted/>" shows that the server
    // accepted the header it received.
    void protect(const char *page, Auth auth) {
        Route route = Route::reply(HttpReply::xml("<granted/>"));
        route.auth = auth;
        server.route(page, route);
    }

    // Declared before the server, so it is built first and destroyed last and also covers the time
    // the server takes to stop.
    Watchdog watchdog{60000, "HTTP authorization test"};
    qvtest::TestServer server;
    QV_HttpdClient *client = nullptr;
};

}  // namespace

TEST_F(HttpAuth, SchemesCheckedByTheServer) {
    // What the server announces and what the page demands are set apart, so a client that picks
    // the wrong scheme is refused by the page. The prefix is the expected start of the header
    // value.
    struct Case {
        std::vector<std::string> offered;
        Auth demanded;
        const char *password;
        const char *prefix;
    };
    const Case cases[] = {
        {{"Basic"}, Auth::Basic, "secret", "Basic "},
        {{}, Auth::Basic, "secret", "Basic "},
        {{"Basic", "UsernameTokenSHA1"}, Auth::Token, "secret", "UsernameTokenSHA1 "},
        {{"UsernamePasswordSHA1", "Basic"}, Auth::TokenPassword, "secret", "UsernamePasswordSHA1 "},
        {{"UsernamePasswordSHA1"}, Auth::TokenPassword, "", "UsernamePasswordSHA1 "},
        {{"UsernameTokenSHA1"}, Auth::Token, "", "UsernameTokenSHA1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix + std::string(c.password));
        // The server outlives the cases, so its log is emptied for the count of two requests below
        // to belong to this case alone.
        server.clearLog();
        server.setCredentials("admin", c.password);
        server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes(c.offered, {"fr-FR"}));
        protect("/userPermissions.xml", c.demanded);
        connect("admin", c.password);
        // The server refuses a nonce it saw before.
        for (int i = 0; i < 2; ++i) {
            ClientEvent e = get("/userPermissions.xml");
            EXPECT_EQ(e.code, 0) << e.message;
            EXPECT_EQ(e.body, "<granted/>");
        }
        auto requests = server.requests("/userPermissions.xml");
        ASSERT_EQ(requests.size(), 2u);
        for (const auto &r : requests) {
            EXPECT_EQ(r.authError, "");
            // A search limited to position 0 finds the prefix only at the very start of the value.
            EXPECT_EQ(r.header("Authorization").rfind(c.prefix, 0), 0u) << r.header("Authorization");
        }
        // Tokens are made anew for every connection; the Basic line is the same.
        if (c.demanded == Auth::Basic) {
            EXPECT_EQ(requests[0].header("Authorization"), requests[1].header("Authorization"));
        } else {
            EXPECT_NE(requests[0].header("Authorization"), requests[1].header("Authorization"));
        }
        // The result of a negotiation belongs to the client, so the next case needs a new one to
        // read its own list of schemes.
        qv_httpd_client_delete(&client);
    }
}

TEST_F(HttpAuth, BasicLineIsExact) {
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"Basic"}, {}));
    server.route("/getServerInfo.xml", HttpReply::xml("<serverInfo/>"));
    LogCapture log;
    connect("admin", "secret");
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
    // The value is the Base64 form of "admin:secret", without the line end that the line builder
    // adds.
    EXPECT_EQ(server.requests("/getServerInfo.xml")[0].header("Authorization"), "Basic YWRtaW46c2VjcmV0");
    EXPECT_TRUE(log.contains("takes Basic authorization only"));
}

TEST_F(HttpAuth, WrongPasswordIsRefusedByTheServer) {
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"UsernameTokenSHA1"}, {}));
    protect("/userPermissions.xml", Auth::Token);
    connect("admin", "wrong");
    ClientEvent e = get("/userPermissions.xml");
    // The server did answer, so this is code 22 with an HTTP status, unlike the code 1 of a
    // refused connection.
    EXPECT_EQ(e.code, 22);
    EXPECT_EQ(e.httpStatus, 401);
    // The header was read and only its digest did not match, which rules out a malformed line as
    // the cause of the 401.
    EXPECT_EQ(server.requests("/userPermissions.xml")[0].authError, "wrong digest");
}

TEST_F(HttpAuth, NegotiationRequestCarriesNeitherLine) {
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"Basic"}, {"fr-FR"}));
    server.route("/getServerInfo.xml", HttpReply::xml("<serverInfo/>"));
    connect("admin", "secret");
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
    auto negotiation = server.requests(QV_HTTPD_AUTH_TYPES_PAGE);
    ASSERT_EQ(negotiation.size(), 1u);
    // The negotiation finds out which scheme and language to use, so it goes out before either
    // line can be chosen. The request after it carries both.
    EXPECT_FALSE(negotiation[0].hasHeader("Authorization"));
    EXPECT_FALSE(negotiation[0].hasHeader("Accept-Language"));
    auto request = server.requests("/getServerInfo.xml")[0];
    EXPECT_EQ(request.header("Accept-Language"), "fr-FR");
    EXPECT_TRUE(request.hasHeader("Authorization"));
}

TEST_F(HttpAuth, OneNegotiationForManyRequests) {
    Route slow = Route::reply(HttpReply::authTypes({"UsernameTokenSHA1"}, {}));
    slow.delayMs = 100;  // the others arrive while it runs and wait for it
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, slow);
    protect("/getImage.xml", Auth::Token);
    connect("admin", "secret");
    // Created at full size because each request keeps the address of its own collector.
    std::vector<Collector> collectors(5);
    for (int i = 0; i < 5; ++i) {
        const std::string page = "/getImage.xml?camera=" + std::to_string(i);
        qv_httpd_client_send_xml(client, page.c_str(), nullptr, 0, nullptr, nullptr, 0, Collector::callback,
                                 &collectors[static_cast<size_t>(i)], nullptr, 3000, 0, 0, 0);
    }
    for (Collector &c : collectors) {
        ASSERT_TRUE(c.waitForEvents(1));
        EXPECT_EQ(c.codes(), std::vector<int>{0});
    }
    auto requests = server.requests();
    // One negotiation and five pages. If each waiting request negotiated for itself, there would
    // be up to ten.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].path, QV_HTTPD_AUTH_TYPES_PAGE);
    EXPECT_EQ(server.requestCount(QV_HTTPD_AUTH_TYPES_PAGE), 1u);
    // The five requests share the negotiated scheme but not a token: a nonce used twice would show
    // up as an error here.
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].authError, "") << i;
}

TEST_F(HttpAuth, NegotiationRetriedAfterTheServerWasDown) {
    LogCapture log;
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"UsernameTokenSHA1"}, {}));
    protect("/getServerInfo.xml", Auth::Token);
    connect("admin", "secret");
    // The client is created before the server stops answering; creating it does not negotiate, the
    // first request does.
    server.refuseConnections(true);
    ClientEvent down = get("/getServerInfo.xml");
    EXPECT_EQ(down.code, 1);
    ClientEvent stillDown = get("/getServerInfo.xml");
    EXPECT_EQ(stillDown.code, 1);
    // The negotiation's own failure is logged once, not again while it is retried.
    int negotiationLines = 0;
    for (const std::string &line : log.lines())
        negotiationLines += line.find(" /getAuthTypes.xml\nError 1") != std::string::npos;
    // Two requests failed, yet only one line names the negotiation page.
    EXPECT_EQ(negotiationLines, 1);
    // A failed negotiation goes back to the not-negotiated state with the retry mark set, so the
    // next request tries again. Success moves the state to done and clears the mark.
    EXPECT_EQ(client->negotiationState.load(), QV_HTTPD_NEGOTIATION_NONE);
    EXPECT_EQ(client->negotiationRetry.load(), 1);
    server.refuseConnections(false);
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
    EXPECT_EQ(client->negotiationState.load(), QV_HTTPD_NEGOTIATION_DONE);
    EXPECT_EQ(client->negotiationRetry.load(), 0);
    // The refused attempts never became requests on the server, so only the successful negotiation
    // is counted.
    EXPECT_EQ(server.requestCount(QV_HTTPD_AUTH_TYPES_PAGE), 1u);
}

TEST_F(HttpAuth, ErrorPagesAndUnknownSchemesKeepBasic) {
    // A 404 page naming a token scheme is not read for schemes; the preset Basic goes out.
    Route notFound =
        Route::reply(HttpReply::xml("<authTypes><authType>UsernameTokenSHA1</authType></authTypes>", 404, "Not Found"));
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, notFound);
    protect("/a.xml", Auth::Basic);
    connect("admin", "secret");
    // The page demands Basic, so code 0 proves that the token scheme named in the error page was
    // not taken up.
    EXPECT_EQ(get("/a.xml").code, 0);
    qv_httpd_client_delete(&client);

    // This reply is well formed but offers no scheme the parser knows, which leaves the scheme set
    // empty and the preset Basic in place.
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::fixture("http/auth_types_unknown.xml"));
    connect("admin", "secret");
    EXPECT_EQ(get("/a.xml").code, 0);
}

TEST_F(HttpAuth, WithoutUserNoAuthorizationLine) {
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::fixture("http/auth_types_all.xml"));
    server.route("/getServerInfo.xml", HttpReply::xml("<serverInfo/>"));
    // Without a user the client has no scheme to begin with, and even an offer of all three does
    // not make it choose one. The language line does not depend on the user.
    connect(nullptr, nullptr);
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
    auto request = server.requests("/getServerInfo.xml")[0];
    EXPECT_FALSE(request.hasHeader("Authorization"));
    // "FR-fr" in the reply names the client's language.
    EXPECT_EQ(request.header("Accept-Language"), "fr-FR");
}

// The client speaks fr-FR by the fixture's default and the server offers two others. The request
// still succeeds; it only goes out without a language line, and the mismatch is logged.
TEST_F(HttpAuth, LanguageNotOffered) {
    LogCapture log;
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"Basic"}, {"en-US", "de-DE"}));
    server.route("/getServerInfo.xml", HttpReply::xml("<serverInfo/>"));
    connect("admin", "secret");
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
    EXPECT_FALSE(server.requests("/getServerInfo.xml")[0].hasHeader("Accept-Language"));
    EXPECT_TRUE(
        log.contains("The compiled client Language: fr-FR is not supported by server_ip: 127.0.0.1 and "
                     "server_port: " +
                     std::to_string(server.port())));
}

// A language id outside the catalogue's is never one the server speaks, whatever it offers.
TEST_F(HttpAuth, LanguageOutsideTheCatalogueIsNotOffered) {
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"Basic"}, {"en-US", "fr-FR", "de-DE", "nl-NL",
                                                                           "es-ES", "it-IT", "ja-JP"}));
    server.route("/getServerInfo.xml", HttpReply::xml("<serverInfo/>"));
    // Offered languages are kept as bits, so an id must be checked before it is used as a shift. A
    // shift by 32 is undefined for a 32-bit int, and on x86 it acts as a shift by 0: id 32 would
    // pass for language 0 and 33 for language 1.
    for (QV_LangId language : {-1, int{QV_NUM_LANGUAGES}, 32, 33, 64}) {
        SCOPED_TRACE(language);
        LogCapture log;
        connect("admin", "secret", language);
        EXPECT_EQ(get("/getServerInfo.xml").code, 0);
        EXPECT_EQ(client->serverSpeaksMyLanguage.load(), 0);
        // The server's log grows over the loop, so the last entry is the one that belongs to this
        // language.
        EXPECT_FALSE(server.requests("/getServerInfo.xml").back().hasHeader("Accept-Language"));
        qv_httpd_client_delete(&client);
    }
}

TEST_F(HttpAuth, LinesThatCannotBeBuiltEndTheRequest) {
    LogCapture log;
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"Basic"}, {}));
    // 50 + 1 + 50 is 101 characters, over the 99 that the Basic line takes.
    connect(std::string(50, 'u').c_str(), std::string(50, 'p').c_str());
    ClientEvent e = get("/getServerInfo.xml");
    // The request ends with code 3 before the page is asked for, which is why the server counts no
    // request for it below.
    EXPECT_EQ(e.code, 3);
    EXPECT_TRUE(log.contains("Username/password too long"));
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 0u);
    qv_httpd_client_delete(&client);

    // Long passwords: the digest scheme takes them; the enciphered one passes the head limit.
    const std::string longPassword(400, 'k');
    server.setCredentials("admin", longPassword);
    protect("/getServerInfo.xml", Auth::Any);
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"UsernameTokenSHA1"}, {}));
    connect("admin", longPassword.c_str());
    // A SHA-1 digest has the same length for any password, so 400 characters do not lengthen the
    // line.
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
    qv_httpd_client_delete(&client);
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"UsernamePasswordSHA1"}, {}));
    connect("admin", longPassword.c_str());
    // Here the line grows with the password, and at 400 characters the request ends before it is
    // sent.
    EXPECT_EQ(get("/getServerInfo.xml").code, 3);
    qv_httpd_client_delete(&client);
    // With 200 characters the same scheme fits again. The route still offers only the password
    // scheme, so this checks the limit from the other side.
    const std::string fitting(200, 'k');
    server.setCredentials("admin", fitting);
    connect("admin", fitting.c_str());
    EXPECT_EQ(get("/getServerInfo.xml").code, 0);
}

TEST_F(HttpAuth, UserNameWithALineBreakNeverReachesTheHead) {
    LogCapture log;
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"UsernameTokenSHA1"}, {}));
    // A carriage return and line feed end a header line, so this name would add a header of its
    // own if it were copied into the head as it is.
    connect("admin\r\nX-Injected: 1", "secret");
    EXPECT_EQ(get("/getServerInfo.xml").code, 3);
    for (const qvtest::LoggedRequest &request : server.requests()) EXPECT_FALSE(request.hasHeader("X-Injected"));
    // The request is dropped whole, not sent with a shortened or altered name.
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 0u);
}

TEST_F(HttpAuth, SettersChangeTheNextLine) {
    server.route(QV_HTTPD_AUTH_TYPES_PAGE, HttpReply::authTypes({"UsernameTokenSHA1"}, {}));
    protect("/a.xml", Auth::Token);
    // The password is wrong for the server on purpose: the first request can succeed only if the
    // setter's value is used.
    connect("admin", "old");
    EXPECT_EQ(qv_httpd_client_set_password(client, "secret"), QV_OK);
    EXPECT_EQ(get("/a.xml").code, 0);
    EXPECT_EQ(qv_httpd_client_set_user(client, "someone"), QV_OK);
    // The negotiation is already done by now, so the refusal shows that the line is built from the
    // current user for each request, not kept from the first one.
    EXPECT_EQ(get("/a.xml").code, 22);
}
