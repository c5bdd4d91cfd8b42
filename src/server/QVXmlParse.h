#pragma once
// Readers of the server's replies: status, stream-id, error and warning messages and camera tamper measures
// of the streams, the multipart split of picture replies, the database and DVR administration settings, and
// the lists that refill the zone-type, event-type and product registries.
//
// Each takes the body and its length (the body need not end in a NUL), parses it as one XML document without
// network access, entity substitution or DTD loading, and looks for its element by name anywhere in it.
// The registry and settings readers hand back a reason text on failure: a constant, or a text that stays
// valid until the next reader runs on the same thread.

#include "runtime/ErrorHandler.h"
#include "runtime/QVtime.h"
#include "runtime/QVTypes.h"

struct _xmlDoc;
struct _xmlNode;
struct _qv_system_config;
struct QV_Image;

// Kinds of picture in a picture message.
#define QV_XML_IMAGE_TYPE_INPUT 1
#define QV_XML_IMAGE_TYPE_FOREGROUND 2
#define QV_XML_IMAGE_TYPE_TRACKED 3

// Counts a server list may give: larger ones are capped with a warning, negative ones refused.
#define QV_XML_MAX_LIST_COUNT 4096
#define QV_XML_MAX_LAST_UNUSED 65536
// Zones an event may use; larger counts are clamped with a warning.
#define QV_XML_MAX_EVENT_ZONES 3
// Parameters an event type keeps (the rest are read and dropped with a warning).
#define QV_XML_MAX_EVENT_PARAMS 4

// Blur, blinding and scene-change levels of one camera; the alarm times are heap copies (qv_malloc) or null,
// freed by the record's owner (qv_camera_tamper_measure_free_times).
struct QV_CameraTamperMeasure {
    int cameraNum;
    QV_Time time;  // not set by the reader
    int blurLevel;
    int blindedLevel;
    int sceneChangeLevel;
    QV_Time *blurAlarmTime;
    QV_Time *blindedAlarmTime;
    QV_Time *sceneChangeAlarmTime;
};
void qv_camera_tamper_measure_free_times(QV_CameraTamperMeasure *measure);

// ---- Multipart picture replies ----

// Splits a reply into its XML part and its image part. A body that does not start with "--" is all XML.
// 0; 1 for bad arguments, no XML part or an image type that does not fit the buffer; 24 for a malformed image
// part or a part that would reach outside the body. imageType may be null.
QV_Status qv_xml_parse_multipart_xml_part(const char *body, int length, const char **xmlStart, int *xmlLength,
                                          const char **imageStart, int *imageLength, char *imageType,
                                          int imageTypeSize, int *imageFound);
// Looks for the image part's header in the textLength bytes at text: no "Content-Type: image/" there is no
// image (0, flag clear); otherwise the type, the data start and the data length, which must lie within the
// text (24 when not). imageFound and imageType may be null.
QV_Status qv_xml_parse_image_part_header(const char *text, int *imageFound, char *imageType, int imageTypeSize,
                                         const char **dataStart, int *dataLength, int textLength);
// The split, then a "jpeg" image part decoded into image and/or handed back as data (both may be null; any
// other image type is refused when one is asked for).
QV_Status qv_xml_parse_image_attachment(const char *body, int length, QV_Image *image, const char **xmlStart,
                                        int *xmlLength, const char **jpegData, int *jpegLength, int *imageFound);
// A picture message: the picture decoded into image, its time, camera, scale divisor and kind (imageType may
// be null). A reply without an image part gives 0 with *imageFound clear and reads nothing else.
QV_Status qv_xml_parse_image(const char *body, int length, QV_Image *image, QV_Time *time, int *cameraNum,
                             int *scale, int *imageType, int *imageFound);

// ---- Stream messages ----

// A "status" element: its text (the catalogue text of its gCode attribute when it has one) cut to the buffer
// at a character boundary, its statusCode and time attributes. At least one output is required; an absent
// attribute leaves 0 or an unset time.
QV_Status qv_xml_parse_status(const char *body, int length, char *text, int textSize, int *statusCode, QV_Time *time);
QV_Status qv_xml_parse_status_node(_xmlNode *status, char *text, int textSize, int *statusCode, QV_Time *time);
// A "streamId" message: *isStreamId 0 (status 0) when the body is none.
QV_Status qv_xml_parse_streamid(const char *body, int length, int *streamId, int *isStreamId);
// An "error" or "warning" message: its text, or with fillParams the catalogue text of its code filled with its
// typed parameters. *docOut (may be null) receives the parsed document, which the caller frees.
QV_Status qv_xml_parse_error_warning(const char *rootName, const char *body, int length, char *text, int textSize,
                                     int fillParams, _xmlDoc **docOut);
// A "tamperMeasure" message: the record and both flags are cleared first; *isTamperMeasure 0 (status 0) when the
// body is none.
QV_Status qv_xml_parse_tamper_measure(const char *body, int length, QV_CameraTamperMeasure *measure,
                                      int *hasAlarmTime, int *isTamperMeasure);

// ---- Settings ----

// Database properties into the record; anyValue and hostOrPort (may be null) tell what the answer held.
QV_Status qv_xml_parse_database_properties(const char *body, int length, _qv_system_config *config,
                                           const char **reason, int *anyValue, int *hostOrPort);
// DVR administration settings (user name and password deciphered); the body is never logged.
QV_Status qv_xml_parse_halden_admin_info(const char *body, int length, _qv_system_config *config,
                                         const char **reason, int *anyValue);

// ---- Registries ----

// Refills the zone-type registry in one step; any failure puts the built-in table back.
QV_Status qv_xml_parse_supported_zones(const char *body, int length, const char **reason);
// Refills (replace set) or merges into the event-type registry under its lock. *newTypes (may be null)
// receives the types that did not exist before, ended by -1 (qv_malloc; the caller frees it), or null.
// Any failure puts the built-in table back.
QV_Status qv_xml_parse_supported_events(const char *body, int length, int replace, int *changesMade, int **newTypes,
                                        const char **reason);
// Registers the server's product editions with their zone and event types under the product table's lock.
QV_Status qv_xml_parse_product_info(const char *body, int length, const char **reason);
