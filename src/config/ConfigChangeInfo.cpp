// The change record: initialisation, serials and the marking rules.
#include "config/ConfigChangeInfo.h"

#include "runtime/ErrorHandler.h"

// Meant for a record whose serial string is not set up yet: the string is initialised to null
// before changeinfo_set_serial copies into it. Status and restart flag are already stored if that
// copy then fails.
QV_Status changeinfo_init(QV_ConfigChangeInfo *info, int status, const char *serial, int restart) {
    if (info == nullptr) {
        QV_NULL_PARAMETER("changeinfo_init");
        return QV_BAD_PARAMETER;
    }
    info->status = status;
    info->restartNeeded = restart;
    qv_string_init_null(&info->serial);
    QV_Status result = changeinfo_set_serial(info, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// For a record that has been through changeinfo_init, since it copies into the existing serial
// string without initialising it. The status is written directly, so this call can replace even an
// added status.
QV_Status changeinfo_set(QV_ConfigChangeInfo *info, int status, const char *serial, int restart) {
    if (info == nullptr) {
        QV_NULL_PARAMETER("changeinfo_set");
        return QV_BAD_PARAMETER;
    }
    info->status = status;
    info->restartNeeded = restart;
    QV_Status result = changeinfo_set_serial(info, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status changeinfo_set_serial(QV_ConfigChangeInfo *info, const char *serial) {
    if (info == nullptr) {
        QV_NULL_PARAMETER("changeinfo_set_serial");
        return QV_BAD_PARAMETER;
    }
    // Declared outside the if block because serial may point into it until the copy at the end.
    char buffer[QV_CONFIG_SERIAL_BUFFER_SIZE];
    if (serial == nullptr) {
        QV_Time now;
        QV_Status result = qv_time_init_now_utc(&now);
        int length = 0;
        if (result == QV_OK) result = qv_time_format_iso8601(&now, &length, buffer, static_cast<int>(sizeof(buffer)));
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
        serial = buffer;
    }
    QV_Status result = qv_string_copy_char(&info->serial, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// Kind 1 outranks kind 2: a flag of 1 stays 1 when kind 2 arrives, while a flag of 2 rises to 1.
// Other kinds change nothing.
void changeinfo_mark_restart(QV_ConfigChangeInfo *info, int kind) {
    if (info == nullptr) return;
    if (kind == QV_CONFIG_RESTART_KIND_1)
        info->restartNeeded = QV_CONFIG_RESTART_KIND_1;
    else if (kind == QV_CONFIG_RESTART_KIND_2 && info->restartNeeded != QV_CONFIG_RESTART_KIND_1)
        info->restartNeeded = QV_CONFIG_RESTART_KIND_2;
}

void changeinfo_finish(QV_ConfigChangeInfo *info) {
    if (info != nullptr) qv_string_finish(&info->serial);
}

void changeinfo_mark_changed(QV_ConfigChangeInfo *info) {
    if (info != nullptr && info->status != QV_CONFIG_ADDED) info->status = QV_CONFIG_CHANGED;
}

void changeinfo_mark_modified(QV_ConfigChangeInfo *info, int kind) {
    // An added record leaves here with its restart flag untouched as well.
    if (info == nullptr || info->status == QV_CONFIG_ADDED) return;
    info->status = QV_CONFIG_CHANGED;
    changeinfo_mark_restart(info, kind);
}

void changeinfo_mark_deleted(QV_ConfigChangeInfo *info) {
    if (info == nullptr) return;
    // Unlike the two marks above, this one also overrides an added status.
    info->status = QV_CONFIG_DELETED;
    info->restartNeeded = QV_CONFIG_RESTART_KIND_1;
}
