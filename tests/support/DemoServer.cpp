// The demo server: the demo folder's documents, and the configuration it was last sent.
#include "DemoServer.h"

#include <fstream>
#include <sstream>

#include "config/Config.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigMerge.h"

namespace qvtest {

namespace {

// Reads in binary mode, as pictures go through here too. Returns false when the file does not open
// and then leaves content alone; an empty file succeeds with empty content.
bool read_file(const std::string &path, std::string *content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *content = text.str();
    return true;
}

// A record read from a configuration document (whole, or a change set); null when it does not read.
_qv_config *read_config(const std::string &text, bool changeSet, std::string *why) {
    _qv_config *config = nullptr;
    // The record is set up as a change set or a whole configuration here, and the read below has
    // to be given the same choice.
    if (qv_config_init(&config, QV_FALSE, changeSet ? QV_TRUE : QV_FALSE) != QV_OK) {
        *why = "out of memory";
        return nullptr;
    }
    int message = 0;
    if (qv_config_read(text.c_str(), config, QV_FALSE, &message, changeSet ? QV_TRUE : QV_FALSE) != QV_OK) {
        *why = "the configuration does not read (message " + std::to_string(message) + ")";
        // Finished here on failure, so the caller owns a record only when the result is not null.
        qv_config_finish(&config);
        return nullptr;
    }
    return config;
}

// The result of the last configuration send of a connection's thread, for its answer.
thread_local std::string t_sendOutcome;

}  // namespace

// Loads the documents, then the configuration, and registers the routes last. The first failure
// puts its reason in error_ and returns, which leaves the server without any of these routes.
DemoServer::DemoServer(const std::string &folder, const std::string &user, const std::string &password) {
    struct Document {
        const char *file;
        std::string *into;
    };
    // These four need further work before they can be served, so they are read into locals and not
    // into documents_.
    std::string videoConfig, statusPart, picture, mapImage;
    const Document documents[] = {
        {"user_permissions.xml", &documents_.permissions},
        {"server_info.xml", &documents_.serverInfo},
        {"supported_zones.xml", &documents_.supportedZones},
        {"supported_events.xml", &documents_.supportedEvents},
        {"database_properties.xml", &documents_.databaseProperties},
        {"product_info.xml", &documents_.productInfo},
        {"map_list.xml", &documents_.mapList},
        {"video_config.xml", &videoConfig},
        {"status.xml", &statusPart},
        {"camera1.jpg", &picture},
        {"map_image_site.bin", &mapImage},
    };
    for (const Document &document : documents) {
        if (!read_file(folder + "/" + document.file, document.into)) {
            error_ = "cannot read " + folder + "/" + document.file;
            return;
        }
    }
    config_ = read_config(videoConfig, false, &error_);
    if (config_ == nullptr) {
        error_ = "video_config.xml: " + error_;
        return;
    }
    // An empty password leaves credentials unset, and user is then ignored. This has to come
    // before the routes below, which are built from documents_.
    if (!password.empty()) {
        server_.setCredentials(user, password);
        documents_.authTypes = {"UsernameTokenSHA1", "Basic"};
        documents_.auth = Auth::Any;
    }
    documents_.picture = HttpReply::xml(picture);
    documents_.picture.contentType = "image/jpeg";
    documents_.statusStream = {HttpReply::xml(statusPart)};
    route_load_documents(server_, documents_);

    // What is sent is kept before it is answered; the configuration is answered as it stands.
    server_.observe([this](const LoggedRequest &request) {
        // The outcome waits in the thread's own variable until answer_send takes it, so both must
        // run on the same thread. Each send overwrites it, so a leftover from a send that was
        // answered elsewhere does not reach the next one.
        if (request.path == "/setVideoConfig.xml" || request.path == "/changeVideoConfig.xml")
            t_sendOutcome = keep(request);
    });
    server_.route("/getVideoConfig.xml", guarded(documents_, Route::answering([this](const LoggedRequest &) {
                      return HttpReply::xml(configuration());
                  })));
    // One handler serves both pages, because keep has already told them apart by path.
    for (const char *page : {"/setVideoConfig.xml", "/changeVideoConfig.xml"})
        server_.route(page, guarded(documents_, Route::answering([this](const LoggedRequest &request) {
                          return answer_send(request);
                      })));
    const HttpReply done = HttpReply::commandStatus(200, "OK", 0, "", "");
    for (const char *page : {"/setControl.xml", "/setDatabaseProperties.xml", "/setHaldenAdminInfo.xml", "/addMap.xml",
                             "/resetSceneChangedAlarm.xml"})
        server_.route(page, guarded(documents_, Route::reply(done)));
    // A test pattern per camera; a camera the demo does not know gets the first one's.
    for (int camera = 1; camera <= 4; ++camera) {
        std::string pattern;
        // A missing picture skips only that camera's route; camera1.jpg was already required
        // above.
        if (!read_file(folder + "/camera" + std::to_string(camera) + ".jpg", &pattern)) continue;
        HttpReply reply = HttpReply::xml(pattern);
        reply.contentType = "image/jpeg";
        server_.route("/getImage.xml?camera=" + std::to_string(camera), guarded(documents_, Route::reply(reply)));
    }
    HttpReply map = HttpReply::xml(mapImage);
    // The boundary has to be the one used inside map_image_site.bin, or a client cannot split the
    // parts.
    map.contentType = "multipart/mixed; boundary=kelvaraPart";
    server_.route("/getMapImage.xml?site.jpg", guarded(documents_, Route::reply(map)));
}

DemoServer::~DemoServer() {
    // The observer captures this and changes config_, so it is removed before the record is
    // finished.
    server_.observe(nullptr);
    std::lock_guard<std::mutex> guard(mutex_);
    if (config_ != nullptr) qv_config_finish(&config_);
}

// Writes the record anew for each call, under the lock so that a send cannot replace it halfway.
// The result is empty when there is no record or the write fails.
std::string DemoServer::configuration() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (config_ == nullptr) return std::string();
    QV_String out;
    qv_string_init_null(&out);
    std::string text;
    if (qv_config_writeXml(config_, &out, QV_FALSE, QV_FALSE) == QV_OK) text = qv_string_get_charptr_or_empty(&out);
    qv_string_finish(&out);
    return text;
}

// Counts whole configurations and change sets that were taken over; refused ones are not included.
int DemoServer::sendsKept() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sends_;
}

// Returns an empty string when the configuration was kept, otherwise the reason. The observer also
// sees requests that failed authentication, so those are turned away first. Parsing happens before
// the lock is taken, which keeps readers from waiting on it.
std::string DemoServer::keep(const LoggedRequest &request) {
    if (!request.authError.empty()) return "refused: " + request.authError;
    const bool changes = request.path == "/changeVideoConfig.xml";
    std::string why;
    _qv_config *sent = read_config(request.body, changes, &why);
    if (sent == nullptr) return why;
    std::lock_guard<std::mutex> guard(mutex_);
    if (changes) {
        // The core's merge: the changed entities into the configuration, their flags cleared.
        QV_Status status = qv_config_merge_change_set(config_, sent);
        // Finished before the status is looked at, so neither outcome leaks the change set.
        qv_config_finish(&sent);
        if (status != QV_OK) return "the changes do not merge (status " + std::to_string(status) + ")";
    } else {
        qv_config_clear_change_flags(sent);
        qv_config_finish(&config_);
        // Ownership moves to config_, so sent must not be finished on this path.
        config_ = sent;
    }
    ++sends_;
    return std::string();
}

// Takes the outcome that keep left on this thread and clears it. The HTTP status is 200 either
// way; a refusal shows in the command code, 1 instead of 0, and in the message.
HttpReply DemoServer::answer_send(const LoggedRequest &request) {
    (void)request;
    std::string outcome = t_sendOutcome;
    t_sendOutcome.clear();
    if (outcome.empty()) return HttpReply::commandStatus(200, "OK", 0, "", "");
    return HttpReply::commandStatus(200, "OK", 1, "Configuration refused: " + outcome, "");
}

}  // namespace qvtest
