#pragma once
// The demo server: a test server answering a whole load from a folder of documents (the demo folder
// tests/fixtures/demo: a 5.24 server with maps, database, multiview and the error stream; a 4-input
// board; four cameras of different kinds with zones and events; a group of two with a calibrated pair;
// a site map; a test pattern per camera; "Running" on the status stream). It keeps what it is sent:
// a whole configuration replaces the one it answers, a changes-only one is merged into it, so edits
// survive the reload that follows a send.

#include <memory>
#include <mutex>
#include <string>

#include "LoadRoutes.h"
#include "TestServer.h"

struct _qv_config;

namespace qvtest {

class DemoServer {
public:
    // The documents of the folder; with a password every request but the negotiation must carry the
    // user's login (SHA-1 token or Basic).
    explicit DemoServer(const std::string &folder, const std::string &user = std::string(),
                        const std::string &password = std::string());
    ~DemoServer();
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // False (with the reason) when the folder's documents could not be read.
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    int port() const { return server_.port(); }
    TestServer &server() { return server_; }
    // The configuration document it answers now.
    std::string configuration() const;
    // Sends taken so far (whole and changes-only).
    int sendsKept() const;

private:
    // What a configuration send did: empty when it was kept, else why not.
    std::string keep(const LoggedRequest &request);
    HttpReply answer_send(const LoggedRequest &request);

    TestServer server_;
    LoadDocuments documents_;
    std::string error_;
    mutable std::mutex mutex_;
    _qv_config *config_ = nullptr;  // guarded by mutex_
    int sends_ = 0;                 // guarded by mutex_
};

}  // namespace qvtest
