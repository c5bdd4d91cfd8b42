// The HTTP client: connection records, request threads, streams and the synchronous send.
#include "server/QVHttpdClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVMalloc.h"
#include "server/QVHttpAuth.h"
#include "server/ServerInternal.h"

// What the client's threads share with it; the record and this part go when the last of them lets go.
struct QV_HttpdClientShared {
    // Starts at 1 for the share that qv_httpd_client_delete gives back. queue_request adds one per
    // request thread and the synchronous send adds one for its wait, so a client with two running
    // requests stands at 3.
    std::atomic<int> references{1};
    // This mutex is taken before a request's pageLock: delete and reset_all_streams hold it while
    // reset_request takes pageLock. Taking the two in the opposite order elsewhere could deadlock.
    QV_Lock mutex;  // closing, live, and the fields of synchronous waits
    std::condition_variable wake;
    bool closing QV_GUARDED_BY(mutex) = false;
    std::vector<QV_HttpdClient_Request *> live QV_GUARDED_BY(mutex);  // requests whose thread runs
    // A request leaves live as soon as its work ends but stays counted here until it has been
    // freed, so a delete that sees 0 knows that the release functions of the callback arguments
    // have run as well.
    int running QV_GUARDED_BY(mutex) = 0;  // request threads not yet past their last act
};

namespace {

// Length of one "second" for the whole process, not per client. Reconnect waits, the grace period
// of a finished request and the minimum reply deadline are multiples of it.
std::atomic<int> g_secondMs{1000};

// Pages whose bodies carry credentials and never reach the log.
const char *const kSecretPages[] = {"/setVideoConfig.xml", "/changeVideoConfig.xml", "/setConfiguration.xml",
                                    "/setHaldenAdminInfo.xml", "/setDatabaseProperties.xml"};
constexpr int kPostDataLogLimit = 1024;

// Margin of a synchronous wait beyond the worker's own bounded steps.
constexpr int kSyncMarginMs = 2000;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The caller must already hold a reference or otherwise know the client to be alive, because a
// count that has reached 0 cannot be revived.
void reference(QV_HttpdClient *client) {
    client->shared->references.fetch_add(1);
}

// Also takes apart a half-made client from qv_httpd_client_create, so whatever it touches must
// have been initialised first. The thread list is not finished here; delete and the failure path
// of create do that before they come here.
void destroy_client(QV_HttpdClient *client) {
    qv_string_finish(&client->serverHost);
    qv_string_finish(&client->localHostName);
    qv_string_finish(&client->userName);
    qv_string_finish(&client->password);
    // The record is value-initialised, so a null platform means that creation failed before the
    // mutex was made.
    if (client->lock.platform != nullptr) qv_mutex_finish(&client->lock);
    delete client->shared;
    delete client;
}

void release(QV_HttpdClient *client) {
    // fetch_sub gives the count before the subtraction, so 1 marks the last holder. The caller
    // must not touch the client afterwards, nor hold shared->mutex, which goes with it.
    if (client->shared->references.fetch_sub(1) == 1) destroy_client(client);
}

bool closing(QV_HttpdClient *client) {
    // The answer may be out of date once the lock is dropped. Code that must not race with a
    // delete tests the flag and acts on it under one lock, as queue_request does.
    QV_LockGuard guard(client->shared->mutex);
    return client->shared->closing;
}

// Sleeps up to milliseconds on the client's wake-up, ending early when the predicate holds or the client
// closes. Returns the predicate's last answer.
template <typename Predicate>
bool wait_for(QV_HttpdClient *client, int64_t milliseconds, Predicate predicate) {
    // The predicate runs with this mutex held, here and in the return statement, so it must not
    // lock the mutex itself. It is tested again after each wake-up, which makes spurious wake-ups
    // and notices meant for other waiters harmless.
    QV_UniqueLock lock(client->shared->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    lock.wait_until(client->shared->wake, deadline,
                    [&]() QV_REQUIRES(client->shared->mutex) { return client->shared->closing || predicate(); });
    return predicate();
}

void wake_all(QV_HttpdClient *client) {
    // The state that waiters test is often an atomic changed outside the mutex. Taking the mutex
    // before notifying closes the gap in which a waiter has tested its predicate but does not
    // sleep yet and would miss the wake-up.
    QV_LockGuard guard(client->shared->mutex);
    client->shared->wake.notify_all();
}

std::string page_of(QV_HttpdClient_Request *request) {
    // Returns a copy because qv_httpd_client_request_set_page may replace the string from another
    // thread at any time.
    QV_LockGuard guard(request->pageLock);
    return qv_string_get_charptr_or_empty(&request->page);
}

bool stopping(QV_HttpdClient_Request *request) {
    return request->disconnecting.load() != 0;
}

bool secret_page(const std::string &page) {
    // The query is cut off and case is ignored, so "/SETCONFIGURATION.xml?id=1" matches
    // "/setConfiguration.xml". Without a '?' find gives npos and substr keeps the whole page.
    const std::string path = page.substr(0, page.find('?'));
    for (const char *secret : kSecretPages) {
        if (qv_ascii_casecmp(path.c_str(), secret) == 0) return true;
    }
    return false;
}

// "\nPost data: ..." for log lines: the length and at most the first KiB, nothing of credential bodies.
std::string post_data_part(QV_HttpdClient_Request *request, const std::string &page) {
    if (request->postData == nullptr || request->postDataLength <= 0) return std::string();
    std::string part = "\nPost data: ";
    part += std::to_string(request->postDataLength) + " bytes";
    if (secret_page(page)) return part + " (not logged)";
    // A body of 3000 bytes gives "3000 bytes: ", its first 1024 bytes and "...", while one of 200
    // bytes is shown whole without the dots.
    const int shown = std::min(request->postDataLength, kPostDataLogLimit);
    part += ": ";
    part.append(request->postData, static_cast<size_t>(shown));
    if (shown < request->postDataLength) part += "...";
    return part;
}

// ---- Responses ----

void invoke(QV_HttpdClient_Request *request, QV_HttpdClient_Response *response) {
    // Set even when the client is closing and the callback is skipped, since run_request uses it
    // to decide whether a plain request still owes an answer.
    request->answered = 1;
    if (closing(request->client)) return;
    // Called without any lock held, because callbacks such as sync_callback take shared->mutex
    // themselves. A callback that got past the closing test can therefore still be running while
    // delete waits for its thread.
    request->callback(request->callbackArgument, response);
}

// Delivers an error or a notice with its texts (codes 1 to 22, 25 to 27): the catalogue's, or the given one
// in both languages.
void deliver_error(QV_HttpdClient_Request *request, int code, const char *catalogueCode = nullptr,
                   std::vector<QV_MsgArg> args = {}, const char *text = nullptr) {
    QV_HttpdClient *client = request->client;
    QV_HttpdClient_Response response;
    qv_httpd_client_response_init(&response);
    response.code = code;
    response.httpStatus = request->lastHttpStatus;
    if (text != nullptr) {
        qv_string_copy_char(&response.message, text);
        qv_string_copy_char(&response.altMessage, text);
    } else {
        // The buffer holds 32001 bytes, so it lives on the heap and not on the request thread's
        // stack. Both languages are written into it in turn.
        std::vector<char> built(QV_HTTPD_STATUS_TEXT_SIZE);
        const int argCount = static_cast<int>(args.size());
        const QV_MsgArg *argList = args.empty() ? nullptr : args.data();
        // When a text cannot be built its field stays a null string and the response is delivered
        // all the same, so callbacks must be ready for an error without a message.
        if (qv_httpd_client_error_text(code, catalogueCode, client->language, built.data(), built.size(), argCount,
                                       argList) == QV_OK) {
            qv_string_copy_char(&response.message, built.data());
        }
        if (qv_httpd_client_error_text(code, catalogueCode, QV_LANG_EN_US, built.data(), built.size(), argCount,
                                       argList) == QV_OK) {
            qv_string_copy_char(&response.altMessage, built.data());
        }
    }
    const std::string page = page_of(request);
    const bool negotiationRetry = page == QV_HTTPD_AUTH_TYPES_PAGE && client->negotiationRetry.load() != 0;
    // One warning is logged per run of failures: errorLogged stays set across reconnects until a
    // reply arrives and clears it. A server that is down for an hour thus gives one line, not one
    // per attempt. Stream time-outs and a repeated negotiation's own page are kept out of the log.
    if (qv_httpd_client_is_error(code) && code != QV_HTTPD_STREAM_TIMEOUT && !negotiationRetry &&
        !request->errorLogged) {
        request->errorLogged = 1;
        // Tells the callback that this error is in the log already.
        response.logged = 1;
        qv_log(QV_LOG_WARNING, "Request %s:%d %s\nError %d (%s)%s", qv_string_get_charptr_or_empty(&client->serverHost),
               client->serverPort, page.c_str(), code, qv_string_get_charptr_or_empty(&response.altMessage),
               post_data_part(request, page).c_str());
    }
    invoke(request, &response);
    qv_httpd_client_response_clear(&response);
}

void deliver_notice(QV_HttpdClient_Request *request, int code) {
    QV_HttpdClient_Response response;
    qv_httpd_client_response_init(&response);
    response.code = code;
    invoke(request, &response);
}

// Delivers a body; true when the callback took the reply buffer along (the synchronous send does, so that a
// large body is not copied).
bool deliver_body(QV_HttpdClient_Request *request, const QV_HttpReplyHead &verdict, char *body, int length) {
    QV_HttpdClient_Response response;
    qv_httpd_client_response_init(&response);
    response.code = QV_HTTPD_OK;
    response.httpStatus = verdict.httpStatus;
    qv_string_copy_char(&response.contentType, verdict.contentType);
    // The body is lent for the length of the callback; a callback that wants to keep it must copy
    // it unless ownsBody is set.
    response.body = body;
    response.bodyLength = length;
    // A stream reads its next reply into the same buffer, so the buffer is offered for plain
    // requests only.
    const bool offered = request->bodyHandover && !request->streaming;
    response.ownsBody = offered ? 1 : 0;
    invoke(request, &response);
    // The callback signals that it took the buffer by setting body to null. If it did not, the
    // worker still owns the buffer, and the fields are reset below so that the clear does not free
    // it.
    const bool taken = offered && response.body == nullptr;
    response.body = nullptr;
    response.ownsBody = 0;
    qv_httpd_client_response_clear(&response);
    return taken;
}

// A non-OK reply with a body: the server's commandStatus texts, when it has them.
void deliver_not_ok(QV_HttpdClient_Request *request, const QV_HttpReplyHead &verdict, char *body, int length) {
    QV_HttpdClient *client = request->client;
    // The status line's text is the fallback for both. Where the body holds a commandStatus
    // element, its message goes to the log and its alternative message to the callback, each
    // replacing the fallback only when it is not empty.
    std::string logText = verdict.statusText;
    std::string userText = verdict.statusText;
    QV_String message;
    QV_String messageAlt;
    qv_string_init_null(&message);
    qv_string_init_null(&messageAlt);
    if (qv_httpd_read_command_status(body, length, &message, &messageAlt, nullptr, nullptr) == QV_OK) {
        if (qv_string_get_length(&message) > 0) logText = qv_string_get_charptr(&message);
        if (qv_string_get_length(&messageAlt) > 0) userText = qv_string_get_charptr(&messageAlt);
    }
    qv_string_finish(&message);
    qv_string_finish(&messageAlt);
    const std::string page = page_of(request);
    qv_log(QV_LOG_WARNING, "Request %s:%d %s\nError %d (%s)%s", qv_string_get_charptr_or_empty(&client->serverHost),
           client->serverPort, page.c_str(), QV_HTTPD_NOT_OK, logText.c_str(), post_data_part(request, page).c_str());
    QV_HttpdClient_Response response;
    qv_httpd_client_response_init(&response);
    response.code = QV_HTTPD_NOT_OK;
    response.httpStatus = verdict.httpStatus;
    response.logged = 1;
    qv_string_copy_char(&response.message, userText.c_str());
    qv_string_copy_char(&response.contentType, verdict.contentType);
    // Lent to the callback with ownsBody left at 0; the buffer remains the worker's and serves the
    // next connection.
    response.body = body;
    response.bodyLength = length;
    invoke(request, &response);
    response.body = nullptr;
    qv_httpd_client_response_clear(&response);
}

void deliver_head_failure(QV_HttpdClient_Request *request, const QV_HttpReplyHead &verdict, const char *head) {
    std::vector<QV_MsgArg> args;
    // The catalogue texts of these two codes take the head's length and the head itself as
    // arguments. The buffer behind head must stay unchanged until deliver_error returns.
    if (verdict.code == QV_HTTPD_BAD_VERSION || verdict.code == QV_HTTPD_BAD_STATUS_EOL) {
        args = {qv_arg_int("errNum", verdict.errNum), qv_arg_text("errMsg", head)};
    }
    deliver_error(request, verdict.code, nullptr, args);
}

// ---- Requests ----

void qv_httpd_client_request_free(QV_HttpdClient_Request *request) {
    // Runs first, while the request is still whole. The synchronous send's release function locks
    // shared->mutex, so this function must not be called with that mutex held, and the client must
    // still be alive.
    if (request->releaseArgument != nullptr) request->releaseArgument(request->callbackArgument);
    qv_buffered_input_delete(&request->input);
    {
        QV_LockGuard guard(request->pageLock);
        qv_string_finish(&request->page);
    }
    qv_string_finish(&request->contentType);
    qv_string_finish(&request->boundary);
    if (request->postData != nullptr) qv_free(request->postData);
    delete request;
}

int normalised_interval(int interval) {
    // Gives -1 for no reconnect, otherwise at least 2: 1 and 2 become 2, 5 stays 5, and 0 or
    // another negative value such as -7 becomes the default.
    if (interval >= 3 || interval == -1) return interval;
    if (interval == 1 || interval == 2) return 2;
    return QV_HTTPD_DEFAULT_RECONNECT_SECS;
}

QV_Status qv_httpd_client_request_create(QV_HttpdClient *client, const char *page, const char *postData,
                                         int postDataLength, const char *contentType, const char *boundary,
                                         int streaming, QV_HttpdClient_Callback callback, void *argument,
                                         int readTimeout, int reconnectInterval, int receiveBufferSize,
                                         int firstResponseTimeout, QV_HttpdClient_Request **made) {
    QV_HttpdClient_Request *request = new (std::nothrow) QV_HttpdClient_Request;
    if (request == nullptr) return QV_OUT_OF_MEMORY;
    request->client = client;
    request->socket.store(-1);
    request->input = nullptr;
    request->lastHttpStatus = 0;
    // The status is carried along instead of returning at the first failure, because
    // qv_httpd_client_request_free needs each string and pointer initialised before it can take a
    // partly built request apart.
    QV_Status status;
    {
        QV_LockGuard guard(request->pageLock);
        qv_string_init_null(&request->page);
        status = qv_string_copy_char(&request->page, page);
    }
    request->postData = nullptr;
    request->postDataLength = 0;
    qv_string_init_null(&request->contentType);
    qv_string_init_null(&request->boundary);
    request->streaming = streaming;
    request->disconnecting.store(0);
    request->callback = callback;
    request->callbackArgument = argument;
    request->readTimeout = readTimeout;
    // With 0 the first reply gets the same time as later reads; read_replies then has no need to
    // switch the time-out.
    request->firstResponseTimeout = firstResponseTimeout != 0 ? firstResponseTimeout : readTimeout;
    request->reconnectInterval = normalised_interval(reconnectInterval);
    request->receiveBufferSize = receiveBufferSize;
    request->errorLogged = 0;
    request->answered = 0;
    request->releaseArgument = nullptr;
    request->bodyHandover = 0;
    if (status == QV_OK && postData != nullptr) {
        // A length of 0 or less means text ended by a null character, so binary data needs its
        // length given. An empty text leaves postDataLength at 0, and the request goes out as a
        // GET.
        if (postDataLength <= 0) postDataLength = static_cast<int>(strlen(postData));
        if (postDataLength > 0) {
            request->postData = static_cast<char *>(qv_malloc(static_cast<size_t>(postDataLength) + 1));
            if (request->postData == nullptr) {
                status = QV_OUT_OF_MEMORY;
            } else {
                memcpy(request->postData, postData, static_cast<size_t>(postDataLength));
                // The terminator is not counted in postDataLength and is not sent.
                request->postData[postDataLength] = '\0';
                request->postDataLength = postDataLength;
                status = qv_string_copy_char(
                    &request->contentType, contentType != nullptr && contentType[0] != '\0' ? contentType : "text/xml");
                if (status == QV_OK && boundary != nullptr && boundary[0] != '\0') {
                    status = qv_string_copy_char(&request->boundary, boundary);
                }
            }
        }
    }
    if (status != QV_OK) {
        qv_httpd_client_request_free(request);
        return status;
    }
    *made = request;
    return QV_OK;
}

int connect_cancelled(void *argument) {
    QV_HttpdClient_Request *request = static_cast<QV_HttpdClient_Request *>(argument);
    // Handed to the connect step together with the request, so that a reset or a delete can end a
    // connection attempt before there is a socket to shut down.
    return stopping(request) || closing(request->client) ? 1 : 0;
}

// Publishes the connection's socket so that a reset can shut it down; false when the request is
// being disconnected already.
bool publish_socket(QV_HttpdClient_Request *request, QV_SocketThreadRecord *record, int socket) {
    // reset_request sets disconnecting and looks for the socket under this same lock. Either it
    // finds the socket stored here and shuts it down, or it came first and the test below sees its
    // flag; a reset cannot slip between the two.
    QV_LockGuard guard(request->pageLock);
    request->socket.store(socket);
    record->socket.store(socket);
    return !stopping(request);
}

void close_socket(QV_HttpdClient_Request *request, QV_SocketThreadRecord *record) {
    int socket;
    {
        QV_LockGuard guard(request->pageLock);
        // The socket is withdrawn under the lock before it is closed. Otherwise reset_request or
        // send_data could act on a number that the system has already given to another connection.
        // The exchange also makes a second call harmless, as it finds -1.
        socket = request->socket.exchange(-1);
        record->socket.store(-1);
    }
    if (socket >= 0) qv_socket_close(socket);
}

enum class Gate { Pass, Fail, Disconnect };

// The negotiation gate: the first request negotiates, the others wait for it.
Gate pass_gate(QV_HttpdClient_Request *request) {
    QV_HttpdClient *client = request->client;
    int state = client->negotiationState.load();
    if (state == QV_HTTPD_NEGOTIATION_NONE) {
        // Of several threads that see no negotiation yet, one wins the exchange and negotiates.
        // For the others the failed exchange loads the current value into state, so they go on
        // below with RUNNING or with a result that is already there.
        if (client->negotiationState.compare_exchange_strong(state, QV_HTTPD_NEGOTIATION_RUNNING)) {
            qv_httpd_auth_negotiate(client, request->firstResponseTimeout);
            // Waiters are woken whatever the outcome; they read the state again and decide for
            // themselves.
            wake_all(client);
            if (stopping(request) || closing(client)) return Gate::Disconnect;
            if (client->negotiationState.load() == QV_HTTPD_NEGOTIATION_DONE) {
                client->negotiationRetry.store(0);
                return Gate::Pass;
            }
            return Gate::Fail;
        }
    }
    if (state == QV_HTTPD_NEGOTIATION_RUNNING) {
        // A request for this page passes while the negotiation runs. Waiting here would hold it
        // until the negotiation had ended or the limit had passed.
        if (page_of(request) == QV_HTTPD_AUTH_TYPES_PAGE) return stopping(request) ? Gate::Disconnect : Gate::Pass;
        // Without a positive time-out the wait is one of the client's seconds, not endless.
        const int64_t limit =
            request->firstResponseTimeout > 0 ? request->firstResponseTimeout : qv_httpd_client_get_second_ms();
        wait_for(client, limit,
                 [&] { return client->negotiationState.load() != QV_HTTPD_NEGOTIATION_RUNNING || stopping(request); });
        state = client->negotiationState.load();
    }
    if (stopping(request) || closing(client)) return Gate::Disconnect;
    // A negotiation that is still running when the limit has passed counts as failed, which the
    // request reports as QV_HTTPD_CONNECT_FAILED.
    return state == QV_HTTPD_NEGOTIATION_DONE ? Gate::Pass : Gate::Fail;
}

// What a request thread keeps across its connections.
struct Worker {
    QV_HttpdClient_Request *request = nullptr;
    QV_SocketThreadRecord *record = nullptr;
    // Owned by the worker and kept from one connection to the next. It is null before the first
    // connection, after a failed growth and after a callback took it; run_connection then makes a
    // new one.
    char *buffer = nullptr;
    int bufferSize = 0;
    std::string basicLine;
    QV_HttpReplyHead *verdict = nullptr;
    bool memoryFailed = false;
    // Per connection.
    bool replySeen = false;
    // Stays -1 when no connection came about, so that run_request does not take a failed attempt
    // for a short connection.
    int64_t connectedAt = -1;
};

// Delivers the reply buffer as a body; a callback that takes it leaves the worker without one.
void deliver_reply_buffer(Worker *worker, const QV_HttpReplyHead &verdict, int length) {
    if (deliver_body(worker->request, verdict, worker->buffer, length)) {
        worker->buffer = nullptr;
        worker->bufferSize = 0;
    }
}

bool grow_buffer(Worker *worker, int size) {
    // The old contents are dropped, not copied. That is possible because the verdict has its own
    // copies of what the head said. On failure the pointer is null and the size 0, so the two
    // agree.
    if (worker->buffer != nullptr) qv_free(worker->buffer);
    worker->buffer = static_cast<char *>(qv_malloc(static_cast<size_t>(size)));
    worker->bufferSize = worker->buffer != nullptr ? size : 0;
    return worker->buffer != nullptr;
}

// Reads and delivers replies in raw-body mode: whatever has arrived is a body.
void read_raw(Worker *worker, const QV_HttpReplyHead &verdict) {
    QV_HttpdClient_Request *request = worker->request;
    if (verdict.kind == QV_HTTP_REPLY_NOT_OK) {
        deliver_error(request, QV_HTTPD_NOT_OK, nullptr, {}, verdict.statusText);
        return;
    }
    // A 204 reply to a plain request brings no body, and reading for one would wait until the
    // time-out. It is delivered as a body of length 0 without touching the connection.
    bool emptyOk = !request->streaming && verdict.statusText[0] == '\0' && verdict.httpStatus == 204;
    for (;;) {
        // One byte is kept back for the terminator: with the first buffer of 65536 bytes a read
        // brings at most 65535.
        int length = worker->bufferSize - 1;
        QV_Status status = QV_OK;
        if (emptyOk) length = 0;
        else status = qv_buffered_input_read_available(request->input, worker->buffer, &length);
        if (status != QV_OK) {
            // A read that ends because of a reset is not reported here; run_request answers for a
            // plain request that has had no answer yet.
            if (!stopping(request))
                deliver_error(request, worker->replySeen ? QV_HTTPD_STREAM_TIMEOUT : QV_HTTPD_NO_RESPONSE);
            return;
        }
        worker->buffer[length] = '\0';
        request->errorLogged = 0;
        worker->replySeen = true;
        deliver_reply_buffer(worker, verdict, length);
        // A plain request is done after one read, so its body is what had arrived by then. A
        // stream goes on and delivers each piece as a body of its own.
        if (!request->streaming || stopping(request)) return;
    }
}

// Reads the replies of one connection (until it ends or the request is done with it).
void read_replies(Worker *worker) {
    QV_HttpdClient_Request *request = worker->request;
    QV_HttpdClient *client = request->client;
    QV_HttpReplyHead &verdict = *worker->verdict;
    const bool raw = client->rawBodyMode != 0;
    bool firstBody = true;
    for (;;) {
        if (stopping(request)) return;
        // Cleared before each head so that an error in reading this reply does not carry the
        // status of the one before.
        request->lastHttpStatus = 0;
        // Goes in as the room in the buffer and comes back as the length of the head.
        int headLength = worker->bufferSize;
        QV_Status status = qv_buffered_input_read_header(request->input, worker->buffer, &headLength);
        if (status != QV_OK) break;
        qv_httpd_check_reply_head(worker->buffer, headLength, worker->bufferSize, raw, !request->streaming, &verdict);
        if (verdict.kind == QV_HTTP_REPLY_FAILED) {
            deliver_head_failure(request, verdict, worker->buffer);
            return;
        }
        request->lastHttpStatus = verdict.httpStatus;
        if (verdict.kind == QV_HTTP_REPLY_KEEP_ALIVE) {
            // A keep-alive shows that the server is there, so the next failure is logged anew.
            // replySeen stays as it was, because no complete reply has come yet.
            request->errorLogged = 0;
            continue;
        }
        if (raw) {
            read_raw(worker, verdict);
            return;
        }
        // A body of 100000 bytes does not fit the first buffer of 65536, so the buffer is replaced
        // before reading. It is not shrunk afterwards, and later replies on this worker use the
        // larger one.
        if (verdict.bufferSize > worker->bufferSize && !grow_buffer(worker, verdict.bufferSize)) {
            deliver_error(request, QV_HTTPD_OUT_OF_BUFFER_MEMORY, nullptr, {qv_arg_int("bufLen", verdict.bufferSize)});
            return;
        }
        int length = verdict.contentLength;
        // The body overwrites the head in the same buffer; from here on the verdict is the source
        // for status and content type.
        status = qv_buffered_input_read(request->input, worker->buffer, &length);
        // A body that ends early is treated like a lost connection: nothing of it is delivered.
        if (status != QV_OK || length < verdict.contentLength) break;
        worker->buffer[length] = '\0';
        // The input starts with the time-out for the first response. Once one body is in, later
        // reads get readTimeout. The input is made anew per connection, so a reconnected stream
        // starts with the first-response time again.
        if (firstBody && request->readTimeout != request->firstResponseTimeout) {
            qv_buffered_input_set_timeout(request->input, request->readTimeout);
        }
        firstBody = false;
        request->errorLogged = 0;
        if (verdict.kind == QV_HTTP_REPLY_NOT_OK) {
            if (length > 0 && !client->noNegotiationMode) deliver_not_ok(request, verdict, worker->buffer, length);
            else deliver_error(request, QV_HTTPD_NOT_OK, nullptr, {}, verdict.statusText);
            // A status other than 200 ends the connection, for streams too; run_request then
            // decides about connecting again.
            return;
        }
        // Set before the keep-alive test, so a body that is a keep-alive also counts as a reply. A
        // later failure is then reported as code 27 instead of 6, and the stream reconnects
        // without the full interval.
        worker->replySeen = true;
        if (qv_httpd_is_keep_alive_body(worker->buffer, length)) continue;
        deliver_reply_buffer(worker, verdict, length);
        if (!request->streaming || stopping(request)) return;
    }
    // Reached by a failed head read or a short body. The code tells the callback whether the
    // connection had worked before: 27 after a complete reply, 6 without one.
    if (!stopping(request)) deliver_error(request, worker->replySeen ? QV_HTTPD_STREAM_TIMEOUT : QV_HTTPD_NO_RESPONSE);
}

// One connection: gate, connect, send, replies. Returns with the socket closed.
void run_connection(Worker *worker) {
    QV_HttpdClient_Request *request = worker->request;
    QV_HttpdClient *client = request->client;
    switch (pass_gate(request)) {
        case Gate::Disconnect: return;
        case Gate::Fail: deliver_error(request, QV_HTTPD_CONNECT_FAILED); return;
        case Gate::Pass: break;
    }
    if (stopping(request)) return;
    int socket =
        qv_socket_open_client_ex(qv_string_get_charptr_or_empty(&client->serverHost), client->serverPort,
                                 request->receiveBufferSize, request->firstResponseTimeout, connect_cancelled, request);
    // The reset came while connecting. It may have found no socket to shut down, so the socket is
    // closed here and nothing is sent.
    if (socket >= 0 && !publish_socket(request, worker->record, socket)) {
        close_socket(request, worker->record);
        return;
    }
    if (stopping(request)) {
        if (socket >= 0) close_socket(request, worker->record);
        return;
    }
    if (socket < 0) {
        deliver_error(request, QV_HTTPD_CONNECT_FAILED);
        return;
    }
    worker->connectedAt = now_ms();
    const std::string page = page_of(request);
    if (request->streaming) {
        // Streams learn of the connection before the request is sent. At this point the published
        // socket can already be used by qv_httpd_client_request_send_data.
        deliver_error(
            request, QV_HTTPD_CONNECTED, nullptr,
            {qv_arg_int("reqSocket", socket),
             qv_arg_text("hostName", qv_string_get_charptr_or_empty(&client->serverHost)),
             qv_arg_int("hostPort", client->serverPort), qv_arg_text("reqPage", page.c_str())});
    }
    // The input of the previous connection is tied to a socket that has been closed, and bytes
    // left in it must not be read as part of the new reply.
    qv_buffered_input_delete(&request->input);
    if (qv_buffered_input_create(&request->input, socket, 1, request->firstResponseTimeout) != QV_OK) {
        QV_STACK_TRACE();
        // No error is delivered here. A plain request is answered with code 2 at the end of
        // run_request, and a stream tries again after its interval.
        worker->memoryFailed = true;
        close_socket(request, worker->record);
        return;
    }
    // A plain request's reply must come whole within its deadline, at least ten of the client's
    // seconds (a server that drips a byte at a time would otherwise hold it for ever); a stream
    // keeps the per-read rule.
    if (!request->streaming)
        qv_buffered_input_set_deadline(request->input,
                                       qv_socket_reply_deadline_ms(request->firstResponseTimeout, request->readTimeout,
                                                                   10 * qv_httpd_client_get_second_ms()));
    // A reconnecting stream finds its buffer still there, so the allocation is made for the first
    // connection or after the buffer was lost or handed over.
    if (worker->buffer == nullptr && !grow_buffer(worker, QV_HTTPD_BUFFER_STEP)) {
        deliver_error(request, QV_HTTPD_OUT_OF_INITIAL_MEMORY);
        close_socket(request, worker->record);
        return;
    }
    std::string authLine;
    std::string languageLine;
    char head[QV_HTTPD_HEAD_SIZE];
    int headLength = 0;
    QV_Status status = qv_httpd_auth_request_lines(client, &worker->basicLine, &authLine, &languageLine);
    if (status == QV_OK) {
        // Uses the page copied above, so a set_page during the connection does not mix two pages
        // in one head; the new page takes effect at the next connection. Any failure up to here is
        // reported as code 3, with nothing sent.
        status = qv_httpd_format_request_head(
            head, sizeof head, &headLength, page.c_str(), qv_string_get_charptr_or_empty(&client->localHostName),
            authLine.c_str(), languageLine.c_str(), request->postDataLength,
            qv_string_get_charptr_or_empty(&request->contentType), qv_string_get_charptr_or_empty(&request->boundary));
        if (status == QV_OUTPUT_BUFFER_FULL) {
            qv_log(QV_LOG_ERROR, "Request head for %.200s is longer than %d characters", page.c_str(),
                   QV_HTTPD_HEAD_SIZE - 1);
        }
    }
    if (status != QV_OK) {
        deliver_error(request, QV_HTTPD_WRITE_HEADERS_FAILED);
        close_socket(request, worker->record);
        return;
    }
    if (qv_socket_write_all_ex(socket, head, headLength, !stopping(request)) != QV_OK) {
        // A reset shuts the socket down and so makes a write fail; that is the expected end of a
        // reset request and not reported as an error.
        if (!stopping(request)) deliver_error(request, QV_HTTPD_WRITE_HEADERS_FAILED);
        close_socket(request, worker->record);
        return;
    }
    if (request->postDataLength > 0 &&
        qv_socket_write_all_ex(socket, request->postData, request->postDataLength, !stopping(request)) != QV_OK) {
        if (!stopping(request)) deliver_error(request, QV_HTTPD_WRITE_POST_DATA_FAILED);
        close_socket(request, worker->record);
        return;
    }
    read_replies(worker);
    close_socket(request, worker->record);
}

void run_request(QV_HttpdClient_Request *request, QV_SocketThreadRecord *record) {
    QV_HttpdClient *client = request->client;
    Worker worker;
    worker.request = request;
    worker.record = record;
    // The verdict is about 32 KiB, so it is allocated once and reused for every reply. If that
    // fails the loop below does not run, and a plain request is answered with
    // QV_HTTPD_OUT_OF_INITIAL_MEMORY.
    worker.verdict = new (std::nothrow) QV_HttpReplyHead;
    if (worker.verdict == nullptr) worker.memoryFailed = true;
    if (request->streaming) deliver_notice(request, QV_HTTPD_THREAD_STARTING);
    while (worker.verdict != nullptr) {
        worker.replySeen = false;
        worker.connectedAt = -1;
        run_connection(&worker);
        // A plain request gets one connection and is not repeated on failure. The rest of the loop
        // is for streams.
        if (!request->streaming || stopping(request) || closing(client)) break;
        const std::string page = page_of(request);
        const char *host = qv_string_get_charptr_or_empty(&client->serverHost);
        // A stream with interval -1 ends with its first connection and says so with the catalogue
        // text for a connection that is not made again.
        if (request->reconnectInterval == -1) {
            deliver_error(request, QV_HTTPD_CONNECTION_LOST, "KTRCE001b",
                          {qv_arg_text("hostName", host), qv_arg_int("hostPort", client->serverPort),
                           qv_arg_text("reqPage", page.c_str())});
            break;
        }
        const int second = qv_httpd_client_get_second_ms();
        // After a good reply the stream reconnects at once, else after its interval. Example with
        // a second of 1000 ms: a reply came and the server closed 200 ms after connecting, so wait
        // is 0 at first and the test below makes it 1; had the connection lasted 5000 ms it would
        // stay 0.
        int wait = worker.replySeen ? 0 : request->reconnectInterval;
        // A server that answers and closes at once must not be asked again in a tight loop.
        if (wait < 1 && worker.connectedAt >= 0 && now_ms() - worker.connectedAt < second) wait = 1;
        deliver_error(request, QV_HTTPD_CONNECTION_LOST, nullptr,
                      {qv_arg_int("timeInterval", wait), qv_arg_text("hostName", host),
                       qv_arg_int("hostPort", client->serverPort), qv_arg_text("reqPage", page.c_str())});
        // Both a reset of this request and a delete of the client end the wait early, so neither
        // has to sit out a long interval.
        wait_for(client, static_cast<int64_t>(wait) * second, [&] { return stopping(request); });
        if (stopping(request) || closing(client)) break;
    }
    if (request->streaming) {
        // The last callback of a stream, and the place where its callback can let go of its
        // argument. It is not made when the client is closing.
        deliver_notice(request, QV_HTTPD_THREAD_EXITING);
    } else if (!request->answered) {
        // Every plain request answers once.
        deliver_error(request, worker.memoryFailed ? QV_HTTPD_OUT_OF_INITIAL_MEMORY : QV_HTTPD_ABORTED);
    }
    if (worker.buffer != nullptr) qv_free(worker.buffer);
    delete worker.verdict;
}

unsigned qv_httpd_client_request_thread(void *argument) {
    QV_SocketThreadRecord *record = static_cast<QV_SocketThreadRecord *>(argument);
    QV_HttpdClient_Request *request = static_cast<QV_HttpdClient_Request *>(record->user.load());
    QV_HttpdClient *client = request->client;
    run_request(request, record);
    {
        // The request leaves the list before it is freed, under the lock that delete and
        // reset_all_streams hold while they walk it. Otherwise they could reset a freed request.
        QV_LockGuard guard(client->shared->mutex);
        auto &live = client->shared->live;
        live.erase(std::remove(live.begin(), live.end(), request), live.end());
    }
    record->user.store(nullptr);
    // The caller's handle stays valid a little longer.
    wait_for(client, qv_httpd_client_get_second_ms(), [] { return false; });
    // The handle given out by queue_request is dead from here on. A reset through it works for one
    // of the client's seconds after the work has ended, or less when the client closes.
    qv_httpd_client_request_free(request);
    qv_socket_thread_record_exit(record);
    {
        QV_LockGuard guard(client->shared->mutex);
        // Counted down after the request is freed. The wake-up is sent under the lock because
        // delete may be waiting for this count to reach 0.
        client->shared->running--;
        client->shared->wake.notify_all();
    }
    // Comes last and outside the block above, since it may destroy the client together with the
    // mutex that the guard has to unlock.
    release(client);
    return 0;
}

void reset_request(QV_HttpdClient_Request *request) {
    // The flag is set before the shutdown, so that the worker, when its read or write fails,
    // already sees that it was meant to stop. The socket is shut down but not closed; closing is
    // left to the worker.
    QV_LockGuard guard(request->pageLock);
    request->disconnecting.store(1);
    int socket = request->socket.load();
    if (socket >= 0) qv_socket_shutdown(socket);
}

void sync_request_released(void *argument);

QV_Status queue_request(QV_HttpdClient *client, const char *page, const char *postData, int postDataLength,
                        const char *contentType, const char *boundary, int streaming, QV_HttpdClient_Callback callback,
                        void *argument, void (*releaseArgument)(void *), QV_HttpdClient_Request **handle,
                        int readTimeout, int reconnectInterval, int receiveBufferSize, int firstResponseTimeout) {
    QV_HttpdClient_Request *request = nullptr;
    QV_Status status = qv_httpd_client_request_create(client, page, postData, postDataLength, contentType, boundary,
                                                      streaming, callback, argument, readTimeout, reconnectInterval,
                                                      receiveBufferSize, firstResponseTimeout, &request);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // Made with socket -1; publish_socket fills in the number when a connection exists.
    QV_SocketThreadRecord *record = qv_socket_thread_record_create(-1, request);
    if (record == nullptr) {
        qv_httpd_client_request_free(request);
        return QV_OUT_OF_MEMORY;
    }
    status = qv_thread_init(&record->thread, page);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        qv_socket_thread_record_free(record);
        qv_httpd_client_request_free(request);
        return status;
    }
    {
        // The closing test and the entry in live share one lock. Either delete finds the request
        // in the list and resets it, or the request is refused here; none can start unnoticed
        // during a delete.
        QV_LockGuard guard(client->shared->mutex);
        if (client->shared->closing) {
            status = QV_EXTERNAL_ERROR;
        } else {
            try {
                client->shared->live.push_back(request);
                // Follows push_back, which may throw, so that a failed entry does not leave the
                // count one too high and delete waiting for a thread that does not exist.
                client->shared->running++;
            } catch (const std::bad_alloc &) {
                status = QV_OUT_OF_MEMORY;
            }
        }
    }
    if (status != QV_OK) {
        qv_socket_thread_record_free(record);
        qv_httpd_client_request_free(request);
        return status;
    }
    request->releaseArgument = releaseArgument;
    // The release function serves as the mark of the synchronous send, the one caller whose
    // callback knows how to take over the reply buffer.
    request->bodyHandover = releaseArgument == sync_request_released ? 1 : 0;
    if (handle != nullptr) *handle = request;
    // Taken for the thread before it starts, because a short request could finish and release its
    // share before this function goes on.
    reference(client);
    status = qv_thread_create(&record->thread, record, qv_httpd_client_request_thread);
    if (status != QV_OK) {
        {
            // No thread exists to undo the entry, so it is taken back here: the list entry, the
            // count, the handle and the client reference, and then the record and the request.
            QV_LockGuard guard(client->shared->mutex);
            auto &live = client->shared->live;
            live.erase(std::remove(live.begin(), live.end(), request), live.end());
            client->shared->running--;
        }
        if (handle != nullptr) *handle = nullptr;
        release(client);
        qv_socket_thread_record_free(record);
        request->releaseArgument = nullptr;  // a request that was never queued leaves its argument to the caller
        qv_httpd_client_request_free(request);
        return status;
    }
    // The thread is already running, so a failure to list it is traced and the call still
    // succeeds. From here on the request belongs to its thread and may be freed at any moment.
    if (qv_socket_thread_list_add(&client->threads, record) != QV_OK) QV_STACK_TRACE();
    qv_socket_thread_list_prune(&client->threads);
    return QV_OK;
}

// ---- Synchronous send ----

struct SyncWait {
    std::atomic<int> references{2};  // the waiter and the request
    // A plain pointer without a count of its own. It holds because the waiter keeps a client
    // reference until after its sync_release, and the request thread keeps one until after it has
    // freed the request.
    QV_HttpdClientShared *shared;
    bool done QV_GUARDED_BY(shared->mutex) = false;
    bool abandoned QV_GUARDED_BY(shared->mutex) = false;
    QV_HttpdClient_Request *request QV_GUARDED_BY(shared->mutex) = nullptr;
    QV_HttpdClient_Response response;
};

void sync_release(SyncWait *wait) {
    // Whoever comes second frees the record, so an answer that arrives after the waiter gave up
    // still finds valid memory.
    if (wait->references.fetch_sub(1) == 1) {
        qv_httpd_client_response_clear(&wait->response);
        delete wait;
    }
}

void sync_callback(void *argument, QV_HttpdClient_Response *response) {
    SyncWait *wait = static_cast<SyncWait *>(argument);
    QV_LockGuard guard(wait->shared->mutex);
    // The first answer counts; anything after it, or after the waiter gave up, is dropped. A body
    // that was offered is then not taken and remains the worker's.
    if (!wait->abandoned && !wait->done) {
        QV_HttpdClient_Response &own = wait->response;
        own.code = response->code;
        bool copied = qv_string_copy(&own.message, &response->message) == QV_OK &&
                      qv_string_copy(&own.contentType, &response->contentType) == QV_OK;
        // An empty body takes neither branch, so the waiter gets a null body with length 0 and
        // must not take that for a failure.
        if (copied && response->body != nullptr && response->bodyLength > 0 && response->ownsBody) {
            // The worker hands its reply buffer over.
            own.body = response->body;
            own.bodyLength = response->bodyLength;
            own.ownsBody = 1;
            // Tells deliver_body that the buffer has a new owner; without it the worker would free
            // memory that the waiter is using.
            response->body = nullptr;
        } else if (copied && response->body != nullptr && response->bodyLength > 0) {
            own.body = static_cast<char *>(qv_malloc(static_cast<size_t>(response->bodyLength) + 1));
            if (own.body != nullptr) {
                memcpy(own.body, response->body, static_cast<size_t>(response->bodyLength));
                own.body[response->bodyLength] = '\0';
                own.bodyLength = response->bodyLength;
                own.ownsBody = 1;
            } else {
                copied = false;
            }
        }
        if (!copied) {
            // The waiter still learns the answer could not be kept.
            qv_httpd_client_response_clear(&own);
            qv_httpd_client_response_init(&own);
            own.code = QV_HTTPD_OUT_OF_INITIAL_MEMORY;
        }
        wait->done = true;
    }
    wait->shared->wake.notify_all();
}

// The request lets go of the wait when it is freed.
void sync_request_released(void *argument) {
    SyncWait *wait = static_cast<SyncWait *>(argument);
    {
        // Clearing the pointer under the lock, before the request is freed, lets a waiter that
        // timed out use a non-null request for its reset without fear that it disappears
        // meanwhile.
        QV_LockGuard guard(wait->shared->mutex);
        wait->request = nullptr;
    }
    sync_release(wait);
}

}  // namespace

// ---- Client ----

QV_Status qv_httpd_client_create(QV_HttpdClient **client, const char *host, int port, const char *user,
                                 const char *password, int noNegotiationMode, int rawBodyMode, QV_LangId language) {
    if (client == nullptr) {
        QV_ERROR_AT("Bad client parameter");
        return QV_BAD_PARAMETER;
    }
    if (host == nullptr) {
        QV_ERROR_AT("Bad server host parameter");
        return QV_BAD_PARAMETER;
    }
    if (port <= 0) {
        QV_ERROR_AT("Bad server port parameter");
        return QV_BAD_PARAMETER;
    }
    *client = nullptr;
    // Value-initialised, so that destroy_client can tell from the null platform whether the mutex
    // was made.
    QV_HttpdClient *made = new (std::nothrow) QV_HttpdClient{};
    QV_HttpdClientShared *shared = made != nullptr ? new (std::nothrow) QV_HttpdClientShared : nullptr;
    if (shared == nullptr) {
        delete made;
        return QV_OUT_OF_MEMORY;
    }
    made->shared = shared;
    qv_string_init_null(&made->serverHost);
    qv_string_init_null(&made->localHostName);
    qv_string_init_null(&made->userName);
    qv_string_init_null(&made->password);
    made->serverPort = port;
    made->authType.store(user != nullptr && user[0] != '\0' ? QV_HTTPD_AUTH_BASIC : QV_HTTPD_AUTH_NONE);
    made->serverSpeaksMyLanguage.store(0);
    made->noNegotiationMode = noNegotiationMode;
    made->rawBodyMode = rawBodyMode;
    made->negotiationRetry.store(0);
    // Without negotiation the state is DONE from the start, and pass_gate lets the first request
    // straight through.
    made->negotiationState.store(noNegotiationMode ? QV_HTTPD_NEGOTIATION_DONE : QV_HTTPD_NEGOTIATION_NONE);
    made->language = language;
    QV_Status status = qv_socket_thread_list_init(&made->threads);
    // Remembered because status may be overwritten by a later failure, while the list must be
    // finished on that path only if it was made.
    bool listMade = status == QV_OK;
    if (status == QV_OK) status = qv_string_copy_char(&made->serverHost, host);
    if (status == QV_OK) {
        char name[1024];
        if (qv_socket_get_local_hostname(name, sizeof name) != 0) {
            QV_ERROR_AT("Failed to get local host name");
            status = QV_SYSTEM_ERROR;
        } else {
            status = qv_string_copy_char(&made->localHostName, name);
        }
    }
    if (status == QV_OK) status = qv_string_copy_char(&made->userName, user != nullptr ? user : "");
    if (status == QV_OK) status = qv_string_copy_char(&made->password, password != nullptr ? password : "");
    if (status == QV_OK) status = qv_mutex_create(&made->lock);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        if (listMade) qv_socket_thread_list_finish(&made->threads, 0);
        destroy_client(made);
        return status;
    }
    *client = made;
    return QV_OK;
}

void qv_httpd_client_delete(QV_HttpdClient **pointer) {
    if (pointer == nullptr || *pointer == nullptr) return;
    QV_HttpdClient *client = *pointer;
    *pointer = nullptr;
    {
        // Setting closing and resetting the live requests under one lock leaves no request out:
        // one queued later is refused, and one already listed is told to stop. After this no new
        // callback begins unless its thread had already passed the test in invoke.
        QV_LockGuard guard(client->shared->mutex);
        client->shared->closing = true;
        for (QV_HttpdClient_Request *request : client->shared->live) reset_request(request);
        client->shared->wake.notify_all();
    }
    // The threads say when they are done; the list then finds them all ended at its first look.
    const auto start = std::chrono::steady_clock::now();
    {
        QV_UniqueLock lock(client->shared->mutex);
        // The wait is bounded by QV_HTTPD_DELETE_WAIT_MS, so a callback that blocks cannot hold
        // the delete for ever.
        lock.wait_for(client->shared->wake, std::chrono::milliseconds(QV_HTTPD_DELETE_WAIT_MS),
                      [&]() QV_REQUIRES(client->shared->mutex) { return client->shared->running == 0; });
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The list gets what is left of the same allowance: had the wait above taken 300 ms, 300 ms
    // less remain, and never less than 0.
    qv_socket_thread_list_finish(&client->threads,
                                 std::max<int>(0, QV_HTTPD_DELETE_WAIT_MS - static_cast<int>(spent.count())));
    // Gives up the creator's share. A thread or a synchronous send that is still busy keeps the
    // record alive until it releases its own.
    release(client);
}

QV_Status qv_httpd_client_send_xml(QV_HttpdClient *client, const char *page, const char *postData, int postDataLength,
                                   const char *contentType, const char *boundary, int streaming,
                                   QV_HttpdClient_Callback callback, void *callbackArgument,
                                   QV_HttpdClient_Request **handle, int readTimeout, int reconnectInterval,
                                   int receiveBufferSize, int firstResponseTimeout) {
    if (client == nullptr) {
        QV_ERROR_AT("qv_httpd_client_send_xml: NULL client parameter");
        return QV_BAD_PARAMETER;
    }
    if (page == nullptr) {
        QV_ERROR_AT("Bad page parameter");
        return QV_BAD_PARAMETER;
    }
    if (callback == nullptr) {
        QV_ERROR_AT("Bad callback parameter");
        return QV_BAD_PARAMETER;
    }
    if (handle != nullptr) *handle = nullptr;
    // No release function is passed, so the callback argument remains the caller's and must stay
    // valid as long as the callback can be called.
    QV_Status status = queue_request(client, page, postData, postDataLength, contentType, boundary, streaming, callback,
                                     callbackArgument, nullptr, handle, readTimeout, reconnectInterval,
                                     receiveBufferSize, firstResponseTimeout);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_httpd_client_get_released(QV_HttpdClient *client, const char *page, QV_HttpdClient_Callback callback,
                                       void *callbackArgument, void (*releaseArgument)(void *argument),
                                       int readTimeout) {
    if (client == nullptr || page == nullptr || callback == nullptr || releaseArgument == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_get_released");
        return QV_BAD_PARAMETER;
    }
    // A plain GET without a handle. When this succeeds the argument is released by the request
    // thread after its last callback; when it fails the release function is not called and the
    // argument is still the caller's.
    QV_Status status = queue_request(client, page, nullptr, 0, nullptr, nullptr, 0, callback, callbackArgument,
                                     releaseArgument, nullptr, readTimeout, -1, 0, 0);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_httpd_client_send_xml_sync(QV_HttpdClient *client, const char *page, const char *postData,
                                        int postDataLength, const char *contentType, const char *boundary, int timeout,
                                        QV_HttpdClient_Response **response, int keepMessage, int receiveBufferSize) {
    if (client == nullptr || page == nullptr || response == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_send_xml_sync");
        return QV_BAD_PARAMETER;
    }
    *response = nullptr;
    SyncWait *wait = new (std::nothrow) SyncWait;
    QV_HttpdClient_Response *result =
        static_cast<QV_HttpdClient_Response *>(qv_calloc(sizeof(QV_HttpdClient_Response)));
    if (wait == nullptr || result == nullptr) {
        delete wait;
        if (result != nullptr) qv_free(result);
        return QV_OUT_OF_MEMORY;
    }
    // Lets the record live in qv_calloc memory, be copied by assignment and be given back with
    // qv_free, without a constructor or destructor.
    static_assert(std::is_trivial_v<QV_HttpdClient_Response>);
    qv_httpd_client_response_init(result);
    wait->shared = client->shared;
    qv_httpd_client_response_init(&wait->response);
    reference(client);  // the client outlives this wait even if it is deleted meanwhile
    // The handle is stored before the worker starts, so that the worker's release of the request is never
    // followed by a store of the freed pointer.
    QV_Status status = queue_request(client, page, postData, postDataLength, contentType, boundary, 0, sync_callback,
                                     wait, sync_request_released, &wait->request, timeout, 0, receiveBufferSize, 0);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        // Deleted directly although its count is 2: the request never came to hold its share, so
        // sync_release would leave the record behind.
        delete wait;
        qv_free(result);
        release(client);
        return status;
    }
    // The worker's own steps are bounded by the time-out; this bound only guards against a lost answer.
    const int64_t nominal = timeout >= 0 ? std::min(timeout, 600000) : 60000;
    // A time-out of 5000 ms gives 6 * 5000 + 2000 = 32000 ms. A negative one counts as 60000 and
    // gives 362000; values above 600000 are cut to that first.
    const int64_t bound = 6 * nominal + kSyncMarginMs;
    bool answered;
    {
        // wait->shared is client->shared.
        QV_UniqueLock lock(wait->shared->mutex);
        // Also ends when the client is deleted, since invoke then skips the callback and done
        // would not be set.
        lock.wait_for(wait->shared->wake, std::chrono::milliseconds(bound),
                      [&]() QV_REQUIRES(wait->shared->mutex) { return wait->done || wait->shared->closing; });
        answered = wait->done;
        // An answer that is there wins even if the client is closing. The record is copied with
        // its pointers and the wait's copy is then initialised afresh, so that the strings and the
        // body have one owner.
        if (answered) {
            *result = wait->response;
            qv_httpd_client_response_init(&wait->response);
        } else {
            // Set under the lock, so a late sync_callback sees it and leaves the response alone.
            wait->abandoned = true;
            if (wait->request != nullptr) reset_request(wait->request);
        }
    }
    if (!answered) {
        bool deleted = closing(client);
        if (!deleted)
            qv_log(QV_LOG_WARNING, "Request %s gave no answer within %lld ms", page, static_cast<long long>(bound));
        // Code 7 when the client was deleted during the wait, code 6 when the time ran out.
        result->code = deleted ? QV_HTTPD_ABORTED : QV_HTTPD_NO_RESPONSE;
    }
    sync_release(wait);

    status = QV_OK;
    if (result->code != QV_HTTPD_OK) {
        // With keepMessage the call returns QV_OK for a failed request too, and the caller must
        // look at the response's code. Without it the response is freed below and the caller gets
        // a null pointer with QV_EXTERNAL_ERROR.
        if (!keepMessage) status = QV_EXTERNAL_ERROR;
    } else if (result->body != nullptr && !client->rawBodyMode && !client->noNegotiationMode) {
        QV_String message;
        qv_string_init_null(&message);
        int code = 0;
        int hasCode = 0;
        // A reply with status 200 can still report a failed command in its commandStatus element.
        // A body without that element, or with code 0, is an ordinary success and passes
        // unchanged.
        if (qv_httpd_read_command_status(result->body, result->bodyLength, &message, nullptr, &code, &hasCode) ==
                QV_OK &&
            hasCode && code != 0) {
            std::string postPart;
            if (postData != nullptr) {
                const int length = postDataLength > 0 ? postDataLength : static_cast<int>(strlen(postData));
                postPart = "\nPost data: " + std::to_string(length) + " bytes";
                if (secret_page(page)) postPart += " (not logged)";
                else postPart += ": " + std::string(postData, static_cast<size_t>(std::min(length, kPostDataLogLimit)));
            }
            qv_log(QV_LOG_ERROR, "Request %s\n\terror %d %s%s", page, code, qv_string_get_charptr_or_empty(&message),
                   postPart.c_str());
            if (!keepMessage) status = QV_EXTERNAL_ERROR;
            else if (qv_string_get_length(&message) > 0) qv_string_copy(&result->message, &message);
        }
        qv_string_finish(&message);
    }
    qv_socket_thread_list_prune(&client->threads);
    // The last use of the client in this function; if it was deleted during the wait, this may be
    // what destroys it.
    release(client);
    if (status == QV_OK) {
        *response = result;
    } else {
        qv_httpd_client_response_clear(result);
        qv_free(result);
    }
    return status;
}

// ---- Responses ----

QV_Status qv_httpd_client_response_init(QV_HttpdClient_Response *response) {
    if (response == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_response_init");
        return QV_BAD_PARAMETER;
    }
    // The old contents are overwritten without being freed, so a response in use has to be cleared
    // first.
    response->code = 0;
    qv_string_init_null(&response->message);
    qv_string_init_null(&response->altMessage);
    response->httpStatus = 0;
    qv_string_init_null(&response->contentType);
    response->body = nullptr;
    response->bodyLength = 0;
    response->ownsBody = 0;
    response->logged = 0;
    return QV_OK;
}

QV_Status qv_httpd_client_response_clear(QV_HttpdClient_Response *response) {
    if (response == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_response_clear");
        return QV_BAD_PARAMETER;
    }
    qv_string_finish(&response->message);
    qv_string_finish(&response->altMessage);
    qv_string_finish(&response->contentType);
    // A lent body is only forgotten, an owned one is freed. The code, httpStatus and logged fields
    // keep their values, so clearing is not the same as a fresh init.
    if (response->ownsBody && response->body != nullptr) qv_free(response->body);
    response->body = nullptr;
    response->bodyLength = 0;
    response->ownsBody = 0;
    return QV_OK;
}

void qv_httpd_client_response_free(QV_HttpdClient_Response **response) {
    if (response == nullptr || *response == nullptr) return;
    QV_HttpdClient_Response *record = *response;
    *response = nullptr;
    qv_httpd_client_response_clear(record);
    // The record itself must come from the runtime's allocator, as those of the synchronous send
    // do; a response handed to a callback lies on the worker's stack and must not be passed here.
    qv_free(record);
}

// ---- Requests ----

QV_Status qv_httpd_client_request_set_page(QV_HttpdClient_Request *request, const char *page) {
    if (request == nullptr) {
        QV_ERROR_AT("Bad request parameter");
        return QV_BAD_PARAMETER;
    }
    if (page == nullptr) {
        QV_ERROR_AT("Bad page parameter");
        return QV_BAD_PARAMETER;
    }
    // The worker copies the page once it has connected, so on a running stream the change shows at
    // its next connection.
    QV_LockGuard guard(request->pageLock);
    QV_Status status = qv_string_copy_char(&request->page, page);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_httpd_client_request_reset_streaming(QV_HttpdClient_Request *request) {
    if (request == nullptr) return QV_BAD_PARAMETER;
    // Returns without waiting for the thread to end. The wake-up after it is for a request that
    // has no socket because it sleeps before a reconnect or at the negotiation gate.
    reset_request(request);
    wake_all(request->client);
    return QV_OK;
}

QV_Status qv_httpd_client_request_send_data(QV_HttpdClient_Request *request, const char *data, int length) {
    if (request == nullptr || data == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_request_send_data");
        return QV_BAD_PARAMETER;
    }
    if (!request->streaming) {
        qv_log(QV_LOG_ERROR, "qv_httpd_client_request_send_data: Not a streaming request");
        return QV_BAD_PARAMETER;
    }
    if (stopping(request)) {
        qv_log(QV_LOG_ERROR, "qv_httpd_client_request_send_data: Request being disconnected");
        return QV_BAD_PARAMETER;
    }
    if (length <= 0) length = static_cast<int>(strlen(data));
    // A copy of the socket that the worker's close cannot hand to another connection.
    int socket;
    {
        QV_LockGuard guard(request->pageLock);
        socket = request->socket.load() >= 0 ? qv_socket_duplicate(request->socket.load()) : -1;
    }
    if (socket < 0) {
        qv_log(QV_LOG_ERROR, "qv_httpd_client_request_send_data: Socket closed");
        return QV_BAD_PARAMETER;
    }
    // Written through the duplicate and outside pageLock, so a slow peer does not block a reset of
    // the request or the worker's close. The duplicate shares the connection, so a shutdown by
    // reset_request ends this write as well.
    QV_Status status = qv_socket_write_all(socket, data, length);
    qv_socket_close(socket);
    return status;
}

QV_Status qv_httpd_client_reset_all_streams(QV_HttpdClient *client) {
    if (client == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_reset_all_streams");
        return QV_BAD_PARAMETER;
    }
    // The live list holds plain requests too, and they are reset along with the streams. The
    // client itself stays open and accepts new requests afterwards.
    QV_LockGuard guard(client->shared->mutex);
    for (QV_HttpdClient_Request *request : client->shared->live) reset_request(request);
    client->shared->wake.notify_all();
    return QV_OK;
}

QV_Status qv_httpd_client_set_user(QV_HttpdClient *client, const char *user) {
    if (client == nullptr || user == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_set_user");
        return QV_BAD_PARAMETER;
    }
    // Replaces the stored name only; authType and negotiationState keep their values, so a
    // negotiation that is done is not repeated because of this call.
    QV_Status status = qv_mutex_lock(&client->lock);
    if (status != QV_OK) return status;
    status = qv_string_copy_char(&client->userName, user);
    qv_mutex_release(&client->lock);
    return status;
}

QV_Status qv_httpd_client_set_password(QV_HttpdClient *client, const char *password) {
    if (client == nullptr || password == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_client_set_password");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = qv_mutex_lock(&client->lock);
    if (status != QV_OK) return status;
    status = qv_string_copy_char(&client->password, password);
    qv_mutex_release(&client->lock);
    return status;
}

void qv_httpd_client_set_second_ms(int milliseconds) {
    // Values of 0 or less become 1, so the waits that are multiples of it do not vanish. Waits
    // already begun keep the length they started with.
    g_secondMs.store(milliseconds > 0 ? milliseconds : 1);
}

int qv_httpd_client_get_second_ms(void) {
    return g_secondMs.load();
}
