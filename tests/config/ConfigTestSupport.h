/*
 * Ties a configuration record to a scope, creating it on construction and finishing it on
 * destruction, and adds helpers that replace the member array of a group and count the entries of
 * tombstone lists.
 */
#pragma once
// Small helpers shared by the configuration tests.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "config/Config.h"
#include "config/ConfigInternal.h"
#include "runtime/QVMalloc.h"

// Owns one configuration record for a test.
struct ConfigHolder {
    _qv_config *config = nullptr;
    explicit ConfigHolder(bool changesOnly, bool archival = false) {
        EXPECT_EQ(qv_config_init(&config, archival ? QV_TRUE : QV_FALSE, changesOnly ? QV_TRUE : QV_FALSE), QV_OK);
    }
    ~ConfigHolder() {
        // The pointer is still null when the init gave no record, and then there is nothing to
        // finish.
        if (config != nullptr) qv_config_finish(&config);
    }
    ConfigHolder(const ConfigHolder &) = delete;
    ConfigHolder &operator=(const ConfigHolder &) = delete;
    _qv_config *operator->() const { return config; }
    operator _qv_config *() const { return config; }
};

// Gives a group its member list directly (the group editing functions come with their own code).
inline void set_group_members(_qv_config *config, int groupNumber, std::initializer_list<int> ids) {
    QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, groupNumber);
    ASSERT_NE(group, nullptr);
    // The group owns its array, so the old one is released before the pointer is overwritten, and
    // the new one comes from the matching allocator.
    qv_free(group->channelIds);
    group->channelIds = static_cast<int *>(qv_malloc(ids.size() * sizeof(int)));
    ASSERT_NE(group->channelIds, nullptr);
    std::memcpy(group->channelIds, ids.begin(), ids.size() * sizeof(int));
    group->channelCount = static_cast<int>(ids.size());
}

template <typename T>
int list_length(const T *head) {
    int count = 0;
    for (; head != nullptr; head = head->nextDeleted) ++count;
    return count;
}

// Mappings are chained through next even on the deleted list, whereas list_length follows
// nextDeleted.
inline int map_list_length(const QV_ConfigDeviceMapping *map) {
    int count = 0;
    for (; map != nullptr; map = map->next) ++count;
    return count;
}
