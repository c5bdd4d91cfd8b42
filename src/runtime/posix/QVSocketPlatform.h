#pragma once
// Platform part of the socket module: TCP over IPv4 with poll() time-outs.
// Each int function returns 0 or an errno value unless said otherwise.

#include <cstddef>
#include <cstdint>

// Resolves a dotted address or a host name (getaddrinfo, first IPv4 address). On failure stores the
// resolver's text and returns a non-zero value (EAI_* codes are not errno values).
int qv_socket_platform_resolve(const char *host, uint32_t *address, char *errorText, size_t errorSize);
// Dotted text of an address (network byte order).
int qv_socket_platform_address_text(uint32_t address, char *buffer, size_t size);

// A stream socket, close-on-exec.
int qv_socket_platform_open(int *socket);
void qv_socket_platform_close(int socket);
int qv_socket_platform_shutdown(int socket);
int qv_socket_platform_duplicate(int socket, int *copy);
int qv_socket_platform_set_keepalive(int socket);
// Small writes go out at once (a request head followed by its body must not wait for an acknowledgement).
int qv_socket_platform_set_nodelay(int socket);
// which: 0 send buffer, 1 receive buffer.
int qv_socket_platform_get_buffer(int socket, int which, int *size);
int qv_socket_platform_set_buffer(int socket, int which, int size);
int qv_socket_platform_set_blocking(int socket, int blocking);
// Returns non-zero when the connect should give up.
typedef int (*QV_SocketPlatformCancel)(void *userData);
// Connects a blocking socket to address:port (network byte order address, host order port). A timeout
// below 0 waits as long as the system does; otherwise the connect is abandoned after timeoutMs (ETIMEDOUT).
// The cancel check runs every few milliseconds while waiting (ECANCELED). The socket is blocking again
// on return.
int qv_socket_platform_connect(int socket, uint32_t address, int port, int timeoutMs, QV_SocketPlatformCancel cancel,
                               void *userData);

// One poll entry: events and revents use the bits of QVSocket.h (1 readable, 2 writable).
struct QV_SocketPlatformPoll {
    int socket;
    int events;
    int revents;  // 1 readable (also end of data and errors), 2 writable, 4 error or hang-up
};
// Waits up to timeoutMs (-1: without limit). *ready gets the count of entries with events.
int qv_socket_platform_poll(QV_SocketPlatformPoll *entries, int count, int timeoutMs, int *ready);

// send(..., MSG_NOSIGNAL) and recv of at most length bytes; *count gets the bytes moved.
int qv_socket_platform_send(int socket, const void *data, size_t length, size_t *count);
int qv_socket_platform_recv(int socket, void *buffer, size_t length, size_t *count);
// read() of a plain file descriptor.
int qv_socket_platform_read_fd(int descriptor, void *buffer, size_t length, size_t *count);
// Pending error of a socket (SO_ERROR), read and cleared.
int qv_socket_platform_take_error(int socket);

// Dotted address of the connected peer.
int qv_socket_platform_peer_text(int socket, char *buffer, size_t size);
// Binds to all local IPv4 addresses on the port (0: any) with SO_REUSEADDR and listens; stores the port.
int qv_socket_platform_listen(int socket, int port, int backlog, int *boundPort);
int qv_socket_platform_accept(int listenSocket, int *client);
