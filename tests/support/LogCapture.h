/*
 * Lines and XML documents arrive through static callbacks, which find the object again through
 * userData and append to two vectors under one mutex. Tests read copies, so they can look while
 * other threads are logging. The destructor registers null and does not put back a logger that was
 * registered earlier.
 */
#pragma once
// Captures log lines through a registered QV_ErrorLogger for the life of the object.

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/ErrorHandler.h"

class LogCapture {
public:
    LogCapture() {
        // The logger holds this object's address, which is why copying is deleted.
        logger_.userData = this;
        logger_.lineCallback = &LogCapture::onLine;
        logger_.errorSink = &LogCapture::onError;
        logger_.warningSink = &LogCapture::onWarning;
        logger_.fatalCallback = nullptr;
        qv_register_error_logger(&logger_);
        clear();  // drop the banner
    }
    ~LogCapture() { qv_register_error_logger(nullptr); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<std::string> documents() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return documents_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        documents_.clear();
    }
    // True when some line contains the text.
    bool contains(const std::string &text) const {
        // Searches a copy, so the mutex is not held while comparing.
        for (const auto &line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    QV_ErrorLogger &logger() { return logger_; }
    // When set, the sinks keep the documents (and free them themselves).
    bool keepDocuments = false;

private:
    static int onLine(void *self, const QV_Time *, const char *line) {
        auto *c = static_cast<LogCapture *>(self);
        std::lock_guard<std::mutex> lock(c->mutex_);
        c->lines_.emplace_back(line);
        return 0;
    }
    static int onDocument(void *self, char *xml, const char *kind) {
        auto *c = static_cast<LogCapture *>(self);
        std::lock_guard<std::mutex> lock(c->mutex_);
        // The kind goes in front: a warning "<a/>" is stored as "warning:<a/>".
        c->documents_.emplace_back(std::string(kind) + ":" + xml);
        // The text has been copied above, so the document can be freed here; 1 reports that the
        // sink took it, 0 leaves it to the caller.
        if (c->keepDocuments) {
            free(xml);
            return 1;
        }
        return 0;
    }
    static int onError(void *self, char *xml) { return onDocument(self, xml, "error"); }
    static int onWarning(void *self, char *xml) { return onDocument(self, xml, "warning"); }

    QV_ErrorLogger logger_{};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> documents_;
};
