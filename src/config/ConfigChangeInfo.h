#pragma once
// The change record embedded in the configuration record and in every entity:
// initialisation, serials and the marking rules.

#include "config/ConfigTypes.h"

// Size of the buffer a time serial is formatted into.
#define QV_CONFIG_SERIAL_BUFFER_SIZE 128

// Change record functions; a null serial takes the current UTC time (ISO form).
QV_Status changeinfo_init(QV_ConfigChangeInfo *info, int status, const char *serial, int restart);
QV_Status changeinfo_set(QV_ConfigChangeInfo *info, int status, const char *serial, int restart);
QV_Status changeinfo_set_serial(QV_ConfigChangeInfo *info, const char *serial);
void changeinfo_mark_restart(QV_ConfigChangeInfo *info, int kind);
void changeinfo_finish(QV_ConfigChangeInfo *info);

// Marking after a stored change. An added record (status 1) is never re-marked.
// The record's own settings: status 2, restart flag untouched.
void changeinfo_mark_changed(QV_ConfigChangeInfo *info);
// Entities: status 2 and changeinfo_mark_restart with the kind (1 for streams, devices,
// device maps, groups and mosaic channels; 2 for channels).
void changeinfo_mark_modified(QV_ConfigChangeInfo *info, int kind);
// State of an entity moved to a tombstone list: status 3, restart flag 1.
void changeinfo_mark_deleted(QV_ConfigChangeInfo *info);
