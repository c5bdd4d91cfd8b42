// TCP sockets, the worker-thread list, the accept loop and buffered input.
#include "runtime/QVSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVRuntimePlatform.h"
#include "runtime/posix/QVSocketPlatform.h"

// Blocking TCP calls are built here from short polls, with limits measured on the monotonic clock.
// A server loop accepts connections, gives each a record and a thread, and keeps the records in a
// locked list made of these nodes. Pruning frees records whose thread has ended; at shutdown an
// atomic handoff mark decides whether the list or the thread frees a record. Buffered input sits
// on top of the socket reads, or of plain descriptor reads, and serves lines, headers and blocks
// from one buffer.
struct QV_SocketThreadNode {
    QV_SocketThreadRecord *record;
    QV_SocketThreadNode *next;
};

namespace {

std::atomic<int> g_silenceLimitSecs{QV_SOCKET_DEFAULT_SILENCE_SECS};
// The largest socket count qv_select has warned about; it starts at the limit, so only counts
// above the limit can raise it.
std::atomic<int> g_largestSelectWarned{QV_SELECT_MAX_SOCKETS};
// Shared by all server loops in the process.
std::atomic<bool> g_serverRunning{false};

// TCP ports are 16-bit.
constexpr int kMaxPort = 65535;

// Values of QV_SocketThreadRecord::handoff.
constexpr int kListOwns = 0;
// Set by the thread as it begins its last steps; the list side then waits for it and frees the
// record.
constexpr int kThreadExiting = 1;
// Set by the list side when it gives up on a thread; the thread then frees its own record.
constexpr int kAbandoned = 2;

std::string error_text(int error) {
    char text[QV_ERROR_TEXT_SIZE];
    return qv_get_error_text(error, text);
}

const char *thread_name(const QV_SocketThreadRecord *record) {
    return qv_string_get_charptr_or_empty(&record->thread.name);
}

// A null platform pointer means the thread is over or was never started. The acquire load makes
// what the thread wrote before clearing it visible to whoever frees the record.
bool thread_gone(const QV_SocketThreadRecord *record) {
    return record->thread.platform.load(std::memory_order_acquire) == nullptr;
}

// Does not close the socket; that is left to the code that uses the connection.
void free_record(QV_SocketThreadRecord *record) {
    qv_thread_finish(&record->thread);
    delete record;
}

// Polls one socket for the bits; 1 ready, 0 time-out, -1 error (errno value in *error).
// A signal does not cut the wait short.
int wait_socket(int socket, int events, int timeoutMs, int *error) {
    // A fixed end time, so that repeated interruptions cannot stretch the wait. A negative
    // time-out has no end and is polled as it is.
    const int64_t deadline = timeoutMs >= 0 ? qv_time_platform_monotonic_ms() + timeoutMs : -1;
    for (;;) {
        QV_SocketPlatformPoll entry{socket, events, 0};
        int ready = 0;
        int wait = timeoutMs;
        if (deadline >= 0) {
            const int64_t left = deadline - qv_time_platform_monotonic_ms();
            // Once the time is used up the poll still runs with 0, so a socket that is already
            // ready is reported.
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        *error = qv_socket_platform_poll(&entry, 1, wait, &ready);
        if (*error == EINTR) continue;
        if (*error != 0) return -1;
        return ready > 0 && (entry.revents & events) != 0 ? 1 : 0;
    }
}

// Refill of a buffered input: 0, 19 (no data: end, closed or time-out) or 7.
QV_Status refill(QV_BufferedInput *input) {
    // Emptied before reading, so after a failure the old bytes cannot be served again.
    input->readPointer = input->buffer;
    input->endPointer = input->buffer;
    int got = 0;
    if (input->isSocket) {
        const int wait = qv_socket_deadline_wait(input->deadlineAt, input->timeoutMs);
        // Once the total deadline is reached no read is made, and the caller sees the end of the
        // data. Plain descriptors heed neither time-out nor deadline.
        got = input->deadlineAt >= 0 && wait == 0
                  ? 0
                  : qv_socket_read(input->descriptor, wait, input->buffer, QV_BUFFERED_INPUT_SIZE);
        if (got < 0) return QV_SYSTEM_ERROR;
    } else {
        size_t count = 0;
        int error = qv_socket_platform_read_fd(input->descriptor, input->buffer, QV_BUFFERED_INPUT_SIZE, &count);
        if (error != 0) {
            qv_log(QV_LOG_ERROR, "Read error %d: %s", error, error_text(error).c_str());
            return QV_SYSTEM_ERROR;
        }
        got = static_cast<int>(count);
    }
    if (got == 0) return QV_END_OF_FILE;
    input->endPointer = input->buffer + got;
    return QV_OK;
}

// One read straight into the caller's memory: the count, 0 for no data, -1 on error.
int direct_read(QV_BufferedInput *input, char *buffer, int size, int timeoutMs) {
    if (input->isSocket) {
        const int wait = qv_socket_deadline_wait(input->deadlineAt, timeoutMs);
        return input->deadlineAt >= 0 && wait == 0 ? 0 : qv_socket_read(input->descriptor, wait, buffer, size);
    }
    size_t count = 0;
    int error = qv_socket_platform_read_fd(input->descriptor, buffer, static_cast<size_t>(size), &count);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Read error %d: %s", error, error_text(error).c_str());
        return -1;
    }
    return static_cast<int>(count);
}

int buffered_count(const QV_BufferedInput *input) {
    return static_cast<int>(input->endPointer - input->readPointer);
}

// Also catches a zeroed input that was never initialised, whose pointers are still null.
bool bad_input(const QV_BufferedInput *input) {
    return input == nullptr || input->readPointer == nullptr || input->endPointer == nullptr;
}

// On entry *length is the buffer size, at least 1; on return it is the number of bytes stored,
// without the terminator. The newline is kept. Bytes gathered before an error or the end of data
// are still delivered with the status, so callers must look at the length even on failure.
QV_Status read_line(char *buffer, QV_BufferedInput *input, int *length) {
    const int size = *length;
    int stored = 0;
    QV_Status status = QV_OK;
    for (;;) {
        // One byte stays free for the terminator. With size 8 and the input "GET /index\n", the
        // first call stores "GET /in" and reports a full buffer, and the next call continues with
        // "dex\n".
        if (stored >= size - 1) {
            status = QV_OUTPUT_BUFFER_FULL;
            break;
        }
        if (input->readPointer >= input->endPointer) {
            status = refill(input);
            if (status != QV_OK) break;
        }
        int take = buffered_count(input);
        // Limits the search too, so a newline beyond the space left is not consumed early.
        if (take > size - 1 - stored) take = size - 1 - stored;
        const char *newline = static_cast<const char *>(memchr(input->readPointer, '\n', static_cast<size_t>(take)));
        // Takes the newline along but nothing after it; the rest stays buffered for the next call.
        if (newline != nullptr) take = static_cast<int>(newline - input->readPointer) + 1;
        memcpy(buffer + stored, input->readPointer, static_cast<size_t>(take));
        input->readPointer += take;
        stored += take;
        // Tested before the space check, so a line that exactly fills the buffer counts as
        // complete.
        if (newline != nullptr) break;
    }
    buffer[stored] = '\0';
    *length = stored;
    return status;
}

}  // namespace

// ---- Connections ----

int qv_socket_open_client(const char *host, int port, int receiveBufferSize) {
    return qv_socket_open_client_ex(host, port, receiveBufferSize, -1, nullptr, nullptr);
}

// Returns a connected socket that the caller must close, or -1. The time-out and the cancel check
// are passed to the connect step only; the name lookup before it is bound by neither.
int qv_socket_open_client_ex(const char *host, int port, int receiveBufferSize, int timeoutMs,
                             QV_SocketCancelCheck cancel, void *userData) {
    if (host == nullptr || port <= 0 || port > kMaxPort) return -1;
    uint32_t address = 0;
    char lookupText[256];
    if (qv_socket_platform_resolve(host, &address, lookupText, sizeof lookupText) != 0) {
        qv_log(QV_LOG_WARNING, "host name lookup failed: %s", lookupText);
        return -1;
    }
    int socket = -1;
    int error = qv_socket_platform_open(&socket);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Cannot open client socket: %s", error_text(error).c_str());
        return -1;
    }
    // The chain stops at the first failure, and the socket is then closed in one place. The
    // receive buffer is set before connecting because TCP agrees on window scaling during the
    // handshake.
    if (qv_socket_platform_set_keepalive(socket) != 0 || qv_socket_platform_set_nodelay(socket) != 0 ||
        (receiveBufferSize >= 1 && qv_socket_platform_set_buffer(socket, 1, receiveBufferSize) != 0) ||
        qv_socket_platform_connect(socket, address, port, timeoutMs, cancel, userData) != 0) {
        qv_socket_platform_close(socket);
        return -1;
    }
    return socket;
}

// Stops at the first option that fails; options set before it stay set, and closing the socket is
// up to the caller.
QV_Status qv_socket_set_options(int sendBufferSize, int socket, int receiveBufferSize) {
    int error = qv_socket_platform_set_keepalive(socket);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Error %s setting SO_KEEPALIVE", error_text(error).c_str());
        return QV_SYSTEM_ERROR;
    }
    struct Buffer {
        int which;
        int size;
        const char *name;
    };
    const Buffer buffers[] = {{0, sendBufferSize, "SO_SNDBUF"}, {1, receiveBufferSize, "SO_RCVBUF"}};
    for (const Buffer &b : buffers) {
        // A size below 1 means leave this buffer as the system made it.
        if (b.size < 1) continue;
        int current = 0;
        error = qv_socket_platform_get_buffer(socket, b.which, &current);
        if (error != 0) {
            qv_log(QV_LOG_ERROR, "Error %s getting %s socket %d", error_text(error).c_str(), b.name, socket);
            return QV_SYSTEM_ERROR;
        }
        // Buffers are only enlarged: with 65536 in place, a request for 32768 changes nothing.
        if (current >= b.size) continue;
        error = qv_socket_platform_set_buffer(socket, b.which, b.size);
        if (error != 0) {
            qv_log(QV_LOG_ERROR, "Error %s setting %s to %d socket %d", error_text(error).c_str(), b.name, b.size,
                   socket);
            return QV_SYSTEM_ERROR;
        }
    }
    return QV_OK;
}

void qv_socket_close(int socket) {
    qv_socket_platform_close(socket);
}

void qv_socket_shutdown(int socket) {
    if (socket >= 0) qv_socket_platform_shutdown(socket);
}

// The copy is a descriptor of its own, to be closed separately from the original.
int qv_socket_duplicate(int socket) {
    int copy = -1;
    return socket >= 0 && qv_socket_platform_duplicate(socket, &copy) == 0 ? copy : -1;
}

QV_Status qv_socket_set_blocking(int socket, int blocking) {
    int error = qv_socket_platform_set_blocking(socket, blocking);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "ioctlsocket fail err=%d, sock=%d", error, socket);
        qv_log(QV_LOG_ERROR, "Failed to set Client connection to %sBlocking", blocking ? "" : "Non-");
        return QV_EXTERNAL_ERROR;
    }
    return QV_OK;
}

int qv_socket_get_local_hostname(char *buffer, int size) {
    // One character and the terminator is the least that can hold a name; an empty name counts as
    // a failure.
    if (buffer == nullptr || size < 2) return -1;
    // The host name is also the computer name here; there is no second source.
    if (qv_runtime_platform_host_name(buffer, static_cast<size_t>(size)) != 0 || buffer[0] == '\0') return -1;
    return 0;
}

// Writes the address of the host as text. For the local machine it looks up the machine's own name
// instead of returning the loopback address.
QV_Status qv_socket_get_ipaddr(const char *host, char *buffer, int size) {
    if (host == nullptr || host[0] == '\0' || buffer == nullptr || size < 1) {
        qv_log(QV_LOG_ERROR, "qv_socket_get_ipaddr: NULL host");
        return QV_BAD_PARAMETER;
    }
    char own[1024];
    if (qv_ascii_casecmp(host, "localhost") == 0 || qv_ascii_casecmp(host, "127.0.0.1") == 0) {
        if (qv_socket_get_local_hostname(own, sizeof own) != 0) {
            qv_log(QV_LOG_WARNING, "Unable to resolve host %s", host);
            return QV_SYSTEM_ERROR;
        }
        // The own array is declared outside the block because host points into it until the end of
        // the function.
        host = own;
    }
    // A host made only of digits and dots is taken for an address and copied without a lookup;
    // neither the number of parts nor their range is checked.
    bool dotted = true;
    for (const char *c = host; *c != '\0'; ++c) {
        if (!((*c >= '0' && *c <= '9') || *c == '.')) dotted = false;
    }
    if (dotted) {
        if (strlen(host) >= static_cast<size_t>(size)) return QV_OUTPUT_BUFFER_FULL;
        memcpy(buffer, host, strlen(host) + 1);
        return QV_OK;
    }
    uint32_t address = 0;
    char lookupText[256];
    if (qv_socket_platform_resolve(host, &address, lookupText, sizeof lookupText) != 0) {
        qv_log(QV_LOG_WARNING, "Unable to resolve host %s", host);
        return QV_SYSTEM_ERROR;
    }
    if (qv_socket_platform_address_text(address, buffer, static_cast<size_t>(size)) != 0) {
        qv_log(QV_LOG_ERROR, "inet_ntoa failed");
        return QV_SYSTEM_ERROR;
    }
    return QV_OK;
}

int qv_socket_peer_is_localhost(int socket) {
    char text[64];
    // A peer that cannot be determined counts as not local.
    if (qv_socket_platform_peer_text(socket, text, sizeof text) != 0) return 0;
    return strcmp(text, "127.0.0.1") == 0 ? 1 : 0;
}

// ---- Sending and receiving ----

QV_Status qv_socket_write_all(int socket, const void *buffer, int length) {
    return qv_socket_write_all_ex(socket, buffer, length, 1);
}

QV_Status qv_socket_write_all_quiet(int socket, const void *buffer, int length) {
    return qv_socket_write_all_ex(socket, buffer, length, 0);
}

// Sends everything or fails. A failure may come after part of the data has gone out, and the count
// is only logged, so the caller cannot resume and should give the stream up. A length of 0
// succeeds without touching the socket.
QV_Status qv_socket_write_all_ex(int socket, const void *buffer, int length, int logFailure) {
    if (buffer == nullptr || length < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const char *data = static_cast<const char *>(buffer);
    // One limit for the whole transfer, however steadily it moves; it is not renewed when bytes go
    // out.
    const int64_t deadline = qv_time_platform_monotonic_ms() + QV_SOCKET_WRITE_DEADLINE_SECS * 1000LL;
    int sent = 0;
    int error = 0;
    while (sent < length && qv_time_platform_monotonic_ms() < deadline) {
        // Waits in short steps so that the loop can look at the deadline again while the peer
        // accepts nothing.
        int ready = wait_socket(socket, QV_POLL_WRITE, QV_SOCKET_POLL_STEP_MS, &error);
        if (ready < 0) {
            if (error == EINTR || error == EAGAIN) continue;
            break;
        }
        if (ready == 0) continue;
        size_t count = 0;
        error = qv_socket_platform_send(socket, data + sent, static_cast<size_t>(length - sent), &count);
        // Readiness is only a hint: the send may still find no room, and then it is tried again
        // until the deadline.
        if (error == EINTR || error == EAGAIN) continue;
        // A send that takes no bytes ends the loop as well, since trying again could spin.
        if (error != 0 || count < 1) break;
        sent += static_cast<int>(count);
    }
    if (sent == length) return QV_OK;
    if (logFailure) {
        qv_log_at(QV_LOG_WARNING, __FILE__, __LINE__, "Error %d (%s) writing to socket %d. Sent %d bytes of %d", error,
                  error_text(error).c_str(), socket, sent, length);
    }
    return QV_EXTERNAL_ERROR;
}

// Makes one read of at most size bytes. The result 0 covers both a time-out and a connection
// closed by the peer; callers that must tell them apart cannot do so here.
int qv_socket_read(int socket, int timeoutMs, void *buffer, int size) {
    if (buffer == nullptr || size < 1) return -1;
    int error = 0;
    int ready = wait_socket(socket, QV_POLL_READ, timeoutMs < 0 ? -1 : timeoutMs, &error);
    if (ready < 0) {
        if (error == EINTR) return 0;
        qv_log(QV_LOG_WARNING, "Error %d reading %d bytes from socket %d: %s", error, size, socket,
               error_text(error).c_str());
        return -1;
    }
    if (ready == 0) return 0;
    size_t count = 0;
    error = qv_socket_platform_recv(socket, buffer, static_cast<size_t>(size), &count);
    if (error != 0) {
        // An aborted connection still returns -1 but is not worth a warning.
        if (error != ECONNABORTED) {
            qv_log(QV_LOG_WARNING, "Error %d reading %d bytes from socket %d: %s", error, size, socket,
                   error_text(error).c_str());
        }
        qv_socket_platform_take_error(socket);
        return -1;
    }
    return static_cast<int>(count);
}

void qv_socket_set_read_timeout_secs(int seconds) {
    g_silenceLimitSecs.store(seconds);
}

// Fills the whole buffer or fails; the number of bytes already read is not reported, so after a
// failure the position in the stream is lost.
QV_Status qv_socket_read_all(int socket, void *buffer, int length) {
    if (buffer == nullptr || length < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    char *out = static_cast<char *>(buffer);
    int got = 0;
    int silentSecs = 0;
    while (got < length) {
        int error = 0;
        int ready = wait_socket(socket, QV_POLL_READ, QV_SOCKET_POLL_STEP_MS, &error);
        if (ready < 0) {
            if (error == EINTR || error == EAGAIN) {
                qv_socket_platform_take_error(socket);
                continue;
            }
            return QV_EXTERNAL_ERROR;
        }
        if (ready == 0) {
            // Counts whole seconds, so the poll step must be at least 1000 ms; a shorter one would
            // add 0 and the limit would never be reached.
            silentSecs += QV_SOCKET_POLL_STEP_MS / 1000;
            // Loaded on each silent step, so a changed limit also applies to reads already
            // waiting.
            if (silentSecs >= g_silenceLimitSecs.load()) return QV_EXTERNAL_ERROR;
            continue;
        }
        size_t count = 0;
        error = qv_socket_platform_recv(socket, out + got, static_cast<size_t>(length - got), &count);
        // A count of 0 means the peer closed the connection before the full length arrived.
        if (error != 0 || count == 0) return QV_EXTERNAL_ERROR;
        got += static_cast<int>(count);
    }
    return QV_OK;
}

int qv_socket_poll(QV_SocketPoll *record, int timeoutMs) {
    if (record == nullptr) return -1;
    record->revents = 0;
    if (record->socket < 0 || (record->events & (QV_POLL_READ | QV_POLL_WRITE)) == 0) {
        // With nothing to poll the time is slept away, so a caller that loops on this function
        // keeps its pace instead of spinning.
        qv_thread_platform_sleep_ms(timeoutMs);
        return 0;
    }
    // Reading is polled even when only writing was asked for. Incoming data can then end the wait
    // with a positive result and empty revents, so callers should test revents, not just the
    // result.
    int wanted = QV_POLL_READ;
    if (record->events & QV_POLL_WRITE) wanted |= QV_POLL_WRITE;
    QV_SocketPlatformPoll entry{record->socket, wanted, 0};
    int ready = 0;
    if (qv_socket_platform_poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs, &ready) != 0) return -1;
    if (ready < 1) return ready;
    if ((entry.revents & QV_POLL_READ) && (record->events & QV_POLL_READ)) record->revents |= QV_POLL_READ;
    if (entry.revents & QV_POLL_WRITE) record->revents |= QV_POLL_WRITE;
    return ready;
}

// Answers like select, but on top of poll. The result counts distinct sockets, so it can be
// smaller than the number of entries with bits set.
int qv_select(QV_SelectEntry *entries, int count, int timeoutMs) {
    if (entries == nullptr || count <= 0) {
        QV_ERROR_AT("qv_select: numSockets <= 0");
        return -1;
    }
    if (count > QV_SELECT_MAX_SOCKETS) {
        int largest = g_largestSelectWarned.load();
        // Raises the mark to this count unless another thread has set it as high. On success
        // largest keeps the old mark, which is what lets the next test log. For a limit M, calls
        // with M+5, M+3 and M+9 warn at the first and third.
        while (count > largest && !g_largestSelectWarned.compare_exchange_weak(largest, count)) {
        }
        if (count > largest) {
            qv_log(QV_LOG_WARNING,
                   "qv_select: too many sockets (%d). increase FD_SETSIZE (%d) in SocketWin32.c. Will ignore last %d "
                   "sockets in select list.",
                   count, QV_SELECT_MAX_SOCKETS, count - QV_SELECT_MAX_SOCKETS);
        }
        // Entries past the limit are not looked at at all, and their revents keep the old value.
        count = QV_SELECT_MAX_SOCKETS;
    }
    std::vector<QV_SocketPlatformPoll> polls;
    // The vector may run out of memory; the exception is turned into -1 here and does not reach
    // the caller.
    try {
        polls.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Cleared before polling, so after a time-out or a failed poll no old bits remain in
            // the entries examined.
            entries[i].revents = 0;
            int socket = static_cast<int>(entries[i].socket);
            int events = 0;
            if (entries[i].events & QV_SELECT_READ) events |= QV_POLL_READ;
            if (entries[i].events & QV_SELECT_WRITE) events |= QV_POLL_WRITE;
            // Each socket once; the exception set is answered by the error bit.
            bool merged = false;
            for (QV_SocketPlatformPoll &p : polls) {
                if (p.socket == socket) {
                    // Two entries for one socket, one reading and one writing, become a single
                    // poll for both events.
                    p.events |= events;
                    merged = true;
                }
            }
            if (!merged) polls.push_back(QV_SocketPlatformPoll{socket, events, 0});
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    int ready = 0;
    if (qv_socket_platform_poll(polls.data(), static_cast<int>(polls.size()), timeoutMs < 0 ? -1 : timeoutMs,
                                &ready) != 0) {
        return -1;
    }
    if (ready < 1) return ready;
    // Hands the merged answers back: each entry gets only the bits it asked for, even where
    // another entry shares its socket.
    for (int i = 0; i < count; ++i) {
        for (const QV_SocketPlatformPoll &p : polls) {
            if (p.socket != static_cast<int>(entries[i].socket)) continue;
            if ((entries[i].events & QV_SELECT_READ) && (p.revents & 1)) entries[i].revents |= QV_SELECT_READ;
            if ((entries[i].events & QV_SELECT_WRITE) && (p.revents & 2)) entries[i].revents |= QV_SELECT_WRITE;
            if ((entries[i].events & QV_SELECT_EXCEPT) && (p.revents & 4)) entries[i].revents |= QV_SELECT_EXCEPT;
        }
    }
    return ready;
}

// The two areas must not overlap, because bytes written early would be read again later. The bytes
// 01 02 03 04 come out as 04 03 02 01.
int qv_copy_reversed(void *destination, const void *source, int length) {
    unsigned char *out = static_cast<unsigned char *>(destination);
    const unsigned char *in = static_cast<const unsigned char *>(source);
    for (int i = 0; i < length; ++i) out[i] = in[length - 1 - i];
    return 0;
}

// ---- Worker-thread list ----

QV_SocketThreadRecord *qv_socket_thread_record_create(int socket, void *user) {
    QV_SocketThreadRecord *record = new (std::nothrow) QV_SocketThreadRecord;
    if (record == nullptr) return nullptr;
    record->socket.store(socket);
    record->user.store(user);
    record->handoff.store(kListOwns);
    record->thread.platform.store(nullptr);
    record->thread.state.store(0);
    qv_string_init_null(&record->thread.name);
    record->thread.next = nullptr;
    record->thread.previous = nullptr;
    return record;
}

// Refuses to free a record whose thread still runs, as that thread may be using it.
void qv_socket_thread_record_free(QV_SocketThreadRecord *record) {
    if (record == nullptr) return;
    if (!thread_gone(record)) {
        qv_log(QV_LOG_ERROR, "qv_socket_thread_record_free: thread %s still running", thread_name(record));
        return;
    }
    free_record(record);
}

// The last call a worker makes on its record. The thread and qv_socket_thread_list_finish each
// exchange the handoff mark, and whichever comes second sees the mark of the other, so exactly one
// of them frees the record.
void qv_socket_thread_record_exit(QV_SocketThreadRecord *record) {
    if (record == nullptr) return;
    if (record->handoff.exchange(kThreadExiting) == kAbandoned) {
        // The thread must be marked as ended before free_record finishes its data.
        qv_thread_exit(&record->thread);
        free_record(record);
        return;
    }
    // After this the list side may free the record at any moment, so nothing here may touch it
    // again.
    qv_thread_exit(&record->thread);
}

QV_Status qv_socket_thread_list_init(QV_SocketThreadList *list) {
    if (list == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_socket_thread_list_init: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    list->head = nullptr;
    list->tail = nullptr;
    QV_Status status = qv_mutex_create(&list->lock);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// On success the list takes over the record; on failure the caller still owns it. A null record is
// accepted and adds nothing.
QV_Status qv_socket_thread_list_add(QV_SocketThreadList *list, QV_SocketThreadRecord *record) {
    if (list == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_socket_thread_list_add: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (record == nullptr) return QV_OK;
    // Allocated before locking, so the lock is held only for the linking.
    QV_SocketThreadNode *node = new (std::nothrow) QV_SocketThreadNode{record, nullptr};
    if (node == nullptr) return QV_OUT_OF_MEMORY;
    QV_Status status = qv_mutex_lock(&list->lock);
    if (status != QV_OK) {
        delete node;
        QV_STACK_TRACE();
        return status;
    }
    if (list->tail != nullptr) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    qv_mutex_release(&list->lock);
    return QV_OK;
}

namespace {

// Unlinks and frees the nodes the predicate picks (the predicate frees or keeps the record).
template <typename Drop>
QV_Status sweep(QV_SocketThreadList *list, Drop drop) {
    // An empty list has both ends null and any other list has neither; a mix means the links
    // cannot be followed.
    if ((list->head == nullptr) != (list->tail == nullptr)) {
        qv_log(QV_LOG_ERROR, "corrupted socket list link(s)");
        return QV_BAD_PARAMETER;
    }
    QV_SocketThreadNode *previous = nullptr;
    QV_SocketThreadNode *node = list->head;
    while (node != nullptr) {
        // Read first, because the node may be deleted below.
        QV_SocketThreadNode *next = node->next;
        if (drop(node->record)) {
            if (previous != nullptr) previous->next = next;
            else list->head = next;
            // Removing the last node moves the tail back, or makes it null when the list is now
            // empty, as adding relies on.
            if (list->tail == node) list->tail = previous;
            delete node;
        } else {
            previous = node;
        }
        node = next;
    }
    return QV_OK;
}

}  // namespace

// Frees the records of ended threads and leaves running ones alone; it does not wait for any
// thread.
QV_Status qv_socket_thread_list_prune(QV_SocketThreadList *list) {
    if (list == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_socket_thread_list_prune: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = qv_mutex_lock(&list->lock);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    status = sweep(list, [](QV_SocketThreadRecord *record) {
        if (!thread_gone(record)) return false;
        free_record(record);
        return true;
    });
    qv_mutex_release(&list->lock);
    return status;
}

// The visitor runs with the list locked, so the record cannot be pruned under it, but other
// threads that add or prune wait until it returns. It should be brief.
QV_Status qv_socket_thread_list_foreach(QV_SocketThreadList *list, QV_SocketThreadVisitor visitor, void *userData) {
    if (list == nullptr || visitor == nullptr) {
        QV_NULL_PARAMETER("qv_socket_thread_list_foreach");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = qv_mutex_lock(&list->lock);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    for (QV_SocketThreadNode *node = list->head; node != nullptr; node = node->next) {
        if (!thread_gone(node->record)) visitor(userData, node->record);
    }
    qv_mutex_release(&list->lock);
    return QV_OK;
}

// Waits up to limitMs for the threads to end, then gives up on the rest. When it returns QV_OK the
// list is empty and its lock is finished, so the list may not be used again without a new init. A
// limit of 0 or less makes a single pass that is already late.
QV_Status qv_socket_thread_list_finish(QV_SocketThreadList *list, int limitMs) {
    if (list == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_socket_thread_list_finish: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (limitMs < 0) limitMs = 0;
    const int64_t deadline = qv_time_platform_monotonic_ms() + limitMs;
    for (;;) {
        // Taken before the sweep, so one pass treats all records by the same rule.
        const bool late = qv_time_platform_monotonic_ms() >= deadline;
        QV_Status status = qv_mutex_lock(&list->lock);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        sweep(list, [late](QV_SocketThreadRecord *record) {
            if (!thread_gone(record)) {
                if (!late) return false;
                // If the thread has already begun its last steps it will not free the record, so
                // this side must wait for it and do so.
                if (record->handoff.exchange(kAbandoned) == kThreadExiting) {
                    // Its last act is under way.
                    while (!thread_gone(record)) qv_thread_platform_sleep_ms(1);
                } else {
                    qv_log(QV_LOG_WARNING, "Socket %d thread %s hung? Killing...", record->socket.load(),
                           thread_name(record));
                    // Only a request. The node is dropped but the record lives on until the thread
                    // passes through qv_socket_thread_record_exit.
                    qv_thread_request_stop(&record->thread);
                    // The thread may still touch its record: it frees it itself when it ends.
                    qv_log(QV_LOG_ERROR, "Thread %p - %s did not stop; left running",
                           static_cast<void *>(&record->thread), thread_name(record));
                    return true;
                }
            }
            free_record(record);
            return true;
        });
        const bool empty = list->head == nullptr;
        qv_mutex_release(&list->lock);
        // A late pass drops every node it meets, so no further round is needed.
        if (empty || late) break;
        // Sleeps with the lock released. A limit of 50 ms is checked every 10 ms, one of 60000 ms
        // every 100 ms.
        qv_thread_platform_sleep_ms(limitMs < 100 ? 10 : 100);
    }
    qv_mutex_finish(&list->lock);
    return QV_OK;
}

// ---- Server side ----

int qv_socket_open_server(int *port, int sendBufferSize) {
    if (port != nullptr && *port > kMaxPort) {
        qv_log(QV_LOG_ERROR, "Bind failed: port %d out of range", *port);
        return -1;
    }
    int socket = -1;
    int error = qv_socket_platform_open(&socket);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Cannot open TCP socket: %s", error_text(error).c_str());
        return -1;
    }
    if (qv_socket_set_options(sendBufferSize, socket, 0) != QV_OK) {
        qv_socket_platform_close(socket);
        return -1;
    }
    int bound = 0;
    error = qv_socket_platform_listen(socket, port != nullptr && *port > 0 ? *port : 0, 5, &bound);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Bind failed: %d (%s)d", error, error_text(error).c_str());
        qv_socket_platform_close(socket);
        return -1;
    }
    if (port != nullptr) *port = bound;
    return socket;
}

// Runs in the server's own thread until accepting fails, a stop is seen or a client cannot be set
// up. It takes over the listening socket and closes it on the way out; the caller's server record
// is not freed.
void qv_server_loop(QV_SocketThreadRecord *server, QV_ThreadFunction function, int sendBufferSize) {
    if (server == nullptr || function == nullptr) {
        fprintf(stderr, "Bad parameter passed to qv_server_loop\n");
        return;
    }
    QV_SocketThreadList clients;
    if (qv_socket_thread_list_init(&clients) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    g_serverRunning.store(true);
    const int listening = server->socket.load();
    for (;;) {
        int client = -1;
        int error = qv_socket_platform_accept(listening, &client);
        if (error != 0) {
            qv_log(QV_LOG_ERROR, "Failure on accept system call: %s", error_text(error).c_str());
            break;
        }
        // The flag is read after accept has returned, so the connection that wakes a stopped loop
        // is closed without being served.
        if (!g_serverRunning.load() || qv_socket_set_options(sendBufferSize, client, 0) != QV_OK) {
            qv_socket_platform_close(client);
            break;
        }
        // Each client record shares the server's user pointer, so the data behind it must outlive
        // the workers and allow use from several threads.
        QV_SocketThreadRecord *record = qv_socket_thread_record_create(client, server->user.load());
        char name[64];
        qv_snprintf(name, sizeof name, "client_socket_%d", client);
        if (record == nullptr || qv_thread_init(&record->thread, name) != QV_OK) {
            QV_STACK_TRACE();
            qv_socket_platform_close(client);
            if (record != nullptr) qv_socket_thread_record_free(record);
            break;
        }
        // Once this succeeds the client socket belongs to the thread function; the loop does not
        // close it any more.
        if (qv_thread_create(&record->thread, record, function) != QV_OK) {
            qv_socket_platform_close(client);
            qv_socket_thread_record_free(record);
            break;
        }
        if (qv_socket_thread_list_add(&clients, record) != QV_OK) {
            QV_STACK_TRACE();
            break;
        }
        // Ended workers are cleared at each new connection, so between connections their records
        // simply stay listed.
        qv_socket_thread_list_prune(&clients);
    }
    // Closed before waiting for the workers, so no new connection is taken meanwhile.
    qv_socket_platform_close(listening);
    // The list is a local variable, so it must be emptied before returning; workers get up to 60
    // seconds.
    qv_socket_thread_list_finish(&clients, 60000);
}

// Does not wake a loop that is blocked in accept: the loop ends at the next connection or when
// accept fails.
void qv_server_loop_stop(void) {
    g_serverRunning.store(false);
}

// ---- Buffered input ----

QV_Status qv_buffered_input_create(QV_BufferedInput **input, int descriptor, int isSocket, int timeoutMs) {
    if (input == nullptr || descriptor < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // The memory comes from qv_calloc and no constructor runs, which is valid only while the type
    // stays trivial.
    static_assert(std::is_trivial_v<QV_BufferedInput>);
    QV_BufferedInput *made = static_cast<QV_BufferedInput *>(qv_calloc(sizeof(QV_BufferedInput)));
    if (made == nullptr) return QV_OUT_OF_MEMORY;
    qv_buffered_input_init(made, descriptor, isSocket, timeoutMs);
    *input = made;
    return QV_OK;
}

QV_Status qv_buffered_input_init(QV_BufferedInput *input, int descriptor, int isSocket, int timeoutMs) {
    if (input == nullptr || descriptor < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    input->timeoutMs = timeoutMs;
    // No total deadline until one is set.
    input->deadlineAt = -1;
    return qv_buffered_input_reset(input, descriptor, isSocket);
}

// Moves the input to another descriptor and drops bytes not yet read. The time-out and the
// deadline stay as they were, so a deadline for the old connection has to be renewed.
QV_Status qv_buffered_input_reset(QV_BufferedInput *input, int descriptor, int isSocket) {
    if (input == nullptr || descriptor < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    input->descriptor = descriptor;
    input->isSocket = isSocket;
    input->readPointer = input->buffer;
    input->endPointer = input->buffer;
    return QV_OK;
}

// Frees the memory but leaves the descriptor open. The pointer is set to null, so a second call
// does nothing.
void qv_buffered_input_delete(QV_BufferedInput **input) {
    if (input == nullptr || *input == nullptr) return;
    qv_free(*input);
    *input = nullptr;
}

// Limits each single wait; qv_buffered_input_set_deadline limits all of them together.
QV_Status qv_buffered_input_set_timeout(QV_BufferedInput *input, int timeoutMs) {
    if (input == nullptr) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    input->timeoutMs = timeoutMs;
    return QV_OK;
}

// The time starts now and covers the reads that follow, until another deadline is set; a negative
// time removes it.
QV_Status qv_buffered_input_set_deadline(QV_BufferedInput *input, int totalMs) {
    if (input == nullptr) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    input->deadlineAt = qv_socket_deadline_after(totalMs);
    return QV_OK;
}

// Allows the first response plus four read times, but at least the minimum. With 5000, 2000 and
// 10000 the result is 5000 + 4 * 2000 = 13000; with 0, 1000 and 10000 the sum of 4000 is raised to
// 10000.
int qv_socket_reply_deadline_ms(int firstResponseMs, int readMs, int minimumMs) {
    // Computed in 64 bits because four times a large int does not fit in an int; negative parts
    // count as 0.
    const int64_t total = int64_t{firstResponseMs > 0 ? firstResponseMs : 0} + 4 * int64_t{readMs > 0 ? readMs : 0};
    if (total < minimumMs) return minimumMs;
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

// Gives -1 for no deadline; a time of 0 gives one that is already reached.
int64_t qv_socket_deadline_after(int totalMs) {
    return totalMs < 0 ? -1 : qv_time_platform_monotonic_ms() + totalMs;
}

// Returns the shorter of the time-out and the time left. With 300 ms left, a time-out of 1000 or
// of -1 gives 300; with 5000 ms left, 1000 stays 1000. Once the deadline has passed the result is
// 0.
int qv_socket_deadline_wait(int64_t deadlineAt, int timeoutMs) {
    if (deadlineAt < 0) return timeoutMs;
    const int64_t left = deadlineAt - qv_time_platform_monotonic_ms();
    if (left <= 0) return 0;
    if (timeoutMs >= 0 && timeoutMs < left) return timeoutMs;
    return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

QV_Status qv_buffered_input_read_line(char *buffer, QV_BufferedInput *input, int *length) {
    if (buffer == nullptr || bad_input(input) || length == nullptr || *length < 1) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    return read_line(buffer, input, length);
}

// Removes only the newline: "abc\r\n" comes back as "abc\r" with length 4. A line cut by a full
// buffer has no newline and is returned unchanged.
QV_Status qv_buffered_input_read_line_chomp(char *buffer, QV_BufferedInput *input, int *length) {
    if (buffer == nullptr || bad_input(input) || length == nullptr || *length < 1) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = read_line(buffer, input, length);
    if (*length > 0 && buffer[*length - 1] == '\n') buffer[--*length] = '\0';
    return status;
}

// Collects lines up to and including the blank line that ends a header. On failure the lines read
// so far stay in the buffer, with their length in *length.
QV_Status qv_buffered_input_read_header(QV_BufferedInput *input, char *buffer, int *length) {
    if (buffer == nullptr || bad_input(input) || length == nullptr || *length < 1) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const int size = *length;
    int total = 0;
    buffer[0] = '\0';
    for (;;) {
        // Each line gets the space that is left and overwrites the previous terminator. read_line
        // stores at least one byte less than it is given, so this never falls below 1.
        int lineLength = size - total;
        QV_Status status = read_line(buffer + total, input, &lineLength);
        const char *line = buffer + total;
        // Both flags look at the bytes before the new line, so they must be computed before total
        // grows.
        const bool afterNewline = total > 0 && buffer[total - 1] == '\n';
        const bool afterCrLf = total > 1 && buffer[total - 2] == '\r' && afterNewline;
        total += lineLength;
        if (status != QV_OK) {
            *length = total;
            return status;
        }
        // A blank line ends the header only after a line with the same kind of ending, and never
        // as the first line. For "A: 1\r\n\r\n" the first line makes total 6, the second has
        // length 2 after a CR LF, and the result is 8.
        if ((lineLength == 1 && line[0] == '\n' && afterNewline) ||
            (lineLength == 2 && line[0] == '\r' && line[1] == '\n' && afterCrLf)) {
            *length = total;
            return QV_OK;
        }
    }
}

// Tries to deliver exactly *length bytes. On failure *length tells how many arrived; for a socket,
// QV_END_OF_FILE may also mean a time-out.
QV_Status qv_buffered_input_read(QV_BufferedInput *input, char *buffer, int *length) {
    if (buffer == nullptr || bad_input(input) || length == nullptr || *length < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const int wanted = *length;
    int got = 0;
    while (got < wanted) {
        int buffered = buffered_count(input);
        if (buffered == 0) {
            // The buffer is empty here, so reading past it keeps the order and saves a copy.
            if (wanted - got >= QV_BUFFERED_INPUT_SIZE) {
                // Large remainders go straight to the caller.
                int read = direct_read(input, buffer + got, wanted - got, input->timeoutMs);
                if (read <= 0) {
                    *length = got;
                    return read == 0 ? QV_END_OF_FILE : QV_SYSTEM_ERROR;
                }
                got += read;
                continue;
            }
            QV_Status status = refill(input);
            if (status != QV_OK) {
                *length = got;
                return status;
            }
            buffered = buffered_count(input);
        }
        int take = buffered < wanted - got ? buffered : wanted - got;
        memcpy(buffer + got, input->readPointer, static_cast<size_t>(take));
        input->readPointer += take;
        got += take;
    }
    *length = got;
    return QV_OK;
}

// Returns what is at hand without insisting on the full length: the buffered bytes first, then at
// most one read for the rest.
QV_Status qv_buffered_input_read_available(QV_BufferedInput *input, char *buffer, int *length) {
    if (buffer == nullptr || bad_input(input) || length == nullptr || *length < 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const int wanted = *length;
    int got = buffered_count(input);
    if (got > wanted) got = wanted;
    memcpy(buffer, input->readPointer, static_cast<size_t>(got));
    input->readPointer += got;
    if (got < wanted) {
        int timeout = input->timeoutMs;
        // Bytes are already in hand, so a further wait is held to 20 ms; a time-out that is
        // already that short is kept.
        if (got > 0 && !(timeout >= 0 && timeout <= 20)) timeout = 20;
        int read = direct_read(input, buffer + got, wanted - got, timeout);
        if (read < 0) {
            *length = got;
            return QV_SYSTEM_ERROR;
        }
        // A read of 0 adds nothing, and bytes taken from the buffer still make the call a success.
        got += read;
    }
    *length = got;
    // A request for 0 bytes is a success and not the end of the data.
    return got == 0 && wanted > 0 ? QV_END_OF_FILE : QV_OK;
}
