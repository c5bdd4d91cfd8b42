// Readers of the frame, object, event, zone-item and time-zone messages, and the texts
// the message writers put into them.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "config/ConfigChannel.h"
#include "config/XmlTools.h"
#include "domain/EventBase.h"
#include "domain/ObjectClass.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVSocket.h"
#include "runtime/QVstring.h"
#include "server/QVFrameObject.h"
#include "server/QVXmlParse.h"
#include "server/ServerInternal.h"

// Turns XML message bodies into message structs, zones and time-zone settings, and builds short
// texts for outgoing messages. A reader checks its pointers, parses the body into a guarded
// document, finds its element by name and reads the values in order, stopping at the first
// failure, which is logged with the body. Event and frame-list readers share one object-block
// reader; event and zone-item readers share one zone reader. An event owns its object and zone
// arrays, so it must be initialised before first use and finished afterwards. Object records are
// moved by raw reallocation, hence the assertion that they are trivial.
static_assert(std::is_trivial_v<QV_EventMessageObject>);

namespace {

// Parses a body (a NUL after its text is not part of it); null when it does not parse.
_xmlDoc *parse_body(const char *body, int length) {
    // Drops at most one NUL. The length test comes first, so an empty body is never indexed at -1,
    // and a body holding just a NUL shrinks to length 0 and gives null without reaching the
    // parser.
    if (length > 0 && body[length - 1] == '\0') --length;
    return length > 0 ? qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE) : nullptr;
}

// Passes a null document through as a null node, so callers need one test for both a body that did
// not parse and an element that is absent.
_xmlNode *find_in(const QV_XmlDocGuard &doc, const char *name) {
    return doc.get() != nullptr ? qv_xml_find_node(qv_xml_doc_root(doc.get()), name) : nullptr;
}

// Call it while the holder still has the text of the failing step; the body is logged as well, so
// the message can be matched to the reason.
void log_failure(const char *what, const QV_StringHolder &error, const char *body, int length) {
    qv_log(QV_LOG_ERROR, "Failed to parse %s : %s", what, error.text());
    qv_server_log_xml_message(QV_LOG_ERROR, nullptr, body, length);
}

void set_error(QV_StringHolder &error, const char *text) {
    qv_string_copy_char(error.get(), text);
}

// Reads attributes of one element in order; the first failure stops the rest.
class Attributes {
public:
    // Keeps plain pointers to the node and the error string and owns neither, so the document
    // guard and the string holder must outlive the reader.
    Attributes(_xmlNode *node, QV_String *error) : node_(node), error_(error) {}
    Attributes &integer(const char *name, int *out) {
        // Once one read has failed, later calls in the chain do nothing: their targets keep the
        // values they had, and the error string still describes the first failure.
        if (status_ == QV_OK) status_ = qv_xml_find_attr_int(node_, name, out, error_);
        return *this;
    }
    Attributes &real(const char *name, double *out) {
        if (status_ == QV_OK) status_ = qv_xml_find_attr_double(node_, name, out, error_);
        return *this;
    }
    Attributes &time(const char *name, QV_Time *out) {
        if (status_ == QV_OK) status_ = qv_xml_find_attr_timestamp(node_, name, out, error_);
        return *this;
    }
    // Ask for this after the last read in a chain; the readers return the object itself, so a
    // failure shows up nowhere else.
    QV_Status status() const { return status_; }

private:
    _xmlNode *node_;
    QV_String *error_;
    QV_Status status_ = QV_OK;
};

// Finds the message's element or logs its absence.
_xmlNode *message_element(const QV_XmlDocGuard &doc, const char *name) {
    _xmlNode *node = find_in(doc, name);
    // The message is logged just when a document exists, so a body that did not parse is not also
    // reported as lacking the element.
    if (node == nullptr && doc.get() != nullptr) qv_log(QV_LOG_ERROR, "No %s XML element", name);
    return node;
}

// One attribute-only message: parse, find, read, and log a failure.
template <typename Read>
QV_Status read_attributes(const char *body, int length, const char *element, const char *what, Read &&read) {
    // The lambda gives the guard and the holder a scope inside the try block, so both are
    // destroyed on every way out, an allocation failure included.
    return guarded([&]() -> QV_Status {
        QV_XmlDocGuard doc(parse_body(body, length));
        _xmlNode *node = message_element(doc, element);
        if (node == nullptr) return QV_BAD_PARAMETER;
        QV_StringHolder error;
        Attributes attributes(node, error.get());
        // The callback writes straight into the caller's message. After a failure the attributes
        // read before the bad one stay set, so callers must test the status before they use the
        // message.
        read(attributes);
        if (attributes.status() != QV_OK) {
            log_failure(what, error, body, length);
            return QV_BAD_PARAMETER;
        }
        return QV_OK;
    });
}

// Runs a reader; exhausted memory becomes status 2.
template <typename Read>
QV_Status guarded(Read &&read) {
    // Vectors used by the readers report exhausted memory by throwing. Catching it here keeps that
    // exception from leaving the public functions, which report by status; exceptions of other
    // types pass through.
    try {
        return read();
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Hands the condition back, so a caller can log and leave in a single if. The name identifies the
// caller, because the logged line number is the one in this helper.
bool null_parameter(const char *name, bool missing) {
    if (missing) qv_log_at(QV_LOG_ERROR, __FILE__, __LINE__, "%s: NULL parameter", name);
    return missing;
}

// The points of a "points" child: each "point" with x and y.
QV_Status read_points(_xmlNode *parent, std::vector<int> *xs, std::vector<int> *ys, QV_String *error) {
    // A missing "points" element is an error, but one without any "point" succeeds and leaves both
    // vectors as they came. Callers for whom points are optional must look for the element first.
    _xmlNode *points = qv_xml_find_child(parent, "points");
    if (points == nullptr) {
        qv_string_copy_char(error, "No points XML element");
        return QV_BAD_PARAMETER;
    }
    for (_xmlNode *point = qv_xml_find_child(points, "point"); point != nullptr;
         point = qv_xml_next_sibling(point, "point")) {
        int x = 0;
        int y = 0;
        QV_Status status = Attributes(point, error).integer("x", &x).integer("y", &y).status();
        if (status != QV_OK) return status;
        // Both coordinates are appended only after both were read, so the two vectors keep equal
        // lengths and index i means the same point in each. read_zone relies on this when it
        // passes a single count.
        xs->push_back(x);
        ys->push_back(y);
    }
    return QV_OK;
}

// A zone block: zoneID, zoneType with type, points, and when present isGround, zoneName and
// a map with its name and points.
QV_Status read_zone(_xmlNode *node, QV_Zone **out, QV_String *error) {
    // Gathers all parts into locals first and creates the zone last, so the early returns have
    // nothing to release. The output pointer is written only on success, and the caller must then
    // finish the zone.
    int id = 0;
    int type = 0;
    QV_Status status = qv_xml_get_node_int(node, "zoneID", &id, QV_TRUE, error);
    if (status == QV_OK) status = qv_xml_get_node_attr_int(node, "zoneType", "type", &type, error);
    std::vector<int> xs;
    std::vector<int> ys;
    if (status == QV_OK) status = read_points(node, &xs, &ys, error);
    if (status != QV_OK) return status;
    int isGround = 0;
    // The element is looked up first because it is optional: when absent, the flag stays 0,
    // whereas one that is present but unreadable fails the whole zone.
    if (qv_xml_find_child(node, "isGround") != nullptr) {
        status = qv_xml_get_node_yesno(node, "isGround", &isGround, error);
        if (status != QV_OK) return status;
    }
    QV_ZoneMapLink link;
    // Clearing first means a zone without a map keeps count 0 and an empty name, which the later
    // test takes to mean that there is no link to set.
    qv_zone_map_link_clear(&link);
    if (_xmlNode *map = qv_xml_find_child(node, "map")) {
        const char *name = qv_xml_find_attr_content(map, "name", error);
        if (name == nullptr) return QV_BAD_PARAMETER;
        // Equality is refused too, because the copy needs one more byte for the NUL: a 32-byte
        // field would take names of up to 31 bytes. The strcpy below depends on this check.
        if (std::strlen(name) >= sizeof link.name) {
            qv_string_copy_char(error, "Map name too long");
            return QV_BAD_PARAMETER;
        }
        std::strcpy(link.name, name);
        std::vector<int> mx;
        std::vector<int> my;
        // A map may consist of a name alone, so its points are read only if the element is there;
        // calling read_points without this test would turn a missing list into an error.
        if (qv_xml_find_child(map, "points") != nullptr) {
            status = read_points(map, &mx, &my, error);
            if (status != QV_OK) return status;
        }
        // Must come before the copy loop, which writes into the fixed array of the link. A list of
        // exactly QV_ZONE_MAP_POINTS entries is still accepted.
        if (mx.size() > QV_ZONE_MAP_POINTS) {
            qv_string_copy_char(error, "Too many map points");
            return QV_BAD_PARAMETER;
        }
        link.count = static_cast<int>(mx.size());
        for (int i = 0; i < link.count; ++i) link.points[i] = {mx[i], my[i]};
    }
    QV_Zone *zone = nullptr;
    status = qv_zone_init(&zone, type, id, xs.data(), ys.data(), static_cast<int>(xs.size()));
    if (status != QV_OK) {
        qv_string_copy_char(error, "Invalid zone");
        return status;
    }
    qv_zone_set_is_ground(zone, isGround);
    // Either a point or a non-empty name is enough to set the link. A map with an empty name and
    // no points is treated like no map at all.
    if (link.count > 0 || link.name[0] != '\0') status = qv_zone_set_map_link(zone, &link);
    const char *name = qv_xml_get_node_content(node, "zoneName", QV_FALSE, nullptr);
    // The name is optional, so no error string is passed and an absent or empty one is skipped.
    // The status test keeps a failed map link from being overwritten by a successful name call.
    if (status == QV_OK && name != nullptr && name[0] != '\0') status = qv_zone_set_name(zone, name);
    if (status != QV_OK) {
        // From creation until the output is assigned, this function is the zone's only owner, so a
        // failed setter has to release it here.
        qv_zone_finish(&zone);
        qv_string_copy_char(error, "Invalid zone");
        return status;
    }
    *out = zone;
    return QV_OK;
}

// An object block: trackID, objectClass with type, boundingBox, the flags isValid, occluded
// and drawEllipse, and the ellipse's center and icov. Events may leave out the flags and the
// ellipse (complete false).
QV_Status read_object_block(_xmlNode *node, QV_EventMessageObject *object, bool complete, QV_String *error) {
    *object = QV_EventMessageObject{};
    // Set before the flags are read, so an event object without "isValid" counts as valid, while
    // absent "occluded" and "drawEllipse" stay 0 from the reset above.
    object->valid = 1;
    auto missing = [error](const char *text) {
        qv_string_copy_char(error, text);
        return QV_BAD_PARAMETER;
    };
    // With complete true, the three flags and the ellipse are required as well; trackID,
    // objectClass and boundingBox are needed in both modes. On failure the record may be partly
    // filled and should be dropped.
    QV_Status status = qv_xml_get_node_int(node, "trackID", &object->trackId, QV_TRUE, error);
    if (status != QV_OK) return status;
    _xmlNode *objectClass = qv_xml_find_child(node, "objectClass");
    if (objectClass == nullptr) return missing("No objectClass XML element");
    status = qv_xml_find_attr_int(objectClass, "type", &object->objectClass, error);
    if (status != QV_OK) return status;
    _xmlNode *box = qv_xml_find_child(node, "boundingBox");
    if (box == nullptr) return missing("No boundingBox XML element");
    status = Attributes(box, error)
                 .integer("left", &object->box.left)
                 .integer("right", &object->box.right)
                 .integer("top", &object->box.top)
                 .integer("bottom", &object->box.bottom)
                 .status();
    // The two arrays run in parallel: flags[i] receives the element called names[i], so a new flag
    // needs an entry at the same place in both and a higher loop bound.
    int *flags[] = {&object->valid, &object->occluded, &object->drawEllipse};
    const char *names[] = {"isValid", "occluded", "drawEllipse"};
    // The loop also starts from the bounding box status: if a side could not be read, no flag is
    // tried and the return below passes that failure on.
    for (int i = 0; i < 3 && status == QV_OK; ++i)
        if (complete || qv_xml_find_child(node, names[i]) != nullptr)
            status = qv_xml_get_node_bool(node, names[i], flags[i], error);
    if (status != QV_OK) return status;
    _xmlNode *ellipse = qv_xml_find_child(node, "ellipse");
    // Only a wholly absent ellipse is excused, and only for events. One that is present must have
    // both center and icov, whatever the mode.
    if (ellipse == nullptr && !complete) return QV_OK;
    // With complete true and no ellipse, center becomes null without touching the null node, so
    // that case ends in the same error as an ellipse without a center.
    _xmlNode *center = ellipse != nullptr ? qv_xml_find_child(ellipse, "center") : nullptr;
    if (center == nullptr) return missing("No ellipse center XML element");
    _xmlNode *icov = qv_xml_find_child(ellipse, "icov");
    if (icov == nullptr) return missing("No ellipse icov XML element");
    status = Attributes(center, error)
                 .integer("x", &object->ellipse.centerX)
                 .integer("y", &object->ellipse.centerY)
                 .status();
    if (status != QV_OK) return status;
    return Attributes(icov, error)
        .real("xx", &object->ellipse.icovXX)
        .real("xy", &object->ellipse.icovXY)
        .real("yy", &object->ellipse.icovYY)
        .status();
}

}  // namespace

// ---- Object messages ----

QV_Status qv_xml_parse_objinfo(const char *body, int length, QV_ObjectMessage *message) {
    if (null_parameter("qv_xml_parse_objinfo", body == nullptr || message == nullptr)) return QV_BAD_PARAMETER;
    // Runs before parsing, so a body that fails early leaves the message in its initial state. If
    // "objectClass" cannot be read, for instance, channelId up to icovYY have been read, but
    // validated and the fields after it keep their initial values.
    qv_object_message_init(message);
    return read_attributes(body, length, "cctvobject", "cctv object", [&](Attributes &a) {
        a.integer("channelId", &message->channelId)
            .time("timecode", &message->time)
            .integer("objectId", &message->objectId)
            .integer("ellipseCenterX", &message->ellipseCenterX)
            .integer("ellipseCenterY", &message->ellipseCenterY)
            .real("ellipseIcovXX", &message->icovXX)
            .real("ellipseIcovXY", &message->icovXY)
            .real("ellipseIcovYY", &message->icovYY)
            .integer("objectClass", &message->objectClass)
            .integer("validated", &message->validated)
            .integer("occluded", &message->occluded)
            .integer("drawEllipse", &message->drawEllipse)
            .integer("bboxLeft", &message->bboxLeft)
            .integer("bboxTop", &message->bboxTop)
            .integer("bboxRight", &message->bboxRight)
            .integer("bboxBottom", &message->bboxBottom);
    });
}

// Fills the same message type as qv_xml_parse_objinfo, but reads just the channel and the time.
// The frameComplete flag tells the two apart for whoever handles the message.
QV_Status qv_xml_parse_frame_complete(const char *body, int length, QV_ObjectMessage *message) {
    if (null_parameter("qv_xml_parse_frame_complete", body == nullptr || message == nullptr)) return QV_BAD_PARAMETER;
    qv_object_message_init(message);
    QV_Status status = read_attributes(body, length, "cctvFrameComplete", "cctvFrameComplete object", [&](Attributes &a) {
        a.integer("channelId", &message->channelId).time("timecode", &message->time);
    });
    // Set only after success, so a message that could not be read is never marked as the end of a
    // frame.
    if (status == QV_OK) message->frameComplete = 1;
    return status;
}

// The reset to zeros happens before the body is parsed, so values from an earlier use of the
// message cannot survive a failed read.
QV_Status qv_xml_parse_objtype(const char *body, int length, QV_ObjectTypeMessage *message) {
    if (null_parameter("qv_xml_parse_objtype", body == nullptr || message == nullptr)) return QV_BAD_PARAMETER;
    *message = QV_ObjectTypeMessage{};
    return read_attributes(body, length, "cctvObjectType", "cctvObjectType object", [&](Attributes &a) {
        a.integer("channelId", &message->channelId)
            .integer("objectId", &message->objectId)
            .integer("typeId", &message->typeId)
            .integer("valid", &message->valid)
            .integer("confidence", &message->confidence);
    });
}

QV_Status qv_xml_parse_objloc(const char *body, int length, QV_ObjectLocationMessage *message) {
    if (null_parameter("qv_xml_parse_objloc", body == nullptr || message == nullptr)) return QV_BAD_PARAMETER;
    *message = QV_ObjectLocationMessage{};
    return read_attributes(body, length, "cctvObjectLocation", "cctvObjectLocation object", [&](Attributes &a) {
        a.integer("channelId", &message->channelId)
            .time("timecode", &message->time)
            .integer("objectId", &message->objectId)
            .integer("centerX", &message->centerX)
            .integer("centerY", &message->centerY)
            .integer("sizeX", &message->sizeX)
            .integer("sizeY", &message->sizeY);
    });
}

// ---- Events ----

void qv_event_message_init(QV_EventMessage *event) {
    // Overwrites the pointers without releasing what they refer to. Use it on fresh memory; for an
    // event that may own objects or zones, call qv_event_message_finish instead.
    if (event == nullptr) return;
    std::memset(event, 0, sizeof *event);
}

void qv_event_message_finish(QV_EventMessage *event) {
    if (event == nullptr) return;
    if (event->objects != nullptr) qv_free(event->objects);
    // Each zone is a separate clone and has to be finished before the array holding the pointers
    // is freed. The object records are plain values and go with their array.
    for (int i = 0; i < event->numZones; ++i) qv_zone_finish(&event->zones[i]);
    if (event->zones != nullptr) qv_free(event->zones);
    // Zeroing the pointers and counts makes a second finish harmless and leaves the event ready to
    // be filled again.
    qv_event_message_init(event);
}

QV_Status qv_event_message_add_object(QV_EventMessage *event, const QV_EventMessageObject *object) {
    if (event == nullptr || object == nullptr) {
        QV_NULL_PARAMETER("qv_event_message_add_object");
        return QV_BAD_PARAMETER;
    }
    const size_t size = sizeof(QV_EventMessageObject);
    // The array grows by one record per call, and qv_realloc is given the old and the new size in
    // bytes: with two objects stored, it goes from 2 * size to 3 * size.
    void *grown = qv_realloc(event->objects, size * event->numObjects, size * (event->numObjects + 1));
    // The result is held in a local until it has been tested, so a failed growth changes neither
    // the event's pointer nor its count.
    if (grown == nullptr) return QV_OUT_OF_MEMORY;
    event->objects = static_cast<QV_EventMessageObject *>(grown);
    // The count is raised together with the write, so it always equals the number of filled
    // records, which finish and the next growth depend on.
    event->objects[event->numObjects++] = *object;
    return QV_OK;
}

QV_Status qv_event_message_add_zone(QV_EventMessage *event, const QV_Zone *zone) {
    if (event == nullptr || zone == nullptr) {
        QV_NULL_PARAMETER("qv_event_message_add_zone");
        return QV_BAD_PARAMETER;
    }
    // The event stores a clone, never the caller's zone, so the caller still owns its own and must
    // finish it. Cloning first means the array is not touched when the clone fails.
    QV_Zone *copy = nullptr;
    QV_Status status = qv_zone_clone(zone, &copy);
    if (status != QV_OK) return status;
    const size_t size = sizeof(QV_Zone *);
    void *grown = qv_realloc(event->zones, size * event->numZones, size * (event->numZones + 1));
    if (grown == nullptr) {
        // The clone is not in the array yet, so qv_event_message_finish would not reach it; it
        // must be released here.
        qv_zone_finish(&copy);
        return QV_OUT_OF_MEMORY;
    }
    event->zones = static_cast<QV_Zone **>(grown);
    event->zones[event->numZones++] = copy;
    return QV_OK;
}

QV_Status qv_xml_parse_event(const char *body, int length, QV_EventMessage *event, char *eventTypeName,
                             int eventTypeNameSize) {
    // The size must be at least 1 because the name buffer is always terminated, even for a message
    // that cannot be read.
    if (null_parameter("qv_xml_parse_event", body == nullptr || event == nullptr || eventTypeName == nullptr ||
                                                 eventTypeNameSize < 1))
        return QV_BAD_PARAMETER;
    return guarded([&]() -> QV_Status {
        // Releases what an earlier parse left in the event, so the struct can be reused. It
        // follows that the caller must have initialised it: random pointers or counts would be
        // freed and walked here.
        qv_event_message_finish(event);
        eventTypeName[0] = '\0';
        QV_XmlDocGuard doc(parse_body(body, length));
        _xmlNode *node = message_element(doc, "event");
        if (node == nullptr) return QV_BAD_PARAMETER;
        QV_StringHolder error;
        QV_String *e = error.get();
        QV_Status status = QV_OK;
        _xmlNode *camera = qv_xml_find_child(node, "camera");
        if (camera == nullptr) {
            set_error(error, "No camera XML element");
            status = QV_BAD_PARAMETER;
        }
        const char *cameraName = nullptr;
        const char *shortName = nullptr;
        // From here each step runs only while the status is QV_OK, so one failure falls through to
        // the common clean-up at the end instead of returning from the middle.
        if (status == QV_OK) status = qv_xml_get_node_int(camera, "number", &event->cameraNumber, QV_TRUE, e);
        // The name is optional: a null result does not change the status, and the field stays
        // empty from the reset. Names too long for the field are cut, not refused.
        if (status == QV_OK && (cameraName = qv_xml_get_node_content(camera, "name", QV_FALSE, e)) != nullptr)
            qv_server_copy_utf8_cut(event->cameraName, sizeof event->cameraName, cameraName);
        if (status == QV_OK && (shortName = qv_xml_get_node_content(camera, "shortName", QV_FALSE, e)) != nullptr)
            qv_server_copy_utf8_cut(event->cameraShortName, sizeof event->cameraShortName, shortName);
        // The identifier may be left out and is then 0. When present, it is read as a 64-bit
        // hexadecimal number, and a bad value fails the event.
        if (status == QV_OK && qv_xml_find_child(node, "uniqueID") != nullptr)
            status = qv_xml_get_node_uint64_hex(node, "uniqueID", &event->uniqueId, e);
        if (status == QV_OK) status = qv_xml_get_node_attr_int(node, "eventType", "type", &event->eventType, e);
        if (status == QV_OK) {
            const char *name = qv_xml_get_node_content(node, "eventType", QV_FALSE, e);
            // Unlike the camera names, a type name that does not fit is refused. With a size of 8,
            // a name of 7 bytes fits and one of 8 does not, since the NUL needs its own byte.
            if (name != nullptr && std::strlen(name) >= static_cast<size_t>(eventTypeNameSize)) {
                set_error(error, "eventTypeNameSize too small");
                status = QV_BAD_PARAMETER;
            } else if (name != nullptr) {
                std::strcpy(eventTypeName, name);
            }
        }
        if (status == QV_OK) status = qv_xml_get_node_int(node, "severity", &event->severity, QV_TRUE, e);
        if (status == QV_OK) status = qv_xml_get_node_timestamp(node, "timecode", &event->time, e);
        if (status == QV_OK) {
            const char *alarm = qv_xml_get_node_content(node, "isAlarm", QV_FALSE, e);
            // Only the exact text "true" sets the flag; an absent element or another spelling,
            // such as "1" or "TRUE", gives 0 without an error.
            event->isAlarm = alarm != nullptr && std::strcmp(alarm, "true") == 0;
        }
        // The list is optional, and after an earlier failure the lookup is skipped. Objects are
        // read with complete false, so an event object may lack its flags and ellipse.
        if (_xmlNode *objects = status == QV_OK ? qv_xml_find_child(node, "objects") : nullptr) {
            for (_xmlNode *object = qv_xml_find_child(objects, "object"); object != nullptr && status == QV_OK;
                 object = qv_xml_next_sibling(object, "object")) {
                QV_EventMessageObject record;
                status = read_object_block(object, &record, false, e);
                if (status == QV_OK) status = qv_event_message_add_object(event, &record);
            }
        }
        if (_xmlNode *zones = status == QV_OK ? qv_xml_find_child(node, "zones") : nullptr) {
            for (_xmlNode *zoneNode = qv_xml_find_child(zones, "zone"); zoneNode != nullptr && status == QV_OK;
                 zoneNode = qv_xml_next_sibling(zoneNode, "zone")) {
                QV_Zone *zone = nullptr;
                status = read_zone(zoneNode, &zone, e);
                if (status == QV_OK) {
                    status = qv_event_message_add_zone(event, zone);
                    // The event has its own clone, so the zone from read_zone is finished whether
                    // or not adding it worked. It sits inside the success branch because read_zone
                    // hands out nothing on failure.
                    qv_zone_finish(&zone);
                }
            }
        }
        if (status != QV_OK) {
            log_failure("event", error, body, length);
            // Objects and zones added before the failure are released, so the caller gets an empty
            // event and an empty type name, not half a message. Logging comes first, while the
            // error text is at hand.
            qv_event_message_finish(event);
            eventTypeName[0] = '\0';
        }
        return status;
    });
}

// ---- Zone items ----

QV_Status qv_xml_parse_zoneitem(const char *body, int length, int *channelId, QV_Zone **zone) {
    if (null_parameter("qv_xml_parse_zoneitem", body == nullptr || channelId == nullptr || zone == nullptr))
        return QV_BAD_PARAMETER;
    return guarded([&]() -> QV_Status {
        *zone = nullptr;
        QV_XmlDocGuard doc(parse_body(body, length));
        _xmlNode *node = message_element(doc, "zoneItem");
        if (node == nullptr) return QV_BAD_PARAMETER;
        QV_StringHolder error;
        // Written directly to the caller's variable, so the channel may already be set when the
        // zone then fails; the status decides whether it counts.
        QV_Status status = qv_xml_find_attr_int(node, "channelID", channelId, error.get());
        _xmlNode *zoneNode = status == QV_OK ? qv_xml_find_child(node, "zone") : nullptr;
        if (status == QV_OK && zoneNode == nullptr) {
            set_error(error, "No zone XML element");
            status = QV_BAD_PARAMETER;
        }
        // On success the caller owns the zone and has to finish it. On failure the pointer stays
        // null from the reset above, which replaces any earlier pointer without finishing its
        // zone.
        if (status == QV_OK) status = read_zone(zoneNode, zone, error.get());
        if (status != QV_OK) log_failure("zoneItem", error, body, length);
        return status;
    });
}

// ---- Time zones and versions ----

QV_Status qv_xml_parse_setTimezone(const char *body, int length, CQV_TimeZoneInfo *zone) {
    if (null_parameter("qv_xml_parse_setTimezone", body == nullptr || zone == nullptr)) return QV_BAD_PARAMETER;
    return guarded([&]() -> QV_Status {
        QV_XmlDocGuard doc(parse_body(body, length));
        _xmlNode *node = message_element(doc, "setTimeZone");
        if (node == nullptr) return QV_BAD_PARAMETER;
        const char *name = qv_xml_get_node_content(node, "TZShortName", QV_TRUE, nullptr);
        if (name == nullptr) {
            qv_log(QV_LOG_ERROR, "Unable to find TZShortName in <setTimeZone>");
            return QV_BAD_PARAMETER;
        }
        QV_StringHolder error;
        int hours = 0;
        int minutes = 0;
        QV_Status status = qv_xml_get_node_int(node, "OffsetHours", &hours, QV_FALSE, error.get());
        if (status == QV_OK) status = qv_xml_get_node_int(node, "OffsetMinutes", &minutes, QV_FALSE, error.get());
        // Minutes carry no sign of their own and must be 0 to 59; the direction comes from the
        // hours alone. The zone has not been written yet, so a refused offset leaves it as it was.
        if (status == QV_OK && (hours < -24 || hours > 24 || minutes < 0 || minutes > 59)) {
            set_error(error, "Offset out of range");
            status = QV_BAD_PARAMETER;
        }
        if (status != QV_OK) {
            log_failure("setTimeZone", error, body, length);
            return status;
        }
        const char *dst = qv_xml_get_node_content(node, "isDST", QV_FALSE, nullptr);
        qv_server_copy_utf8_cut(zone->shortName, sizeof zone->shortName, name);
        // The minutes take the sign of the hours, so that both move the same way: -3 and 30 give
        // -180 - 30 = -210, not -150. With 0 hours the minutes count as east.
        const int eastMinutes = hours * 60 + (hours < 0 ? -minutes : minutes);
        // The bias is in seconds and has the opposite sign to the offset east: 5 hours 30 minutes
        // is 330 minutes and gives -19800. Daylight time is kept as a separate flag and does not
        // alter the bias.
        zone->bias = -eastMinutes * 60;
        zone->daylight = dst != nullptr && std::strcmp(dst, "true") == 0;
        return QV_OK;
    });
}

QV_Status qv_xml_parse_proc_status_tz(const char *body, int length, char *statusText, int statusTextSize,
                                      int *statusCode, QV_Time *statusTime, CQV_TimeZoneInfo *zone) {
    // At least one of the three status outputs must be given, though any of them may be null; the
    // zone is always required.
    if (null_parameter("qv_xml_parse_proc_status_tz",
                       body == nullptr || zone == nullptr ||
                           (statusText == nullptr && statusCode == nullptr && statusTime == nullptr)))
        return QV_BAD_PARAMETER;
    return guarded([&]() -> QV_Status {
        QV_XmlDocGuard doc(parse_body(body, length));
        _xmlNode *node = message_element(doc, "processingStatus");
        if (node == nullptr) return QV_BAD_PARAMETER;
        QV_StringHolder error;
        QV_Status status = QV_OK;
        _xmlNode *serverStatus = qv_xml_find_child(node, "serverStatus");
        _xmlNode *timeZone = qv_xml_find_child(node, "timeZone");
        if (serverStatus == nullptr || timeZone == nullptr) {
            set_error(error, serverStatus == nullptr ? "No serverStatus XML element" : "No timeZone XML element");
            status = QV_BAD_PARAMETER;
        }
        // The status outputs are filled before the time zone is checked, so they may hold new
        // values even if the call then fails. The zone is written only after every check has
        // passed.
        if (status == QV_OK) status = qv_xml_parse_status_node(serverStatus, statusText, statusTextSize, statusCode, statusTime);
        const char *name = nullptr;
        int offset = 0;
        if (status == QV_OK && (name = qv_xml_get_node_content(timeZone, "name", QV_TRUE, error.get())) == nullptr)
            status = QV_BAD_PARAMETER;
        if (status == QV_OK) status = qv_xml_get_node_int(timeZone, "gmtOffset", &offset, QV_TRUE, error.get());
        // This message gives its offset in minutes as one signed number, so the limit of 24 hours
        // is 1440 either way, and no separate sign rule is needed as for setTimeZone.
        if (status == QV_OK && (offset < -24 * 60 || offset > 24 * 60)) {
            set_error(error, "gmtOffset out of range");
            status = QV_BAD_PARAMETER;
        }
        if (status != QV_OK) {
            log_failure("processingStatus", error, body, length);
            return status;
        }
        const char *dst = qv_xml_get_node_content(timeZone, "inDST", QV_FALSE, nullptr);
        // Fills longName, whereas qv_xml_parse_setTimezone fills shortName; each leaves the
        // other's field as it was.
        qv_server_copy_utf8_cut(zone->longName, sizeof zone->longName, name);
        // Minutes east become seconds with the sign reversed, the same convention as in
        // qv_xml_parse_setTimezone: an offset of 60 gives -3600.
        zone->bias = -offset * 60;
        zone->daylight = dst != nullptr && std::strcmp(dst, "true") == 0;
        return QV_OK;
    });
}

QV_Status qv_xml_parse_msg_version(const char *body, int length, unsigned int *version) {
    if (null_parameter("qv_xml_parse_msg_version", body == nullptr || version == nullptr)) return QV_BAD_PARAMETER;
    return guarded([&]() -> QV_Status {
        QV_XmlDocGuard doc(parse_body(body, length));
        // Takes the root whatever its name is, so the version can be read before the kind of
        // message is known.
        _xmlNode *root = doc.get() != nullptr ? qv_xml_doc_root(doc.get()) : nullptr;
        if (root == nullptr) return QV_BAD_PARAMETER;
        const char *text = qv_xml_find_attr_content(root, "version", nullptr);
        if (text == nullptr) {
            qv_log(QV_LOG_ERROR, "Failed to find version attribute in xml");
            return QV_BAD_PARAMETER;
        }
        // Parsed into a local first, so the caller's version changes only when the text was
        // accepted.
        int value = 0;
        if (!qv_server_read_version(text, &value)) {
            qv_log(QV_LOG_ERROR, "Failed to parse version from '%s'", text);
            return QV_BAD_PARAMETER;
        }
        *version = static_cast<unsigned int>(value);
        return QV_OK;
    });
}

// Returns the start of the text if the marker is there, otherwise the last marker in the text,
// since the scan runs backwards. Markers at 0 and 10 give 0, but markers at 3 and 10 give 10. The
// result points into the caller's text.
const char *qv_xml_find_xml_start(const char *text, int length) {
    static const char kMarker[] = "<?xml";
    // Leaves out the NUL of the literal, so 5 bytes are compared and the text itself need not be
    // terminated.
    const int n = static_cast<int>(sizeof kMarker - 1);
    if (text == nullptr || length < n) return nullptr;
    if (std::memcmp(text, kMarker, n) == 0) return text;
    // Starts at the last place where the whole marker still fits, so no comparison reads past the
    // end: with length 20 that is index 15.
    for (int at = length - n; at >= 0; --at)
        if (std::memcmp(text + at, kMarker, n) == 0) return text + at;
    return nullptr;
}

// ---- Texts of the writers ----

const char *qv_getObjectTypeStr(int objectClass, int *length) {
    // The class is validated before its description is looked up, and an empty description counts
    // as a failure. The length is optional and becomes 0 on failure, so it never keeps an old
    // value beside a null text.
    const char *text = qv_object_class_is_valid(objectClass) ? qv_object_class_get_description(objectClass, 1) : nullptr;
    if (text == nullptr || text[0] == '\0') {
        qv_log(QV_LOG_ERROR, "qv_getObjectTypeStr: no text for object class %d", objectClass);
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = static_cast<int>(std::strlen(text));
    return text;
}

const char *qv_getZoneTypeStr(const QV_Zone *zone) {
    // A null zone ends in the same logged failure as a type without a name and is reported as type
    // -1.
    const char *text = zone != nullptr ? qv_zone_type_get_name(qv_zone_get_type(zone), 1) : nullptr;
    if (text == nullptr || text[0] == '\0') {
        qv_log(QV_LOG_ERROR, "qv_getZoneTypeStr: no name for the zone type %d", zone != nullptr ? zone->type : -1);
        return nullptr;
    }
    return text;
}

// Works like qv_getObjectTypeStr, but takes the length first and the type second.
const char *qv_getEventTypeStr(int *length, int eventType) {
    const char *text = qv_event_is_valid_type(eventType) ? qv_event_get_name(eventType) : nullptr;
    if (text == nullptr || text[0] == '\0') {
        qv_log(QV_LOG_ERROR, "qv_getEventTypeStr: no name for the event type %d", eventType);
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = static_cast<int>(std::strlen(text));
    return text;
}

// Builds "host:camera" from escaped parts. No size is passed, so the output buffer must hold at
// least QV_CAMERA_TEXT_SIZE bytes. A host "nvr1" with camera "Gate" gives "nvr1:Gate" and length
// 9; on failure the length is not written.
QV_Status qv_getCameraStr(const _qv_config *config, char *out, int *length, int channel) {
    if (config == nullptr || out == nullptr) {
        QV_NULL_PARAMETER("qv_getCameraStr");
        return QV_BAD_PARAMETER;
    }
    out[0] = '\0';
    char host[256];
    if (qv_socket_get_local_hostname(host, sizeof host) != 0) {
        qv_log(QV_LOG_ERROR, "Failed to get local computer name");
        return QV_SYSTEM_ERROR;
    }
    char hostText[QV_CAMERA_TEXT_PART_SIZE];
    char cameraText[QV_CAMERA_TEXT_PART_SIZE];
    const char *camera = qv_config_get_camera_name(config, channel);
    bool escaped = qv_xml_escape(sizeof hostText, hostText, host, 0) == 0;
    // A camera without a name is no error: its part stays empty and the text ends in the colon.
    // This also gives the buffer a defined value when escaping is skipped.
    cameraText[0] = '\0';
    if (escaped && camera != nullptr && camera[0] != '\0')
        escaped = qv_xml_escape(sizeof cameraText, cameraText, camera, 0) == 0;
    // A failed escape is turned into -1, so it shares the clean-up of a text that does not fit.
    // The output is emptied there, so no cut name or half an escape sequence gets out.
    const int written = escaped ? qv_snprintf(out, QV_CAMERA_TEXT_SIZE, "%s:%s", hostText, cameraText) : -1;
    if (written < 0 || written >= QV_CAMERA_TEXT_SIZE) {
        out[0] = '\0';
        qv_log(QV_LOG_ERROR, "Camera/host name too large");
        return QV_BAD_PARAMETER;
    }
    if (length != nullptr) *length = written;
    return QV_OK;
}

QV_Status qv_getIntStr(int value, char *out, int size, int *length) {
    if (out == nullptr || size < 1) {
        QV_NULL_PARAMETER("qv_getIntStr");
        return QV_BAD_PARAMETER;
    }
    const int written = qv_snprintf(out, static_cast<size_t>(size), "%d", value);
    // A result equal to the size has already lost its last character to the NUL: with size 4,
    // "123" fits, while "-123" is refused and the output emptied.
    if (written < 0 || written >= size) {
        out[0] = '\0';
        qv_log(QV_LOG_ERROR, "qv_getIntStr: output too small");
        return QV_BAD_PARAMETER;
    }
    if (length != nullptr) *length = written;
    return QV_OK;
}

// ---- Frame-object lists ----

QV_Status ParseFrameObjectList(const char *body, int length, CChannelParseInfo *store, int *cameraNum, QV_Time *time) {
    // A negative length is refused here because the marker search below forms body + length as its
    // end; the camera number and time outputs may be null.
    if (null_parameter("ParseFrameObjectList", body == nullptr || store == nullptr || length < 0))
        return QV_BAD_PARAMETER;
    return guarded([&]() -> QV_Status {
        static const char kMarker[] = "<frameObjects xmlns";
        // A byte search is done before the costly parse, so other messages leave quickly with
        // QV_NOT_FOUND and without a log entry. It needs "xmlns" to follow the element name after
        // exactly one space.
        if (qv_server_find_bytes(body, body + length, kMarker) == nullptr) return QV_NOT_FOUND;
        QV_XmlDocGuard doc(parse_body(body, length));
        _xmlNode *node = message_element(doc, "frameObjects");
        if (node == nullptr) return QV_BAD_PARAMETER;
        QV_StringHolder error;
        QV_String *e = error.get();
        int camera = 0;
        QV_Time frameTime{};
        QV_Status status = qv_xml_get_node_int(node, "cameraNum", &camera, QV_TRUE, e);
        if (status == QV_OK) status = qv_xml_get_node_timestamp(node, "timecode", &frameTime, e);
        _xmlNode *objects = status == QV_OK ? qv_xml_find_child(node, "objects") : nullptr;
        if (status == QV_OK && objects == nullptr) {
            set_error(error, "No objects XML node");
            status = QV_BAD_PARAMETER;
        }
        // Objects are collected here and handed to the store in one call at the end, so a bad
        // object anywhere in the list means that none of the frame is added.
        std::vector<QV_FrameObject> frame;
        for (_xmlNode *object = objects != nullptr ? qv_xml_find_child(objects, "object") : nullptr;
             object != nullptr && status == QV_OK; object = qv_xml_next_sibling(object, "object")) {
            QV_EventMessageObject block;
            // Passing complete true makes the flags and the ellipse mandatory, unlike in events,
            // so every field copied below comes from the message and not from a default.
            status = read_object_block(object, &block, true, e);
            if (status != QV_OK) break;
            QV_FrameObject item{};
            item.objectId = block.trackId;
            item.objectClass = block.objectClass;
            // Objects carry no time of their own in this message; each gets the time of the frame,
            // the same value that is passed to the store.
            item.time = frameTime;
            item.ellipse = block.ellipse;
            item.left = block.box.left;
            item.top = block.box.top;
            item.right = block.box.right;
            item.bottom = block.box.bottom;
            item.occluded = block.occluded;
            item.valid = block.valid;
            item.drawEllipse = block.drawEllipse;
            frame.push_back(item);
        }
        if (status != QV_OK) {
            log_failure("frameObjects", error, body, length);
            return status;
        }
        // An empty list is still passed on with count 0, so the store learns of a frame without
        // objects.
        status = store->AddFrameObjects(camera, &frameTime, frame.data(), static_cast<int>(frame.size()));
        if (status != QV_OK) return status;
        // The optional outputs are written only after the store has accepted the frame, so on any
        // failure they keep their old values.
        if (cameraNum != nullptr) *cameraNum = camera;
        if (time != nullptr) *time = frameTime;
        return QV_OK;
    });
}
