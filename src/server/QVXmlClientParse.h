#pragma once
// Site map synchronisation: the server's map list is compared with the local maps folder by size and time,
// stale and withdrawn maps are deleted, and missing or changed ones are downloaded, at most
// QV_MAP_MAX_DOWNLOADS at a time per connection, each stored in one step under the name the list gave.
//
// Map names come from the server: a name is used only when it is one plain path component. A bad entry is
// skipped and reported (statuses 0 and then 2) and the walk goes on; local entries that are not plain files
// (links, folders) are never followed, replaced or deleted.

#include <cstdint>

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"
#include "server/QVHttpdClient.h"

struct _xmlNode;

// Progress of the synchronisation: the caller's argument, a status, an error text (may be null), the maps
// folder and the file name (null for statuses 3 and 4). It may run on several threads at once. Every 0 is
// followed by exactly one 1 or 2, and every 3 by one 4, so a count up on 0 and 3 and down on 1, 2 and 4
// reaches zero exactly when everything has ended.
typedef void (*QV_MapFileCallback)(void *argument, int status, const char *errorText, const char *mapsFolder,
                                   const char *fileName);
enum QV_MapFileStatus : int {
    QV_MAP_FILE_REQUESTED = 0,
    QV_MAP_FILE_STORED = 1,
    QV_MAP_FILE_FAILED = 2,
    QV_MAP_WALK_STARTED = 3,
    QV_MAP_WALK_ENDED = 4
};

#define QV_MAP_MAX_DOWNLOADS 4
// Longest map name and local path, without their NUL.
#define QV_MAP_NAME_MAX 255
#define QV_MAP_PATH_MAX 519
#define QV_MAP_IMAGE_PAGE "/getMapImage.xml"
#define QV_MAP_READ_TIMEOUT_MS 30000

// Context of one download, freed by qv_xml_client_map_request_free after its answer.
struct QV_MapFileRequest {
    char *mapsFolder;
    char *fileName;
    void *argument;
    QV_MapFileCallback callback;
    QV_HttpdClient *client;
    char *page;          // the request target
    int64_t listedSize;  // the size the map list gave, -1 when none
    int queued;          // started by the download queue: its HTTP request frees it, the next one starts after it
    int answered;        // its answer was handled
};

// True when the name is one plain path component: not empty, not "." or "..", no '/', '\' or control
// characters, at most QV_MAP_NAME_MAX bytes.
bool qv_map_file_name_is_valid(const char *name);

// Walks the "MapList" found from node (none: 0 without a callback). keepNewer keeps local maps newer than the
// server's. The text of the last skipped entry goes into error (may be null).
QV_Status qv_xml_client_process_map_list(_xmlNode *node, QV_HttpdClient *client, void *argument,
                                         QV_MapFileCallback callback, const char *mapsFolder, int keepNewer,
                                         QV_String *error);
// Queues the download of one map (status 0 is reported first; a download that cannot be queued reports 2).
QV_Status qv_xml_client_request_map_file(QV_HttpdClient *client, void *argument, QV_MapFileCallback callback,
                                         const char *mapsFolder, const char *fileName);
// The answer of a download, on its worker thread: stores the picture and reports 1 or 2. A context that did
// not come from the download queue is freed here.
void qv_callback_get_map_file(void *argument, QV_HttpdClient_Response *response);
void qv_xml_client_map_request_free(QV_MapFileRequest *request);
// Ends the downloads of the connection still waiting in the queue, each with status 2 (before the connection
// is deleted); the ones already running end through their answers.
void qv_xml_client_drop_map_downloads(QV_HttpdClient *client);
