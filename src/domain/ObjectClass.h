#pragma once
// Object classes that events can be restricted to, and the device types a video source
// can be connected through, with their connection defaults.

#include "runtime/QVTypes.h"

// Object classes 0 to 5; class 3 has no name and stands for a missing object type.
#define QV_OBJECT_CLASS_PERSON 0
#define QV_OBJECT_CLASS_CAR 1
#define QV_OBJECT_CLASS_OBJECT 2
#define QV_OBJECT_CLASS_NONE 3
#define QV_OBJECT_CLASS_TRAIN 4
#define QV_OBJECT_CLASS_TRUCK 5
#define QV_OBJECT_CLASS_COUNT 6

int qv_object_class_count(void);
int qv_object_class_at_position(int position);  // 3 outside 0..5
int qv_object_class_position(int objectClass);  // -1 for a class outside 0..5
bool qv_object_class_is_valid(int objectClass);
const char *qv_object_class_get_description_ext(int objectClass, QV_LangId language, int utf8);
const char *qv_object_class_get_description(int objectClass, int utf8);
const char *qv_object_class_get_keyword(int objectClass);

// Device types: 0 none, 1 a DVR, 2 a network-attached processing unit.
typedef int QV_DeviceType;
#define QV_DEVICE_TYPE_NONE 0
#define QV_DEVICE_TYPE_DVR 1
#define QV_DEVICE_TYPE_NETWORK_UNIT 2
#define QV_DEVICE_TYPE_COUNT 3
// Video input type of sources connected through a DVR.
#define QV_VIDEO_INPUT_DEVICE 42

bool qv_device_type_is_valid(int type);
// Table lookups; a type outside the table gives "", 0 or 0.
const char *qv_device_type_get_name(int type);
int qv_device_type_needs_connection(int type);
int qv_device_type_get_video_input_type(int type);
int qv_device_type_from_video_input_type(int inputType);
// Connection defaults; a type outside the table logs "type out of range" and gives 0 or null.
int qv_device_type_get_default_port(int type);
const char *qv_device_type_get_default_username(int type);
const char *qv_device_type_get_default_password(int type);
int qv_device_type_get_max_num_connections(int type);  // -1 means no limit

// 1 for the video input types that read a file.
int qv_video_input_is_file_kind(int inputType);
