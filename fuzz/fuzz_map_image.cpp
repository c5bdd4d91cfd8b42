// Map picture replies: the answer's bytes are stored only as the requested map inside the maps folder, in
// whole (the picture part the split finds), or not at all, and exactly one end is reported.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVMalloc.h"
#include "server/QVHttpdClient.h"
#include "server/QVXmlClientParse.h"
#include "server/QVXmlParse.h"

namespace {

namespace fs = std::filesystem;

// Feeds each input as the body of a finished picture download and judges the outcome by two
// things: the status that progress() records and what then lies in a temporary folder. The two
// counters are the only link between the callback and the checks, so ends is zeroed just before
// the call. lastStatus needs no reset, because it is read only after exactly one call has been
// confirmed.
int ends = 0;
int lastStatus = -1;

void progress(void *, int status, const char *, const char *, const char *) {
    ++ends;
    lastStatus = status;
}

// Makes the temporary directory once per process and returns a "maps" path below it, without
// creating that subfolder. The exit handler cannot capture pattern, so it reads the static copy,
// and it removes the parent with everything in it.
fs::path folder() {
    static const fs::path made = [] {
        char pattern[] = "/tmp/qv_fuzz_map_image_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        static fs::path removed = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed, ignored);
        });
        return fs::path(pattern) / "maps";
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    const fs::path maps = folder();
    std::error_code ignored;
    // Clears the previous input's picture, so that the entry count below reflects this input
    // alone.
    fs::remove(maps / "Map.jpg", ignored);

    auto *request = static_cast<QV_MapFileRequest *>(qv_calloc(sizeof(QV_MapFileRequest)));
    request->mapsFolder = qv_strdup(maps.c_str());
    request->fileName = qv_strdup("Map.jpg");
    request->callback = progress;
    request->listedSize = -1;
    std::string body(reinterpret_cast<const char *>(data), size);
    QV_HttpdClient_Response response;
    qv_httpd_client_response_init(&response);
    response.body = body.data();
    response.bodyLength = static_cast<int>(size);
    ends = 0;
    qv_callback_get_map_file(request, &response);
    // The std::string owns these bytes, so the pointer is detached before the response is cleared.
    response.body = nullptr;
    qv_httpd_client_response_clear(&response);

    QV_FUZZ_CHECK(ends == 1);
    int entries = 0;
    // If the folder does not exist, the error overload gives an end iterator and entries stays 0.
    for (const auto &entry : fs::directory_iterator(maps, ignored)) {
        ++entries;
        QV_FUZZ_CHECK(entry.path().filename() == "Map.jpg");
    }
    if (lastStatus == QV_MAP_FILE_STORED) {
        QV_FUZZ_CHECK(entries == 1);
        const char *xml = nullptr, *image = nullptr;
        int xmlLength = 0, imageLength = 0, found = 0;
        QV_FUZZ_CHECK(qv_xml_parse_multipart_xml_part(body.data(), static_cast<int>(size), &xml, &xmlLength, &image,
                                                      &imageLength, nullptr, 0, &found) == QV_OK && found);
        std::ifstream in(maps / "Map.jpg", std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QV_FUZZ_CHECK(stored == std::string(image, static_cast<size_t>(imageLength)));
    } else {
        QV_FUZZ_CHECK(lastStatus == QV_MAP_FILE_FAILED && entries == 0);
    }
    return 0;
}
