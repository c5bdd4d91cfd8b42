#pragma once
// The HTTP/1.1 client: one connection record per server, one worker thread and TCP connection per request,
// streams that keep reading replies and reconnect, and a synchronous wrapper. Callbacks run on the
// request's worker thread.

#include <atomic>

#include "runtime/QVMutex.h"
#include "runtime/QVSocket.h"
#include "runtime/QVhtaccess.h"
#include "runtime/QVstring.h"
#include "server/QVHttpWire.h"

// What a callback receives; valid only during the call unless it came from qv_httpd_client_send_xml_sync.
struct QV_HttpdClient_Response {
    int code;               // QV_HttpdClient_Error
    QV_String message;      // text for the user, in the client's language
    QV_String altMessage;   // the same in English, for errors and notices
    int httpStatus;
    QV_String contentType;
    char *body;             // NUL-terminated
    int bodyLength;
    int ownsBody;
    int logged;             // the client has written this error to the log
};

typedef void (*QV_HttpdClient_Callback)(void *argument, QV_HttpdClient_Response *response);

// Negotiation states.
enum QV_HttpdNegotiationState : int {
    QV_HTTPD_NEGOTIATION_NONE = 0,
    QV_HTTPD_NEGOTIATION_RUNNING = 1,
    QV_HTTPD_NEGOTIATION_DONE = 2
};

struct QV_HttpdClientShared;

// One connection to a server; made by qv_httpd_client_create, freed by qv_httpd_client_delete (the record
// lives on until its last request thread has ended).
struct _qv_HttpdClient {
    QV_SocketThreadList threads;            // one record per request thread; user word: the request
    QV_String serverHost;
    int serverPort;
    QV_String localHostName;                // sent as every request's Host
    QV_String userName;                     // under lock
    QV_String password;                     // under lock
    std::atomic<int> authType;              // QV_HttpdAuthType
    QV_LangId language;
    std::atomic<int> serverSpeaksMyLanguage;
    int rawBodyMode;
    int noNegotiationMode;
    std::atomic<int> negotiationState;      // QV_HttpdNegotiationState
    std::atomic<int> negotiationRetry;
    QV_Mutex lock;
    QV_HttpdClientShared *shared;           // waits, live requests and the joint ownership
};
typedef _qv_HttpdClient QV_HttpdClient;

// One request; the caller's handle for streams, valid until the stream's notice 23.
struct _qv_HttpdClient_Request {
    _qv_HttpdClient *client;
    std::atomic<int> socket;                // -1 while no connection is open; set under pageLock
    QV_BufferedInput *input;
    int lastHttpStatus;
    QV_String page QV_GUARDED_BY(pageLock);
    char *postData;
    int postDataLength;
    QV_String contentType;
    QV_String boundary;
    int streaming;
    std::atomic<int> disconnecting;
    QV_HttpdClient_Callback callback;
    void *callbackArgument;
    int readTimeout;
    int firstResponseTimeout;
    int reconnectInterval;                  // seconds; -1 never
    int receiveBufferSize;
    int errorLogged;
    int answered;
    QV_Lock pageLock;
    void (*releaseArgument)(void *argument);  // called when the request is freed (may be null)
    int bodyHandover;                       // the callback may take the reply buffer (synchronous sends)
};
typedef _qv_HttpdClient_Request QV_HttpdClient_Request;

QV_Status qv_httpd_client_create(QV_HttpdClient **client, const char *host, int port, const char *user,
                                 const char *password, int noNegotiationMode, int rawBodyMode, QV_LangId language);
// Stops every request (cooperatively), waits up to QV_HTTPD_DELETE_WAIT_MS for their threads and clears the
// pointer. No callback starts after it has returned.
void qv_httpd_client_delete(QV_HttpdClient **client);
QV_Status qv_httpd_client_send_xml(QV_HttpdClient *client, const char *page, const char *postData, int postDataLength,
                                   const char *contentType, const char *boundary, int streaming,
                                   QV_HttpdClient_Callback callback, void *callbackArgument,
                                   QV_HttpdClient_Request **handle, int readTimeout, int reconnectInterval,
                                   int receiveBufferSize, int firstResponseTimeout);
QV_Status qv_httpd_client_send_xml_sync(QV_HttpdClient *client, const char *page, const char *postData,
                                        int postDataLength, const char *contentType, const char *boundary,
                                        int timeout, QV_HttpdClient_Response **response, int keepMessage,
                                        int receiveBufferSize);

QV_Status qv_httpd_client_response_init(QV_HttpdClient_Response *response);
QV_Status qv_httpd_client_response_clear(QV_HttpdClient_Response *response);
void qv_httpd_client_response_free(QV_HttpdClient_Response **response);

QV_Status qv_httpd_client_request_set_page(QV_HttpdClient_Request *request, const char *page);
QV_Status qv_httpd_client_request_reset_streaming(QV_HttpdClient_Request *request);
QV_Status qv_httpd_client_request_send_data(QV_HttpdClient_Request *request, const char *data, int length);
QV_Status qv_httpd_client_reset_all_streams(QV_HttpdClient *client);
QV_Status qv_httpd_client_set_user(QV_HttpdClient *client, const char *user);
QV_Status qv_httpd_client_set_password(QV_HttpdClient *client, const char *password);

// Length of "one second" for the client's own waits in milliseconds (1000 unless a test scales it): the
// linger before a request is freed, the negotiation gate's step and the reconnect waits.
void qv_httpd_client_set_second_ms(int milliseconds);
int qv_httpd_client_get_second_ms(void);

#define QV_HTTPD_DELETE_WAIT_MS 15000
#define QV_HTTPD_DEFAULT_RECONNECT_SECS 60
#define QV_HTTPD_AUTH_TYPES_PAGE "/getAuthTypes.xml"
