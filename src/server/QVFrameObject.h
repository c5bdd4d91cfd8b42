#pragma once
// What the server's analytics see in a frame: tracked objects, the end of a frame, object
// types and locations, alarm events, zone items and time-zone changes. Records, their
// readers, a bounded list of frame objects, a per-channel store of objects by frame time
// that can draw their boxes, and the texts the message writers put into these messages.
// The configuration tool never asks the server for these messages.

#include <cstdint>
#include <map>
#include <vector>

#include "domain/Image.h"
#include "domain/ZoneBase.h"
#include "runtime/QVMutex.h"
#include "runtime/QVTypes.h"
#include "runtime/QVtime.h"

struct _qv_config;

// ---- Frame objects ----

// Centre and inverse covariance of an object's ellipse.
struct QV_FrameEllipse {
    int centerX;
    int centerY;
    double icovXX;
    double icovXY;
    double icovYY;
};

// One tracked object of a frame.
struct QV_FrameObject {
    int objectId;     // track id
    int objectClass;  // object class (3: none)
    QV_Time time;     // frame time
    QV_FrameEllipse ellipse;
    int left;
    int top;
    int right;
    int bottom;
    int occluded;
    int valid;
    int drawEllipse;
};

// time, box and ellipse may be null (unset time, box of -1, zero ellipse).
QV_Status qv_frame_object_init(const QV_Time *time, const QV_BoundingBox *box, QV_FrameObject **out, int objectId,
                               int objectClass, const QV_FrameEllipse *ellipse, int occluded, int valid,
                               int drawEllipse);
QV_Status qv_frame_object_finish(QV_FrameObject **object);

// ---- Object messages ----

// One cctvObject (or, with frameComplete set, cctvFrameComplete) message.
struct QV_ObjectMessage {
    int channelId;
    QV_Time time;
    int frameComplete;
    int objectId;
    int ellipseCenterX;
    int ellipseCenterY;
    double icovXX;
    double icovXY;
    double icovYY;
    int objectClass;  // 3 after initialisation
    int occluded;     // 0 or 1
    int validated;    // 0 or 1
    int bboxLeft;
    int bboxRight;
    int bboxTop;
    int bboxBottom;
    int drawEllipse;
};

// The type the server settled on for a tracked object.
struct QV_ObjectTypeMessage {
    int channelId;
    int objectId;
    int typeId;
    int valid;       // 0 or 1
    int confidence;  // percent
};

// Centre and size of a tracked object.
struct QV_ObjectLocationMessage {
    int channelId;
    QV_Time time;
    int objectId;
    int centerX;
    int centerY;
    int sizeX;
    int sizeY;
};

void qv_object_message_init(QV_ObjectMessage *message);

// ---- Alarm events ----

#define QV_EVENT_MESSAGE_NAME_SIZE 128
#define QV_EVENT_MESSAGE_SHORT_NAME_SIZE 64

// One tracked object of an alarm event.
struct QV_EventMessageObject {
    int trackId;
    int objectClass;
    int valid;
    int occluded;
    int drawEllipse;
    QV_BoundingBox box;
    QV_FrameEllipse ellipse;
};

// One alarm event. The arrays are owned (qv_event_message_finish frees them).
struct QV_EventMessage {
    int cameraNumber;
    char cameraName[QV_EVENT_MESSAGE_NAME_SIZE];
    char cameraShortName[QV_EVENT_MESSAGE_SHORT_NAME_SIZE];
    uint64_t uniqueId;
    int eventType;
    int severity;
    int isAlarm;
    QV_Time time;
    int numObjects;
    QV_EventMessageObject *objects;
    int numZones;
    QV_Zone **zones;
};

void qv_event_message_init(QV_EventMessage *event);
void qv_event_message_finish(QV_EventMessage *event);
// Appends a copy of the object or of the zone.
QV_Status qv_event_message_add_object(QV_EventMessage *event, const QV_EventMessageObject *object);
QV_Status qv_event_message_add_zone(QV_EventMessage *event, const QV_Zone *zone);

// ---- Readers (body, length, output; 0 or 1, 2 without memory) ----

QV_Status qv_xml_parse_objinfo(const char *body, int length, QV_ObjectMessage *message);
QV_Status qv_xml_parse_frame_complete(const char *body, int length, QV_ObjectMessage *message);
QV_Status qv_xml_parse_objtype(const char *body, int length, QV_ObjectTypeMessage *message);
QV_Status qv_xml_parse_objloc(const char *body, int length, QV_ObjectLocationMessage *message);
// The event record is emptied first; the event type's text goes into the caller's buffer.
QV_Status qv_xml_parse_event(const char *body, int length, QV_EventMessage *event, char *eventTypeName,
                             int eventTypeNameSize);
// channelID and the one zone of a zoneItem; *zone is the caller's (qv_zone_finish).
QV_Status qv_xml_parse_zoneitem(const char *body, int length, int *channelId, QV_Zone **zone);
// setTimeZone: TZShortName into shortName, the offset (OffsetHours, OffsetMinutes east of UTC)
// as bias, isDST as daylight. The other fields are left as they were.
QV_Status qv_xml_parse_setTimezone(const char *body, int length, CQV_TimeZoneInfo *zone);
// processingStatus: its serverStatus read as a status element (at least one of text, code and
// time asked for), and its timeZone: name into longName (cut to fit), gmtOffset (minutes east
// of UTC) as bias, inDST as daylight.
QV_Status qv_xml_parse_proc_status_tz(const char *body, int length, char *statusText, int statusTextSize,
                                      int *statusCode, QV_Time *statusTime, CQV_TimeZoneInfo *zone);
// The root element's version "major.minor" as major * 256 + minor.
QV_Status qv_xml_parse_msg_version(const char *body, int length, unsigned int *version);

// Start of the XML part of a text: "<?xml" at its beginning, else its last occurrence; null without one.
const char *qv_xml_find_xml_start(const char *text, int length);

// ---- Texts of the message writers ----

// The object class's description (current language, UTF-8), or null.
const char *qv_getObjectTypeStr(int objectClass, int *length);
// The zone's type name (UTF-8), or null.
const char *qv_getZoneTypeStr(const QV_Zone *zone);
// The event type's short name, or null.
const char *qv_getEventTypeStr(int *length, int eventType);
// "<this computer's name>:<the channel's camera name>", each XML-escaped into 80 characters,
// into a 128-byte output. 7 without a computer name, 1 when the names do not fit.
#define QV_CAMERA_TEXT_SIZE 128
#define QV_CAMERA_TEXT_PART_SIZE 80
QV_Status qv_getCameraStr(const _qv_config *config, char *out, int *length, int channel);
// The value as "%d".
QV_Status qv_getIntStr(int value, char *out, int size, int *length);

// ---- Frame-object list ----

struct QV_FrameObjectListNode {
    QV_FrameObjectListNode *next;
    QV_FrameObjectListNode **prevNext;  // the previous node's next (or the list's head)
    void *data;
};

// Accepts an element to make room in a full list (pass 0, then pass 1). An accepted element
// leaves the list; the test looks after its data.
typedef int (*QV_FrameObjectListEvictTest)(void *data, void *argument, int pass);
// Key of a new element.
typedef const void *(*QV_FrameObjectListKey)(const void *data);
// Non-zero at the first element the new one goes before.
typedef int (*QV_FrameObjectListInsertTest)(const void *data, const void *key);
// Non-zero for an element the new one displaces (it leaves the list; the test looks after its data).
typedef int (*QV_FrameObjectListDisplaceTest)(void *data, const void *key);

// The list never owns its elements' data.
struct QV_FrameObjectList {
    QV_FrameObjectListNode *first;
    QV_FrameObjectListNode *last;
    int count;
    int maxCount;  // 0: no maximum
    QV_FrameObjectListEvictTest evict;
    void *evictArgument;
    QV_FrameObjectListKey key;
    QV_FrameObjectListInsertTest insertTest;
    QV_FrameObjectListDisplaceTest displaceTest;
    QV_FrameObjectListNode *pool;  // spare nodes, linked by next
    int poolCount;
    int poolCapacity;  // at least QV_FRAME_OBJECT_LIST_MIN_POOL
};

#define QV_FRAME_OBJECT_LIST_MIN_POOL 150

// The pool is filled with max(poolCapacity, 150) nodes.
QV_Status qv_FrameObjectList_create(QV_FrameObjectList **out, int poolCapacity);
void qv_FrameObjectList_destroy(QV_FrameObjectList **list);
QV_Status qv_FrameObjectList_set_max(QV_FrameObjectList *list, int maxCount, QV_FrameObjectListEvictTest evict,
                                     void *argument);
QV_Status qv_FrameObjectList_set_order(QV_FrameObjectList *list, QV_FrameObjectListKey key,
                                       QV_FrameObjectListInsertTest insertTest,
                                       QV_FrameObjectListDisplaceTest displaceTest);
// 0; 1 for a null list; 2 when the list is full or memory ran out.
QV_Status qv_FrameObjectList_insert(QV_FrameObjectList *list, void *data);
// The removed element's data, or null.
void *qv_FrameObjectList_remove_first(QV_FrameObjectList *list);
void *qv_FrameObjectList_remove_last(QV_FrameObjectList *list);
void *qv_FrameObjectList_remove(QV_FrameObjectList *list, QV_FrameObjectListNode *node);
int qv_FrameObjectList_count(const QV_FrameObjectList *list);
QV_Bool qv_FrameObjectList_is_empty(const QV_FrameObjectList *list);
QV_Bool qv_FrameObjectList_is_full(const QV_FrameObjectList *list);
QV_FrameObjectListNode *qv_FrameObjectList_first(const QV_FrameObjectList *list);
QV_FrameObjectListNode *qv_FrameObjectList_next(const QV_FrameObjectListNode *node);
void *qv_FrameObjectList_data(const QV_FrameObjectListNode *node);

// ---- Per-channel store of frame objects ----

// Called per frame of a walk; a non-zero result ends it and is returned by the walk.
typedef int (*CChannelParseFrameCallback)(void *user, int channelId, const QV_Time *time,
                                          const QV_FrameObject *objects, int count, int hold);

// Frame age beyond which an unheld frame is dropped.
#define QV_FRAME_MAX_AGE_MS 15000

// Frames of each channel in time order, each with its objects and a hold counter, under one lock.
// A method called after the lock was finished returns 1 ("Error locking mutex").
class CChannelParseInfo {
public:
    CChannelParseInfo();
    ~CChannelParseInfo();
    CChannelParseInfo(const CChannelParseInfo &) = delete;
    CChannelParseInfo &operator=(const CChannelParseInfo &) = delete;

    // Adds objects to the channel's frame of that time (made when new).
    QV_Status AddFrameObjects(int channelId, const QV_Time *time, const QV_FrameObject *objects, int count);
    // Calls back for each frame of the channel up to and including the time, oldest first.
    int WalkFrames(int channelId, const QV_Time *upTo, CChannelParseFrameCallback callback, void *user);
    // Sets the hold counter of the channel's frame of that time (24 when there is none).
    QV_Status HoldFrame(int channelId, const QV_Time *time, int hold);
    // A frame held 2 or more counts down one; any other frame older than 15000 ms is dropped.
    QV_Status AgeFrames(const QV_Time *now);
    void Clear();
    // Box outlines of the valid objects of the channel's latest frame at or before the time.
    QV_Status DrawFrame(int channelId, const QV_Time *time, QV_Image *image, int scaleDivisor);
    int GetNumFrames(int channelId);

private:
    struct Frame {
        QV_Time time;
        std::vector<QV_FrameObject> objects;
        int hold = 0;
    };
    class ScopedLock;
    QV_Mutex mutex_;
    std::map<int, std::vector<Frame>> channels_;
};

// A frameObjects message (a body holding "<frameObjects xmlns") into the store; 24 for a body
// that is no such message. cameraNum and time may be null.
QV_Status ParseFrameObjectList(const char *body, int length, CChannelParseInfo *store, int *cameraNum, QV_Time *time);
