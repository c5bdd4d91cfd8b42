// The loopback HTTP test server and the python3 peer.
#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "Base64Decode.h"
#include "TestText.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVhtaccess.h"

// Answers HTTP on the loopback address for tests: a listening thread accepts connections and gives
// each a worker thread, which reads one request, checks its login, logs it and sends the replies
// of the matching route. Streaming routes stay open afterwards so that push can add replies from
// another thread. mutex_ guards the routes, log, streams and workers, and changed_ wakes those
// waiting on them. Each connection has its own lock for its descriptor and writes; where both are
// held, mutex_ is taken first. A python3 http.server child process serves as a second, independent
// peer.
extern char **environ;

namespace qvtest {

namespace {

// A steady clock, so a change of the system time cannot stretch or cut a deadline. Token creation
// times are compared with time() instead, because they are calendar times.
int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Folds ASCII letters by hand, so the result does not depend on the process locale that a test may
// have switched.
bool equals_nocase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Quotes are left as they are, so the result fits element text but not an attribute value.
std::string xml_escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// send may take only part of the data, so it loops until all is handed over. MSG_NOSIGNAL turns a
// client that has gone into a false return instead of a SIGPIPE that would end the test process.
bool send_all(int fd, const char *data, size_t length) {
    while (length > 0) {
        ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Seconds since 1970 of "YYYY-MM-DDThh:mm:ss.mmm" in UTC, or -1.
int64_t parse_created(const std::string &text) {
    int year, month, day, hour, minute, second, millis;
    char tail;
    // The tail character must stay unread: a count of exactly 7 means the seven numbers matched
    // and nothing followed. "2024-01-02T03:04:05.678" has the required 23 characters and gives 7.
    if (text.size() != 23 || sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour, &minute,
                                    &second, &millis, &tail) != 7) {
        return -1;
    }
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC whatever the time zone of the machine. The milliseconds are
    // checked for form but dropped.
    return static_cast<int64_t>(timegm(&fields));
}

// The 20 bytes of a SHA-1 digest become 28 base64 characters, well inside the buffer. length goes
// in as the buffer's size and comes back as the length of the text.
std::string sha1_base64(const std::string &bytes) {
    uint8_t digest[SHA1HashSize];
    qv_sha1(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<unsigned>(bytes.size()), digest);
    char out[64];
    int length = sizeof out;
    qv_base64_encode(digest, SHA1HashSize, out, &length);
    return std::string(out, static_cast<size_t>(length));
}

}  // namespace

// ---- Replies ----

std::string HttpReply::bytes() const {
    // A raw reply replaces head and body together, so body is not sent with it.
    return raw.empty() ? head() + body : raw;
}

// For a raw reply this returns all of its bytes; write_reply relies on that and sends no body
// after it.
std::string HttpReply::head() const {
    if (!raw.empty()) return raw;
    std::string out = statusLine.empty() ? "HTTP/1.1 " + std::to_string(status) + " " + reason : statusLine;
    out += lineEnd;
    if (sendContentType) out += "Content-Type: " + contentType + lineEnd;
    if (sendContentLength) {
        // contentLengthText lets a test announce a length that differs from the real size of the
        // body.
        out += "Content-Length: " + (contentLengthText.empty() ? std::to_string(body.size()) : contentLengthText) +
               lineEnd;
    }
    for (const HttpHeader &h : headers) out += h.name + ": " + h.value + lineEnd;
    out += lineEnd;
    return out;
}

HttpReply HttpReply::xml(std::string body, int status, std::string reason) {
    HttpReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::keepAlive() {
    HttpReply reply;
    reply.contentType = "text/plain; keep-alive";
    return reply;
}

HttpReply HttpReply::keepAliveBody() {
    return xml("<keep_alive/>");
}

HttpReply HttpReply::fixture(const std::string &relativePath, int status, std::string reason) {
    return xml(read_fixture(relativePath), status, std::move(reason));
}

// The status goes on the HTTP status line and the code into the document, so the two can differ.
// An empty message leaves its element out altogether.
HttpReply HttpReply::commandStatus(int status, std::string reason, int code, const std::string &message,
                                   const std::string &messageAlt) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<commandStatus code=\"" + std::to_string(code) + "\">";
    if (!message.empty()) body += "<message>" + xml_escape(message) + "</message>";
    if (!messageAlt.empty()) body += "<messageAlt>" + xml_escape(messageAlt) + "</messageAlt>";
    body += "</commandStatus>\r\n";
    return xml(std::move(body), status, std::move(reason));
}

HttpReply HttpReply::authTypes(const std::vector<std::string> &schemes, const std::vector<std::string> &languages) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<authTypes>";
    for (const std::string &s : schemes) body += "<authType>" + xml_escape(s) + "</authType>";
    for (const std::string &l : languages) body += "<language>" + xml_escape(l) + "</language>";
    body += "</authTypes>\r\n";
    return xml(std::move(body));
}

Route Route::reply(HttpReply reply) {
    Route route;
    route.replies.push_back(std::move(reply));
    return route;
}

// The function runs for each request on the worker thread of its connection and replaces the fixed
// replies. No server lock is held during the call, so it may use the server's own methods, but it
// must guard state it shares with the test.
Route Route::answering(std::function<HttpReply(const LoggedRequest &request)> answer) {
    Route route;
    route.answer = std::move(answer);
    return route;
}

// The given replies go out first; the connection then stays open for push until the client leaves,
// the stream is dropped or closeAfter is reached.
Route Route::streaming(std::vector<HttpReply> first) {
    Route route;
    route.replies = std::move(first);
    route.stream = true;
    return route;
}

// Returns the first header of that name, ignoring case. A missing header and an empty one both
// give an empty string; hasHeader tells them apart.
std::string LoggedRequest::header(const std::string &name) const {
    for (const HttpHeader &h : headers)
        if (equals_nocase(h.name, name)) return h.value;
    return std::string();
}

bool LoggedRequest::hasHeader(const std::string &name) const {
    for (const HttpHeader &h : headers)
        if (equals_nocase(h.name, name)) return true;
    return false;
}

// ---- Server ----

struct TestServer::Connection {
    std::mutex lock;  // fd and writes
    // Set to -1 under the lock when the worker closes it. Other threads check it under the same
    // lock, so they cannot touch a descriptor number that the system has since given to something
    // else.
    int fd = -1;
    int id = 0;
};

// Listed from the moment its request is logged. Replies pushed before the route's own replies went
// out wait in pending and follow them in order; afterwards a push writes at once.
struct TestServer::Stream {
    std::string path;
    std::shared_ptr<Connection> connection;
    int sent = 0;
    // Number of replies after which the connection is closed; negative means no limit.
    int closeAfter = -1;
    // Set under mutex_ in the same step that finds pending empty, so a push either queues before
    // the switch or writes after it.
    bool ready = false;
    std::vector<HttpReply> pending;
};

// The thread starts last, when the pipe and the listener exist. If either fails, the test is
// marked failed and no thread runs; the destructor copes with that through its checks on the
// descriptors and on joinable.
TestServer::TestServer() {
    startedMs_ = monotonic_ms();
    defaultRoute_ = std::make_shared<const Route>(
        Route::reply(HttpReply::commandStatus(404, "Not Found", 404, "No such page", "No such page")));
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "test server: no wake-up pipe";
        return;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // Port 0 lets the system choose a free port, so several servers can run side by side.
    if (!open_listener(0)) {
        ADD_FAILURE() << "test server: cannot listen on 127.0.0.1";
        return;
    }
    listenThread_ = std::thread([this] { listen_loop(); });
}

// The order matters. The listening thread is joined first, so no new worker can appear; then the
// open connections are shut down to wake their workers, and the workers are joined. The pipe and
// the listener are closed last, when no thread uses them.
TestServer::~TestServer() {
    stopping_ = true;
    if (wakeWrite_ >= 0) {
        char byte = 1;
        (void)!write(wakeWrite_, &byte, 1);
    }
    if (listenThread_.joinable()) listenThread_.join();
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto &connection : open_) {
            std::lock_guard<std::mutex> c(connection->lock);
            // Shut down, not closed: the worker wakes from its poll and closes the descriptor
            // itself in finish.
            if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
        }
        // The workers are joined outside mutex_, because each still needs it to leave the lists
        // and mark itself done.
        workers.swap(workers_);
    }
    for (Worker &worker : workers) worker.thread.join();
    std::lock_guard<std::mutex> guard(mutex_);
    if (listener_ >= 0) close(listener_);
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

bool TestServer::open_listener(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    // Lets refuseConnections open the same port again while earlier connections on it still linger
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return false;
    }
    // Reads back the port the system chose; listen_loop passes it in again when it reopens the
    // listener.
    port_ = ntohs(address.sin_port);
    listener_ = fd;
    return true;
}

int64_t TestServer::elapsed_ms() const {
    return monotonic_ms() - startedMs_;
}

void TestServer::reap_threads() {
    std::list<Worker> ended;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // The successor is fetched before the splice, which moves the node into the other list
            // and would lead the loop there.
            auto next = std::next(it);
            if (it->done) ended.splice(ended.end(), workers_, it);
            it = next;
        }
    }
    // Each has marked itself done as its last act: the joins are short.
    for (Worker &worker : ended) worker.thread.join();
}

// Counts ended workers too until the listening thread has joined them, so a test should allow for
// a short delay after the last connection closes.
size_t TestServer::liveThreads() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return workers_.size();
}

// The worker copies the observer under the lock and calls it after letting go, so the observer may
// use the server. A request already past that copy still reaches the previous observer.
void TestServer::observe(std::function<void(const LoggedRequest &request)> observer) {
    std::lock_guard<std::mutex> guard(mutex_);
    observer_ = std::move(observer);
}

// Each round joins ended workers, opens or closes the listener as refusing_ asks, then polls for
// at most 20 ms. The wake-up pipe cuts that wait short on a stop or a change of refusing_.
void TestServer::listen_loop() {
    while (!stopping_) {
        reap_threads();
        int listener;
        {
            // Only this thread opens and closes the listening socket.
            std::lock_guard<std::mutex> guard(mutex_);
            // With the listening socket closed, the system itself turns connection attempts away,
            // just as when no server runs. changed_ tells refuseConnections that the switch is
            // done.
            if (refusing_ && listener_ >= 0) {
                close(listener_);
                listener_ = -1;
                changed_.notify_all();
            } else if (!refusing_ && listener_ < 0) {
                if (!open_listener(port_)) ADD_FAILURE() << "test server: cannot listen again on port " << port_;
                changed_.notify_all();
            }
            listener = listener_;
        }
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {listener, POLLIN, 0}};
        // While refusing, only the pipe is polled, because there is no listener in the second
        // entry.
        int ready = poll(fds, listener >= 0 ? 2 : 1, 20);
        if (stopping_) break;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            // Empties the pipe; otherwise it would stay readable and each later poll would return
            // at once.
            char drain[16];
            (void)!read(wakeRead_, drain, sizeof drain);
        }
        if (ready <= 0 || listener < 0 || !(fds[1].revents & POLLIN)) continue;
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int on = 1;
        // Small writes leave at once instead of being gathered, which the byte by byte fault and
        // short pushes need.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard<std::mutex> guard(mutex_);
        // refuseConnections may have been called between the poll and here; the connection is then
        // dropped without being counted.
        if (refusing_) {
            close(fd);
            continue;
        }
        connection->id = ++accepted_;
        open_.push_back(connection);
        // workers_ is a list, so the address the thread keeps stays valid while others are added
        // or removed. mutex_ is held until the thread handle is stored, and the thread needs it to
        // set done, so reap_threads cannot meet a done worker without its handle.
        workers_.emplace_back();
        Worker *worker = &workers_.back();
        worker->thread = std::thread([this, connection, worker] {
            serve(connection);
            std::lock_guard<std::mutex> done(mutex_);
            worker->done = true;
        });
    }
}

// Returns false when the client closes early, the time runs out, the server stops or the request
// line is malformed. serve then closes the connection without logging anything.
bool TestServer::read_request(Connection &connection, LoggedRequest *request) {
    std::string data;
    size_t headEnd = std::string::npos;
    size_t separator = 0;
    // The ten seconds cover the whole request, head and body together.
    const int64_t deadline = monotonic_ms() + 10000;
    // Appends whatever arrives next to data. It waits in slices of 20 ms so that a stopping server
    // is noticed soon.
    auto fill = [&]() -> bool {
        char buffer[16384];
        while (!stopping_ && monotonic_ms() < deadline) {
            pollfd fd{connection.fd, POLLIN, 0};
            int ready = poll(&fd, 1, 20);
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            data.append(buffer, static_cast<size_t>(got));
            return true;
        }
        return false;
    };
    while (headEnd == std::string::npos) {
        if (!fill() || data.size() > 65536) return false;
        // A head ended by CRLF pairs is looked for first, then one with bare line feeds; separator
        // remembers how many bytes the blank line takes.
        headEnd = data.find("\r\n\r\n");
        separator = 4;
        if (headEnd == std::string::npos) {
            headEnd = data.find("\n\n");
            separator = 2;
        }
    }
    request->head = data.substr(0, headEnd + separator);
    std::istringstream lines(data.substr(0, headEnd));
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words = split(line, ' ');
    if (words.size() != 3) return false;
    request->method = words[0];
    request->target = words[1];
    request->version = words[2];
    // "/getImage.xml?id=1" gives the path "/getImage.xml" and the query "id=1". Without a question
    // mark the path is the whole target.
    size_t question = request->target.find('?');
    request->path = request->target.substr(0, question);
    request->query = question == std::string::npos ? std::string() : request->target.substr(question + 1);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Takes off a single blank after the colon; further blanks stay in the value, so tests see
        // what was really sent.
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        request->headers.push_back(HttpHeader{line.substr(0, colon), value});
    }
    size_t length = 0;
    std::string lengthText = request->header("Content-Length");
    if (!lengthText.empty()) length = static_cast<size_t>(std::stoul(lengthText));
    // What remains after the head is the start of the body, which often arrives in the same read.
    // Only the missing bytes are waited for.
    data.erase(0, headEnd + separator);
    while (data.size() < length) {
        if (!fill()) return false;
    }
    request->body = data.substr(0, length);
    return true;
}

// The full target with its query wins over the bare path, so a test can answer one query
// differently from the rest. The shared pointer keeps the route alive for its request even if the
// test replaces it meanwhile.
std::shared_ptr<const Route> TestServer::find_route(const std::string &target, const std::string &path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = routes_.find(target);
    if (found == routes_.end()) found = routes_.find(path);
    return found != routes_.end() ? found->second : defaultRoute_;
}

// Returns an empty string when the login is accepted, else the reason, which goes into the log and
// the 401 reply.
std::string TestServer::check_auth(Auth auth, const LoggedRequest &request) {
    const std::string line = request.header("Authorization");
    if (line.empty()) return "no Authorization line";
    size_t blank = line.find(' ');
    if (blank == std::string::npos) return "no scheme";
    const std::string scheme = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    std::lock_guard<std::mutex> guard(mutex_);
    const bool basic = scheme == "Basic";
    const bool token = scheme == "UsernameTokenSHA1";
    const bool password = scheme == "UsernamePasswordSHA1";
    // Basic, Token and TokenPassword each accept just their own scheme; another demand accepts any
    // of the three. Scheme names must match in case.
    if ((auth == Auth::Basic && !basic) || (auth == Auth::Token && !token) ||
        (auth == Auth::TokenPassword && !password) || (!basic && !token && !password)) {
        return "scheme " + scheme + " not accepted";
    }
    if (basic) {
        std::string pair;
        if (!test_base64_decode(value, &pair)) return "bad base64";
        return pair == user_ + ":" + password_ ? std::string() : "wrong user or password";
    }
    std::vector<std::string> fields = split(value, '|');
    // The fields are nonce, user, creation time and digest. The password scheme adds the
    // enciphered password as a fifth, but only when the password is not empty.
    const size_t expected = password && !password_.empty() ? 5 : 4;
    if (fields.size() != expected) return "expected " + std::to_string(expected) + " fields";
    std::string nonce;
    if (!test_base64_decode(fields[0], &nonce) || (nonce.size() != 16 && nonce.size() != 32)) return "bad nonce";
    if (fields[1] != user_) return "wrong user";
    const int64_t created = parse_created(fields[2]);
    if (created < 0) return "bad creation time";
    const int64_t now = static_cast<int64_t>(time(nullptr));
    // Both ends are inclusive: with a window of 300 and a present time of 10000, creation times
    // from 9700 to 10300 pass.
    if (created < now - tokenWindowSecs_ || created > now + tokenWindowSecs_) return "creation time outside the window";
    // The nonce is noted before the digest is checked, so a token refused for its digest has used
    // it up as well. One refused earlier, for its user or its time, has not.
    if (!seenNonces_.insert(fields[0]).second) return "nonce replayed";
    // The digest covers the decoded nonce bytes, then the creation time as sent, then the
    // password.
    if (fields[3] != sha1_base64(nonce + fields[2] + password_)) return "wrong digest";
    if (expected == 5) {
        std::string cipher;
        if (!test_base64_decode(fields[4], &cipher) || cipher.empty() || cipher.back() != '\0') {
            return "bad enciphered password";
        }
        std::vector<char> plain(cipher.size() + 16);
        // The cipher's closing zero, required above, is left out of the length.
        int got = qv_encrypt_cbc(cipher.data(), static_cast<int>(plain.size()), static_cast<int>(cipher.size() - 1), 1,
                                 plain.data(), QV_CIPHER_CREDENTIAL_SLOT, QV_HTACCESS_PASSWORD_BASE);
        if (got < 0 || std::string(plain.data()) != password_) return "wrong enciphered password";
    }
    return std::string();
}

// Holds the connection's lock for the whole reply, so replies pushed by several threads follow one
// another and never mix. False means the connection is closed or the client has gone.
bool TestServer::write_reply(Connection &connection, const HttpReply &reply, Fault fault) {
    const std::string head = reply.head();
    static const std::string kNoBody;
    const std::string &body = reply.raw.empty() ? reply.body : kNoBody;
    std::lock_guard<std::mutex> guard(connection.lock);
    if (connection.fd < 0) return false;
    // Only the head is cut up; the body follows in one go. With 200 microseconds after each byte,
    // a head of 150 bytes takes at least 30 ms.
    if (fault == Fault::ByteByByte) {
        for (size_t i = 0; i < head.size(); ++i) {
            if (!send_all(connection.fd, head.data() + i, 1)) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } else if (!send_all(connection.fd, head.data(), head.size())) {
        return false;
    }
    return send_all(connection.fd, body.data(), body.size());
}

// Returns when the client closes, the connection is shut down from this side, or the server stops.
// The descriptor is read again under the lock in each round, and the lock is not held while
// polling, so pushes can write meanwhile.
void TestServer::wait_until_gone(Connection &connection) {
    char buffer[4096];
    while (!stopping_) {
        int fd;
        {
            std::lock_guard<std::mutex> guard(connection.lock);
            fd = connection.fd;
        }
        if (fd < 0) return;
        pollfd entry{fd, POLLIN, 0};
        int ready = poll(&entry, 1, 20);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        // Bytes the client sends meanwhile are read and dropped.
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

void TestServer::serve(std::shared_ptr<Connection> connection) {
    LoggedRequest request;
    std::shared_ptr<Stream> stream;
    // Every path out of serve runs this once. The connection's lock is let go before mutex_ is
    // taken, because dropStreams and the destructor take the two in the opposite order.
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> guard(connection->lock);
            if (connection->fd >= 0) close(connection->fd);
            connection->fd = -1;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), connection), open_.end());
        if (stream) streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
        changed_.notify_all();
    };
    if (!read_request(*connection, &request)) {
        finish();
        return;
    }
    request.connection = connection->id;
    request.atMs = elapsed_ms();
    const std::shared_ptr<const Route> found = find_route(request.target, request.path);
    const Route &route = *found;
    if (route.auth != Auth::None) request.authError = check_auth(route.auth, request);
    const bool refused = route.auth != Auth::None && !request.authError.empty();
    // Listed only when the request will really get as far as streaming; a refused or faulty one
    // must not count in openStreams.
    if (route.stream && !refused && route.fault != Fault::CloseBeforeReply && route.fault != Fault::NeverAnswer &&
        route.fault != Fault::StallAfterHead) {
        stream = std::make_shared<Stream>();
        stream->path = request.path;
        stream->connection = connection;
        stream->closeAfter = route.closeAfter;
    }
    std::function<void(const LoggedRequest &request)> observer;
    {
        // Logged and listed at once: whoever saw the request can push to its stream.
        std::lock_guard<std::mutex> guard(mutex_);
        log_.push_back(request);
        if (stream) streams_.push_back(stream);
        observer = observer_;
        changed_.notify_all();
    }
    // Called without mutex_ and before any reply, so an observer that blocks also holds back the
    // answer.
    if (observer) observer(request);
    // A refused request is already in the log, with its authError, so tests can check the reason.
    if (refused) {
        write_reply(*connection,
                    HttpReply::commandStatus(401, "Unauthorized", 401, "Not authorized: " + request.authError,
                                             "Not authorized"),
                    Fault::None);
        finish();
        return;
    }
    if (route.fault == Fault::CloseBeforeReply) {
        finish();
        return;
    }
    if (route.fault == Fault::NeverAnswer) {
        wait_until_gone(*connection);
        finish();
        return;
    }
    const int64_t start = monotonic_ms();
    // Waits in steps of 2 ms so that the destructor need not sit out a long delay.
    while (!stopping_ && monotonic_ms() - start < route.delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int sent = 0;
    std::vector<HttpReply> answered;
    if (route.answer) answered.push_back(route.answer(request));
    const std::vector<HttpReply> &replies = route.answer ? answered : route.replies;
    for (size_t i = 0; i < replies.size() && !stopping_; ++i) {
        // The interval lies between replies; the first goes out without it.
        if (i > 0 && route.intervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.intervalMs));
        const HttpReply &reply = replies[i];
        if (route.fault == Fault::StallAfterHead) {
            std::string bytes = reply.bytes();
            // Sends the head and half of the body, then holds the connection. With a head of 100
            // bytes and a body of 51, the cut is 151 - 25 = 126, so 26 body bytes go out.
            const size_t cut = bytes.size() - reply.body.size() / 2;
            {
                std::lock_guard<std::mutex> guard(connection->lock);
                if (connection->fd >= 0) send_all(connection->fd, bytes.data(), cut);
            }
            wait_until_gone(*connection);
            finish();
            return;
        }
        if (!write_reply(*connection, reply, route.fault)) break;
        ++sent;
        // Holds for routes that do not stream as well. A closeAfter of 0 acts like 1, because the
        // count is checked after a reply has gone out.
        if (route.closeAfter >= 0 && sent >= route.closeAfter) {
            finish();
            return;
        }
    }
    if (stream) {
        {
            // write_pushed counts on from here, so closeAfter covers the route's own replies and
            // the pushed ones together.
            std::lock_guard<std::mutex> guard(mutex_);
            stream->sent = sent;
        }
        // Writing a batch takes time and more pushes may queue meanwhile, so it repeats until
        // pending is found empty. The batch is swapped out because write_pushed takes mutex_
        // itself.
        for (;;) {
            std::vector<HttpReply> queued;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (stream->pending.empty()) {
                    stream->ready = true;
                    break;
                }
                queued.swap(stream->pending);
            }
            for (const HttpReply &reply : queued) write_pushed(stream, reply);
        }
        wait_until_gone(*connection);
    } else {
        // Let the client read everything before the connection goes.
        std::lock_guard<std::mutex> guard(connection->lock);
        // Closes only the sending side: the client gets all the data and then the end, while this
        // side can still read.
        if (connection->fd >= 0) shutdown(connection->fd, SHUT_WR);
    }
    if (!stream) {
        // Wait (briefly) for the client's close so that nothing unread resets the connection.
        const int64_t until = monotonic_ms() + 2000;
        char byte;
        while (!stopping_ && monotonic_ms() < until) {
            int fd;
            {
                std::lock_guard<std::mutex> guard(connection->lock);
                fd = connection->fd;
            }
            pollfd entry{fd, POLLIN, 0};
            // Drops stray bytes one at a time until the client closes or the two seconds are over.
            if (poll(&entry, 1, 20) > 0 && recv(fd, &byte, 1, 0) <= 0) break;
        }
    }
    finish();
}

// Replaces an earlier route for the same target. Requests that have already found the old one
// finish with it.
void TestServer::route(const std::string &target, Route route) {
    std::lock_guard<std::mutex> guard(mutex_);
    routes_[target] = std::make_shared<const Route>(std::move(route));
}

void TestServer::setDefault(Route route) {
    std::lock_guard<std::mutex> guard(mutex_);
    defaultRoute_ = std::make_shared<const Route>(std::move(route));
}

std::vector<LoggedRequest> TestServer::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return log_;
}

std::vector<LoggedRequest> TestServer::requests(const std::string &path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<LoggedRequest> found;
    for (const LoggedRequest &r : log_)
        if (r.path == path) found.push_back(r);
    return found;
}

// An empty path counts the whole log.
size_t TestServer::requestCount(const std::string &path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (path.empty()) return log_.size();
    return static_cast<size_t>(
        std::count_if(log_.begin(), log_.end(), [&](const LoggedRequest &r) { return r.path == path; }));
}

// Counts from the last clearLog and returns false on a timeout. Requests are logged before they
// are answered, so true does not mean that the reply has gone out.
bool TestServer::waitForRequests(size_t count, int timeoutMs, const std::string &path) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        if (path.empty()) return log_.size() >= count;
        return static_cast<size_t>(std::count_if(log_.begin(), log_.end(),
                                                 [&](const LoggedRequest &r) { return r.path == path; })) >= count;
    });
}

// Leaves the connection count and the listed streams as they are.
void TestServer::clearLog() {
    std::lock_guard<std::mutex> guard(mutex_);
    log_.clear();
}

// Counts every connection taken since the start, including those that never sent a full request.
int TestServer::connections() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return accepted_;
}

int TestServer::openStreams(const std::string &path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count_if(streams_.begin(), streams_.end(),
                                          [&](const std::shared_ptr<Stream> &s) { return s->path == path; }));
}

// Waits for at least count streams. A stream is listed before its first replies go out, so they
// may still be on their way.
bool TestServer::waitForStreams(const std::string &path, int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count_if(streams_.begin(), streams_.end(),
                             [&](const std::shared_ptr<Stream> &s) { return s->path == path; }) >= count;
    });
}

// Must be called without mutex_ held, since it takes the connection's lock first and mutex_
// afterwards, one at a time.
void TestServer::write_pushed(const std::shared_ptr<Stream> &stream, const HttpReply &reply) {
    if (!write_reply(*stream->connection, reply, Fault::None)) return;
    bool close;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // With a closeAfter of 3 and two replies from the route, the first push makes the count 3
        // and ends the stream. It leaves the list at once, so a later push does not reach it.
        close = stream->closeAfter >= 0 && ++stream->sent >= stream->closeAfter;
        if (close) {
            streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
            changed_.notify_all();
        }
    }
    if (close) {
        std::lock_guard<std::mutex> guard(stream->connection->lock);
        // Wakes the stream's worker in wait_until_gone, which then closes the descriptor.
        if (stream->connection->fd >= 0) shutdown(stream->connection->fd, SHUT_RDWR);
    }
}

// Matches the path without its query and does nothing when no stream is open there. Streams are
// chosen under mutex_ but written to outside it, so a slow client does not block the other
// methods.
void TestServer::push(const std::string &path, const HttpReply &reply) {
    std::vector<std::shared_ptr<Stream>> targets;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto &s : streams_) {
            if (s->path != path) continue;
            if (s->ready) targets.push_back(s);
            else s->pending.push_back(reply);
        }
    }
    for (auto &s : targets) write_pushed(s, reply);
}

void TestServer::dropStreams(const std::string &path) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A dropped stream is no longer listed, even before its connection's thread has noticed.
    auto dropped = std::stable_partition(streams_.begin(), streams_.end(),
                                         [&](const std::shared_ptr<Stream> &s) { return s->path != path; });
    for (auto s = dropped; s != streams_.end(); ++s) {
        std::lock_guard<std::mutex> c((*s)->connection->lock);
        // Only shut down; the worker notices and closes the descriptor in finish.
        if ((*s)->connection->fd >= 0) shutdown((*s)->connection->fd, SHUT_RDWR);
    }
    streams_.erase(dropped, streams_.end());
    changed_.notify_all();
}

// Returns once the listening thread has closed or reopened the socket, so the next connection
// attempt meets the new state. Connections already open are untouched. The wait lets go of mutex_,
// which the listening thread needs to make the change.
void TestServer::refuseConnections(bool refuse) {
    std::unique_lock<std::mutex> lock(mutex_);
    refusing_ = refuse;
    char byte = 1;
    (void)!write(wakeWrite_, &byte, 1);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(5000), [&] { return (listener_ < 0) == refuse; })) {
        ADD_FAILURE() << "test server: the listener did not " << (refuse ? "close" : "open again");
    }
}

// Nonces seen so far are kept, so a token cannot be sent again after a change of login.
void TestServer::setCredentials(const std::string &user, const std::string &password) {
    std::lock_guard<std::mutex> guard(mutex_);
    user_ = user;
    password_ = password;
}

void TestServer::setTokenWindowSeconds(int seconds) {
    std::lock_guard<std::mutex> guard(mutex_);
    tokenWindowSecs_ = seconds;
}

// ---- Fixtures ----

std::string fixture_folder() {
    const char *folder = getenv("QV_TEST_FIXTURES");
    // The default is relative, so without the variable the tests must run from the folder that
    // holds tests.
    return folder != nullptr ? folder : "tests/fixtures";
}

// A missing file marks the test failed but returns an empty text, and the test runs on. Binary
// mode keeps line ends as they are in the file.
std::string read_fixture(const std::string &relativePath) {
    std::ifstream in(fixture_folder() + "/" + relativePath, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing fixture " << relativePath;
        return std::string();
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- python3 peer ----

PythonHttpServer::PythonHttpServer(const std::string &folder) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        reason_ = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec; the copy made as standard output does not, so the child keeps
    // just that one.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string dir = folder;
    // -u turns off buffering, so the line naming the port comes through the pipe at once. Port 0
    // lets the system choose.
    const char *argv[] = {"python3", "-u",        "-m",          "http.server", "0",
                          "--bind",  "127.0.0.1", "--directory", dir.c_str(),   nullptr};
    pid_t pid = -1;
    int error = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's writing end closed, a child that dies gives an end of file below instead
    // of a wait for the full deadline.
    close(pipeFds[1]);
    if (error != 0) {
        close(pipeFds[0]);
        reason_ = std::string("python3 cannot be started: ") + strerror(error);
        return;
    }
    pid_ = pid;
    // "Serving HTTP on 127.0.0.1 port 12345 (http://127.0.0.1:12345/) ..."
    std::string line;
    const int64_t deadline = monotonic_ms() + 15000;
    char c;
    while (monotonic_ms() < deadline && line.find('\n') == std::string::npos) {
        pollfd entry{pipeFds[0], POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0) continue;
        if (read(pipeFds[0], &c, 1) != 1) break;
        line += c;
    }
    close(pipeFds[0]);
    size_t at = line.find(" port ");
    // Skips the six characters of " port "; atoi stops at the blank after the number, so the line
    // above gives 12345.
    if (at != std::string::npos) port_ = atoi(line.c_str() + at + 6);
    // Keeps what the child did print. pid_ stays set, so the destructor still ends the child.
    if (port_ <= 0) reason_ = "python3 -m http.server did not start: " + line;
}

PythonHttpServer::~PythonHttpServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the ended child so that it does not remain as a zombie while the tests go on.
        waitpid(pid_, &status, 0);
    }
}

}  // namespace qvtest
