// Facts about the machine and the process over Linux.
#include "runtime/posix/QVRuntimePlatform.h"

#include <mntent.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Copies the text whole or not at all: the terminating zero must fit too, so 4 characters need a
// size of at least 5. A null buffer also gives false.
bool copy_text(char *buffer, size_t size, const char *text) {
    size_t length = std::strlen(text);
    if (buffer == nullptr || length >= size) return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

// File systems that hold no user data or are not local disks.
bool is_skipped_type(const char *type) {
    // Exact names only, compared case by case; a type that is not listed here must still pass the
    // disk test in visit_volumes.
    static const char *const skipped[] = {
        "proc",     "sysfs",     "devtmpfs",  "devpts",     "cgroup",   "cgroup2",  "securityfs", "debugfs",
        "tracefs",  "pstore",    "bpf",       "mqueue",     "hugetlbfs", "configfs", "fusectl",   "autofs",
        "binfmt_misc", "nsfs",   "efivarfs",  "rpc_pipefs", "nfsd",     "selinuxfs", "squashfs",  "iso9660",
        "udf",      "nfs",       "nfs4",      "cifs",       "smb3",     "smbfs",    "9p",         "sshfs",
        "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.portal"};
    for (const char *name : skipped)
        if (std::strcmp(type, name) == 0) return true;
    return false;
}

// This and home_folder may throw std::bad_alloc. The public functions that call them turn it into
// ENOMEM, so that callers see only errno values.
void visit_volumes(FILE *mounts, QV_RuntimeVolumeVisitor visitor, void *userData);
int home_folder(char *buffer, size_t size);

}  // namespace

// Returns the count itself, not an error number. The affinity mask comes first, so a process bound
// to 2 of 8 processors gets 2. The mask call fails when the kernel's mask does not fit cpu_set_t;
// then the online processors are counted, and 1 is the last resort.
int qv_runtime_platform_processor_count(void) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

int qv_runtime_platform_disk_space(const char *path, int64_t *freeBytes, int64_t *totalBytes) {
    struct statvfs info {};
    if (path == nullptr) return EINVAL;
    if (statvfs(path, &info) != 0) return errno;
    // f_bavail counts the blocks open to unprivileged users, so free space can be less than total
    // minus used. Both counts are in units of f_frsize, and they are widened before multiplying:
    // 2,000,000 blocks of 4096 bytes are 8,192,000,000 bytes, beyond 32 bits.
    if (freeBytes != nullptr) *freeBytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    if (totalBytes != nullptr) *totalBytes = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
    return 0;
}

int qv_runtime_platform_os_text(char *buffer, size_t size) {
    struct utsname name {};
    if (uname(&name) != 0) return errno;
    int length = std::snprintf(buffer, size, "%s %s %s %s", name.sysname, name.release, name.version, name.machine);
    // snprintf returns the length the full text needs, so a value equal to size already means that
    // the last character was cut.
    return length < 0 || static_cast<size_t>(length) >= size ? ENAMETOOLONG : 0;
}

int qv_runtime_platform_host_name(char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return EINVAL;
    if (gethostname(buffer, size) != 0) return errno;
    // A name that was cut to fit may come back without a terminating zero, so the last byte is set
    // in any case.
    buffer[size - 1] = '\0';
    return 0;
}

int qv_runtime_platform_program_path(char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return EINVAL;
    // readlink adds no terminating zero, hence one byte is held back for it.
    ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
    if (length < 0) return errno;
    // A completely filled buffer cannot be told from a cut path, so it is refused: with size 10,
    // at most 8 characters are accepted.
    if (static_cast<size_t>(length) >= size - 1) return ENAMETOOLONG;
    buffer[length] = '\0';
    return 0;
}

int qv_runtime_platform_memory(QV_RuntimeMemory *memory) {
    struct sysinfo info {};
    if (memory == nullptr) return EINVAL;
    if (sysinfo(&info) != 0) return errno;
    // The kernel gives its amounts in multiples of mem_unit; a unit of 0 is taken as plain bytes.
    const int64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
    memory->ramTotal = static_cast<int64_t>(info.totalram) * unit;
    // Available RAM is the free and buffer memory only; the page cache is not part of these
    // figures.
    memory->ramAvailable = (static_cast<int64_t>(info.freeram) + static_cast<int64_t>(info.bufferram)) * unit;
    memory->pageTotal = memory->ramTotal + static_cast<int64_t>(info.totalswap) * unit;
    memory->pageAvailable = memory->ramAvailable + static_cast<int64_t>(info.freeswap) * unit;

    // Address space: the process limit, else the user half of the pointer range.
    struct rlimit limit {};
    // The starting value is 128 TiB for 64-bit pointers and 3 GiB for 32-bit ones. The process
    // limit can only lower it, and "unlimited" is ruled out before the cast to a signed type.
    int64_t total = sizeof(void *) >= 8 ? (int64_t{1} << 47) : (int64_t{3} << 30);
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<int64_t>(limit.rlim_cur) < total)
        total = static_cast<int64_t>(limit.rlim_cur);
    int64_t used = 0;
    // The first number in statm is the size of the address space in pages: 2000 pages of 4096
    // bytes are 8,192,000 bytes. When it cannot be read, used stays 0 and all of the total counts
    // as available.
    if (FILE *statm = std::fopen("/proc/self/statm", "re")) {
        long long pages = 0;
        if (std::fscanf(statm, "%lld", &pages) == 1) used = pages * sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    memory->virtualTotal = total;
    memory->virtualAvailable = total > used ? total - used : 0;
    return 0;
}

int qv_runtime_platform_volumes(QV_RuntimeVolumeVisitor visitor, void *userData) {
    if (visitor == nullptr) return EINVAL;
    FILE *mounts = setmntent("/proc/self/mounts", "re");
    if (mounts == nullptr) return errno;
    int error = 0;
    // The exception is caught here so that the mount table is closed before returning. Volumes
    // visited before memory ran out have already been reported.
    try {
        visit_volumes(mounts, visitor, userData);
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    }
    endmntent(mounts);
    return error;
}

namespace {

// Calls the visitor for each local disk or RAM disk of the mount table, once per device.
void visit_volumes(FILE *mounts, QV_RuntimeVolumeVisitor visitor, void *userData) {
    std::vector<dev_t> seen;
    struct mntent entry {};
    // The strings of entry point into this buffer, and the next getmntent_r overwrites them. A
    // visitor must therefore copy mountPoint and type if it needs them after it returns.
    char text[8192];
    while (getmntent_r(mounts, &entry, text, sizeof text) != nullptr) {
        const char *type = entry.mnt_type;
        if (is_skipped_type(type)) continue;
        const bool ramDisk = std::strcmp(type, "tmpfs") == 0 || std::strcmp(type, "ramfs") == 0;
        // A local disk normally shows a device path as its source. Overlay and zfs mounts need
        // not, so such types are accepted by name.
        const bool disk = std::strncmp(entry.mnt_fsname, "/dev/", 5) == 0 || std::strcmp(type, "overlay") == 0 ||
                          std::strcmp(type, "zfs") == 0 || std::strcmp(type, "btrfs") == 0;
        if (!ramDisk && !disk) continue;
        struct stat where {};
        if (stat(entry.mnt_dir, &where) != 0) continue;
        bool duplicate = false;
        // A bind mount shows the same device under a second folder; the first one in the table is
        // kept.
        for (dev_t device : seen) duplicate = duplicate || device == where.st_dev;
        if (duplicate) continue;
        seen.push_back(where.st_dev);
        struct statvfs info {};
        // A file system that reports no blocks is left out, so a visitor never gets a total of 0.
        if (statvfs(entry.mnt_dir, &info) != 0 || info.f_blocks == 0) continue;
        QV_RuntimeVolume volume{};
        volume.mountPoint = entry.mnt_dir;
        volume.type = type;
        volume.ramDisk = ramDisk ? 1 : 0;
        volume.totalBytes = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
        volume.freeBytes = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
        visitor(userData, &volume);
    }
}

}  // namespace

void qv_runtime_platform_error_text(int errorNumber, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    char local[512];
    // GNU strerror_r: the text may or may not be written into the buffer.
    const char *text = strerror_r(errorNumber, local, sizeof local);
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    // A text that is too long is cut to leave room for the terminating zero; with size 1 the
    // result is empty.
    if (length >= size) length = size - 1;
    std::memmove(buffer, text, length);
    buffer[length] = '\0';
}

const char *qv_runtime_platform_getenv(const char *name) {
    return name != nullptr ? std::getenv(name) : nullptr;
}

int qv_runtime_platform_home_folder(char *buffer, size_t size) {
    try {
        return home_folder(buffer, size);
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
}

namespace {

// Takes HOME only when it is an absolute path; unset, empty or relative values lead to the account
// entry of the real user id. That entry must hold an absolute path as well, otherwise the result
// is ENOENT.
int home_folder(char *buffer, size_t size) {
    const char *home = qv_runtime_platform_getenv("HOME");
    std::string homeText;
    if (home == nullptr || home[0] != '/') {
        struct passwd entry {};
        struct passwd *found = nullptr;
        std::vector<char> text(16384);
        // getpwuid_r returns 0 with a null result when there is no such account, so both are
        // tested. The strings of entry live in text, which is why the folder is copied before this
        // block ends.
        if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) != 0 || found == nullptr ||
            found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return ENOENT;
        homeText = found->pw_dir;
    } else {
        homeText = home;
    }
    while (homeText.size() > 1 && homeText.back() == '/') homeText.pop_back();
    // Trailing slashes are gone by now, but the root folder keeps its only one: "/home/user//"
    // gives "/home/user", and "//" gives "/".
    return copy_text(buffer, size, homeText.c_str()) ? 0 : ENAMETOOLONG;
}

}  // namespace

void qv_runtime_platform_terminate(int exitCode) {
    // _exit runs no exit handlers or static destructors and does not flush stdio, so buffered
    // output would be lost without this call.
    std::fflush(nullptr);
    _exit(exitCode);
}

void qv_runtime_platform_exit(int exitCode) {
    std::exit(exitCode);
}
