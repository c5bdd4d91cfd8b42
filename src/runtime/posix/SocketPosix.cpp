// TCP sockets over POSIX: getaddrinfo, poll, send with MSG_NOSIGNAL.
#include "runtime/posix/QVSocketPlatform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Steps of the wall clock do not disturb this time, so it suits deadlines. 5 s and 250,000,000 ns
// give 5250.
int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Cuts the text to fit, always with a terminating zero; a null text becomes an empty one.
void copy_text(char *buffer, size_t size, const char *text) {
    if (buffer == nullptr || size == 0) return;
    snprintf(buffer, size, "%s", text != nullptr ? text : "");
}

// Step of the cancel checks while a connect is pending.
constexpr int kConnectStepMs = 20;

}  // namespace

int qv_socket_platform_resolve(const char *host, uint32_t *address, char *errorText, size_t errorSize) {
    if (host == nullptr || address == nullptr) return EINVAL;
    in_addr numeric{};
    // A numeric address is answered here without asking the resolver, so it needs no name service.
    if (inet_pton(AF_INET, host, &numeric) == 1) {
        *address = numeric.s_addr;
        return 0;
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int result = getaddrinfo(host, nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        // For EAI_SYSTEM the real cause is in errno, so it is read before any other call can
        // change it.
        copy_text(errorText, errorSize, result == EAI_SYSTEM ? strerror(errno) : gai_strerror(result));
        if (found != nullptr) freeaddrinfo(found);
        // Success with an empty list is reported as EAI_NONAME, because 0 would tell the caller
        // that the address was stored.
        return result != 0 ? result : EAI_NONAME;
    }
    *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

int qv_socket_platform_address_text(uint32_t address, char *buffer, size_t size) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &value, text, sizeof text) == nullptr) return errno;
    // An address is never cut, since a shortened one could read as a different address: 9
    // characters need a size of at least 10.
    if (strlen(text) >= size) return ENOSPC;
    copy_text(buffer, size, text);
    return 0;
}

int qv_socket_platform_open(int *socket) {
    // Close-on-exec is set as the socket is made, so a fork and exec in another thread cannot
    // inherit it in between.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    *socket = fd;
    return 0;
}

void qv_socket_platform_close(int socket) {
    if (socket >= 0) close(socket);
}

// Ends both directions of the connection but keeps the descriptor, which must still be closed.
int qv_socket_platform_shutdown(int socket) {
    return shutdown(socket, SHUT_RDWR) == 0 ? 0 : errno;
}

// Both descriptors lead to the same socket: a shutdown or a change of blocking mode through one
// also shows in the other. The connection is released once both are closed.
int qv_socket_platform_duplicate(int socket, int *copy) {
    int fd = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
    *copy = fd;
    return 0;
}

int qv_socket_platform_set_keepalive(int socket) {
    int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 ? 0 : errno;
}

int qv_socket_platform_set_nodelay(int socket) {
    int on = 1;
    return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 0 : errno;
}

int qv_socket_platform_get_buffer(int socket, int which, int *size) {
    socklen_t length = sizeof *size;
    // Linux doubles a requested buffer size for its own bookkeeping, so the size read here can be
    // twice the one that was set.
    return getsockopt(socket, SOL_SOCKET, which == 0 ? SO_SNDBUF : SO_RCVBUF, size, &length) == 0 ? 0 : errno;
}

int qv_socket_platform_set_buffer(int socket, int which, int size) {
    return setsockopt(socket, SOL_SOCKET, which == 0 ? SO_SNDBUF : SO_RCVBUF, &size, sizeof size) == 0 ? 0 : errno;
}

int qv_socket_platform_set_blocking(int socket, int blocking) {
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return errno;
    // Only the non-blocking bit changes; the other status flags are written back as they were
    // read.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0 ? 0 : errno;
}

// Starts the connect in non-blocking mode, then polls in short steps so that the cancel check and
// the deadline get their turn. Once the mode has been switched, every way out tries to make the
// socket blocking again. After a time-out or cancel the attempt may still be pending in the
// kernel, so the caller should close the socket.
int qv_socket_platform_connect(int socket, uint32_t address, int port, int timeoutMs, QV_SocketPlatformCancel cancel,
                               void *userData) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = address;
    int error = qv_socket_platform_set_blocking(socket, 0);
    if (error != 0) return error;
    if (connect(socket, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0) {
        return qv_socket_platform_set_blocking(socket, 1);
    }
    if (errno != EINPROGRESS) {
        // Saved first, because restoring the blocking mode may overwrite errno.
        error = errno;
        qv_socket_platform_set_blocking(socket, 1);
        return error;
    }
    // A deadline of -1 stands for no limit of our own.
    const int64_t deadline = timeoutMs >= 0 ? monotonic_ms() + timeoutMs : -1;
    for (;;) {
        // The check comes before the deadline test and each poll, so it runs at least once even
        // with a time-out of 0, unless the connect was settled at once.
        if (cancel != nullptr && cancel(userData)) {
            error = ECANCELED;
            break;
        }
        int step = kConnectStepMs;
        if (deadline >= 0) {
            int64_t left = deadline - monotonic_ms();
            if (left <= 0) {
                error = ETIMEDOUT;
                break;
            }
            // The last step is shortened to end at the deadline: with 50 ms and prompt wake-ups
            // the polls last 20, 20 and 10 ms.
            if (left < step) step = static_cast<int>(left);
        }
        pollfd entry{socket, POLLOUT, 0};
        int ready = poll(&entry, 1, step);
        if (ready < 0) {
            // After a signal the loop starts over, and the time left is worked out anew from the
            // fixed deadline.
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (ready == 0) continue;
        int pending = 0;
        socklen_t length = sizeof pending;
        // A ready socket only means that the attempt has ended. SO_ERROR tells how: 0 when
        // connected, else the reason, such as ECONNREFUSED.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) pending = errno;
        error = pending;
        break;
    }
    int restore = qv_socket_platform_set_blocking(socket, 1);
    // The error of the connect goes first; a failure to restore the mode counts only when the
    // connect itself succeeded.
    return error != 0 ? error : restore;
}

int qv_socket_platform_poll(QV_SocketPlatformPoll *entries, int count, int timeoutMs, int *ready) {
    *ready = 0;
    std::vector<pollfd> fds;
    try {
        fds.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc &) {
        return ENOMEM;
    }
    for (int i = 0; i < count; ++i) {
        short events = 0;
        if (entries[i].events & 1) events |= POLLIN;
        if (entries[i].events & 2) events |= POLLOUT;
        fds[static_cast<size_t>(i)] = pollfd{entries[i].socket, events, 0};
        // Cleared before the poll, so no entry keeps old bits when the poll fails.
        entries[i].revents = 0;
    }
    // Every negative time-out becomes -1, which waits without limit. A signal ends the wait with
    // EINTR, which goes to the caller.
    int result = poll(fds.data(), static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    if (result < 0) return errno;
    for (int i = 0; i < count; ++i) {
        short got = fds[static_cast<size_t>(i)].revents;
        int bits = 0;
        // End of data and errors show as readable, so that the next recv reports them.
        if (got & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) bits |= 1;
        if (got & POLLOUT) bits |= 2;
        // Errors and hang-ups set this bit besides the readable one: POLLIN with POLLHUP gives 1 +
        // 4 = 5. An invalid descriptor sets only this bit, as there is nothing to receive from it.
        if (got & (POLLERR | POLLHUP | POLLNVAL)) bits |= 4;
        entries[i].revents = bits;
    }
    *ready = result;
    return 0;
}

int qv_socket_platform_send(int socket, const void *data, size_t length, size_t *count) {
    *count = 0;
    // May accept fewer bytes than length; the caller goes on from data plus *count. With
    // MSG_NOSIGNAL a closed connection gives EPIPE instead of a SIGPIPE that could end the
    // process.
    ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
    if (sent < 0) return errno;
    *count = static_cast<size_t>(sent);
    return 0;
}

int qv_socket_platform_recv(int socket, void *buffer, size_t length, size_t *count) {
    *count = 0;
    ssize_t got;
    do {
        // A signal before any data arrived only repeats the call. For a length above 0, success
        // with a count of 0 means that the peer has ended its sending side.
        got = recv(socket, buffer, length, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    *count = static_cast<size_t>(got);
    return 0;
}

int qv_socket_platform_read_fd(int descriptor, void *buffer, size_t length, size_t *count) {
    *count = 0;
    ssize_t got;
    do {
        // Signals are handled as in the receive function above; for a length above 0, a count of 0
        // marks the end of the file.
        got = read(descriptor, buffer, length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    *count = static_cast<size_t>(got);
    return 0;
}

int qv_socket_platform_take_error(int socket) {
    int pending = 0;
    socklen_t length = sizeof pending;
    // The option call's own failure and the pending error come back the same way. Reading clears
    // the pending error, so a second call normally gives 0.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return errno;
    return pending;
}

int qv_socket_platform_peer_text(int socket, char *buffer, size_t size) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &length) != 0) return errno;
    // The address family is checked before the address is used, as the structure has the IPv4
    // layout only for AF_INET.
    if (peer.sin_family != AF_INET) return EAFNOSUPPORT;
    return qv_socket_platform_address_text(peer.sin_addr.s_addr, buffer, size);
}

int qv_socket_platform_listen(int socket, int port, int backlog, int *boundPort) {
    int on = 1;
    // Must come before bind to have an effect; it lets a restarted server take its port while old
    // connections are still in TIME_WAIT.
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return errno;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port > 0 ? port : 0));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) return errno;
    if (listen(socket, backlog) != 0) return errno;
    socklen_t length = sizeof local;
    // Port 0 lets the system choose, and the choice is known only after bind; reading the address
    // back gives the real port in both cases.
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length) != 0) return errno;
    if (boundPort != nullptr) *boundPort = ntohs(local.sin_port);
    return 0;
}

int qv_socket_platform_accept(int listenSocket, int *client) {
    int fd;
    do {
        // On Linux an accepted socket does not inherit the non-blocking mode of the listening one,
        // so it starts out blocking. *client is written only on success.
        fd = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    *client = fd;
    return 0;
}
