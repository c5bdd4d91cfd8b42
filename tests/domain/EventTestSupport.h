#pragma once
// Event registry test support: a fresh built-in registry per test and server-style types.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "domain/DomainInternal.h"
#include "domain/EventBase.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVstring.h"

// Copy of the values in an array from qv_malloc (null for an empty list), as a parser hands them over.
inline int *heap_ints(const std::vector<int> &values) {
    if (values.empty()) return nullptr;
    auto *array = static_cast<int *>(qv_malloc(values.size() * sizeof(int)));
    std::memcpy(array, values.data(), values.size() * sizeof(int));
    return array;
}

inline QV_String *heap_strings(const std::vector<std::string> &texts) {
    if (texts.empty()) return nullptr;
    auto *array = static_cast<QV_String *>(qv_calloc(texts.size() * sizeof(QV_String)));
    for (size_t i = 0; i < texts.size(); i++) qv_string_init_char(&array[i], texts[i].c_str());
    return array;
}

// One type of a supported-events list.
struct ServerType {
    int type = 0;
    std::string name = "", fullName = "", columnName = "", description = "";
    int hidden = 0, category = 1, zoneType = 0, numZones = 0, severity = 3, objectRequired = 0, autoAdd = 0;
    std::vector<std::string> paramDescriptions = {};
    std::vector<int> defaults = {}, minimums = {}, maximums = {};
    std::vector<int> objectClasses = {}, objectDefaults = {};

    // Registers the type; the registry takes the arrays.
    QV_Status add(int append, int *changes, int *existed = nullptr) const {
        const int numParams = static_cast<int>(std::max(paramDescriptions.size(), defaults.size()));
        return qv_event_add_event_type(
            append, changes, existed, type, name.c_str(), fullName.c_str(), columnName.c_str(), description.c_str(),
            hidden, category, zoneType, numZones, severity, objectRequired, autoAdd, numParams,
            heap_strings(paramDescriptions), heap_ints(defaults), heap_ints(minimums), heap_ints(maximums),
            static_cast<int>(objectClasses.size()), heap_ints(objectClasses), heap_ints(objectDefaults));
    }
};

// Each test starts from the built-in table in English.
class EventRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv_gui_set_lang(QV_LANG_EN_US);
        qv_event_restore_builtin();
    }
    void TearDown() override {
        qv_event_restore_builtin();
        qv_gui_set_lang(QV_LANG_EN_US);
    }

    // A replacing refill with the given types and user types, released at the end as a parser does.
    static void refill(int lastUnused, const std::vector<ServerType> &types, const std::vector<int> &users) {
        int changes = 0;
        ASSERT_EQ(qv_event_realloc_type_list(static_cast<int>(users.size()), lastUnused, static_cast<int>(types.size()),
                                             1, &changes),
                  QV_OK);
        for (const ServerType &t : types) EXPECT_EQ(t.add(1, &changes), QV_OK) << t.type;
        for (int user : users) EXPECT_EQ(qv_event_add_user_event_type(user, 1, &changes), QV_OK) << user;
        qv_event_unlock_registry();
    }
};
