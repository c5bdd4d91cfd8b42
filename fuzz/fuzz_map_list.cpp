// Map lists from the server: whatever the names and sizes, nothing outside the maps folder is touched, every
// requested download ends (the connection's port refuses them), and the progress count comes back to zero.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "config/XmlTools.h"
#include "server/QVXmlClientParse.h"

namespace {

namespace fs = std::filesystem;

std::atomic<int> pending{0};
std::atomic<bool> negative{false};

void progress(void *, int status, const char *, const char *, const char *) {
    const int now = pending.fetch_add(status == 0 || status == 3 ? 1 : -1) + (status == 0 || status == 3 ? 1 : -1);
    if (now < 0) negative = true;
}

struct Setup {
    fs::path root;
    fs::path folder;
    QV_HttpdClient *client = nullptr;
    Setup() {
        char pattern[] = "/tmp/qv_fuzz_maps_XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        folder = root / "maps";
        static fs::path removed = root;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed, ignored);
        });
        std::ofstream(root / "outside.jpg") << "outside";
        qv_httpd_client_set_second_ms(1);
        // Port 1 on the loopback: every download is refused at once.
        if (qv_httpd_client_create(&client, "127.0.0.1", 1, nullptr, nullptr, 1, 0, QV_LANG_EN_US) != QV_OK) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    static Setup setup;
    if (size > 65536) return 0;
    _xmlDoc *doc = qv_xml_parse_memory(reinterpret_cast<const char *>(data), static_cast<int>(size), QV_FALSE, QV_FALSE);
    if (doc == nullptr) return 0;
    qv_xml_client_process_map_list(qv_xml_doc_root(doc), setup.client, nullptr, progress, setup.folder.c_str(), size & 1,
                                   nullptr);
    qv_xml_free_doc(doc);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pending.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    QV_FUZZ_CHECK(pending.load() == 0);
    QV_FUZZ_CHECK(!negative.load());
    // Only the folder and the file that was there before are next to each other.
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(setup.root)) {
        ++entries;
        QV_FUZZ_CHECK(entry.path() == setup.folder || entry.path() == setup.root / "outside.jpg");
    }
    QV_FUZZ_CHECK(entries <= 2);
    std::ifstream in(setup.root / "outside.jpg");
    std::string text;
    in >> text;
    QV_FUZZ_CHECK(text == "outside");
    return 0;
}
