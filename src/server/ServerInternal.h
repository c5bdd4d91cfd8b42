#pragma once
// Helpers shared inside the server layer.

#include <string>

#include "runtime/QVTypes.h"

struct _qv_HttpdClient;

// The Authorization and Accept-Language lines of one connection, built under the client's lock. basicCache
// keeps the Basic line for the request thread's reconnects. 0, or the status of the line that cannot be built.
QV_Status qv_httpd_auth_request_lines(_qv_HttpdClient *client, std::string *basicCache, std::string *authLine,
                                      std::string *languageLine);

struct _xmlDoc;

// Logs "XML message:\n%s" with at most the first QV_XML_MESSAGE_LOG_LIMIT bytes of a body (up to its first NUL).
#define QV_XML_MESSAGE_LOG_LIMIT 1024
void qv_server_log_xml_message(qv_log_type level, const char *body, int length);

// "%d.%d" as major times 256 plus minor; false (value untouched) for other texts, a minor outside 0..255 or a
// major that does not fit.
bool qv_server_read_version(const char *text, int *version);

// Frees the document it holds when it goes.
class QV_XmlDocGuard {
public:
    explicit QV_XmlDocGuard(_xmlDoc *doc) : doc_(doc) {}
    ~QV_XmlDocGuard();
    QV_XmlDocGuard(const QV_XmlDocGuard &) = delete;
    QV_XmlDocGuard &operator=(const QV_XmlDocGuard &) = delete;
    _xmlDoc *get() const { return doc_; }
    _xmlDoc *release() {
        _xmlDoc *doc = doc_;
        doc_ = nullptr;
        return doc;
    }

private:
    _xmlDoc *doc_;
};
