#pragma once
// Server settings outside the analytics configuration: the event database's connection
// and retention, and the administrator account of the DVR administration service.
// Plain data with accessors; not change-tracked.

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

struct _qv_system_config {
    QV_String dbName;
    QV_String dbUser;
    QV_String dbPassword;  // never logged
    QV_String dbHostname;
    int dbPort;
    int dbMaxSizeInDays;
    int dbMinFreeSpace;
    int dbMaintenanceTime;  // hour of the daily maintenance
    QV_String dvrAdminHostname;
    int dvrAdminPort;
    QV_String dvrAdminUser;
    QV_String dvrAdminPassword;  // never logged
};

// Profile section of the saved settings (under the current profile root).
#define QV_SYSTEM_CONFIG_PROFILE_SECTION "Database Properties"

QV_Status qv_system_config_init(_qv_system_config **out);
QV_Status qv_system_config_finish(_qv_system_config **rec);
QV_Status qv_system_config_copy(_qv_system_config *dst, const _qv_system_config *src);

// Setters. qv_system_config_set_db_name restores the built-in database name.
QV_Status qv_system_config_set_db_name(_qv_system_config *rec);
QV_Status qv_system_config_set_db_user(_qv_system_config *rec, const char *user);
QV_Status qv_system_config_set_db_password(_qv_system_config *rec, const char *password);
QV_Status qv_system_config_set_db_hostname(_qv_system_config *rec, const char *hostname);
QV_Status qv_system_config_set_db_port(_qv_system_config *rec, int port);
QV_Status qv_system_config_set_db_max_size_in_days(_qv_system_config *rec, int days);
QV_Status qv_system_config_set_db_min_free_space(_qv_system_config *rec, int freeSpace);
QV_Status qv_system_config_set_db_maintenance_time(_qv_system_config *rec, int hour);
QV_Status qv_system_config_set_dvr_admin_hostname(_qv_system_config *rec, const char *hostname);
QV_Status qv_system_config_set_dvr_admin_port(_qv_system_config *rec, int port);
QV_Status qv_system_config_set_dvr_admin_user(_qv_system_config *rec, const char *user);
QV_Status qv_system_config_set_dvr_admin_password(_qv_system_config *rec, const char *password);

// Getters; texts are the record's own character pointers.
const char *qv_system_config_get_db_name(const _qv_system_config *rec);
const char *qv_system_config_get_db_user(const _qv_system_config *rec);
const char *qv_system_config_get_db_password(const _qv_system_config *rec);
const char *qv_system_config_get_db_hostname(const _qv_system_config *rec);
int qv_system_config_get_db_port(const _qv_system_config *rec);
int qv_system_config_get_db_max_size_in_days(const _qv_system_config *rec);
int qv_system_config_get_db_min_free_space(const _qv_system_config *rec);
int qv_system_config_get_db_maintenance_time(const _qv_system_config *rec);
const char *qv_system_config_get_dvr_admin_hostname(const _qv_system_config *rec);
int qv_system_config_get_dvr_admin_port(const _qv_system_config *rec);
const char *qv_system_config_get_dvr_admin_user(const _qv_system_config *rec);
const char *qv_system_config_get_dvr_admin_password(const _qv_system_config *rec);

// Host, port, retention, free space and maintenance hour in the profile store.
QV_Status qv_system_config_load(_qv_system_config *rec);
QV_Status qv_system_config_save(const _qv_system_config *rec);
QV_Status qv_system_config_copy_and_save(_qv_system_config *dst, const _qv_system_config *src);
