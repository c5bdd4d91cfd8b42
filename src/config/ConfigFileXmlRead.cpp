// The XML configuration document reader.
//
// Families are found by a depth-first search and then walked through their following
// siblings of the same name. Failures of devices, streams, channels, device maps, camera
// pairs, groups and the selected inputs fail the document; zones, events and scene objects
// that fail are dropped. Documents and credentials are never logged.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "config/Config.h"
#include "config/ConfigFileInternal.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigInternal.h"
#include "config/XmlTools.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVThread.h"
#include "runtime/QVtime.h"

namespace {

// Size of the two coordinate arrays on the stack in the zone reader, and the bound of its loop.
// Points after the hundredth are not read, and the zone is built from the first hundred.
constexpr int kMaxZonePoints = 100;
// The event reader uses this for its local id array and for the loop that writes every zone slot
// of the descriptor, so slots without an id in the document are written as 0.
constexpr int kMaxEventZones = 3;
constexpr int kMaxEventParams = 4;

// User messages of the reader.
constexpr int kMessageAltered = 17;
constexpr int kMessageInvalidZone = 18;
constexpr int kMessageInvalidCalibration = 19;
// Set by read_document when the document's version exceeds this program's. At that point the
// version has already been stored in the record, but no entity has been read.
constexpr int kMessageNewerVersion = 150;

// Context of one reader call: the record, the optional place for a user message, the mode and the
// reason of a failure. Each entity reader builds its own, so its error text ends with the call and
// has to be copied to the caller's string before returning. The members are filled by position in
// braces, so their order matters.
struct Reader {
    _qv_config *config;
    int *guiMessage;
    bool changeSet;
    QV_String error{0, nullptr};
    ~Reader() { qv_string_finish(&error); }

    // The version gates compare against the version held in the record. read_document stores the
    // document's version there before it calls an entity reader; an entity reader called on its
    // own depends on the record already having it. Version 5.20 is 5*256+20 = 1300 = 0x0514.
    unsigned version() const { return static_cast<unsigned>(config->targetVersion); }
    void message(int index) {
        if (guiMessage != nullptr) *guiMessage = index;
    }
    // One message in the error string (the last one counts).
    void fail(const char *format, ...) QV_PRINTF_FORMAT(2, 3) {
        char text[1024];
        va_list args;
        va_start(args, format);
        if (qv_vsnprintf(text, sizeof text, format, args) < 0) text[sizeof text - 1] = '\0';
        va_end(args);
        qv_string_copy_char(&error, text);
    }
    // Points into the error string of this reader, so it must be used or copied before the next
    // fail() and before the reader goes out of scope.
    const char *error_text() const { return qv_string_get_charptr_or_empty(&error); }
};

// Change state of an entity read from its element.
struct ChangeState {
    // One of the QV_CONFIG_ change states. It is handed to the add call of the entity and, when
    // reapply() holds, to its changeinfo setter at the end.
    int status;
    int restart;
    QV_String serial{0, nullptr};
    // Keeps an absent serial apart from one that is present without text: only the absent one
    // makes serial_or_null() return null.
    bool hasSerial = false;
    bool hasAction = false;
    ~ChangeState() { qv_string_finish(&serial); }
    const char *serial_or_null() const { return hasSerial ? qv_string_get_charptr_or_empty(&serial) : nullptr; }
    bool deleted() const { return status == QV_CONFIG_DELETED; }
    // The document gave both: the change record is set once more at the end.
    bool reapply() const { return hasSerial && hasAction; }
};

// Reads ChangeSerial (from 5.0) and, in a change set, Action and its RestartNeeded (from 5.1).
void read_change_state(Reader &r, _xmlNode *holder, int freshStatus, ChangeState *state) {
    // The defaults are complete before the first return, so a document below 5.0 or a null holder
    // still yields a usable state: the caller's fresh status, restart 1 and no serial.
    state->status = freshStatus;
    state->restart = 1;
    if (holder == nullptr || r.version() < QV_CONFIG_XML_V5_0) return;
    const char *serial = qv_xml_get_node_content(holder, "ChangeSerial", QV_FALSE, nullptr);
    if (serial != nullptr) {
        // The serial counts as present only when the copy succeeded; after a failed copy the
        // entity is treated like one without a serial, and reapply() stays false.
        state->hasSerial = qv_string_copy_char(&state->serial, serial) == QV_OK;
    }
    // A whole configuration keeps freshStatus. In a change set freshStatus is dropped: an element
    // without Action becomes QV_CONFIG_UNCHANGED, even for channels and camera pairs, whose fresh
    // status is QV_CONFIG_ADDED.
    if (!r.changeSet) return;
    _xmlNode *action = qv_xml_find_child(holder, "Action");
    state->status = QV_CONFIG_UNCHANGED;
    if (action == nullptr) return;
    state->hasAction = true;
    state->status = change_status_from_action(qv_xml_get_text(action));
    // Read into a local, so a missing or unreadable attribute leaves the default of 1.
    // RestartNeeded="0" gives restart 0 in a 5.1 document, but is not looked at in a 5.0 one,
    // where restart stays 1.
    int restart = 1;
    if (r.version() >= QV_CONFIG_XML_V5_1 && qv_xml_find_attr_int(action, "RestartNeeded", &restart, nullptr) == QV_OK)
        state->restart = restart;
}

// The first element of the name found depth-first under the node, then its siblings.
template <typename Visit>
QV_Status each_element(_xmlNode *under, const char *name, Visit &&visit) {
    // A null parent counts as an empty family. Callers rely on this to pass the result of a lookup
    // straight in, without testing whether the optional container element exists.
    if (under == nullptr) return QV_OK;
    // The node itself never counts: only what lies under it.
    _xmlNode *first = nullptr;
    for (_xmlNode *child = qv_xml_first_element(under); child != nullptr && first == nullptr;
         child = qv_xml_next_element(child))
        first = qv_xml_find_node(child, name);
    // Only siblings of the first match are visited. With two X elements under B and another X
    // under a later C, a search from their common parent visits the two in B and never the one in
    // C.
    for (_xmlNode *node = first; node != nullptr; node = qv_xml_next_sibling(node, name)) {
        QV_Status status = visit(node);
        // The first status other than QV_OK ends the walk and becomes its result. A visitor that
        // wants to drop one element and go on must therefore return QV_OK itself, as those for
        // zones, events and scene objects do.
        if (status != QV_OK) return status;
    }
    return QV_OK;
}

// The first match in document order below the node, or null. The search starts at the children
// because qv_xml_find_node may answer with the very node it is given.
_xmlNode *find_under(_xmlNode *under, const char *name) {
    if (under == nullptr) return nullptr;
    for (_xmlNode *child = qv_xml_first_element(under); child != nullptr; child = qv_xml_next_element(child)) {
        _xmlNode *found = qv_xml_find_node(child, name);
        if (found != nullptr) return found;
    }
    return nullptr;
}

// Required int attribute with the reader's message.
QV_Status required_int_attr(Reader &r, _xmlNode *node, const char *name, int *out) {
    // The library's reason goes to a string of its own and is then worked into the reader's
    // message together with the attribute name. The status is returned as it came, and callers use
    // *out only after QV_OK.
    QV_String error{0, nullptr};
    QV_Status status = qv_xml_find_attr_int(node, name, out, &error);
    if (status != QV_OK) r.fail("Failed to find %s attribute in xml: %s", name, qv_string_get_charptr_or_empty(&error));
    qv_string_finish(&error);
    return status;
}

// An optional int child: true when present and readable.
bool optional_int(_xmlNode *parent, const char *name, int *out) {
    // Absent, empty and unreadable numbers all give false, without a message. The value is parsed
    // into a local first, so *out keeps the caller's value in each of these cases. Use this only
    // where a malformed number may be treated like a missing one.
    const char *text = qv_xml_get_node_content(parent, name, QV_FALSE, nullptr);
    if (text == nullptr || text[0] == '\0') return false;
    int value = 0;
    if (qv_xml_get_node_int(parent, name, &value, QV_TRUE, nullptr) != QV_OK) return false;
    *out = value;
    return true;
}

// "%d:%d" (blanks allowed before each number, what follows ignored).
bool scan_hour_minute(const char *text, int *hour, int *minute) {
    // The text "7:30" gives hour 7 and minute 30, while "730" fails at the colon test. Both
    // results are written only when both numbers were read. Ranges are not checked here;
    // read_reset_time does that for its own values.
    const char *end = nullptr;
    int h = 0;
    int m = 0;
    if (qv_text_to_int(text, 10, &h, &end) != 0 || *end != ':') return false;
    if (qv_text_to_int(end + 1, 10, &m, nullptr) != 0) return false;
    *hour = h;
    *minute = m;
    return true;
}

// "%d-%d-%d".
bool scan_date(const char *text, int *year, int *month, int *day) {
    // The text "2024-03-09" gives 2024, 3 and 9: the numbers are read in base 10, so a leading
    // zero does not change the base. The results are written only when all three parts were read.
    const char *end = nullptr;
    int y = 0;
    int mo = 0;
    int d = 0;
    if (qv_text_to_int(text, 10, &y, &end) != 0 || *end != '-') return false;
    if (qv_text_to_int(end + 1, 10, &mo, &end) != 0 || *end != '-') return false;
    if (qv_text_to_int(end + 1, 10, &d, nullptr) != 0) return false;
    *year = y;
    *month = mo;
    *day = d;
    return true;
}

// A credential of the file into plain text; empty when it cannot be deciphered.
bool decipher(const char *text, char (&plain)[QV_CONFIG_CIPHER_TEXT_SIZE]) {
    // Emptied first, so the buffer holds a terminated string even when the text is null or empty
    // and the decipher call is skipped. Callers set a credential only on true, so a missing or
    // undecipherable one leaves the record's value alone.
    plain[0] = '\0';
    return text != nullptr && text[0] != '\0' && qv_config_decipher_credential(text, plain);
}

// ---- settings ----

QV_Status read_reset_time(Reader &r, _xmlNode *settings, const char *name, const char *what, const char *invalid,
                          QV_Status (*set)(_qv_config *, int, int)) {
    // Three outcomes for a reset time: an absent element leaves the record as it is, text that
    // does not parse fails the document, and a parsed time out of range is replaced by the
    // default.
    const char *text = qv_xml_get_node_content(settings, name, QV_FALSE, nullptr);
    if (text == nullptr) return QV_OK;
    int hour = 0;
    int minute = 0;
    if (!scan_hour_minute(text, &hour, &minute)) {
        qv_log(QV_LOG_ERROR, "Failed to parse %s reset time from '%s'", what, text);
        return QV_BAD_PARAMETER;
    }
    // An hour of -1 is let through to the setter along with 0 to 23. A text of "24:10" has hour
    // 24, so it is logged and stored as 2:00: the minute is replaced too, never kept from the bad
    // value.
    if (hour < -1 || hour > 23 || minute < 0 || minute > 59) {
        qv_log(QV_LOG_WARNING, "%s", invalid);
        hour = 2;
        minute = 0;
    }
    QV_Status status = set(r.config, hour, minute);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Reads the settings in a fixed order and stops at the first failure, which fails the document.
// Each element is optional. For documents below 5.0 the node passed in is the root element itself.
QV_Status read_settings(Reader &r, _xmlNode *settings) {
    int threshold = 0;
    if (optional_int(settings, "DefaultAlarmThreshold", &threshold)) {
        QV_Status status = qv_config_set_default_alarm_threshold(r.config, threshold);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    QV_Status status = read_reset_time(r, settings, "PeopleCntResetTime", "people count",
                                       "Invalid PEOPLE_CNT_RESETTIME time: set to default reset time",
                                       qv_config_set_people_count_reset_time);
    if (status == QV_OK)
        status = read_reset_time(r, settings, "CarCntResetTime", "car count",
                                 "Invalid CAR_CNT_RESETTIME time: set to default reset time",
                                 qv_config_set_car_count_reset_time);
    if (status != QV_OK) return status;
    const char *archive = qv_xml_get_node_content(settings, "ArchiveStartTime", QV_FALSE, nullptr);
    // Empty text is skipped here because the result of qv_atoi64 is used directly, without any
    // check that the text held a number.
    if (archive != nullptr && archive[0] != '\0') {
        QV_Time start;
        status = qv_time_from_int64(&start, qv_atoi64(archive));
        if (status == QV_OK) status = qv_config_set_archive_starttime(r.config, &start);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        // Only a warning: the start time has already been stored by now, and the document goes on
        // loading.
        if (!qv_config_is_archival(r.config))
            qv_log(QV_LOG_WARNING,
                   "Software version does not support archival but an archival start time was found "
                   "in the configuration file");
    }
    return QV_OK;
}

// Leaves a stack trace entry at this level and hands the status on unchanged. It is used mostly
// where a call on the record refused a value, since such a refusal brings no text for the error
// string.
QV_Status pass_up(QV_Status status) {
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

}  // namespace

// ---- entity readers ----

QV_Status qv_config_readXml_selected_inputs(_xmlNode *settings, _qv_config *config, QV_String *error) {
    if (settings == nullptr || config == nullptr) return QV_BAD_PARAMETER;
    // The caller may pass either the SelectedInputs element or a node above it. The direct test is
    // needed because find_under never returns the node it starts from.
    _xmlNode *selected =
        qv_xml_is_element(settings, "SelectedInputs") ? settings : find_under(settings, "SelectedInputs");
    if (selected == nullptr) return QV_OK;
    int slot = 0;
    QV_Status status = each_element(selected, "Camera", [&](_xmlNode *camera) -> QV_Status {
        int channelId = 0;
        QV_String reason{0, nullptr};
        QV_Status result = qv_xml_get_node_int(camera, "Camera", &channelId, QV_TRUE, &reason);
        if (result != QV_OK) {
            // The number in the message is the zero-based position of the camera: slot grows only
            // after a successful read, so a bad third Camera element is reported as Camera:2.
            char text[1024];
            qv_snprintf(text, sizeof text, "Failed to parse %s:%d in xml: %s", "Camera", slot,
                        qv_string_get_charptr_or_empty(&reason));
            if (error != nullptr) qv_string_copy_char(error, text);
            qv_string_finish(&reason);
            return QV_BAD_PARAMETER;
        }
        qv_string_finish(&reason);
        // The slot advances whether or not the record accepted the camera, so a camera's slot
        // number is always its position in the document.
        qv_config_set_selected_input(config, slot++, channelId);  // a refusal (a 65th camera) is ignored
        return QV_OK;
    });
    if (status != QV_OK) return status;
    // Also reached when SelectedInputs is present but holds no Camera, because an empty walk gives
    // QV_OK. A document without the element returned earlier and never makes this call.
    return pass_up(qv_config_selected_configured(config));
}

QV_Status qv_config_readXml_analog_camera(_xmlNode *holder, _qv_config *config, int streamId, int inputType,
                                          QV_String *error) {
    // What a missing AnalogCamera element means depends on the input type: types 1 and 42 fail,
    // type 8 gets scale 2, and the remaining type sent here by the stream reader, 41, is accepted
    // with nothing set.
    _xmlNode *camera = qv_xml_find_node(holder, "AnalogCamera");
    if (camera == nullptr) {
        if (inputType == 1 || inputType == 42) {
            if (error != nullptr) qv_string_copy_char(error, "Failed to find AnalogCamera xml node");
            return QV_EXTERNAL_ERROR;
        }
        if (inputType == 8) return pass_up(qv_config_set_video_scale(config, streamId, 2));
        return QV_OK;
    }
    int channels = 0;
    int scale = 0;
    if (qv_xml_get_node_int(camera, "ColorChannels", &channels, QV_TRUE, nullptr) != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, "Failed to read grabber channels in xml");
        return QV_EXTERNAL_ERROR;
    }
    if (qv_xml_get_node_int(camera, "Scale", &scale, QV_TRUE, nullptr) != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, "Failed to read grabber scale in xml");
        return QV_EXTERNAL_ERROR;
    }
    // Unlike ColorChannels and Scale, which must be readable, the next two have defaults: board 0,
    // and the stream id as input number. Stream 3 without an InputNumber element gets input 3.
    int board = 0;
    if (!optional_int(camera, "BoardIndex", &board)) board = 0;
    int input = streamId;
    if (!optional_int(camera, "InputNumber", &input)) input = streamId;
    QV_Status status = qv_config_set_video_color_channels(config, streamId, channels);
    if (status == QV_OK) status = qv_config_set_video_scale(config, streamId, scale);
    if (status == QV_OK) status = qv_config_set_video_board_index(config, streamId, board);
    if (status == QV_OK) status = qv_config_set_video_input_number(config, streamId, input);
    // Below 5.20 a stream of type 42 is described by an AnalogCamera element, so the device
    // settings have to be derived: device 1, shown, with the device input one less than the input
    // number. InputNumber 5 becomes device input 4. From 5.20 on, the stream reader sends type 42
    // to qv_config_readXml_device_camera instead.
    if (status == QV_OK && inputType == 42 && static_cast<unsigned>(config->targetVersion) < QV_CONFIG_XML_V5_20) {
        status = qv_config_set_video_deviceId(config, streamId, 1);
        if (status == QV_OK) status = qv_config_set_video_device_input_number(config, streamId, input - 1);
        if (status == QV_OK) status = qv_config_set_video_device_display_flag(config, streamId, 1);
    }
    return pass_up(status);
}

QV_Status qv_config_readXml_device_camera(_xmlNode *holder, _qv_config *config, int streamId, QV_String *error) {
    _xmlNode *camera = qv_xml_find_node(holder, "VideoDeviceCamera");
    if (camera == nullptr) {
        if (error != nullptr) qv_string_copy_char(error, "Failed to find DeviceCamera xml node");
        return QV_EXTERNAL_ERROR;
    }
    // Scale is the one value that must be readable here. The device id and the shown flag both
    // fall back to 1.
    int scale = 0;
    if (qv_xml_get_node_int(camera, "Scale", &scale, QV_TRUE, nullptr) != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, "Failed to read grabber scale in xml");
        return QV_EXTERNAL_ERROR;
    }
    int deviceId = 1;
    if (!optional_int(camera, "deviceId", &deviceId)) deviceId = 1;
    int shown = 1;
    if (qv_xml_get_node_bool(camera, "DeviceInputShown", &shown, nullptr) != QV_OK) shown = 1;
    QV_Status status = qv_config_set_video_scale(config, streamId, scale);
    if (status == QV_OK) status = qv_config_set_video_deviceId(config, streamId, deviceId);
    // There is no default for this one: without a readable DeviceInputNumber the setter is not
    // called and the record keeps what it has.
    int input = 0;
    if (status == QV_OK && optional_int(camera, "DeviceInputNumber", &input))
        status = qv_config_set_video_device_input_number(config, streamId, input);
    if (status == QV_OK) status = qv_config_set_video_device_display_flag(config, streamId, shown);
    return pass_up(status);
}

QV_Status qv_config_readXml_network_camera(_xmlNode *holder, _qv_config *config, int streamId, QV_String *error) {
    _xmlNode *camera = qv_xml_find_node(holder, "NetworkIpCamera");
    if (camera == nullptr) {
        if (error != nullptr) qv_string_copy_char(error, "Failed to find NetworkIpCamera xml node");
        return QV_EXTERNAL_ERROR;
    }
    // From here on every step runs only while status is QV_OK, so the first refusal skips the
    // remaining setters but still reaches the end of the function. The elements themselves are all
    // optional.
    QV_Status status = QV_OK;
    int value = 0;
    if (optional_int(camera, "CameraId", &value)) status = qv_config_set_network_camid(config, streamId, value);
    // The video type also decides a scale: 11 is stored as type 9 with scale 4, while 5, for
    // example, stays 5 with scale 2. Only the result of the scale setter is kept in status, so a
    // refused type does not fail the stream.
    if (status == QV_OK && optional_int(camera, "VideoType", &value)) {
        // 11 is the old name of video type 9 at scale 4; an unknown type is refused by the record.
        const int scale = value == 11 ? 4 : 2;
        qv_config_set_network_videotype(config, streamId, value == 11 ? 9 : value);
        status = qv_config_set_network_scale(config, streamId, scale);
    }
    const char *address = qv_xml_get_node_content(camera, "IPAddress", QV_FALSE, nullptr);
    if (status == QV_OK && address != nullptr && address[0] != '\0')
        status = qv_config_set_network_ipaddr(config, streamId, address);
    if (status == QV_OK && optional_int(camera, "IPPort", &value))
        status = qv_config_set_network_port(config, streamId, value);
    // Must stay after the VideoType step, which sets a scale of its own. In the other order the
    // scale implied by the type would replace the one the document states.
    if (status == QV_OK && optional_int(camera, "Scale", &value))
        status = qv_config_set_network_scale(config, streamId, value);
    char plain[QV_CONFIG_CIPHER_TEXT_SIZE];
    if (status == QV_OK && decipher(qv_xml_get_node_content(camera, "UserName", QV_FALSE, nullptr), plain))
        status = qv_config_set_network_username(config, streamId, plain);
    if (status == QV_OK && decipher(qv_xml_get_node_content(camera, "Password", QV_FALSE, nullptr), plain))
        status = qv_config_set_network_password(config, streamId, plain);
    // Reached on success and failure alike, because the steps above skip rather than return. An
    // early return added between the deciphering and this line would bypass it.
    std::memset(plain, 0, sizeof plain);
    return pass_up(status);
}

QV_Status qv_config_readXml_devicemap(_xmlNode *node, _qv_config *config, int streamId, QV_Bool changeSet,
                                      QV_String *error) {
    Reader r{config, nullptr, changeSet != QV_FALSE};
    int deviceId = 0;
    QV_Status status = required_int_attr(r, node, "deviceId", &deviceId);
    // Both pointers refer to text owned by the parsed document and are used until the end of the
    // function. Together with the stream and device ids they identify the mapping, so the same
    // four values go to each later call.
    const char *type = qv_xml_find_attr_content(node, "type", nullptr);
    const char *channel = qv_xml_find_attr_content(node, "Channel", nullptr);
    // When both attributes are missing, the message names type, since that one is tested first.
    if (status == QV_OK && (type == nullptr || channel == nullptr)) {
        r.fail("Failed to find %s attribute in xml: %s", type == nullptr ? "type" : "Channel", "deviceMap");
        status = QV_EXTERNAL_ERROR;
    }
    if (status != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return status;
    }
    ChangeState state;
    read_change_state(r, node, QV_CONFIG_UNCHANGED, &state);
    // The mapping has to exist before its config can be set, as the setter finds it by stream,
    // device, type and channel.
    status = qv_config_add_device_mapping(config, streamId, deviceId, type, channel, state.status,
                                          state.serial_or_null(), state.restart);
    if (status != QV_OK) return pass_up(status);
    // A deleted mapping is only recorded as deleted; its DeviceConfig is not looked at. For the
    // others a missing DeviceConfig is no failure.
    if (!state.deleted()) {
        QV_String text{0, nullptr};
        if (qv_xml_get_node_cdata_joined(node, "DeviceConfig", &text) == QV_OK)
            status = qv_config_set_device_mapping_config(config, streamId, deviceId, type, channel,
                                                         qv_string_get_charptr_or_empty(&text));
        qv_string_finish(&text);
    }
    // Comes after the config setter, so that the status, serial and restart flag of the document
    // are the last ones written for this mapping.
    if (status == QV_OK && state.reapply())
        status = qv_config_set_device_mapping_changeinfo(config, streamId, deviceId, type, channel, state.status,
                                                         state.serial_or_null(), state.restart);
    return pass_up(status);
}

QV_Status qv_config_readXml_device(_xmlNode *node, _qv_config *config, QV_Bool changeSet, QV_String *error) {
    Reader r{config, nullptr, changeSet != QV_FALSE};
    int deviceId = 0;
    int typeId = 0;
    QV_Status status = required_int_attr(r, node, "deviceId", &deviceId);
    if (status == QV_OK) status = required_int_attr(r, node, "typeId", &typeId);
    if (status != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return status;
    }
    // A device without an Action starts as QV_CONFIG_UNCHANGED. It is added with that state first,
    // because all setters below address it by its id.
    ChangeState state;
    read_change_state(r, node, QV_CONFIG_UNCHANGED, &state);
    status = qv_config_add_device(config, deviceId, typeId, state.status, state.serial_or_null(), state.restart);
    if (status != QV_OK) return pass_up(status);

    // Pairs an attribute with the setter that takes its text, so a further plain text attribute of
    // a device needs only another row in the table.
    struct TextAttr {
        const char *name;
        QV_Status (*set)(_qv_config *, int, const char *);
    };
    const TextAttr texts[] = {{"type", qv_config_set_device_type},
                              {"name", qv_config_set_device_name},
                              {"description", qv_config_set_device_description},
                              {"uuid", qv_config_set_device_uuid}};
    for (const TextAttr &attr : texts) {
        // A missing attribute is skipped without a message. After a refusal the loop still runs
        // on, but the status test keeps the remaining setters from being called.
        const char *value = qv_xml_find_attr_content(node, attr.name, nullptr);
        if (value != nullptr && status == QV_OK) status = attr.set(config, deviceId, value);
    }
    int flipped = 0;
    if (status == QV_OK && qv_xml_find_attr_bool(node, "videoFlipped", &flipped, nullptr) == QV_OK)
        status = qv_config_set_device_video_flipped(config, deviceId, flipped);
    // A deleted device needs no host element. Any other device must have one, whole configuration
    // or change set, while the values inside host are each optional.
    if (status == QV_OK && !state.deleted()) {
        _xmlNode *host = qv_xml_find_child(node, "host");
        if (host == nullptr) {
            if (error != nullptr) qv_string_copy_char(error, "host element not found in device xml");
            return QV_EXTERNAL_ERROR;
        }
        int port = 0;
        if (qv_xml_find_attr_int(host, "port", &port, nullptr) == QV_OK)
            status = qv_config_set_device_host_port(config, deviceId, port);
        const char *address = qv_xml_find_attr_content(host, "address", nullptr);
        if (status == QV_OK && address != nullptr)
            status = qv_config_set_device_host_address(config, deviceId, address);
        // Credentials are enciphered in the document, like those of network cameras.
        char plain[QV_CONFIG_CIPHER_TEXT_SIZE];
        if (status == QV_OK && decipher(qv_xml_find_attr_content(host, "userName", nullptr), plain))
            status = qv_config_set_device_host_username(config, deviceId, plain);
        if (status == QV_OK && decipher(qv_xml_find_attr_content(host, "password", nullptr), plain))
            status = qv_config_set_device_host_password(config, deviceId, plain);
        std::memset(plain, 0, sizeof plain);
        QV_String text{0, nullptr};
        if (status == QV_OK && qv_xml_get_node_cdata_joined(host, "DeviceConfig", &text) == QV_OK)
            status = qv_config_set_device_config(config, deviceId, qv_string_get_charptr_or_empty(&text));
        qv_string_finish(&text);
    }
    // Set last for the same reason as with device mappings: the setters above have all run, so the
    // change record of the document is what stands.
    if (status == QV_OK && state.reapply())
        status = qv_config_set_device_changeinfo(config, deviceId, state.status, state.serial_or_null(), state.restart);
    return pass_up(status);
}

QV_Status qv_config_readXml_scene_object(_xmlNode *node, _qv_config *config, int channelId, QV_String *error) {
    // Starts out all zero, so an object without a Box or an ActualDoor is added with zeros in
    // those members. An element that is present, however, must carry all of its attributes.
    QV_ConfigSceneObject object{};
    if (qv_xml_find_attr_int(node, "objectClass", &object.objectClass, nullptr) != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, "Failed to find objectClass attribute in node");
        return QV_EXTERNAL_ERROR;
    }
    _xmlNode *box = qv_xml_find_node(node, "Box");
    if (box != nullptr) {
        struct Side {
            const char *name;
            int *value;
        };
        // The table binds each attribute name to its member of the object, so the loop can read
        // all four and name the missing one in its message.
        const Side sides[] = {
            {"left", &object.left}, {"top", &object.top}, {"right", &object.right}, {"bottom", &object.bottom}};
        for (const Side &side : sides)
            if (qv_xml_find_attr_int(box, side.name, side.value, nullptr) != QV_OK) {
                if (error != nullptr) {
                    char text[64];
                    qv_snprintf(text, sizeof text, "Failed to find %s attribute in node", side.name);
                    qv_string_copy_char(error, text);
                }
                return QV_EXTERNAL_ERROR;
            }
    }
    _xmlNode *door = qv_xml_find_node(node, "ActualDoor");
    if (door != nullptr) {
        if (qv_xml_find_attr_float(door, "Width", &object.doorWidth, nullptr) != QV_OK) {
            if (error != nullptr) qv_string_copy_char(error, "Failed to find width attribute in node");
            return QV_EXTERNAL_ERROR;
        }
        if (qv_xml_find_attr_float(door, "Height", &object.doorHeight, nullptr) != QV_OK) {
            if (error != nullptr) qv_string_copy_char(error, "Failed to find height attribute in node");
            return QV_EXTERNAL_ERROR;
        }
    }
    qv_config_add_scene_object(config, channelId, &object);  // a refusal is not the document's fault
    return QV_OK;
}

QV_Status qv_config_readXml_zone(_xmlNode *node, _qv_config *config, int channelId, int *guiMessage, QV_String *error) {
    // Zones carry no change state, so the reader is always set up as for a whole configuration.
    // Two outcomes must be kept apart: a returned failure makes the channel reader log and drop
    // the zone, while a refusal by the constructor is logged here, sets the user message and
    // returns QV_OK.
    Reader r{config, guiMessage, false};
    int id = 0;
    int type = 0;
    int ground = 0;
    QV_Status status = required_int_attr(r, node, "id", &id);
    if (status == QV_OK) status = required_int_attr(r, node, "type", &type);
    if (status == QV_OK) {
        QV_String reason{0, nullptr};
        status = qv_xml_find_attr_bool(node, "IsGround", &ground, &reason);
        if (status != QV_OK)
            r.fail("Failed to find %s attribute in xml: %s", "IsGround", qv_string_get_charptr_or_empty(&reason));
        qv_string_finish(&reason);
    }
    // The zone's own points are its direct children (a site map link holds points of its own).
    int xs[kMaxZonePoints];
    int ys[kMaxZonePoints];
    int count = 0;
    // The count is both the index for the next point and, at the end, the number of points. Both
    // coordinates are required: the first bad one ends the loop through status, and the function
    // returns before the arrays are used.
    for (_xmlNode *point = qv_xml_find_child(node, "Point");
         status == QV_OK && point != nullptr && count < kMaxZonePoints;
         point = qv_xml_next_sibling(point, "Point"), ++count) {
        status = required_int_attr(r, point, "x", &xs[count]);
        if (status == QV_OK) status = required_int_attr(r, point, "y", &ys[count]);
    }
    if (status != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return status;
    }
    // Created only after all required attributes and points were read, so the returns above have
    // nothing to release. From here on every path has to run down to qv_zone_finish.
    QV_Zone *zone = nullptr;
    if (qv_zone_init(&zone, type, id, xs, ys, count) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Invalid zone type: zoneType = %d", type);
        r.message(kMessageInvalidZone);
        return QV_OK;
    }
    qv_zone_set_is_ground(zone, ground);
    const char *name =
        r.version() >= QV_CONFIG_XML_V5_0 ? qv_xml_get_node_content(node, "zoneName", QV_FALSE, nullptr) : nullptr;
    if (name != nullptr && name[0] != '\0') status = qv_zone_set_name(zone, name);
    _xmlNode *map = status == QV_OK ? qv_xml_find_node(node, "map") : nullptr;
    if (map != nullptr) {
        // Zeroed so that count starts at 0. It serves as the write index in the loop below and
        // then tells qv_zone_set_map_link how many points there are.
        QV_ZoneMapLink link{};
        const char *mapName = qv_xml_find_attr_content(map, "name", nullptr);
        _xmlNode *points = qv_xml_find_child(map, "Points");
        if (mapName == nullptr || points == nullptr) {
            r.fail("Failed to find %s attribute in xml: %s", mapName == nullptr ? "name" : "Points", "map");
            status = QV_BAD_PARAMETER;
        } else if (std::strlen(mapName) >= QV_ZONE_MAP_NAME_SIZE) {
            r.fail("qv_config_readXml_zone: map name too long");
            status = QV_BAD_PARAMETER;
        } else {
            // The length test above makes the copy fit with its terminator: the longest accepted
            // name has QV_ZONE_MAP_NAME_SIZE - 1 characters, and the copy takes one byte more than
            // the name's length.
            std::memcpy(link.name, mapName, std::strlen(mapName) + 1);
            // Stops at QV_ZONE_MAP_POINTS, the capacity assumed for link.points; further points
            // are not read. The step expression raises the count even after a failed coordinate,
            // which does no harm because the link is then not set.
            for (_xmlNode *point = qv_xml_find_child(points, "Point");
                 status == QV_OK && point != nullptr && link.count < QV_ZONE_MAP_POINTS;
                 point = qv_xml_next_sibling(point, "Point"), ++link.count) {
                status = required_int_attr(r, point, "x", &link.points[link.count].x);
                if (status == QV_OK) status = required_int_attr(r, point, "y", &link.points[link.count].y);
            }
            if (status == QV_OK) status = qv_zone_set_map_link(zone, &link);
        }
    }
    // The zone is added only when its name and map link were accepted too, so the record never
    // receives a zone with part of its description missing.
    if (status == QV_OK) status = qv_config_add_zone(config, channelId, zone);
    qv_zone_finish(&zone);
    // When a setter or qv_config_add_zone refused, the reader holds no text. The copy then clears
    // the caller's string, so the reason of an earlier zone, kept in the same string by the
    // channel reader, is not logged again for this one.
    if (status != QV_OK && error != nullptr) qv_string_copy_char(error, r.error_text());
    return status;
}

// The event at the index; QV_NOT_FOUND when it is a derived event (skipped, not a failure).
QV_Status qv_config_readXml_event(_xmlNode *node, _qv_config *config, int channelId, int index, QV_String *error) {
    Reader r{config, nullptr, false};
    int derived = 0;
    // A missing or unreadable derived attribute counts as not derived. The test comes before
    // everything else, so a derived event is passed over even if the rest of its element is
    // incomplete.
    if (qv_xml_find_attr_int(node, "derived", &derived, nullptr) == QV_OK && derived != 0) return QV_NOT_FOUND;
    int type = 0;
    QV_Status status = required_int_attr(r, node, "type", &type);
    if (status != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return status;
    }
    // QV_BAD_EVENT_TYPE tells the channel reader that the drop has already been logged, so it adds
    // no second line.
    if (!qv_event_is_valid_type(type)) {
        qv_log(QV_LOG_WARNING, "Channel %d discarding unknown event type eventType=0x%.4x, unknown", channelId, type);
        return QV_BAD_EVENT_TYPE;
    }
    int severity = 0;
    int flags = 0;
    int zones[kMaxEventZones] = {0, 0, 0};
    int zoneCount = 0;
    // The ids are taken in document order into slots 0 to 2, and any further ids are passed over
    // without failing. An event without ZoneIds is accepted and keeps zeros in all slots.
    status = each_element(qv_xml_find_child(node, "ZoneIds"), "id", [&](_xmlNode *id) -> QV_Status {
        if (zoneCount >= kMaxEventZones) return QV_OK;
        QV_String reason{0, nullptr};
        QV_Status result = qv_xml_get_node_int(id, "id", &zones[zoneCount], QV_TRUE, &reason);
        if (result != QV_OK) r.fail("Failed to find %s node in xml: %s", "id", qv_string_get_charptr_or_empty(&reason));
        qv_string_finish(&reason);
        ++zoneCount;
        return result;
    });
    if (status == QV_OK) status = required_int_attr(r, node, "severity", &severity);
    if (status == QV_OK) status = required_int_attr(r, node, "restrictFlags", &flags);
    // Stays null until the ids, severity and flags were read. The end of the function releases it
    // only when it was created, so the steps below must set status and fall through rather than
    // return.
    _qv_EventDescriptor *event = nullptr;
    if (status == QV_OK) status = qv_eventdescript_init(&event, type, severity);
    if (status == QV_OK) {
        for (int slot = 0; slot < kMaxEventZones; ++slot) qv_eventdescript_set_zoneid(event, slot, zones[slot]);
        // Only the low seven bits are the days. Flags of 0x85 pass 0x05 to the setter. The date
        // and time bits are tested separately below.
        qv_eventdescript_set_restrict_days(event, flags & 0x7F);
    }
    // The flag decides, not the element: with the flag set, RestrictDate and both its dates must
    // be present and readable, and without it a RestrictDate element is not looked at.
    if (status == QV_OK && (flags & QV_TIME_RESTRICT_DATE)) {
        _xmlNode *date = qv_xml_find_child(node, "RestrictDate");
        const char *start = date != nullptr ? qv_xml_find_attr_content(date, "start", nullptr) : nullptr;
        const char *end = date != nullptr ? qv_xml_find_attr_content(date, "end", nullptr) : nullptr;
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
        if (date == nullptr) {
            r.fail("Failed to find %s node in xml: %s", "RestrictDate", "Event");
            status = QV_BAD_PARAMETER;
        } else if (start == nullptr || !scan_date(start, &y1, &m1, &d1)) {
            r.fail("Failed to parse restrict date start: '%s'", start != nullptr ? start : "");
            status = QV_BAD_PARAMETER;
        } else if (end == nullptr || !scan_date(end, &y2, &m2, &d2)) {
            r.fail("Failed to parse restrict date end: '%s'", end != nullptr ? end : "");
            status = QV_BAD_PARAMETER;
        } else {
            qv_eventdescript_set_restrict_date(event, y1, m1, d1, y2, m2, d2);
        }
    }
    // Same rule as for the date: the element is required exactly when its flag is set. Both limits
    // are read as hour and minute before the setter gets them, so a bad end never leaves only a
    // start set.
    if (status == QV_OK && (flags & QV_TIME_RESTRICT_TIME)) {
        _xmlNode *time = qv_xml_find_child(node, "RestrictTime");
        const char *start = time != nullptr ? qv_xml_find_attr_content(time, "start", nullptr) : nullptr;
        const char *end = time != nullptr ? qv_xml_find_attr_content(time, "end", nullptr) : nullptr;
        int h1 = 0, n1 = 0, h2 = 0, n2 = 0;
        if (time == nullptr) {
            r.fail("Failed to find %s node in xml: %s", "RestrictTime", "Event");
            status = QV_BAD_PARAMETER;
        } else if (start == nullptr || !scan_hour_minute(start, &h1, &n1)) {
            r.fail("Failed to parse restrict time start: '%s'", start != nullptr ? start : "");
            status = QV_BAD_PARAMETER;
        } else if (end == nullptr || !scan_hour_minute(end, &h2, &n2)) {
            r.fail("Failed to parse restrict time end: '%s'", end != nullptr ? end : "");
            status = QV_BAD_PARAMETER;
        } else {
            qv_eventdescript_set_restrict_time(event, h1, n1, h2, n2);
        }
    }
    if (status == QV_OK) {
        // Documents below 4.11 keep speed values in thousandths.
        const bool scaled = r.version() < QV_CONFIG_XML_V4_11 && qv_event_has_speed_param(type);
        // Position of the element among its siblings and thus the parameter slot it fills. Slots
        // are filled by order alone, so an element left out of the document would shift those
        // after it.
        int param = 0;
        status =
            each_element(qv_xml_find_child(node, "EventParams"), "EventParam", [&](_xmlNode *element) -> QV_Status {
                if (param >= kMaxEventParams) return QV_OK;
                int value = 0;
                QV_String reason{0, nullptr};
                QV_Status result = qv_xml_get_node_int(element, "EventParam", &value, QV_TRUE, &reason);
                if (result != QV_OK)
                    r.fail("Failed to find %s node in xml: %s", "EventParam", qv_string_get_charptr_or_empty(&reason));
                qv_string_finish(&reason);
                if (result == QV_OK) {
                    // Scaling multiplies by 1000: a speed of 5 in a document below 4.11 is stored
                    // as 5000. The product is formed in 64 bits so the range test can see it
                    // whole. 3000000 becomes 3000000000, which is above the int limit of
                    // 2147483647 and drops the event.
                    const int64_t stored = scaled ? int64_t{value} * 1000 : value;
                    if (stored < INT32_MIN || stored > INT32_MAX) {
                        r.fail("Failed to find %s node in xml: %s", "EventParam", "value out of range");
                        return QV_BAD_PARAMETER;
                    }
                    qv_eventdescript_set_param(event, param, static_cast<int>(stored));
                }
                ++param;
                return result;
            });
    }
    // The window is optional, but once present it needs both attributes. They are read before
    // either is set, so the descriptor never gets only one of them.
    _xmlNode *window = status == QV_OK ? qv_xml_find_child(node, "AlarmWindow") : nullptr;
    if (window != nullptr) {
        int pre = 0;
        int post = 0;
        status = required_int_attr(r, window, "preAlarm", &pre);
        if (status == QV_OK) status = required_int_attr(r, window, "postAlarm", &post);
        if (status == QV_OK) {
            qv_eventdescript_set_prealarm(event, pre);
            qv_eventdescript_set_postalarm(event, post);
        }
    }
    // Although the attribute is called objectExclusion, its value goes unchanged to the inclusion
    // setter, for slot 0. It is not inverted, and a missing attribute leaves the descriptor as it
    // was created.
    int inclusion = 0;
    if (status == QV_OK && qv_xml_find_attr_int(node, "objectExclusion", &inclusion, nullptr) == QV_OK)
        qv_eventdescript_set_objtype_inclusion(event, 0, inclusion);
    if (status == QV_OK) {
        // The index is the caller's count of events stored so far. The tamper flag of the channel
        // follows only after the record accepted the event, so a dropped event does not set it.
        status = qv_config_set_at_event_descriptor(config, channelId, index, event);
        if (status == QV_OK && qv_event_is_camera_tampered(type))
            qv_config_set_channel_tamper_valid(config, channelId, 1);
    }
    if (event != nullptr) qv_eventdescript_finish(&event);
    if (status != QV_OK && error != nullptr) qv_string_copy_char(error, r.error_text());
    return status;
}

QV_Status qv_config_readXml_channel(_xmlNode *node, _qv_config *config, int streamId, QV_Bool changeSet,
                                    int *guiMessage, QV_String *error) {
    Reader r{config, guiMessage, changeSet != QV_FALSE};
    int channelId = 0;
    QV_Status status = required_int_attr(r, node, "id", &channelId);
    if (status != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return status;
    }
    // A channel of a whole configuration is taken as added, while streams, devices and groups
    // start as unchanged. The channel is added before anything below, since each setter addresses
    // it by its id.
    ChangeState state;
    read_change_state(r, node, QV_CONFIG_ADDED, &state);
    status = qv_config_add_channel(config, streamId, channelId, state.status, state.serial_or_null(), state.restart);
    if (status != QV_OK) return pass_up(status);
    int value = 0;
    // Only a change set from 5.0 on can tell a former id. The result of the setter is not checked,
    // so a refusal does not stop the channel.
    if (r.changeSet && r.version() >= QV_CONFIG_XML_V5_0 && optional_int(node, "OldId", &value))
        qv_config_set_original_channelID(config, channelId, value);
    if (r.version() >= QV_CONFIG_XML_V5_20 && optional_int(node, "productType", &value)) {
        // In contrast to the settings after it, a refused product type fails the channel, and
        // through the stream the whole document.
        status = qv_config_set_channel_product(config, channelId, value);
        if (status != QV_OK) return pass_up(status);
    }
    // Refusals of these setters are not the document's failure.
    if (optional_int(node, "SceneType", &value)) qv_config_set_scenetype(config, channelId, value);
    if (optional_int(node, "JpegQuality", &value)) qv_config_set_jpeg_quality(config, channelId, value);
    struct Flag {
        const char *name;
        QV_Status (*set)(_qv_config *, int, int);
    };
    // Each flag is handed on only when its element is present and readable; otherwise the record
    // keeps its own value.
    const Flag flags[] = {{"ImageStreamingFromEventProc", qv_config_set_image_stream_from_evproc},
                          {"JpegInProcessingLayer", qv_config_set_jpeg_in_proc_layer},
                          {"JpegAllNeededSizesOnSlave", qv_config_set_jpeg_all_needed_sizes_on_slave}};
    for (const Flag &flag : flags)
        if (qv_xml_get_node_bool(node, flag.name, &value, nullptr) == QV_OK) flag.set(config, channelId, value);
    // An absent CameraName leaves the name alone, while an element without text sets a name
    // without characters. That is why the element is looked up first instead of asking for its
    // content directly.
    _xmlNode *name = qv_xml_find_node(node, "CameraName");
    if (name != nullptr) {
        const char *text = qv_xml_get_text(name);
        status = qv_config_set_camera_name(config, channelId, text != nullptr ? text : "");
        if (status != QV_OK) return pass_up(status);
    }
    // Holds the reason of the last dropped scene object, zone or event for the log line. It has no
    // destructor here, so every return below has to finish it first.
    QV_String ignored{0, nullptr};
    // The visitor always returns QV_OK, so one bad object cannot end the walk and the result needs
    // no check. The walks over zones and events work the same way.
    each_element(qv_xml_find_child(node, "SceneObjects"), "SceneObject", [&](_xmlNode *object) -> QV_Status {
        if (qv_config_readXml_scene_object(object, config, channelId, &ignored) != QV_OK)
            qv_log(QV_LOG_WARNING, "Channel %d: scene object dropped: %s", channelId,
                   qv_string_get_charptr_or_empty(&ignored));
        return QV_OK;
    });
    each_element(qv_xml_find_child(node, "Zones"), "Zone", [&](_xmlNode *zone) -> QV_Status {
        if (qv_config_readXml_zone(zone, config, channelId, guiMessage, &ignored) != QV_OK)
            qv_log(QV_LOG_WARNING, "Channel %d: zone dropped: %s", channelId, qv_string_get_charptr_or_empty(&ignored));
        return QV_OK;
    });
    _xmlNode *events = qv_xml_find_child(node, "Events");
    // Events take two passes. The first counts the elements so the record can be sized, and the
    // second fills it. With no Event element the event count of the channel is not touched.
    int total = 0;
    each_element(events, "Event", [&](_xmlNode *) -> QV_Status {
        ++total;
        return QV_OK;
    });
    if (total > 0) {
        status = qv_config_set_num_events(config, channelId, total);
        if (status != QV_OK) {
            qv_string_finish(&ignored);
            return pass_up(status);
        }
        // Index of the next free slot, raised only for stored events so that no gaps arise. Of
        // five elements with one derived and one of unknown type, the other three land in slots 0,
        // 1 and 2.
        int read = 0;
        each_element(events, "Event", [&](_xmlNode *event) -> QV_Status {
            const QV_Status result = qv_config_readXml_event(event, config, channelId, read, &ignored);
            if (result == QV_OK) {
                ++read;
            } else if (result != QV_NOT_FOUND && result != QV_BAD_EVENT_TYPE) {
                qv_log(QV_LOG_WARNING, "Channel %d: event dropped: %s", channelId,
                       qv_string_get_charptr_or_empty(&ignored));
            }
            return QV_OK;
        });
        // Cuts the count back from the number of elements to the number stored, in that example
        // from 5 to 3. Without it the slots of skipped and dropped events would still be counted.
        status = qv_config_set_num_events(config, channelId, read);
    }
    qv_string_finish(&ignored);
    if (status == QV_OK && state.reapply())
        status =
            qv_config_set_channel_changeinfo(config, channelId, state.status, state.serial_or_null(), state.restart);
    return pass_up(status);
}

QV_Status qv_config_readXml_videostream(_xmlNode *node, _qv_config *config, QV_Bool changeSet, int *guiMessage,
                                        QV_String *error) {
    Reader r{config, guiMessage, changeSet != QV_FALSE};
    // Copies a message only when there is one. A refusal by the record leaves no text in the
    // reader, and the caller's string then keeps what it had.
    auto failed = [&](QV_Status status) {
        if (error != nullptr && qv_string_get_length(&r.error) > 0) qv_string_copy_char(error, r.error_text());
        return status;
    };
    int streamId = 0;
    QV_Status status = required_int_attr(r, node, "id", &streamId);
    if (status != QV_OK) return failed(status);
    // Below 5.0 the source settings sit under the stream element itself; from 5.0 they have a
    // Source element of their own. Only a change set may lack Source, and then the change state
    // comes out as unchanged.
    _xmlNode *holder = node;
    if (r.version() >= QV_CONFIG_XML_V5_0) {
        holder = find_under(node, "Source");
        if (holder == nullptr && !r.changeSet) {
            r.fail("Failed to find VideoStream Source xml node");
            return failed(QV_BAD_PARAMETER);
        }
    }
    ChangeState state;
    read_change_state(r, holder, QV_CONFIG_UNCHANGED, &state);
    int inputType = 0;
    // A deleted stream needs no type attribute; it is added with input type 0. All other streams
    // must state one, even in a change set without a Source element.
    if (!state.deleted()) {
        status = required_int_attr(r, node, "type", &inputType);
        if (status != QV_OK) return failed(status);
    }
    status =
        qv_config_add_videostream(config, inputType, streamId, state.status, state.serial_or_null(), state.restart);
    if (status != QV_OK) return failed(pass_up(status));
    // A deleted stream ends here: its device maps, source settings and channels are not read.
    if (state.deleted()) {
        if (state.reapply())
            status = qv_config_set_videostream_changeinfo(config, streamId, state.status, state.serial_or_null(),
                                                          state.restart);
        return pass_up(status);
    }
    if (r.version() >= QV_CONFIG_XML_V5_1) {
        // Each mapping names its device by id. Its failure text lands in this reader's error, from
        // where failed() carries it up to the document.
        status = each_element(qv_xml_find_child(node, "deviceMaps"), "deviceMap", [&](_xmlNode *map) -> QV_Status {
            return qv_config_readXml_devicemap(map, config, streamId, changeSet, &r.error);
        });
        if (status != QV_OK) return failed(pass_up(status));
    }
    if (holder != nullptr) {
        if (r.version() >= QV_CONFIG_XML_V5_0) {
            const char *name = qv_xml_get_node_content(holder, "StreamName", QV_FALSE, nullptr);
            if (name != nullptr) status = qv_config_set_videostream_name(config, streamId, name);
        }
        // Selects the source element by input type. A type not listed reads nothing further here
        // and is not a failure, so its stream keeps what qv_config_add_videostream gave it.
        switch (inputType) {
            case 1:
            case 8:
            case 41:
                if (status == QV_OK)
                    status = qv_config_readXml_analog_camera(holder, config, streamId, inputType, &r.error);
                break;
            case 42:
                if (status == QV_OK)
                    status = r.version() >= QV_CONFIG_XML_V5_20
                                 ? qv_config_readXml_device_camera(holder, config, streamId, &r.error)
                                 : qv_config_readXml_analog_camera(holder, config, streamId, inputType, &r.error);
                break;
            case 2:
            case 4:
            case 5:
            case 45:
            // Type 3 shares the AviFilename element with the file types, but takes the directory
            // from jpegBasedir instead of a name from videoFilename. For all five types the
            // attribute is required.
            case 3: {
                const bool jpeg = inputType == 3;
                const char *attribute = jpeg ? "jpegBasedir" : "videoFilename";
                _xmlNode *file = qv_xml_find_child(holder, "AviFilename");
                const char *value = file != nullptr ? qv_xml_find_attr_content(file, attribute, nullptr) : nullptr;
                if (status == QV_OK && value == nullptr) {
                    r.fail("Failed to find %s attribute in xml: %s", "AviFilename", attribute);
                    status = QV_BAD_PARAMETER;
                } else if (status == QV_OK) {
                    status = jpeg ? qv_config_set_jpeg_basedir(config, streamId, value)
                                  : qv_config_set_video_filename(config, streamId, value);
                }
                break;
            }
            case 31:
            case 46:
                if (status == QV_OK) status = qv_config_readXml_network_camera(holder, config, streamId, &r.error);
                break;
            default:
                break;
        }
        // The frame range is optional for every input type. Once Frame is present, start and end
        // must both be readable, and both are read before the record is changed.
        _xmlNode *frame = status == QV_OK ? qv_xml_find_node(holder, "Frame") : nullptr;
        if (frame != nullptr) {
            int start = 0;
            int end = 0;
            if (qv_xml_find_attr_int(frame, "start", &start, nullptr) != QV_OK) {
                r.fail("Failed to read frame start attribute in xml");
                status = QV_EXTERNAL_ERROR;
            } else if (qv_xml_find_attr_int(frame, "end", &end, nullptr) != QV_OK) {
                r.fail("Failed to read frame end attribute in xml");
                status = QV_EXTERNAL_ERROR;
            } else {
                status = qv_config_set_jpeg_startframe(config, streamId, start);
                if (status == QV_OK) status = qv_config_set_jpeg_endframe(config, streamId, end);
            }
        }
        if (status != QV_OK) return failed(status);
    }
    // Stands outside the block for the source, so a change set can bring channels for a stream
    // whose Source element is absent.
    status = each_element(node, "Channel", [&](_xmlNode *channel) -> QV_Status {
        return qv_config_readXml_channel(channel, config, streamId, changeSet, guiMessage, &r.error);
    });
    if (status != QV_OK) return failed(pass_up(status));
    // Set after the channels as well, so that the change record of the stream is written after
    // everything read beneath it.
    if (state.reapply())
        status =
            qv_config_set_videostream_changeinfo(config, streamId, state.status, state.serial_or_null(), state.restart);
    return pass_up(status);
}

QV_Status qv_config_readXml_multiview(_xmlNode *node, _qv_config *config, QV_Bool changeSet, int *guiMessage,
                                      QV_String *error) {
    Reader r{config, guiMessage, changeSet != QV_FALSE};
    auto failed = [&](QV_Status status) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return status;
    };
    int channel1 = 0;
    int channel2 = 0;
    QV_String reason{0, nullptr};
    if (qv_xml_find_attr_int(node, "id1", &channel1, &reason) != QV_OK) {
        r.fail("Failed to find %s attribute in camera pair xml: %s", "id1", qv_string_get_charptr_or_empty(&reason));
        qv_string_finish(&reason);
        r.message(kMessageInvalidCalibration);
        return failed(QV_BAD_PARAMETER);
    }
    if (qv_xml_find_attr_int(node, "id2", &channel2, &reason) != QV_OK) {
        r.fail("Failed to find %s attribute in camera pair xml: %s", "id2", qv_string_get_charptr_or_empty(&reason));
        qv_string_finish(&reason);
        return failed(QV_BAD_PARAMETER);
    }
    qv_string_finish(&reason);
    // From 5.0 on the serial is mandatory for a camera pair, unlike for the other entities, where
    // a missing one is passed on as null.
    ChangeState state;
    read_change_state(r, node, QV_CONFIG_ADDED, &state);
    if (r.version() >= QV_CONFIG_XML_V5_0 && !state.hasSerial) {
        r.fail("Failed to find %s attribute in camera pair xml: %s", "ChangeSerial", "CameraPair");
        return failed(QV_BAD_PARAMETER);
    }
    QV_Status status =
        qv_config_add_mosaic_channel(config, channel1, channel2, state.status, state.serial_or_null(), state.restart);
    if (status != QV_OK) return failed(pass_up(status));
    // The add call returns only a status, so the id is looked up by the two channels. Calibration
    // points and the change record are addressed by this id, and a negative one means the pair was
    // not found.
    const int mosaicId = qv_config_find_mosaic_channel_id(config, channel1, channel2, QV_TRUE);
    if (mosaicId < 0) {
        r.fail("qv_config_readXml_multiview: failed to find just added mosaic channel");
        return failed(QV_BAD_PARAMETER);
    }
    // All four coordinates are required. The first bad pair ends the walk and fails the camera
    // pair, though points added before it remain in the record.
    status = each_element(node, "PointPair", [&](_xmlNode *pair) -> QV_Status {
        QV_FeaturePoint p1{};
        QV_FeaturePoint p2{};
        QV_Status result = required_int_attr(r, pair, "x1", &p1.x);
        if (result == QV_OK) result = required_int_attr(r, pair, "y1", &p1.y);
        if (result == QV_OK) result = required_int_attr(r, pair, "x2", &p2.x);
        if (result == QV_OK) result = required_int_attr(r, pair, "y2", &p2.y);
        if (result == QV_OK) result = pass_up(qv_config_add_calib_point(config, mosaicId, &p1, &p2));
        return result;
    });
    if (status == QV_OK && state.reapply())
        status = qv_config_set_mosaic_channel_changeinfo(config, mosaicId, state.status, state.serial_or_null(),
                                                         state.restart);
    return status == QV_OK ? QV_OK : failed(status);
}

QV_Status qv_config_readXml_camera_group(_xmlNode *node, _qv_config *config, QV_Bool changeSet, QV_String *error) {
    Reader r{config, nullptr, changeSet != QV_FALSE};
    int number = 0;
    // The library writes its reason straight into the reader's error, which is then copied out.
    // The group number is the key for every later call on the group.
    if (qv_xml_get_node_int(node, "number", &number, QV_TRUE, &r.error) != QV_OK) {
        if (error != nullptr) qv_string_copy_char(error, r.error_text());
        return QV_BAD_PARAMETER;
    }
    ChangeState state;
    read_change_state(r, node, QV_CONFIG_UNCHANGED, &state);
    QV_Status status = qv_config_add_group(config, number, state.status, state.serial_or_null(), state.restart);
    if (status != QV_OK) return pass_up(status);
    // A deleted group is recorded with its number only. Otherwise the name and the member cameras
    // follow, and a refused camera fails the whole document, unlike a refused selected input.
    if (!state.deleted()) {
        // A group may have no name yet (every new group starts so).
        const char *name = qv_xml_get_node_content(node, "name", QV_FALSE, nullptr);
        if (name != nullptr && name[0] != '\0') status = qv_config_set_group_name(config, number, name);
        if (status != QV_OK) return pass_up(status);
        status = each_element(node, "camera", [&](_xmlNode *camera) -> QV_Status {
            int channelId = 0;
            QV_Status result = qv_xml_get_node_int(camera, "number", &channelId, QV_TRUE, &r.error);
            if (result == QV_OK) result = pass_up(qv_config_add_group_camera(config, number, channelId));
            return result;
        });
        if (status != QV_OK) {
            if (error != nullptr) qv_string_copy_char(error, r.error_text());
            return status;
        }
    }
    // Written after the name and the cameras, so the state from the document is the final one for
    // the group.
    if (state.reapply())
        status =
            qv_config_set_camera_group_changeinfo(config, number, state.status, state.serial_or_null(), state.restart);
    return pass_up(status);
}

// ---- the document ----

namespace {

// What the integrity line says of the text.
enum class SealVerdict { kSealed, kNoMarker, kNoEndOfLine, kAltered };

// Checks the integrity line (the last line that begins with two blanks and "<MDC>") against the
// code of the text without that line. Logs nothing: it may run on a worker.
SealVerdict seal_verdict(const char *text, size_t length) {
    const std::string_view whole(text, length);
    // The search runs backwards, so if the marker occurs more than once, the last one is taken as
    // the integrity line and earlier ones are part of the checked text.
    const size_t at = whole.rfind(QV_CONFIG_XML_MDC_MARKER);
    if (at == std::string_view::npos) return SealVerdict::kNoMarker;
    const size_t end = whole.find('\n', at);
    if (end == std::string_view::npos) return SealVerdict::kNoEndOfLine;
    // The marker is 7 characters long, so the code starts at at + 7. It contains no line end, so
    // end is at least at + 7 and the subtraction cannot wrap. A line with fewer than 16 characters
    // after the marker yields a shorter piece, which the size test below refuses.
    const std::string_view stored = whole.substr(at + 7, std::min<size_t>(16, end - (at + 7)));
    QV_MdcState state;
    qv_mdc_begin(&state);
    // Covers everything before the marker and everything after the line end. With the marker at
    // offset 2, a code of 16 characters and a 6-character end tag, the line end is at 31: bytes 0
    // and 1 and those from 32 on are hashed.
    qv_mdc_update(&state, text, at);
    qv_mdc_update(&state, text + end + 1, length - end - 1);
    char code[QV_MDC_SIZE];
    qv_mdc_end(&state, code);
    return stored.size() == 16 && std::memcmp(stored.data(), code, 16) == 0 ? SealVerdict::kSealed
                                                                              : SealVerdict::kAltered;
}

// Declared ahead because start() passes it to the thread, while its body needs the complete class
// to call run().
unsigned seal_main(void *argument);

// The seal of a text, checked on a worker while the caller parses and reads the same bytes (or at
// once when no worker starts). The worker only reads the text; the verdict is taken after it ended.
class SealCheck {
public:
    // Keeps only the pointer, so the text has to stay unchanged and alive until the check is
    // destroyed.
    SealCheck(const char *text, size_t length) : text_(text), length_(length) {}
    // Waits for the worker on every way out of the caller's scope, so it cannot go on reading the
    // text or writing the verdict after either is gone.
    ~SealCheck() { join(); }
    // The worker holds the address of this object, so a copy would never receive the verdict.
    SealCheck(const SealCheck &) = delete;
    SealCheck &operator=(const SealCheck &) = delete;

    // Once this returns, a verdict is certain to come: either the worker runs, or the check has
    // been done here. If the thread was set up but could not be created, it is finished at once,
    // and join() has nothing left to do.
    void start() {
        if (qv_thread_init(&thread_, "ConfigSealCheck") == QV_OK) {
            threaded_ = qv_thread_create(&thread_, this, seal_main) == QV_OK;
            if (!threaded_) qv_thread_finish(&thread_);
        }
        if (!threaded_) run();
    }
    void run() { verdict_ = seal_verdict(text_, length_); }
    // Waits for the verdict: true when the seal holds.
    bool sealed() {
        // The verdict may be read only after the join, because the worker writes it without a
        // lock.
        join();
        return verdict_ == SealVerdict::kSealed;
    }
    // Gives sealed() the plain function form with an untyped argument that qv_log_hold_begin
    // takes; the argument must be the SealCheck itself.
    static QV_Bool decide(void *check) { return static_cast<SealCheck *>(check)->sealed() ? QV_TRUE : QV_FALSE; }
    // The verdict as the reader reports it: the messages, the user message and the status.
    QV_Status finish(int *guiMessage) {
        join();
        switch (verdict_) {
            case SealVerdict::kSealed:
                return QV_OK;
            case SealVerdict::kNoMarker:
                qv_log(QV_LOG_ERROR, "Failed to find MDC tag in xml configuration");
                return QV_BAD_PARAMETER;
            case SealVerdict::kNoEndOfLine:
                qv_log(QV_LOG_ERROR, "Failed to find EOL of MDC line in configuration");
                return QV_BAD_PARAMETER;
            case SealVerdict::kAltered:
                break;
        }
        qv_log(QV_LOG_WARNING, "qv_config_readXml: MDC mismatch. Cannot load config file");
        // Only a code that does not match gets the user message. A missing marker or line end is
        // logged and returned as QV_BAD_PARAMETER, with the user message left as it was.
        if (guiMessage != nullptr) *guiMessage = kMessageAltered;
        return QV_EXTERNAL_ERROR;
    }

private:
    // May be called repeatedly: the flag is cleared after the first wait, so sealed(), finish()
    // and the destructor can follow one another without finishing the thread twice.
    void join() {
        if (threaded_) qv_thread_finish(&thread_);
        threaded_ = false;
    }
    const char *text_;
    size_t length_;
    // Starts as refused, so a check that never ran cannot be taken for a seal that holds.
    SealVerdict verdict_ = SealVerdict::kAltered;
    QV_Thread thread_;
    bool threaded_ = false;
};

unsigned seal_main(void *argument) {
    static_cast<SealCheck *>(argument)->run();
    return 0;
}

// Owns the parsed tree and frees it on each return. The nodes and text pointers used by the
// readers point into this tree and must not be kept beyond it.
struct Document {
    _xmlDoc *doc = nullptr;
    ~Document() { qv_xml_free_doc(doc); }
};

// Checks the root and version, then reads the families in a fixed order: settings, devices,
// streams with their channels, camera pairs, groups and finally the selected inputs. The first
// failure skips all that follow.
QV_Status read_document(Reader &r, _xmlNode *root) {
    if (!qv_xml_is_element(root, "VideoConfig")) {
        qv_log(QV_LOG_ERROR, "Root node: expected='%s', actual='%s'", "VideoConfig",
               root != nullptr ? qv_xml_node_name(root) : "");
        return QV_BAD_PARAMETER;
    }
    const char *versionText = qv_xml_find_attr_content(root, "version", nullptr);
    if (versionText == nullptr) {
        qv_log(QV_LOG_ERROR, "Failed to find version attribute in xml");
        return QV_BAD_PARAMETER;
    }
    unsigned version = 0;
    if (!qv_config_parse_version(versionText, &version)) {
        qv_log(QV_LOG_ERROR, "Failed to parse version from '%s'", versionText);
        return QV_BAD_PARAMETER;
    }
    // Stored before anything else is read, because every version gate in the entity readers looks
    // at the record. It is stored even for a newer document that is refused just below.
    qv_config_set_version(r.config, static_cast<int>(version));
    // Versions compare as plain numbers: against this program's 5.24, which is 0x0518, a document
    // of 5.25 is 0x0519 and is refused, while older ones go on and are handled by the gates.
    if (version > qv_config_get_xml_version()) {
        qv_log(QV_LOG_ERROR, "Configuration version 0x%x is newer than this program's version 0x%x", version,
               qv_config_get_xml_version());
        r.message(kMessageNewerVersion);
        return QV_OLD_CONFIG_VERSION;
    }
    // The families, each the first found depth-first under the root, in one walk.
    enum { kSettings, kDevices, kMultiView, kGroups, kFamilies };
    const char *const names[kFamilies] = {"ServerSettings", "devices", "MultiView", "CameraGroups"};
    _xmlNode *family[kFamilies];
    qv_xml_find_nodes(root, names, kFamilies, family);
    // Below 5.0 there is no ServerSettings element and the settings are looked up from the root.
    // Later a missing element is a failure for a whole configuration, whereas a change set simply
    // goes on without settings.
    _xmlNode *settings = root;
    if (version >= QV_CONFIG_XML_V5_0) {
        settings = family[kSettings];
        if (settings == nullptr && !r.changeSet) {
            r.fail("Failed to find ServerSettings xml node");
            return QV_BAD_PARAMETER;
        }
        const char *serial =
            settings != nullptr ? qv_xml_get_node_content(settings, "ChangeSerial", QV_FALSE, nullptr) : nullptr;
        if (serial != nullptr) {
            QV_Status status = qv_config_set_change_serial(r.config, serial);
            if (status != QV_OK) return pass_up(status);
        }
    }
    QV_Status status = settings != nullptr ? read_settings(r, settings) : QV_OK;
    if (status == QV_OK && version >= QV_CONFIG_XML_V5_1)
        status = each_element(family[kDevices], "device", [&](_xmlNode *device) -> QV_Status {
            return qv_config_readXml_device(device, r.config, r.changeSet, &r.error);
        });
    // Streams come after the devices that their device maps name by id, and before the camera
    // pairs and groups, which name channels by id.
    if (status == QV_OK)
        status = each_element(root, "VideoStream", [&](_xmlNode *stream) -> QV_Status {
            return qv_config_readXml_videostream(stream, r.config, r.changeSet, r.guiMessage, &r.error);
        });
    if (status == QV_OK && version >= QV_CONFIG_XML_V5_2)
        status = each_element(family[kMultiView], "CameraPair", [&](_xmlNode *pair) -> QV_Status {
            return qv_config_readXml_multiview(pair, r.config, r.changeSet, r.guiMessage, &r.error);
        });
    if (status == QV_OK && version >= QV_CONFIG_XML_V5_3)
        status = each_element(family[kGroups], "cameraGroup", [&](_xmlNode *group) -> QV_Status {
            return qv_config_readXml_camera_group(group, r.config, r.changeSet, &r.error);
        });
    // Read last, after the streams have brought in the channels that the selection refers to.
    // Whatever status the reader returned is reported as QV_EXTERNAL_ERROR.
    if (status == QV_OK && settings != nullptr &&
        qv_config_readXml_selected_inputs(settings, r.config, &r.error) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Failed to read SelectedInputs xml node");
        status = QV_EXTERNAL_ERROR;
    }
    return status;
}

}  // namespace

namespace {

// Parses and reads the text; with a seal given, the seal's verdict is taken once the text is parsed,
// before anything is read from it.
QV_Status parse_and_read(const char *text, size_t length, _qv_config *config, int *guiMessage, QV_Bool changeSet,
                         SealCheck *seal) {
    Document document;
    // The cast keeps the length intact because read_xml has already refused texts longer than
    // INT32_MAX.
    document.doc = qv_xml_parse_memory_compact(text, static_cast<int>(length), QV_FALSE, QV_FALSE);
    // The verdict comes before the parse result is looked at, so a document that is both altered
    // and unparsable is reported as altered only. Returning here also leaves the record untouched.
    if (seal != nullptr) {
        QV_Status status = seal->finish(guiMessage);
        if (status != QV_OK) return status;
    }
    if (document.doc == nullptr) {
        qv_xml_report_parse_error(text, static_cast<int>(length), QV_TRUE);
        return QV_EXTERNAL_ERROR;
    }
    Reader r{config, guiMessage, changeSet != QV_FALSE};
    QV_Status status = read_document(r, qv_xml_doc_root(document.doc));
    if (status != QV_OK) {
        // Refusals by the record and the failures that log for themselves leave no text, so this
        // line appears only when a reader gave a reason. The next one logs the size and never the
        // content.
        if (qv_string_get_length(&r.error) > 0)
            qv_log(QV_LOG_ERROR, "Failed to parse configuration: %s", r.error_text());
        qv_log(QV_LOG_INFO, "Config XML of %zu bytes not loaded", length);
    }
    return status;
}

// The reader; discardable: the caller drops the record when the read fails.
QV_Status read_xml(const char *text, _qv_config *config, int *guiMessage, QV_Bool checkMdc, QV_Bool changeSet,
                   bool discardable) {
    // Cleared before the first check, so the caller can read it after any failure, including a bad
    // parameter.
    if (guiMessage != nullptr) *guiMessage = 0;
    if (text == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_readXml: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const size_t length = std::strlen(text);
    if (length > INT32_MAX) {
        qv_log(QV_LOG_ERROR, "qv_config_readXml: document of %zu bytes is too large", length);
        return QV_BAD_PARAMETER;
    }
    if (!checkMdc) return parse_and_read(text, length, config, guiMessage, changeSet, nullptr);
    // The seal is checked on a worker beside the parse; a document it refuses is reported as such
    // and nothing else of it.
    SealCheck seal(text, length);
    seal.start();
    // A record that must survive a failure takes the strict order: parse, wait for the verdict,
    // then read. The parse overlaps with the check, but nothing is written to the record unless
    // the seal holds.
    if (!discardable) return parse_and_read(text, length, config, guiMessage, changeSet, &seal);
    // A record that is dropped on failure may be read before the verdict: what the reading logs
    // and tells the user waits for it.
    struct HeldLog {  // the lines go out however the reading ends, unless the seal is refused
        // Holds log lines back from construction to destruction. The destructor ends the hold on
        // every exit from the scope, so it cannot be left open.
        explicit HeldLog(SealCheck *check) { qv_log_hold_begin(SealCheck::decide, check); }
        ~HeldLog() { qv_log_hold_end(write ? QV_TRUE : QV_FALSE); }
        bool write = true;
    };
    // The reader's user message is kept here first. It reaches the caller only once the seal held;
    // otherwise finish() decides what the user is told.
    int message = 0;
    bool sealed = false;
    QV_Status status = QV_OK;
    {
        // The scope matters: it ends the hold before finish() logs its own reason, which would
        // otherwise be held and thrown away with the rest. Declared after the seal, it also never
        // outlives the check it refers to.
        HeldLog held(&seal);
        // Passes no seal, so the record is filled while the worker may still be checking. The
        // verdict is taken right after this call.
        status = parse_and_read(text, length, config, &message, changeSet, nullptr);
        sealed = seal.sealed();
        held.write = sealed;
    }
    // By now the record may be partly or wholly filled from a refused document. The status
    // returned here is never QV_OK, and the caller must drop the record.
    if (!sealed) return seal.finish(guiMessage);
    if (guiMessage != nullptr) *guiMessage = message;
    return status;
}

}  // namespace

QV_Status qv_config_readXml(const char *text, _qv_config *config, int *guiMessage, QV_Bool checkMdc,
                            QV_Bool changeSet) {
    // The strict form: with checkMdc set, a document whose seal is refused leaves the record as it
    // was. A failure during the reading itself can still leave it partly filled.
    return read_xml(text, config, guiMessage, checkMdc, changeSet, false);
}

QV_Status qv_config_readXml_discardable(const char *text, _qv_config *config, int *guiMessage, QV_Bool checkMdc,
                                        QV_Bool changeSet) {
    // Only for callers that throw the record away on any status other than QV_OK. The difference
    // from qv_config_readXml shows only with checkMdc set, when reading and checking overlap.
    return read_xml(text, config, guiMessage, checkMdc, changeSet, true);
}
