#pragma once
// XML bodies of requests to the server: the database properties, the DVR administration
// settings (user name and password enciphered) and a new site map picture (a multipart body).
// Below them, writers of the messages the server itself sends and of configuration wrappers,
// which nothing in the program calls.
//
// Every writer formats into the caller's buffer of the given size and hands back the length
// written: the XML declaration, then the root element with the message namespace and version,
// children indented by two blanks a level, every line ended by CR LF, texts XML-escaped.
// Status 1 for a missing argument ("<writer>: NULL Parameter") or a buffer too small
// ("<writer>: sizeXml too small"). No writer logs a body: some carry credentials.

#include <cstdint>

#include "config/ConfigTypes.h"
#include "config/SystemConfig.h"
#include "runtime/QVTypes.h"
#include "server/QVFrameObject.h"
#include "server/QVXmlParse.h"

// Version every message root carries.
#define QV_XML_MESSAGE_VERSION "5.24"
// Output of qv_xml_encrypt.
#define QV_XML_ENCRYPT_SIZE 512
// Output of qv_xml_build_addmap, and the most the XML block of a multipart body may take.
#define QV_XML_ADDMAP_SIZE 1024
#define QV_XML_MULTIPART_XML_BLOCK_MAX 65536
// Boundary letters and the buffer of qv_xml_make_multipart_boundary.
#define QV_XML_BOUNDARY_LETTERS 24
#define QV_XML_BOUNDARY_SIZE 25
// Content type of the map upload request.
#define QV_XML_ADDMAP_CONTENT_TYPE "multipart/mixed"

// ---- Bodies the application sends ----

QV_Status qv_xml_format_database_properties(const _qv_system_config *rec, char *out, int size, int *length);
// Either credential empty, or too long to encipher, fails the writer (1).
QV_Status qv_xml_format_halden_admin_info(const _qv_system_config *rec, char *out, int size, int *length);
// The text and its NUL enciphered (credential slot, nibble base '0') and XML-escaped into a
// 512-byte output. 1 for an empty text or when it does not fit.
QV_Status qv_xml_encrypt(const char *text, char *out);

// The map upload body for the picture at path, announced under fileName. *body and
// *boundary are the caller's (qv_free). The boundary is the body's first line: "--" and
// 24 letters, which the request announces as its multipart boundary.
// 1 bad arguments or a name without a file type; 2 no memory or an empty file; 7 the file
// cannot be examined, opened or read.
QV_Status qv_xml_format_addmap(const char *path, const char *fileName, char **body, int *bodyLength, char **boundary);
// The XML part of the map upload into a 1024-byte output, with the file's modification time
// (UTC, whole seconds). fileSize may be null. 7 when the file cannot be examined.
QV_Status qv_xml_build_addmap(int64_t *fileSize, int *xmlLength, char *out, const char *path, const char *fileName);
// A two-part body (the XML text, then the image as "image/<imageType>") in one heap block
// (qv_free). bodyLength may be null; caller names the calling function in messages.
QV_Status qv_xml_format_multipart_with_image(int *bodyLength, char **body, const char *caller, const char *xml,
                                             int xmlLength, const void *image, int imageLength,
                                             const char *imageType);
// 24 random letters "A" to "Z" and a NUL.
void qv_xml_make_multipart_boundary(char *buffer);

// ---- Messages of the server (nothing here calls them) ----

// precision: decimals of the ellipse's inverse covariance.
QV_Status qv_xml_format_cctv_object(const QV_ObjectMessage *message, int precision, char *out, int size,
                                    int *length);
QV_Status qv_xml_format_cctv_frame_complete(int channelId, const QV_Time *time, char *out, int size, int *length);
QV_Status qv_xml_format_object_type(const QV_ObjectTypeMessage *message, char *out, int size, int *length);
QV_Status qv_xml_format_object_location(const QV_ObjectLocationMessage *message, char *out, int size, int *length);
// An event as the alarm list shows it: the first object's type and the first two zones' names
// when the event has them.
QV_Status qv_xml_format_alarm_lurra(const QV_EventMessage *event, char *out, int size, int *length);
QV_Status qv_xml_format_zone_item(int channelId, const QV_Zone *zone, char *out, int size, int *length);
QV_Status qv_xml_format_event_default(const QV_EventMessage *event, int precision, char *out, int size, int *length);
// The list's elements are QV_FrameObject records.
QV_Status qv_xml_format_frame_objects(int cameraNum, const QV_Time *time, const QV_FrameObjectList *objects,
                                      int precision, char *out, int size, int *length);
// The registries as the server lists them.
QV_Status qv_xml_format_supported_zones(char *out, int size, int *length);
QV_Status qv_xml_format_supported_events(char *out, int size, int *length);
QV_Status qv_xml_format_product_info(char *out, int size, int *length);
QV_Status qv_xml_format_short_event(int eventType, char *out, int size, int *length);
QV_Status qv_xml_format_event_list(const int *eventTypes, int count, char *out, int size, int *length);
// The configuration document (without the integrity element; changes only when the record
// keeps changes), one video stream or one channel, followed by CR LF.
QV_Status qv_xml_format_xml_config(_qv_config *config, char *out, int size, int *length);
QV_Status qv_xml_format_videostream_config(_qv_config *config, int streamId, char *out, int size, int *length);
QV_Status qv_xml_format_channel_config(_qv_config *config, int channelId, char *out, int size, int *length);
// "configuration" holding the keyword text of every stream between two CR LF.
QV_Status qv_xml_format_nonxml_config(_qv_config *config, char *out, int size, int *length);
// The three levels with the alarm times the record holds.
QV_Status qv_xml_format_tamper_measure(const QV_CameraTamperMeasure *measure, char *out, int size, int *length);
// dspVideoRestored when restored is set, else dspVideoLoss; byInput writes "input" in place
// of "channelId".
QV_Status qv_xml_format_video_status(int restored, int byInput, int number, const QV_Time *time, char *out, int size,
                                     int *length);
