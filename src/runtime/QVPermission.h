#pragma once
// The rights a server grants a user: keywords of the server's answers, bits and names.

#include <cstddef>

#include "runtime/QVTypes.h"

// A set of permission bits.
typedef int QV_Permission;
enum QV_PermissionValue : int {
    QV_PERMISSION_ADMIN = 1,
    QV_PERMISSION_READ_CONFIG = 2,
    QV_PERMISSION_WRITE_CONFIG = 4,
    QV_PERMISSION_LIVE_VIEW = 8,
    QV_PERMISSION_SEARCH = 16,
    QV_PERMISSION_CHANGE_OWN_PASSWORD = 32,
    QV_PERMISSION_MODIFY_ALARM_DATA = 64
};
#define QV_NUM_PERMISSIONS 7

// Bit of a keyword (exact case). An unknown keyword is logged as a WARNING, stores
// nothing and gives 1: it grants nothing and does not fail the caller's answer.
QV_Status qv_permission_value_for_xml_string(QV_Permission *value, const char *keyword);
QV_Permission qv_permission_index_to_value(int index);
const char *qv_permission_xml_string_for_index(int index);
const char *qv_permission_xml_string_for_value(QV_Permission value);
// Catalogue name of a permission in a language, UTF-8.
const char *qv_permission_name_string_for_index(int index, QV_LangId language);
// Names of the set bits in index order, separated by ", ".
QV_Status qv_permission_names(QV_Permission permissions, QV_LangId language, char *buffer, int size);
QV_Permission qv_permission_all(void);
int qv_permission_has(QV_Permission permissions, QV_Permission value);
