// Basic platform services over POSIX.
#include "runtime/posix/QVPlatform.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Wraps the thread, clock, text and file calls of POSIX. Formatting and number parsing share one
// "C" locale, so a decimal comma in the process locale affects neither: formatting switches the
// calling thread for the length of the call, and parsing passes the locale along. The thread id is
// asked of the kernel once per thread and then kept.
long qv_thread_platform_id(void) {
    static thread_local long tid = static_cast<long>(syscall(SYS_gettid));
    return tid;
}

void qv_thread_platform_sleep_ms(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    // tv_nsec must stay below one second, so 1500 ms becomes 1 s and 500000000 ns.
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>((milliseconds % 1000) * 1000000)};
    // An interrupted nanosleep writes the remaining time back into ts, so the next round sleeps
    // just the rest.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

int64_t qv_time_platform_realtime_ns(void) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t qv_time_platform_monotonic_ms(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The "C" locale, built once and never freed.
static locale_t c_locale() {
    // A local static is initialised once, even when several threads arrive here first together.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

namespace {
// Switches the calling thread to the "C" locale for one call.
struct CLocaleScope {
    locale_t previous;
    // uselocale changes the calling thread alone and returns the locale that the destructor puts
    // back.
    CLocaleScope() : previous(uselocale(c_locale())) {}
    ~CLocaleScope() { uselocale(previous); }
};
}  // namespace

int qv_string_platform_vformat(char *buffer, size_t size, const char *format, va_list args) {
    CLocaleScope scope;
    return vsnprintf(buffer, size, format, args);
}

double qv_string_platform_strtod(const char *text, char **end) {
    return strtod_l(text, end, c_locale());
}

FILE *qv_dir_platform_fopen(const char *path, const char *mode) {
    return fopen(path, mode);
}

int qv_dir_platform_open_exclusive(const char *path, int openFlags, int permissionMode) {
    int fd = open(path, openFlags | O_CLOEXEC, permissionMode);
    if (fd < 0) return -1;
    // Deny other readers and writers that ask the same.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

long qv_time_platform_timezone_seconds(void) {
    time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    // tm_gmtoff counts seconds east of UTC, while the result counts them west: UTC+2 gives -7200.
    // Daylight saving time in force is included.
    return -local.tm_gmtoff;
}

bool qv_dir_platform_getcwd(char *buffer, size_t size) {
    return buffer != nullptr && size > 0 && getcwd(buffer, size) != nullptr;
}
