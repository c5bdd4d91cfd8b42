#pragma once
// An in-process HTTP/1.1 server on 127.0.0.1 (any free port) for the client, parser and application tests.
//
//   qvtest::TestServer server;                       // listening at once; server.port()
//   server.route("/getServerInfo.xml", qvtest::HttpReply::fixture("http/server_info.xml"));
//   ... point a client at 127.0.0.1:server.port() ...
//   server.waitForRequests(1, 2000);
//   EXPECT_EQ(server.requests()[0].header("Host"), ...);
//
// Routes map a request target to replies: the target with its query is looked up first, then the path
// alone, then the default route (a 404 with a commandStatus body). A route's reply may also be made per
// request by a callback (Route::answer), and an observer sees every request as it is logged, so that a
// test or a program can keep what it was sent and answer with it. Every request is logged with its method,
// target, headers in order, body and connection number. A route can stream (its replies are followed by
// replies pushed while the connection stays open), drop the connection after some replies, stall, close
// before answering, never answer, write byte by byte, or ask for authorization, which the server then
// checks itself (Basic, and both SHA-1 token schemes: digest recomputed, creation time within a window,
// nonces never accepted twice, the enciphered password deciphered with the program's key).
// All methods may be called from any thread. Waits are bounded by their time-out.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

struct HttpHeader {
    std::string name;
    std::string value;
};

// One complete reply as it goes on the wire.
struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "text/xml";
    std::string body;
    std::vector<HttpHeader> headers;   // after Content-Type and Content-Length
    bool sendContentType = true;
    bool sendContentLength = true;
    std::string contentLengthText;     // sent in place of the body's length when not empty
    std::string statusLine;            // replaces "HTTP/1.1 <status> <reason>" when not empty
    std::string lineEnd = "\r\n";      // of every head line
    std::string raw;                   // when not empty, these exact bytes and nothing else

    std::string bytes() const;
    // The head alone (everything before the body; all of raw when raw is set).
    std::string head() const;

    static HttpReply xml(std::string body, int status = 200, std::string reason = "OK");
    // 200 with Content-Length 0 and a content type holding "keep-alive".
    static HttpReply keepAlive();
    // 200 with a short "<keep_alive/>" body.
    static HttpReply keepAliveBody();
    // 200 (or the status) with a file below $QV_TEST_FIXTURES as body; the test fails when it is missing.
    static HttpReply fixture(const std::string &relativePath, int status = 200, std::string reason = "OK");
    // A commandStatus body: <commandStatus code="..."><message>..</message><messageAlt>..</messageAlt>.
    // Empty texts leave their element out.
    static HttpReply commandStatus(int status, std::string reason, int code, const std::string &message,
                                   const std::string &messageAlt);
    // The negotiation reply: "authType" and "language" elements in the order given.
    static HttpReply authTypes(const std::vector<std::string> &schemes, const std::vector<std::string> &languages);
};

enum class Fault {
    None,
    CloseBeforeReply,   // read the request, close without a byte
    NeverAnswer,        // read the request, then silence until the client goes
    ByteByByte,         // each reply head written one byte per send
    StallAfterHead,     // the first reply's head and half its body, then silence
};

// What a route demands of the Authorization line.
enum class Auth {
    None,
    Basic,
    Token,          // "UsernameTokenSHA1"
    TokenPassword,  // "UsernamePasswordSHA1"
    Any,            // any of the three, checked
};

struct LoggedRequest;

struct Route {
    std::vector<HttpReply> replies;  // written back to back; then the connection closes unless streaming
    bool stream = false;             // stays open for push()
    int delayMs = 0;                 // before the first reply
    int intervalMs = 0;              // between replies
    int closeAfter = -1;             // close after this many replies (pushes included); -1 never
    Fault fault = Fault::None;
    Auth auth = Auth::None;
    // When set, the one reply is made by this callback for each request (on the connection's thread),
    // in place of replies.
    std::function<HttpReply(const LoggedRequest &request)> answer = nullptr;

    static Route reply(HttpReply reply);
    static Route streaming(std::vector<HttpReply> first = {});
    static Route answering(std::function<HttpReply(const LoggedRequest &request)> answer);
};

struct LoggedRequest {
    std::string method;
    std::string target;    // path with query
    std::string path;
    std::string query;     // after '?', without it
    std::string version;   // "HTTP/1.1"
    std::vector<HttpHeader> headers;
    std::string head;      // the raw head with its empty line
    std::string body;
    int connection = 0;    // 1, 2, ... in the order of acceptance
    int64_t atMs = 0;      // since the server started
    std::string authError; // why the authorization was refused, empty when accepted or not asked

    // First value of the header (name without case), "" when absent.
    std::string header(const std::string &name) const;
    bool hasHeader(const std::string &name) const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int port() const { return port_; }

    void route(const std::string &target, Route route);
    void route(const std::string &target, HttpReply reply) { route(target, Route::reply(std::move(reply))); }
    void setDefault(Route route);

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requests(const std::string &path) const;
    size_t requestCount(const std::string &path = std::string()) const;
    // Waits until at least count requests (of the path, or of any) were logged.
    bool waitForRequests(size_t count, int timeoutMs, const std::string &path = std::string()) const;
    void clearLog();
    int connections() const;

    // Streams: connections of a streaming route that are still open, listed as soon as their request is
    // logged and no longer once dropped (or closed after closeAfter replies).
    int openStreams(const std::string &path) const;
    bool waitForStreams(const std::string &path, int count, int timeoutMs) const;
    // Sends a reply on every open stream of the path; on a stream whose route's own replies have not all
    // gone out yet, it follows them.
    void push(const std::string &path, const HttpReply &reply);
    // Closes every open stream of the path.
    void dropStreams(const std::string &path);

    // While refusing, nothing listens on the port (connects are refused); then it listens again on it.
    void refuseConnections(bool refuse);

    // Called with every request once it is logged, before it is answered (on the connection's thread;
    // null removes it). The observer must not call back into this server's waits.
    void observe(std::function<void(const LoggedRequest &request)> observer);
    // Connection threads not yet joined (each is joined once its connection has ended).
    size_t liveThreads() const;

    void setCredentials(const std::string &user, const std::string &password);
    // Creation times accepted: this many seconds either side of now (default 300).
    void setTokenWindowSeconds(int seconds);

private:
    struct Connection;
    struct Stream;

    void listen_loop();
    bool open_listener(int port);
    void serve(std::shared_ptr<Connection> connection);
    bool read_request(Connection &connection, LoggedRequest *request);
    std::shared_ptr<const Route> find_route(const std::string &target, const std::string &path) const;
    std::string check_auth(Auth auth, const LoggedRequest &request);
    bool write_reply(Connection &connection, const HttpReply &reply, Fault fault);
    void write_pushed(const std::shared_ptr<Stream> &stream, const HttpReply &reply);
    void wait_until_gone(Connection &connection);
    int64_t elapsed_ms() const;
    // Joins the connection threads that have ended.
    void reap_threads();

    int port_ = 0;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread listenThread_;
    int64_t startedMs_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<const Route>> routes_;
    std::shared_ptr<const Route> defaultRoute_;
    std::vector<LoggedRequest> log_;
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    std::list<Worker> workers_;  // one per connection; joined by the listening thread once done
    std::function<void(const LoggedRequest &request)> observer_;
    std::vector<std::shared_ptr<Connection>> open_;
    std::vector<std::shared_ptr<Stream>> streams_;
    int accepted_ = 0;
    bool refusing_ = false;
    std::string user_;
    std::string password_;
    int tokenWindowSecs_ = 300;
    std::set<std::string> seenNonces_;
};

// python3's http.server serving a folder on a free loopback port, for tests against a server nobody here
// wrote. available() is false (with the reason) when python3 cannot be started.
class PythonHttpServer {
public:
    explicit PythonHttpServer(const std::string &folder);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer &) = delete;
    PythonHttpServer &operator=(const PythonHttpServer &) = delete;

    bool available() const { return port_ > 0; }
    const std::string &reason() const { return reason_; }
    int port() const { return port_; }

private:
    int pid_ = -1;
    int port_ = 0;
    std::string reason_;
};

// The fixture folder ($QV_TEST_FIXTURES) and a file's contents ("" with a test failure when missing).
std::string fixture_folder();
std::string read_fixture(const std::string &relativePath);

}  // namespace qvtest
