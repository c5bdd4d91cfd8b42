// Site map synchronisation: the map list walk, the bounded download queue and the storing of each map.
#include "server/QVXmlClientParse.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "config/XmlTools.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVMutex.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVtime.h"
#include "server/QVHttpWire.h"
#include "server/QVXmlParse.h"
#include "server/ServerInternal.h"

namespace {

// Room for a percent-encoded name and for a local path, with their NULs.
constexpr size_t kEncodedSize = 520;
constexpr size_t kPathSize = QV_MAP_PATH_MAX + 1;
// Most bytes of a server's name quoted in a log line.
constexpr int kQuotedName = 300;

// A server's name fit for a log line: control characters escaped, cut.
std::string printable(const char *name) {
    // A null name still gives readable text. An empty name skips the escaping and comes back as
    // the empty string the buffer starts with.
    if (name == nullptr) return "(none)";
    // Four output bytes are allowed for each of the 300 quoted input bytes, plus the NUL: 1201 in
    // all.
    char quoted[kQuotedName * 4 + 1] = "";
    const int length = static_cast<int>(strnlen(name, kQuotedName));
    if (length > 0) qv_prep_oct_escape(name, quoted, sizeof quoted, length);
    return quoted;
}

std::string error_text(int error) {
    char text[QV_ERROR_TEXT_SIZE];
    return qv_get_error_text(error, text);
}

void report(QV_MapFileCallback callback, void *argument, int status, const char *error, const char *folder,
            const char *name) {
    if (callback != nullptr) callback(argument, status, error, folder, name);
}

// ---- The download queue: at most QV_MAP_MAX_DOWNLOADS running per connection, the rest waiting ----

struct ClientQueue {
    // Counts places taken, not transfers under way: a place is taken before the start is tried and
    // given back if the start fails.
    int running = 0;
    // Oldest first. The queue owns these contexts until start_next or
    // qv_xml_client_drop_map_downloads takes them out.
    std::deque<QV_MapFileRequest *> waiting;
};

struct DownloadQueue {
    QV_Lock mutex;
    // Keyed by the connection's address. An entry appears with the first download and is erased
    // once nothing runs or waits.
    std::map<QV_HttpdClient *, ClientQueue> clients QV_GUARDED_BY(mutex);
};

DownloadQueue &download_queue() {
    // Request threads may still arrive here while static objects are torn down at exit, so the
    // lock and the map have to outlive them.
    static DownloadQueue *queue = new DownloadQueue;  // never destroyed
    return *queue;
}

void start_next(QV_HttpdClient *client);

// The HTTP request of a queued download lets go of its context: a download whose answer never came (its
// connection was deleted) ends here with status 2 and frees its place in the queue.
void download_released(void *argument) {
    auto *request = static_cast<QV_MapFileRequest *>(argument);
    // Both values are copied first because the request is freed before they are last used.
    QV_HttpdClient *client = request->client;
    const bool answered = request->answered != 0;
    if (!answered) {
        qv_log(QV_LOG_ERROR, "qv_callback_get_map_file: %s (%s)", "Map download ended without an answer",
               printable(request->fileName).c_str());
        report(request->callback, request->argument, QV_MAP_FILE_FAILED, "Map download ended without an answer",
               request->mapsFolder, request->fileName);
    }
    qv_xml_client_map_request_free(request);
    // An answered download has already given its place back in qv_callback_get_map_file. A second
    // call would lower the running count twice and let too many downloads run.
    if (!answered) start_next(client);
}

// After QV_OK the context belongs to the HTTP request, whose thread may free it at once, so
// callers must not touch it again. After a failure they still own it and free it themselves, which
// relies on the release function not having run.
QV_Status start_download(QV_MapFileRequest *request) {
    QV_Status status = qv_httpd_client_get_released(request->client, request->page, qv_callback_get_map_file, request,
                                                    download_released, QV_MAP_READ_TIMEOUT_MS);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Ends a download that never ran: status 2, context freed.
void end_unstarted(QV_MapFileRequest *request, const char *why) {
    qv_log(QV_LOG_ERROR, "qv_callback_get_map_file: %s (%s)", why, printable(request->fileName).c_str());
    report(request->callback, request->argument, QV_MAP_FILE_FAILED, why, request->mapsFolder, request->fileName);
    qv_xml_client_map_request_free(request);
}

// After a running download of the client ended: starts waiting ones until one runs or none is left.
void start_next(QV_HttpdClient *client) {
    DownloadQueue &queue = download_queue();
    for (;;) {
        QV_MapFileRequest *next = nullptr;
        {
            QV_LockGuard guard(queue.mutex);
            auto found = queue.clients.find(client);
            if (found == queue.clients.end()) return;
            ClientQueue &entry = found->second;
            // The first pass gives back the place of the download that ended, each later pass the
            // place of a start that just failed. With 3 running and A and B waiting, the count
            // goes to 2, then 3 for A; if A cannot start, it goes to 2 again, then 3 for B.
            entry.running--;
            if (entry.waiting.empty()) {
                if (entry.running <= 0) queue.clients.erase(found);
                return;
            }
            next = entry.waiting.front();
            entry.waiting.pop_front();
            entry.running++;
        }
        if (start_download(next) == QV_OK) return;
        end_unstarted(next, "Unable to request map file");
    }
}

// Starts the download now, or keeps it waiting; on failure the caller still owns it.
QV_Status enqueue(QV_MapFileRequest *request) {
    DownloadQueue &queue = download_queue();
    {
        QV_LockGuard guard(queue.mutex);
        ClientQueue &entry = queue.clients[request->client];
        // Tells qv_callback_get_map_file to leave the freeing to download_released. It is set
        // before the request is pushed or started, since from then on another thread may run and
        // free it.
        request->queued = 1;
        if (entry.running >= QV_MAP_MAX_DOWNLOADS) {
            entry.waiting.push_back(request);
            return QV_OK;
        }
        // The place is reserved before the lock is released, so two threads cannot both count the
        // same free place and exceed the limit.
        entry.running++;
    }
    QV_Status status = start_download(request);
    if (status != QV_OK) {
        QV_LockGuard guard(queue.mutex);
        // The lock was released during the start, so the entry is looked up afresh. The decrement
        // in the condition takes effect whenever the entry exists, even when waiting downloads
        // keep it from being erased.
        auto found = queue.clients.find(request->client);
        if (found != queue.clients.end() && --found->second.running <= 0 && found->second.waiting.empty())
            queue.clients.erase(found);
        request->queued = 0;
    }
    return status;
}

// Turns a failed copy into an exception, so the three copies in request_map share one cleanup
// path.
char *copy_text(const char *text) {
    char *copy = qv_strdup(text);
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}

// Makes and queues one download; status 0 is reported before it can end.
QV_Status request_map(QV_HttpdClient *client, void *argument, QV_MapFileCallback callback, const char *folder,
                      const char *name, int64_t listedSize) {
    // The name becomes both a URL query and a local file name, so it is checked before either is
    // built. A refusal here, like a failed encoding or allocation below, reaches the caller as a
    // status only, with no callback.
    if (!qv_map_file_name_is_valid(name)) {
        qv_log(QV_LOG_ERROR, "qv_xml_client_request_map_file: refused map name %s", printable(name).c_str());
        return QV_BAD_PARAMETER;
    }
    char encoded[kEncodedSize];
    QV_Status status = qv_url_encode(name, encoded, sizeof encoded);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // The cleanup below depends on zeroed memory: texts not yet copied must be null for
    // qv_xml_client_map_request_free to skip them.
    auto *request = static_cast<QV_MapFileRequest *>(qv_calloc(sizeof(QV_MapFileRequest)));
    if (request == nullptr) return QV_OUT_OF_MEMORY;
    try {
        request->mapsFolder = copy_text(folder);
        request->fileName = copy_text(name);
        request->page = copy_text((std::string(QV_MAP_IMAGE_PAGE) + "?" + encoded).c_str());
    } catch (const std::bad_alloc &) {
        qv_xml_client_map_request_free(request);
        return QV_OUT_OF_MEMORY;
    }
    request->argument = argument;
    request->callback = callback;
    request->client = client;
    request->listedSize = listedSize;
    report(callback, argument, QV_MAP_FILE_REQUESTED, nullptr, folder, name);
    status = enqueue(request);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        // The callback has already been told of the request, so it also gets the failure, in
        // addition to the returned status. This call frees the context too.
        end_unstarted(request, "Unable to request map file");
    }
    return status;
}

// ---- The walk ----

struct Walk {
    QV_HttpdClient *client;
    void *argument;
    QV_MapFileCallback callback;
    const char *folder;
    // Nonzero keeps a local map whose time is later than the list's.
    int keepNewer;
    // May be null. Each skipped entry overwrites it, so after the walk it holds the reason of the
    // last one.
    QV_String *error;

    // A bad entry: reported as a download that failed at once, and the walk goes on.
    void skip(const char *name, const char *reason) {
        qv_log(QV_LOG_WARNING, "Map list entry %s skipped: %s", printable(name).c_str(), reason);
        report(callback, argument, QV_MAP_FILE_REQUESTED, nullptr, folder, name);
        report(callback, argument, QV_MAP_FILE_FAILED, reason, folder, name);
        // Running out of memory here is not a bad entry: the exception leaves the loop and the
        // walk ends with QV_OUT_OF_MEMORY.
        if (error != nullptr && qv_string_copy_char(error, reason) != QV_OK) throw std::bad_alloc();
    }
};

void remove_map(const char *path) {
    if (qv_unlink(path) != 0) {
        // Saved at once, because the calls that build the log line may change errno. The failure
        // is only logged and the walk continues.
        const int error = errno;
        qv_log(QV_LOG_ERROR, "Error %s deleting file %s", error_text(error).c_str(), path);
    }
}

// Decides what one list entry needs: nothing, a deletion or a download. Bad entries are skipped
// with QV_OK; another status comes only from a failed request and stops the walk.
QV_Status walk_entry(Walk &walk, _xmlNode *info) {
    const char *name = qv_xml_get_node_content(info, "fileName", QV_TRUE, nullptr);
    if (name == nullptr) {
        walk.skip("", "Map list entry without a file name");
        return QV_OK;
    }
    if (!qv_map_file_name_is_valid(name)) {
        walk.skip(name, "Map file name is not a plain file name");
        return QV_OK;
    }
    const char *sizeText = qv_xml_get_node_content(info, "fileSize", QV_TRUE, nullptr);
    int64_t size = -1;
    const char *end = nullptr;
    // Zero is a valid size and means that the local map is to be removed; a negative number such
    // as -5 is refused.
    if (sizeText == nullptr || qv_text_to_int64(sizeText, 10, &size, &end) != 0 || size < 0) {
        walk.skip(name, "Map list entry without a usable fileSize");
        return QV_OK;
    }
    QV_Time change{};
    QV_StringHolder ignored;
    // A removal compares no times, so changeTime is needed only for a nonzero size.
    if (size != 0 && qv_xml_get_node_timestamp(info, "changeTime", &change, ignored.get()) != QV_OK) {
        walk.skip(name, "Map list entry without a usable changeTime");
        return QV_OK;
    }
    char path[kPathSize];
    if (qv_path_join(path, sizeof path, walk.folder, name) != QV_OK) {
        walk.skip(name, "Map file path too long");
        return QV_OK;
    }

    QV_FileInfo local{};
    int systemError = 0;
    const QV_Status found = qv_file_info_nofollow(path, &local, &systemError);
    bool fetch = false;
    if (found == QV_NOT_FOUND) {
        // A missing file is already the wanted result when the listed size is 0.
        fetch = size != 0;
    } else if (found != QV_OK) {
        qv_log(QV_LOG_ERROR, "Error %s getting info for file %s", error_text(systemError).c_str(), path);
        // The local state is unknown, so nothing is compared: a listed map is fetched anyway, and
        // one listed with size 0 is deleted if possible.
        if (size != 0)
            fetch = true;
        else
            remove_map(path);
    } else if (!local.isRegular) {
        // A link or folder where a map belongs is never followed, replaced or deleted.
        walk.skip(name, "Local map is not a plain file; left alone");
        return QV_OK;
    } else if (size == 0) {
        remove_map(path);
    } else {
        QV_Time localTime{};
        const bool dated = qv_time_from_unix_seconds(local.modificationTime, &localTime) == QV_OK;
        // This match works because store_map gives the file the server's changeTime. For a list
        // entry of 5000 bytes at 12:00:00, a local file with the same size and time needs nothing.
        // One of 5000 bytes at 12:00:05 is kept if keepNewer is set and replaced otherwise. One of
        // 4000 bytes at 12:00:00 is replaced either way.
        if (dated && local.size == size && qv_time_is_equal(&localTime, &change)) return QV_OK;
        if (dated && walk.keepNewer && qv_time_is_earlier(&change, &localTime)) {
            qv_log(QV_LOG_INFO, "Keeping my copy of %s file that is newer than server's.", path);
            return QV_OK;
        }
        // Also reached when the local time cannot be converted, which counts as outdated. The old
        // copy goes before the new one is asked for, so if the download fails there is no local
        // map, and a later walk finds it missing and asks again.
        remove_map(path);
        fetch = true;
    }
    if (!fetch) return QV_OK;
    QV_Status status = request_map(walk.client, walk.argument, walk.callback, walk.folder, name, size);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// ---- Storing one map ----

// Stores the answer's picture; the failure text, or null.
const char *store_map(QV_MapFileRequest *request, QV_HttpdClient_Response *response, std::string *owned) {
    if (response == nullptr) return "No answer";
    if (response->code != QV_HTTPD_OK) {
        *owned = qv_string_get_charptr_or_empty(&response->message);
        // An answer with code 5 and no message gives "Download failed (result 5)".
        if (owned->empty()) *owned = "Download failed (result " + std::to_string(response->code) + ")";
        return owned->c_str();
    }
    // A single request through qv_xml_client_request_map_file does not pass the walk, which
    // otherwise creates the folder.
    if (qv_mkdirhier(request->mapsFolder) != QV_OK) return "Unable to create map directory";
    const char *xml = nullptr;
    const char *image = nullptr;
    int xmlLength = 0, imageLength = 0, found = 0;
    if (response->body == nullptr ||
        qv_xml_parse_multipart_xml_part(response->body, response->bodyLength, &xml, &xmlLength, &image, &imageLength,
                                        nullptr, 0, &found) != QV_OK)
        return "Unable to find/parse XML";
    if (!found) return "Unable to find image attachment";
    QV_XmlDocGuard doc(qv_xml_parse_memory(xml, xmlLength, QV_TRUE, QV_FALSE));
    if (doc.get() == nullptr) return "Error parsing XML";
    _xmlNode *root = qv_xml_find_node(qv_xml_doc_root(doc.get()), "MapImage");
    if (root == nullptr) return "Missing MapImage tag";
    const char *received = qv_xml_get_node_content(root, "fileName", QV_TRUE, nullptr);
    if (received == nullptr) return "Error parsing filename";
    // Letter case may differ: if Map1.png was asked for and MAP1.PNG arrives, it is accepted and
    // stored as Map1.png.
    if (qv_ascii_casecmp(received, request->fileName) != 0) {
        qv_log(QV_LOG_ERROR, "Requested file %s but received %s", printable(request->fileName).c_str(),
               printable(received).c_str());
        return "Received filename mismatch";
    }
    QV_Time change{};
    QV_StringHolder ignored;
    // Checked before anything is written, because this time becomes the file's modification time
    // and the next walk compares it.
    if (qv_xml_get_node_timestamp(root, "changeTime", &change, ignored.get()) != QV_OK) return "Error parsing changeTime";
    // A different size is only logged and the picture is still stored. A later walk with the same
    // list entry then sees the sizes differ and fetches the map again. A listed size of -1 means
    // none is known.
    if (request->listedSize >= 0 && imageLength != request->listedSize)
        qv_log(QV_LOG_WARNING, "Map %s: %d bytes received, the map list gave %lld", request->fileName, imageLength,
               static_cast<long long>(request->listedSize));

    // Stored under the name the list gave, which was checked before it was asked for.
    char path[kPathSize];
    if (qv_path_join(path, sizeof path, request->mapsFolder, request->fileName) != QV_OK)
        return "error creating map file";
    int systemError = 0;
    int stage = 0;
    if (qv_file_replace(path, image, static_cast<size_t>(imageLength), &change, &systemError, &stage) != QV_OK) {
        switch (stage) {
        case QV_FILE_REPLACE_CREATE:
            qv_log(QV_LOG_ERROR, "Error %s creating file %s", error_text(systemError).c_str(), path);
            return "error creating map file";
        case QV_FILE_REPLACE_TIMES:
            qv_log(QV_LOG_ERROR, "Error %s setting file %s modification time", error_text(systemError).c_str(), path);
            return "error setting file modification time";
        default:
            qv_log(QV_LOG_ERROR, "Error %s writing file %s -- length = %d", error_text(systemError).c_str(), path,
                   imageLength);
            return "error writing map file";
        }
    }
    return nullptr;
}

}  // namespace

// Accepts only a name that stays inside the folder it is joined to: no separators of either kind,
// no "." or "..", no control characters.
bool qv_map_file_name_is_valid(const char *name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    size_t length = 0;
    // Read as unsigned, so bytes from 0x80 up, as in UTF-8 names, are not taken for negative
    // values below 0x20.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p, ++length) {
        // Tested before a further byte is counted, so a name of exactly QV_MAP_NAME_MAX bytes
        // passes and one byte more fails.
        if (length >= QV_MAP_NAME_MAX) return false;
        if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7F) return false;
    }
    return true;
}

// Accepts null and half-filled contexts, as request_map leaves them when a copy fails.
void qv_xml_client_map_request_free(QV_MapFileRequest *request) {
    if (request == nullptr) return;
    for (char *text : {request->mapsFolder, request->fileName, request->page})
        if (text != nullptr) qv_free(text);
    qv_free(request);
}

QV_Status qv_xml_client_request_map_file(QV_HttpdClient *client, void *argument, QV_MapFileCallback callback,
                                         const char *mapsFolder, const char *fileName) {
    if (client == nullptr || mapsFolder == nullptr || fileName == nullptr) {
        QV_NULL_PARAMETER("qv_xml_client_request_map_file");
        return QV_BAD_PARAMETER;
    }
    // The local copy is not looked at, so this asks for the map even if it is up to date. The -1
    // turns off the size comparison in store_map.
    QV_Status status = request_map(client, argument, callback, mapsFolder, fileName, -1);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// QV_OK means that the list was worked through, not that the maps have arrived: downloads run on
// their own threads and may end after the walk-ended report.
QV_Status qv_xml_client_process_map_list(_xmlNode *node, QV_HttpdClient *client, void *argument,
                                         QV_MapFileCallback callback, const char *mapsFolder, int keepNewer,
                                         QV_String *error) {
    if (client == nullptr || mapsFolder == nullptr) {
        QV_NULL_PARAMETER("qv_xml_client_process_map_list");
        return QV_BAD_PARAMETER;
    }
    // Cleared first, so that a reason found here afterwards comes from this walk.
    if (error != nullptr) qv_string_clear(error);
    _xmlNode *list = qv_xml_find_node(node, "MapList");
    // A document without a map list is no error; it causes no callbacks and creates no folder.
    if (list == nullptr) return QV_OK;
    QV_Status status = qv_mkdirhier(mapsFolder);
    // Fails before the start report, so the callback sees neither a start nor an end of the walk.
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    report(callback, argument, QV_MAP_WALK_STARTED, nullptr, mapsFolder, nullptr);
    Walk walk{client, argument, callback, mapsFolder, keepNewer, error};
    try {
        for (_xmlNode *info = qv_xml_find_child(list, "MapInfo"); info != nullptr && status == QV_OK;
             info = qv_xml_next_sibling(info, "MapInfo"))
            status = walk_entry(walk, info);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "qv_xml_client_process_map_list: out of memory");
        status = QV_OUT_OF_MEMORY;
    }
    if (status != QV_OK) QV_STACK_TRACE();
    // Sent after a failed walk too, so each start report is matched by an end.
    report(callback, argument, QV_MAP_WALK_ENDED, nullptr, mapsFolder, nullptr);
    return status;
}

void qv_callback_get_map_file(void *argument, QV_HttpdClient_Response *response) {
    auto *request = static_cast<QV_MapFileRequest *>(argument);
    if (request == nullptr) {
        QV_NULL_PARAMETER("qv_callback_get_map_file");
        return;
    }
    // Declared here because the error text may point into it until the report below has been made.
    std::string owned;
    const char *error = nullptr;
    try {
        error = store_map(request, response, &owned);
    } catch (const std::bad_alloc &) {
        // A literal needs no memory, so this failure can still be reported.
        error = "out of memory";
    }
    if (error != nullptr) qv_log(QV_LOG_ERROR, "qv_callback_get_map_file: %s", error);
    report(request->callback, request->argument, error == nullptr ? QV_MAP_FILE_STORED : QV_MAP_FILE_FAILED, error,
           request->mapsFolder, request->fileName);
    // A context that did not come through the queue has no release function to free it and holds
    // no place to give back.
    if (!request->queued) {
        qv_xml_client_map_request_free(request);
        return;
    }
    // The place in the queue is free once the answer is handled; the context goes with its request.
    request->answered = 1;
    // The answered mark has to be set by now, or download_released would report a failure as well
    // and free the place again. The context is still alive here because it is released only after
    // this callback.
    start_next(request->client);
}

void qv_xml_client_drop_map_downloads(QV_HttpdClient *client) {
    std::deque<QV_MapFileRequest *> dropped;
    {
        DownloadQueue &queue = download_queue();
        QV_LockGuard guard(queue.mutex);
        auto found = queue.clients.find(client);
        if (found == queue.clients.end()) return;
        // Only waiting downloads are taken out. Running ones keep their places and finish through
        // their own callbacks, after which start_next finds nothing left to start.
        dropped.swap(found->second.waiting);
        if (found->second.running <= 0) queue.clients.erase(found);
    }
    // Done outside the lock, since each call runs the user's callback, which may use the queue
    // again.
    for (QV_MapFileRequest *request : dropped) end_unstarted(request, "Map download dropped");
}
