#pragma once
// Helpers of the application shell: catalogue texts with their placeholders filled, in the ANSI code
// page the windows show.

#include <initializer_list>
#include <set>

#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMutex.h"
#include "ui/UiString.h"

// Heap contexts handed to requests. The client calls no callback once it is being deleted, so the
// contexts of requests that never got their last answer are freed here after the deletion.
template <class T>
class QV_RequestContexts {
public:
    ~QV_RequestContexts() { clear(); }
    void add(T *context) {
        QV_LockGuard guard(mutex_);
        contexts_.insert(context);
    }
    // Takes a context back from the registry (its last answer); false when it is not there.
    bool take(T *context) {
        QV_LockGuard guard(mutex_);
        return contexts_.erase(context) > 0;
    }
    // Frees the contexts left (after the client's deletion).
    void clear() {
        std::set<T *> left;
        {
            QV_LockGuard guard(mutex_);
            left.swap(contexts_);
        }
        for (T *context : left) delete context;
    }

private:
    QV_Lock mutex_;
    std::set<T *> contexts_ QV_GUARDED_BY(mutex_);
};

struct QV_HttpdClient_Response;
struct _qv_config;
class CKelvaraApp;

// A configuration record owned for a scope: a file is read into one beside the live record.
class QV_ConfigHandle {
public:
    QV_ConfigHandle() = default;
    ~QV_ConfigHandle() { reset(); }
    QV_ConfigHandle(const QV_ConfigHandle &) = delete;
    QV_ConfigHandle &operator=(const QV_ConfigHandle &) = delete;
    // A new empty record (qv_config_init); the one held before goes.
    QV_Status init(QV_Bool archival, QV_Bool changesOnly);
    _qv_config *get() const { return config_; }
    // The record, no longer owned here.
    _qv_config *release() {
        _qv_config *taken = config_;
        config_ = nullptr;
        return taken;
    }
    void reset();

private:
    _qv_config *config_ = nullptr;
};

// The application a request's callback argument names.
inline CKelvaraApp *qv_app_of(void *argument) { return static_cast<CKelvaraApp *>(argument); }
// The error text of a failed answer in the windows' code page.
CString qv_app_failure_text(const QV_HttpdClient_Response *response);

// A port number text: decimal digits only, 1 to 65535 (through the checked reader); false otherwise.
bool qv_app_read_port(const char *text, int *port);
// A server text "host", "host:port" (split at the last colon) or "[address]" and "[address]:port" (an
// IPv6 address): the host and the port (defaultPort without one). False, changing nothing, for an
// empty host or a port text that is not a port number.
bool qv_app_split_host_port(const char *text, int defaultPort, CString *host, int *port);

// The catalogue text of a code in the current language, placeholders filled.
CString qv_app_message(const char *code, std::initializer_list<QV_MsgArg> args = {});
// The same for a message index.
CString qv_app_message_index(QV_GuiMessage message, std::initializer_list<QV_MsgArg> args = {});
// The text with its first "%s" replaced by the value (no other conversion is read from it), then its named
// placeholders filled.
CString qv_app_fill_text(const char *text, const char *value, std::initializer_list<QV_MsgArg> args = {});
