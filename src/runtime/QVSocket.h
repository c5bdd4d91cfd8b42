#pragma once
// TCP sockets with time-outs, the list of per-connection worker threads, a small accept loop, and
// QV_BufferedInput, the 1024-byte reader over a socket or a file descriptor. A socket is an int; -1 is none.

#include <atomic>
#include <cstdint>

#include "runtime/QVMutex.h"
#include "runtime/QVThread.h"
#include "runtime/QVTypes.h"

// ---- Poll and select ----

// Bits of the poll record.
#define QV_POLL_READ 0x01
#define QV_POLL_WRITE 0x02
#define QV_POLL_ERROR_BITS 0x38  // tested by readers; never set

struct QV_SocketPoll {
    int socket;
    uint16_t events;   // requested
    uint16_t revents;  // returned
};

// Bits of a select entry.
#define QV_SELECT_READ 0x01
#define QV_SELECT_WRITE 0x02
#define QV_SELECT_EXCEPT 0x04
// Entries beyond this count are ignored (with a warning).
#define QV_SELECT_MAX_SOCKETS 512

struct QV_SelectEntry {
    uint32_t socket;
    uint32_t events;
    uint32_t revents;  // cleared on entry
    uint32_t user;     // the caller's
};

// ---- Connections ----

// Returns non-zero when a pending connect should give up.
typedef int (*QV_SocketCancelCheck)(void *userData);

// Keep-alive and TCP_NODELAY on, the receive buffer raised to the size when it is 1 or more.
int qv_socket_open_client(const char *host, int port, int receiveBufferSize);
// The same, abandoned after timeoutMs (below 0: as long as the system tries) or when cancel answers non-zero
// (checked every few milliseconds; may be null). Returns the socket or -1.
int qv_socket_open_client_ex(const char *host, int port, int receiveBufferSize, int timeoutMs,
                             QV_SocketCancelCheck cancel, void *userData);
QV_Status qv_socket_set_options(int sendBufferSize, int socket, int receiveBufferSize);
void qv_socket_close(int socket);
void qv_socket_shutdown(int socket);
// A second descriptor of the same socket (close-on-exec), or -1.
int qv_socket_duplicate(int socket);
QV_Status qv_socket_set_blocking(int socket, int blocking);
// 0, or -1 when no name can be found.
int qv_socket_get_local_hostname(char *buffer, int size);
QV_Status qv_socket_get_ipaddr(const char *host, char *buffer, int size);
int qv_socket_peer_is_localhost(int socket);

// ---- Sending and receiving ----

// Whole buffer within QV_SOCKET_WRITE_DEADLINE_SECS; 0, or 4 when not everything was sent.
QV_Status qv_socket_write_all(int socket, const void *buffer, int length);
QV_Status qv_socket_write_all_ex(int socket, const void *buffer, int length, int logFailure);
QV_Status qv_socket_write_all_quiet(int socket, const void *buffer, int length);
// Count received, 0 on time-out or when the peer closed, -1 on error. timeoutMs -1 waits without limit.
int qv_socket_read(int socket, int timeoutMs, void *buffer, int size);
// Exactly length bytes, giving up after the silence limit; 0 or 4.
QV_Status qv_socket_read_all(int socket, void *buffer, int length);
void qv_socket_set_read_timeout_secs(int seconds);
int qv_socket_poll(QV_SocketPoll *record, int timeoutMs);
int qv_select(QV_SelectEntry *entries, int count, int timeoutMs);
int qv_copy_reversed(void *destination, const void *source, int length);

#define QV_SOCKET_WRITE_DEADLINE_SECS 120
#define QV_SOCKET_POLL_STEP_MS 2000
#define QV_SOCKET_DEFAULT_SILENCE_SECS 30

// ---- Worker-thread list ----

// Record of one connection's worker thread, made by qv_socket_thread_record_create and freed by the list
// (never by its owner once it is listed). The thread calls qv_socket_thread_record_exit as its last act.
struct QV_SocketThreadRecord {
    std::atomic<int> socket;  // the connection's socket, -1 when none
    std::atomic<void *> user; // the owner's data
    QV_Thread thread;
    std::atomic<int> handoff;  // who frees the record (list or thread); set only by the module
};

QV_SocketThreadRecord *qv_socket_thread_record_create(int socket, void *user);
// Frees a record that never reached a list (its thread must not be running).
void qv_socket_thread_record_free(QV_SocketThreadRecord *record);
// Called on the record's own thread as its last touch of the record; the thread function returns right
// after. A record the list gave up on (its thread outlived qv_socket_thread_list_finish) is freed here.
void qv_socket_thread_record_exit(QV_SocketThreadRecord *record);

struct QV_SocketThreadNode;
struct QV_SocketThreadList {
    QV_Mutex lock;
    QV_SocketThreadNode *head;
    QV_SocketThreadNode *tail;
};

typedef void (*QV_SocketThreadVisitor)(void *userData, QV_SocketThreadRecord *record);

QV_Status qv_socket_thread_list_init(QV_SocketThreadList *list);
QV_Status qv_socket_thread_list_add(QV_SocketThreadList *list, QV_SocketThreadRecord *record);
QV_Status qv_socket_thread_list_prune(QV_SocketThreadList *list);
QV_Status qv_socket_thread_list_foreach(QV_SocketThreadList *list, QV_SocketThreadVisitor visitor, void *userData);
// Waits up to limitMs for the threads to end, freeing their records; threads still running then are asked
// to stop, logged and left (their records stay allocated until they end). Destroys the list lock.
QV_Status qv_socket_thread_list_finish(QV_SocketThreadList *list, int limitMs);

// ---- Server side ----

// Listens on all local addresses; *port 0 or -1 takes any port and gets the one bound. The socket, or -1.
int qv_socket_open_server(int *port, int sendBufferSize);
// Accepts until stopped: each client gets a record {client socket, the server record's user word} and a
// thread "client_socket_%d" running function(record). The server record's socket is the listening socket.
void qv_server_loop(QV_SocketThreadRecord *server, QV_ThreadFunction function, int sendBufferSize);
void qv_server_loop_stop(void);

// ---- Buffered input ----

#define QV_BUFFERED_INPUT_SIZE 1024

// Calloc'ed or a value record; bytes between readPointer and endPointer are buffered.
struct QV_BufferedInput {
    int descriptor;
    int isSocket;
    char buffer[QV_BUFFERED_INPUT_SIZE];
    char *readPointer;
    char *endPointer;
    int timeoutMs;  // sockets only
    int64_t deadlineAt;  // monotonic milliseconds after which reads end as timed out; -1: none
};

// ---- Deadlines of whole replies ----

// The deadline of a whole reply: the first-response time-out and four read time-outs, at least
// minimumMs (10 s in use). Reads with a per-read time-out alone could be kept waiting for ever,
// a byte at a time.
int qv_socket_reply_deadline_ms(int firstResponseMs, int readMs, int minimumMs);
// A point totalMs from now on the monotonic clock (-1 for none), and the wait left before it,
// at most timeoutMs (a negative timeoutMs: no per-read bound); 0 once it has passed.
int64_t qv_socket_deadline_after(int totalMs);
int qv_socket_deadline_wait(int64_t deadlineAt, int timeoutMs);

QV_Status qv_buffered_input_create(QV_BufferedInput **input, int descriptor, int isSocket, int timeoutMs);
QV_Status qv_buffered_input_init(QV_BufferedInput *input, int descriptor, int isSocket, int timeoutMs);
QV_Status qv_buffered_input_reset(QV_BufferedInput *input, int descriptor, int isSocket);
void qv_buffered_input_delete(QV_BufferedInput **input);
QV_Status qv_buffered_input_set_timeout(QV_BufferedInput *input, int timeoutMs);
// From now on, socket reads end as timed out once totalMs have passed (-1: no deadline).
QV_Status qv_buffered_input_set_deadline(QV_BufferedInput *input, int totalMs);
// Stores up to and including the first newline, at most *length - 1 bytes, always terminated; *length gets
// the count stored (also when a refill fails). 20 when the line did not fit (the rest stays buffered).
QV_Status qv_buffered_input_read_line(char *buffer, QV_BufferedInput *input, int *length);
// The same without the final '\n' (a '\r' before it stays).
QV_Status qv_buffered_input_read_line_chomp(char *buffer, QV_BufferedInput *input, int *length);
// Lines up to an empty line ("\n\n" or "\r\n\r\n"); *length in: size, out: bytes stored (terminated).
QV_Status qv_buffered_input_read_header(QV_BufferedInput *input, char *buffer, int *length);
// Exactly *length bytes; *length gets the count got.
QV_Status qv_buffered_input_read(QV_BufferedInput *input, char *buffer, int *length);
// What is buffered plus at most one further read.
QV_Status qv_buffered_input_read_available(QV_BufferedInput *input, char *buffer, int *length);
