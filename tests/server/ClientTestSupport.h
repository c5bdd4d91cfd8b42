/*
 * Turns the HTTP client's callbacks into a list of events that a test can wait for and inspect.
 * The client gets Collector::callback with the collector's address as user pointer, and add copies
 * the response into a ClientEvent, so no test reads the response after the callback has returned.
 * A mutex guards the list and each new event wakes the waiting tests. The collector has to outlive
 * the requests that point to it.
 */
#pragma once
// Records what the HTTP client's callbacks receive, for the client tests.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/QVHttpdClient.h"

struct ClientEvent {
    int code = 0;
    std::string message;
    std::string alt;
    std::string contentType;
    std::string body;
    int httpStatus = 0;
    int logged = 0;
};

class Collector {
public:
    static void callback(void *self, QV_HttpdClient_Response *response) {
        static_cast<Collector *>(self)->add(response);
    }

    std::vector<ClientEvent> events() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const ClientEvent &e : events()) out.push_back(e.code);
        return out;
    }
    int count(int code) const {
        int n = 0;
        for (int c : codes()) n += c == code;
        return n;
    }
    // Waits until the predicate holds over the events so far.
    bool waitFor(const std::function<bool(const std::vector<ClientEvent> &)> &predicate, int timeoutMs) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate runs with the mutex held, so it must use the vector it is given: calling
        // events() or codes() from it would lock the same mutex twice. The result is false if it
        // still fails at the timeout.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return predicate(events_); });
    }
    bool waitForCode(int code, int times = 1, int timeoutMs = 5000) const {
        return waitFor(
            [&](const std::vector<ClientEvent> &events) {
                int n = 0;
                for (const ClientEvent &e : events) n += e.code == code;
                return n >= times;
            },
            timeoutMs);
    }
    bool waitForEvents(size_t count, int timeoutMs = 5000) const {
        return waitFor([&](const std::vector<ClientEvent> &events) { return events.size() >= count; }, timeoutMs);
    }
    // Optional hook run inside the callback (on the request's thread).
    std::function<void(const ClientEvent &)> onEvent;

private:
    void add(QV_HttpdClient_Response *response) {
        ClientEvent e;
        e.code = response->code;
        e.message = qv_string_get_charptr_or_empty(&response->message);
        e.alt = qv_string_get_charptr_or_empty(&response->altMessage);
        e.contentType = qv_string_get_charptr_or_empty(&response->contentType);
        // Copied by length, so zero bytes inside a body survive; a null body leaves the string
        // empty.
        if (response->body != nullptr) e.body.assign(response->body, static_cast<size_t>(response->bodyLength));
        e.httpStatus = response->httpStatus;
        e.logged = response->logged;
        // Runs before the lock is taken, so the hook may call events() or count(), but it does not
        // find this event there yet. Waiting tests see the event only once the hook has returned.
        if (onEvent) onEvent(e);
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(e));
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ClientEvent> events_;
};
