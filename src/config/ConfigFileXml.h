#pragma once
// The XML configuration document: its writer (the whole configuration or its changes,
// for a target version, optionally sealed with the integrity element) and its reader.

#include "config/ConfigTypes.h"
#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

struct _xmlNode;
struct _xmlDoc;

// The format version this program writes and reads: 5.24 as major*256+minor.
#define QV_CONFIG_XML_VERSION_TEXT "5.24"
// Version gates (major*256+minor).
#define QV_CONFIG_XML_V4_11 0x040B
#define QV_CONFIG_XML_V5_0 0x0500
#define QV_CONFIG_XML_V5_1 0x0501
#define QV_CONFIG_XML_V5_2 0x0502
#define QV_CONFIG_XML_V5_3 0x0503
#define QV_CONFIG_XML_V5_20 0x0514
#define QV_CONFIG_XML_V5_23 0x0517
// Marker of the integrity line: two blanks and the start tag.
#define QV_CONFIG_XML_MDC_MARKER "  <MDC>"

unsigned qv_config_get_xml_version(void);

// Writing. The record's format version is the target (0: this program's, stored back).
// out is replaced only when the document was serialised.
QV_Status qv_config_writeXml(_qv_config *config, QV_String *out, QV_Bool withMdc, QV_Bool changesOnly);
QV_Status qv_config_write_videostream_or_channelXml(_qv_config *config, QV_String *out, int streamId, int channelId);
QV_Status qv_config_write_videostreamXml(_qv_config *config, QV_String *out, int streamId);
QV_Status qv_config_write_channelXml(_qv_config *config, QV_String *out, int channelId);

// The element writers of the document, one per family.
QV_Status qv_config_writeXml_document(_qv_config *config, _xmlDoc **doc, _xmlNode **root);
QV_Status qv_config_writeXml_changeinfo(_xmlNode *parent, _qv_config *config, int status, const char *serial,
                                        int restart, QV_Bool changesOnly);
QV_Status qv_config_writeXml_videostream(_xmlNode *root, _qv_config *config, int streamId, int status,
                                         const char *serial, int restart, QV_Bool changesOnly);
QV_Status qv_config_writeXml_channel(_xmlNode *parent, _qv_config *config, int channelId, int status,
                                     const char *serial, int restart, QV_Bool changesOnly);
QV_Status qv_config_writeXml_zone(_xmlNode *parent, _qv_config *config, int channelId, int index);
QV_Status qv_config_writeXml_event(_xmlNode *parent, _qv_config *config, int channelId, int index);
QV_Status qv_config_writeXml_scene_object(_xmlNode *parent, _qv_config *config, int channelId, int index);
QV_Status qv_config_writeXml_multiview(_xmlNode *parent, _qv_config *config, int mosaicId, int channel1, int channel2,
                                       int status, const char *serial, int restart, QV_Bool changesOnly);
QV_Status qv_config_writeXml_devicemap(_xmlNode *parent, _qv_config *config, int streamId, int deviceId,
                                       const char *mappingType, const char *deviceChannel, int status,
                                       const char *serial, int restart, QV_Bool changesOnly);
QV_Status qv_config_writeXml_analog_camera(_xmlNode *holder, _qv_config *config, int streamId);
QV_Status qv_config_writeXml_network_camera(_xmlNode *holder, _qv_config *config, int streamId);
QV_Status qv_config_writeXml_device_camera(_xmlNode *holder, _qv_config *config, int streamId);
QV_Status qv_config_writeXml_device(_xmlNode *parent, _qv_config *config, int deviceId, int typeIndex, int status,
                                    const char *serial, int restart, QV_Bool changesOnly);
QV_Status qv_config_writeXml_camera_group(_xmlNode *parent, _qv_config *config, int groupNumber, int status,
                                          const char *serial, int restart, QV_Bool changesOnly);

// Reading. The record should be empty (qv_config_read empties it). guiMessage (may be null)
// gets 0 or a user message: 17 altered, 18 a zone dropped, 19 bad calibration, 150 newer version.
// changeSet reads a changes-only document (Action, RestartNeeded, OldId; settings optional).
QV_Status qv_config_readXml(const char *text, _qv_config *config, int *guiMessage, QV_Bool checkMdc, QV_Bool changeSet);

// The element readers, one per family; error (may be null) gets the reason of a failure.
QV_Status qv_config_readXml_device(_xmlNode *node, _qv_config *config, QV_Bool changeSet, QV_String *error);
QV_Status qv_config_readXml_devicemap(_xmlNode *node, _qv_config *config, int streamId, QV_Bool changeSet,
                                      QV_String *error);
QV_Status qv_config_readXml_videostream(_xmlNode *node, _qv_config *config, QV_Bool changeSet, int *guiMessage,
                                        QV_String *error);
QV_Status qv_config_readXml_analog_camera(_xmlNode *holder, _qv_config *config, int streamId, int inputType,
                                          QV_String *error);
QV_Status qv_config_readXml_network_camera(_xmlNode *holder, _qv_config *config, int streamId, QV_String *error);
QV_Status qv_config_readXml_device_camera(_xmlNode *holder, _qv_config *config, int streamId, QV_String *error);
QV_Status qv_config_readXml_channel(_xmlNode *node, _qv_config *config, int streamId, QV_Bool changeSet,
                                    int *guiMessage, QV_String *error);
QV_Status qv_config_readXml_scene_object(_xmlNode *node, _qv_config *config, int channelId, QV_String *error);
// 0 also when a zone of a type the zone constructor refuses is dropped (guiMessage 18).
QV_Status qv_config_readXml_zone(_xmlNode *node, _qv_config *config, int channelId, int *guiMessage, QV_String *error);
// 24 for a derived event (skipped), 10 for an unknown event type (dropped).
QV_Status qv_config_readXml_event(_xmlNode *node, _qv_config *config, int channelId, int index, QV_String *error);
QV_Status qv_config_readXml_multiview(_xmlNode *node, _qv_config *config, QV_Bool changeSet, int *guiMessage,
                                      QV_String *error);
QV_Status qv_config_readXml_camera_group(_xmlNode *node, _qv_config *config, QV_Bool changeSet, QV_String *error);
QV_Status qv_config_readXml_selected_inputs(_xmlNode *settings, _qv_config *config, QV_String *error);
