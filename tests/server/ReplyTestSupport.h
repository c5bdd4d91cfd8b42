#pragma once
// Shared by the reply parser tests: registries back to their built-in state around each test, and a check
// that the event registry's lock is free for another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "domain/EventBase.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneType.h"
#include "runtime/QVGuiMessages.h"

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        language_ = qv_gui_get_lang();
        qv_gui_set_lang(QV_LANG_EN_US);
        restore();
    }
    void TearDown() override {
        restore();
        qv_gui_set_lang(language_);
    }
    static void restore() {
        qv_zone_type_list_restore_builtin();
        qv_event_type_list_restore_builtin();
        qv_product_type_list_init_default();
    }

private:
    QV_LangId language_ = QV_LANG_EN_US;
};

// True when another thread can take and release the event registry's lock within two seconds.
inline bool event_registry_lock_is_free() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread other([done] {
        if (qv_event_lock_registry()) qv_event_unlock_registry();
        done->store(true);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done->load()) {
        other.join();
        return true;
    }
    other.detach();  // still waiting for a lock that is never released
    return false;
}

inline int body_length(const std::string &body) {
    return static_cast<int>(body.size());
}
