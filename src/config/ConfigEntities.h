#pragma once
// Adds and deletes of the configuration's entities (deletes keep tombstones in
// changes-only mode), addressed by id.

#include "config/ConfigTypes.h"

// Streams.
QV_Status qv_config_add_videostream(_qv_config *config, int inputType, int streamId, int status, const char *serial,
                                    int restart);
QV_Status qv_config_delete_videostream(_qv_config *config, int streamId);
int find_videostream_by_device(const _qv_config *config, int deviceId);

// Channels.
QV_Status qv_config_add_channel(_qv_config *config, int streamId, int channelId, int status, const char *serial,
                                int restart);
QV_Status qv_config_delete_channel(_qv_config *config, int channelId);

// Devices.
QV_Status qv_config_add_device(_qv_config *config, int deviceId, int typeIndex, int status, const char *serial,
                               int restart);
QV_Status qv_config_delete_device(_qv_config *config, int deviceId);

// Device maps, keyed by (stream, device id, mapping type, device channel), texts compared byte for byte.
QV_Status qv_config_add_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart);
QV_Status qv_config_delete_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                          const char *deviceChannel);
QV_ConfigDeviceMapping *find_stream_device_mapping(const _qv_config *config, int streamId, int deviceId,
                                                   const char *mappingType, const char *deviceChannel);

// Camera groups.
QV_Status qv_config_add_group(_qv_config *config, int groupNumber, int status, const char *serial, int restart);
QV_Status qv_config_delete_group(_qv_config *config, int groupNumber);

// Mosaic channels; qv_config_add_mosaic_channel takes the next mosaic id.
QV_Status qv_config_add_mosaic_channel(_qv_config *config, int channel1, int channel2, int status, const char *serial,
                                       int restart);
QV_Status real_add_mosaic_channel(_qv_config *config, int mosaicId, int channel1, int channel2, int status,
                                  const char *serial, int restart);
QV_Status qv_config_delete_mosaic_channel(_qv_config *config, int mosaicId);
