// The HTTP client against libcurl's easy API on the same loopback test server, a new connection per request
// (counters: client and libcurl microseconds per request and the median of the steps' ratios; goal at most 1.5),
// and small stream parts delivered to a callback against a bare recv loop over the same bytes (goal: 10,000 parts
// a second). In both, which side runs first alternates from one step to the next.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "TestServer.h"
#include "server/QVHttpdClient.h"

#if defined(QV_HAVE_CURL)
#include <curl/curl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

std::string payload(size_t size, bool xml) {
    std::string body;
    body.reserve(size);
    if (xml) body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<data>";
    else body = std::string("\xff\xd8\xff\xe0", 4);
    unsigned seed = 12345;
    while (body.size() + (xml ? 7 : 0) < size) {
        seed = seed * 1103515245u + 12345u;
        body += xml ? static_cast<char>('a' + (seed >> 16) % 26) : static_cast<char>(seed >> 16);
    }
    if (xml) body += "</data>";
    return body;
}

struct Fixture {
    qvtest::TestServer server;
    QV_HttpdClient *client = nullptr;
    Fixture() {
        // The linger before a finished request is freed is off the caller's path; keep the threads few.
        qv_httpd_client_set_second_ms(1);
        server.route(QV_HTTPD_AUTH_TYPES_PAGE, qvtest::HttpReply::authTypes({}, {}));
        server.route("/small.xml", qvtest::HttpReply::xml(payload(2048, true)));
        qvtest::HttpReply jpeg150 = qvtest::HttpReply::xml(payload(150 * 1024, false));
        jpeg150.contentType = "image/jpeg";
        server.route("/picture150.jpg", jpeg150);
        qvtest::HttpReply jpeg770 = qvtest::HttpReply::xml(payload(770 * 1024, false));
        jpeg770.contentType = "image/jpeg";
        server.route("/picture770.jpg", jpeg770);
        server.route("/document4m.xml", qvtest::HttpReply::xml(payload(4 * 1024 * 1024 - 100, true)));
        qv_httpd_client_create(&client, "127.0.0.1", server.port(), nullptr, nullptr, 0, 0, QV_LANG_EN_US);
    }
    ~Fixture() { qv_httpd_client_delete(&client); }
};

Fixture &fixture() {
    static Fixture *made = new Fixture;  // lives to the end of the process
    return *made;
}

const char *const kPages[] = {"/small.xml", "/picture150.jpg", "/picture770.jpg", "/document4m.xml"};

int client_get(const char *page, size_t *length) {
    QV_HttpdClient_Response *response = nullptr;
    if (qv_httpd_client_send_xml_sync(fixture().client, page, nullptr, 0, nullptr, nullptr, 10000, &response, 1, 0) !=
            QV_OK ||
        response == nullptr) {
        return -1;
    }
    int code = response->code;
    *length = static_cast<size_t>(response->bodyLength);
    qv_httpd_client_response_free(&response);
    return code;
}

#if defined(QV_HAVE_CURL)
size_t curl_write(char *data, size_t size, size_t count, void *user) {
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}
#endif

void BM_RequestAgainstLibcurl(benchmark::State &state) {
    const char *page = kPages[state.range(0)];
    Fixture &f = fixture();
    const std::string url = "http://127.0.0.1:" + std::to_string(f.server.port()) + page;
    size_t length = 0;
    client_get(page, &length);  // negotiation and first connection out of the way
#if defined(QV_HAVE_CURL)
    CURL *curl = curl_easy_init();
    std::string received;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
#endif
    // Each step times both sides, the one that runs first alternating.
    QvPairedTimer timer;
    bool failed = false;
    for (auto _ : state) {
        const bool ok = timer.step(
            [&] {
                const bool got = client_get(page, &length) == 0;
                if (!got) state.SkipWithError("client request failed");
                return got;
            },
            [&] {
#if defined(QV_HAVE_CURL)
                // Like the client's caller, libcurl's gets each body in memory of its own.
                received = std::string();
                const bool got = curl_easy_perform(curl) == CURLE_OK && received.size() == length;
                if (!got) state.SkipWithError("libcurl request failed");
                return got;
#else
                return true;
#endif
            });
        if (!ok) {
            failed = true;
            break;
        }
    }
#if defined(QV_HAVE_CURL)
    curl_easy_cleanup(curl);
#endif
    const int64_t requests = timer.steps();
    if (failed || requests == 0) return;
    state.counters["client_us"] = timer.library_seconds() * 1e6 / static_cast<double>(requests);
    state.SetBytesProcessed(requests * static_cast<int64_t>(length));
#if defined(QV_HAVE_CURL)
    state.counters["libcurl_us"] = timer.baseline_seconds() * 1e6 / static_cast<double>(requests);
    state.counters["ratio_vs_libcurl"] = timer.ratio();
#else
    state.SetLabel("libcurl not found: no baseline");
#endif
}
BENCHMARK(BM_RequestAgainstLibcurl)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Stream parts: a stream whose server writes the parts back to back as it connects.
struct PartCounter {
    std::mutex mutex;
    std::condition_variable done;
    int parts = 0;
    int wanted = 0;
    bool ended = false;
    static void callback(void *self, QV_HttpdClient_Response *response) {
        PartCounter *counter = static_cast<PartCounter *>(self);
        std::lock_guard<std::mutex> guard(counter->mutex);
        if (response->code == QV_HTTPD_THREAD_EXITING) counter->ended = true;
        else if (response->code == 0) ++counter->parts;
        counter->done.notify_all();
    }
};

// The same bytes read with plain recv calls until they are all in.
double bare_read_us(int port, const std::string &path, size_t bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto start = Clock::now();
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: bench\r\n\r\n";
    (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    static char buffer[65536];
    size_t got = 0;
    // The head of each part is part of the bytes; read until at least the bodies' total came.
    while (got < bytes) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    double us = micros(Clock::now() - start);
    close(fd);
    return us;
}

void BM_StreamParts(benchmark::State &state) {
    Fixture &f = fixture();
    const int parts = qv_bench_brief() ? 1000 : static_cast<int>(state.range(0));
    std::vector<qvtest::HttpReply> replies;
    size_t bytes = 0;
    for (int i = 0; i < parts; ++i) {
        replies.push_back(qvtest::HttpReply::xml("<status><state>" + std::to_string(i) + "</state></status>"));
        bytes += replies.back().bytes().size();
    }
    const std::string path = "/streamParts.xml";
    f.server.route(path, qvtest::Route::streaming(replies));
    double ours = 0;
    double bare = 0;
    int rounds = 0;
    for (auto _ : state) {
        // The bare read runs first in every other round.
        const bool bareFirst = rounds % 2 == 1;
        if (bareFirst) bare += bare_read_us(f.server.port(), path, bytes);
        PartCounter counter;
        counter.wanted = parts;
        QV_HttpdClient_Request *handle = nullptr;
        auto start = Clock::now();
        qv_httpd_client_send_xml(f.client, path.c_str(), nullptr, 0, nullptr, nullptr, 1, PartCounter::callback,
                                 &counter, &handle, 10000, -1, 0, 0);
        {
            std::unique_lock<std::mutex> lock(counter.mutex);
            if (!counter.done.wait_for(lock, std::chrono::seconds(30), [&] { return counter.parts >= parts; })) {
                state.SkipWithError("stream parts did not arrive");
                break;
            }
        }
        ours += micros(Clock::now() - start);
        qv_httpd_client_request_reset_streaming(handle);
        {
            // The counter must outlive the stream's last notice.
            std::unique_lock<std::mutex> lock(counter.mutex);
            counter.done.wait_for(lock, std::chrono::seconds(10), [&] { return counter.ended; });
        }
        if (!bareFirst) bare += bare_read_us(f.server.port(), path, bytes);
        ++rounds;
    }
    if (rounds == 0) return;
    state.counters["parts_per_second"] = parts * rounds / (ours / 1e6);
    state.counters["bare_recv_us"] = bare / rounds;
    state.counters["ratio_vs_bare_recv"] = ours / bare;
}
BENCHMARK(BM_StreamParts)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
