// The profile file parser: the fuzzed bytes are the store's file (QV_PROFILE_FILE). A read
// either finds the file sound or moves it aside; then a write must leave a file that reads
// back the value, and the store must read its own file back to what it wrote.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVProfile.h"

namespace {

// A private folder on a RAM disk when there is one (the store syncs every write).
const std::string &folder() {
    static const std::string path = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qvfuzzXXXXXX" : "/tmp/qvfuzzXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return path;
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file, its lock and the copies moved aside by earlier inputs.
void remove_all_files() {
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(folder(), ignored))
        if (entry.path().filename().string().rfind("profile.ini", 0) == 0) std::filesystem::remove(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const std::string path = folder() + "/profile.ini";
    static const bool configured = [&] {
        setenv(QV_PROFILE_FILE_VARIABLE, path.c_str(), 1);
        qv_profile_set_root("Software\\Sentrova\\Fuzz");
        return true;
    }();
    (void)configured;
    remove_all_files();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }

    char buffer[256];
    uint32_t length = sizeof buffer;
    qv_profile_get_string("Section", "Name", 0, buffer, &length);
    uint32_t dword = 0;
    qv_profile_get_dword_at("Software\\Sentrova\\Fuzz", "Section", "Count", &dword);

    QV_FUZZ_CHECK(qv_profile_write_dword("Section", "Count", 0x01020304u) == 0);
    QV_FUZZ_CHECK(qv_profile_get_dword("Section", "Count", &dword) == 0);
    QV_FUZZ_CHECK(dword == 0x01020304u);
    // The store reads its own file back to what it wrote: changing the value and putting it
    // back rewrites the file byte for byte.
    const std::string written = file_text(path);
    QV_FUZZ_CHECK(qv_profile_write_dword("Section", "Count", 5) == 0);
    QV_FUZZ_CHECK(qv_profile_write_dword("Section", "Count", 0x01020304u) == 0);
    QV_FUZZ_CHECK(file_text(path) == written);
    // A string value goes through the writer's escapes and back.
    const char *text = "a%b=c]d\t\xC3\xA9";
    QV_FUZZ_CHECK(qv_profile_write_string("Section", "Text", 0, text) == 0);
    length = sizeof buffer;
    QV_FUZZ_CHECK(qv_profile_get_string("Section", "Text", 0, buffer, &length) == 0);
    QV_FUZZ_CHECK(length == std::strlen(text) + 1 && std::strcmp(buffer, text) == 0);
    return 0;
}
