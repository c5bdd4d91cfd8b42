// Object classes and device types.
#include "domain/ObjectClass.h"

#include "domain/DomainInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Returned for an out-of-range class by both the description and the keyword lookup. It is a fixed
// English text that bypasses the message catalogue, so neither the language nor utf8 affects it.
const char kInvalidObjectClass[] = "Invalid Object Class";

// Classes in display order, and their keywords in the same order.
constexpr int kDisplayOrder[QV_OBJECT_CLASS_COUNT] = {0, 1, 2, 4, 5, 3};
// Indexed by display position, not by class number: class 4 stands at position 3 and so has the
// keyword "TRAIN". A change to kDisplayOrder needs the same change here.
const char *const kKeywords[QV_OBJECT_CLASS_COUNT] = {"PERSON", "CAR", "OBJECT", "TRAIN", "TRUCK", ""};

// The inverse of kDisplayOrder, built at compile time: class 3 is shown last, so of[3] is 5, while
// of[4] is 3 and of[5] is 4. This holds only while kDisplayOrder names each class once; a class
// left out would keep the initial 0 and seem to share the first position.
constexpr auto kPositions = [] {
    struct Positions {
        int of[QV_OBJECT_CLASS_COUNT];
    } positions{};
    for (int position = 0; position < QV_OBJECT_CLASS_COUNT; position++)
        positions.of[kDisplayOrder[position]] = position;
    return positions;
}();

struct DeviceType {
    const char *name;
    int needsConnection;  // host, port, user and password
    int videoInputType;
    int defaultPort;
    const char *defaultUsername;
    const char *defaultPassword;
    int maxConnections;  // -1: no limit
};

// Indexed directly by the type number, so the order of the rows matters. Row 0 is the entry
// without a name, credentials or connection limit.
const DeviceType kDeviceTypes[QV_DEVICE_TYPE_COUNT] = {
    {"", 0, 0, 0, nullptr, nullptr, -1},
    {"Halden III DVR", 1, QV_VIDEO_INPUT_DEVICE, 4000, "Administrator", "", 6},
    {"Network Processing Unit", 1, 0, 18081, "Administrator", "", 0},
};

// The device type's row, or null (with a message naming the function when one is given).
const DeviceType *device_type(int type, const char *function) {
    if (qv_device_type_is_valid(type)) return &kDeviceTypes[type];
    if (function != nullptr) QV_ERROR_AT("%s: type out of range", function);
    return nullptr;
}

}  // namespace

int qv_object_class_count(void) {
    return QV_OBJECT_CLASS_COUNT;
}

int qv_object_class_at_position(int position) {
    if (position < 0 || position >= QV_OBJECT_CLASS_COUNT) return QV_OBJECT_CLASS_NONE;
    return kDisplayOrder[position];
}

// The range check comes before the table access and gives -1, which the validity test and the
// keyword lookup rely on.
int qv_object_class_position(int objectClass) {
    if (objectClass < 0 || objectClass >= QV_OBJECT_CLASS_COUNT) return -1;
    return kPositions.of[objectClass];
}

bool qv_object_class_is_valid(int objectClass) {
    return qv_object_class_position(objectClass) != -1;
}

const char *qv_object_class_get_description_ext(int objectClass, QV_LangId language, int utf8) {
    if (!qv_object_class_is_valid(objectClass)) return kInvalidObjectClass;
    // These two classes are valid but give an empty text without a catalogue lookup.
    if (objectClass == QV_OBJECT_CLASS_TRAIN || objectClass == QV_OBJECT_CLASS_TRUCK) return "";
    char code[QV_DOMAIN_CODE_SIZE];
    // The code is built from the class number, not the display position, so reordering the display
    // leaves the texts attached to their classes.
    qv_domain_catalogue_code(code, "KTROB", objectClass);
    return qv_get_gui_text_by_code(language, code, utf8);
}

const char *qv_object_class_get_description(int objectClass, int utf8) {
    return qv_object_class_get_description_ext(objectClass, qv_gui_get_lang(), utf8);
}

// Goes through the position because the keywords are stored in display order. A valid class can
// have an empty keyword, as class 3 does at position 5; an invalid one gives the error text
// instead.
const char *qv_object_class_get_keyword(int objectClass) {
    const int position = qv_object_class_position(objectClass);
    return position >= 0 ? kKeywords[position] : kInvalidObjectClass;
}

bool qv_device_type_is_valid(int type) {
    // The cast turns a negative type into a large unsigned number, -1 into 4294967295, so one
    // comparison refuses both ends of the range.
    return static_cast<unsigned>(type) < QV_DEVICE_TYPE_COUNT;
}

const char *qv_device_type_get_name(int type) {
    // With a null function name the lookup reports nothing, so an out-of-range type quietly gives
    // the fallback.
    const DeviceType *device = device_type(type, nullptr);
    return device != nullptr ? device->name : "";
}

int qv_device_type_needs_connection(int type) {
    const DeviceType *device = device_type(type, nullptr);
    return device != nullptr ? device->needsConnection : 0;
}

int qv_device_type_get_video_input_type(int type) {
    const DeviceType *device = device_type(type, nullptr);
    return device != nullptr ? device->videoInputType : 0;
}

int qv_device_type_from_video_input_type(int inputType) {
    // The first match wins. Rows 0 and 2 both hold input type 0, so 0 gives type 0 and never type
    // 2.
    for (int type = 0; type < QV_DEVICE_TYPE_COUNT; type++)
        if (kDeviceTypes[type].videoInputType == inputType) return type;
    return QV_DEVICE_TYPE_NONE;
}

int qv_device_type_get_default_port(int type) {
    const DeviceType *device = device_type(type, "qv_device_type_get_default_port");
    return device != nullptr ? device->defaultPort : 0;
}

// Null comes back both for type 0, whose row holds null, and for an out-of-range type; only the
// latter reports an error.
const char *qv_device_type_get_default_username(int type) {
    const DeviceType *device = device_type(type, "qv_device_type_get_default_username");
    return device != nullptr ? device->defaultUsername : nullptr;
}

const char *qv_device_type_get_default_password(int type) {
    const DeviceType *device = device_type(type, "qv_device_type_get_default_password");
    return device != nullptr ? device->defaultPassword : nullptr;
}

int qv_device_type_get_max_num_connections(int type) {
    const DeviceType *device = device_type(type, "qv_device_type_get_max_num_connections");
    // The fallback is 0 and not -1, since -1 would mean no limit.
    return device != nullptr ? device->maxConnections : 0;
}

int qv_video_input_is_file_kind(int inputType) {
    // The numbers are not contiguous, so each is listed: 5 gives 1, but 6 gives 0, as does any
    // other unlisted value.
    switch (inputType) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 19:
        case 40:
        case 45: return 1;
        default: return 0;
    }
}
