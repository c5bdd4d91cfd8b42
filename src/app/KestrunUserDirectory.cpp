// The older DVR line's user database: not installed on this platform unless one is put in.
#include "app/KestrunUserDirectory.h"

#include <atomic>

namespace {

// Knows nobody: the answer of a database that is not installed.
constexpr int kNotInstalled = 1;

CKestrunUserDirectory &absent_directory() {
    static CKestrunUserDirectory *directory = new CKestrunUserDirectory;
    return *directory;
}

std::atomic<CKestrunUserDirectory *> &current_directory() {
    static std::atomic<CKestrunUserDirectory *> *current = new std::atomic<CKestrunUserDirectory *>(nullptr);
    return *current;
}

}  // namespace

int CKestrunUserDirectory::ValidateUser(int selector, int option, CString &user, CString &password, const char *host,
                                        const char *first, const char *second) {
    (void)selector, (void)option, (void)user, (void)password, (void)host, (void)first, (void)second;
    return kNotInstalled;
}

CKestrunUserDirectory *qv_kestrun_set_user_directory(CKestrunUserDirectory *directory) {
    CKestrunUserDirectory *before = current_directory().exchange(directory);
    return before != nullptr ? before : &absent_directory();
}

CKestrunUserDirectory *qv_kestrun_get_user_directory() {
    CKestrunUserDirectory *directory = current_directory().load();
    return directory != nullptr ? directory : &absent_directory();
}
