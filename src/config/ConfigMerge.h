#pragma once
// Change sets (records read from changes-only documents): checking one against the
// current configuration, the conflicts document, and merging an accepted one.

#include "config/ConfigTypes.h"
#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

// Entity kinds of a conflict.
typedef int _QV_ConfigChangeEntity;
enum QV_ConfigChangeEntityValue : int {
    QV_CHANGE_ENTITY_STREAM_SOURCE = 1,
    QV_CHANGE_ENTITY_CHANNEL = 2,
    QV_CHANGE_ENTITY_DEVICE = 3,
    QV_CHANGE_ENTITY_DEVICE_MAP = 4,
    QV_CHANGE_ENTITY_CAMERA_PAIR = 5,
    QV_CHANGE_ENTITY_CAMERA_GROUP = 6
};

// Conflict reasons (texts by conflict_reason_name).
#define QV_CONFLICT_CHANGED 2
#define QV_CONFLICT_DELETED 3
#define QV_CONFLICT_DUPLICATE 5

struct QV_ConfigConflict {
    int entity;  // _QV_ConfigChangeEntity
    int streamId;
    int channelId;
    int number;  // camera group number or device id
    int channel1;
    int channel2;
    QV_String mappingType;
    QV_String deviceChannel;
    int reason;
    QV_String serial;  // the current entity's change serial
    QV_ConfigConflict *next;
};

struct QV_ConfigConflictReport {
    int settingsReason;  // 0, or 2 when the settings changed meanwhile
    QV_String serial;    // the current record's change serial
    QV_ConfigConflict *first;
    QV_ConfigConflict *last;
};

// Channel actions of a change set: kind 1 a channel; state 0 newly selected, 3 of a deleted
// stream, 4 unselected.
#define QV_CHANNEL_ACTION_CHANNEL 1
#define QV_CHANNEL_ACTION_SETTINGS 2
#define QV_CHANNEL_STATE_SELECTED 0
#define QV_CHANNEL_STATE_DELETED 3
#define QV_CHANNEL_STATE_UNSELECTED 4

struct QV_ConfigChannelAction {
    int kind;
    int channelId;
    int state;
    int restart;
    QV_ConfigChannelAction *next;
};

struct QV_ConfigChannelActionList {
    int settingsKind;     // 2 when the change set changes the settings
    int settingsRestart;  // the change set's settings restart flag
    QV_ConfigChannelAction *first;
    QV_ConfigChannelAction *last;
};

// Checks the change set against the current record; both outputs belong to the caller.
QV_Status qv_config_validate_change_set(_qv_config *current, _qv_config *changeSet,
                                        QV_ConfigChannelActionList **actions, QV_ConfigConflictReport **report,
                                        int *conflict, QV_Bool ignoreSerials);
void qv_config_free_conflicts(QV_ConfigConflictReport *report);
void qv_config_free_channel_actions(QV_ConfigChannelActionList *actions);
// The conflicts document (root "conflicts").
QV_Status qv_config_write_conflictsXml(QV_String *out, const QV_ConfigConflictReport *report);
// Applies an accepted change set to the current record, then clears its change flags.
QV_Status qv_config_merge_change_set(_qv_config *current, _qv_config *changeSet);
