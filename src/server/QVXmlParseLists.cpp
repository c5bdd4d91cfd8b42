// Settings and registry lists from the server: database and DVR administration settings, supported zones,
// supported events and product editions.
#include <cstdarg>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "config/SystemConfig.h"
#include "config/XmlTools.h"
#include "domain/EventBase.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneType.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVNumberText.h"
#include "server/QVXmlParse.h"
#include "server/ServerInternal.h"

namespace {

// Reason texts that are not constants live here until the next reader of the thread.
thread_local std::string t_reason;

// What went wrong in one reader: a constant reason and/or the element-reading error.
struct Report {
    // Kept as a bare pointer, so only text that outlives the report, such as a string literal, may
    // go in here.
    const char *constant = nullptr;
    // Filled either by failf or by the XML helpers, which receive error.get() and describe the
    // missing or unreadable element themselves.
    QV_StringHolder error;

    // Returns the status along with storing the text so that a reader can leave with a single
    // return statement. The first failure ends the reading, so a later one does not overwrite it.
    QV_Status fail(const char *reason) {
        constant = reason;
        return QV_BAD_PARAMETER;
    }
    // The format is argument 2 and the values start at 3 because the hidden object pointer counts
    // as argument 1.
    QV_Status failf(const char *format, ...) QV_PRINTF_FORMAT(2, 3) {
        // Formatting is bounded by this buffer, so a long element name from the server cannot make
        // the reason text grow without limit.
        char text[256];
        va_list args;
        va_start(args, format);
        qv_vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // Running out of memory is not reported as a parse failure. The exception travels up to
        // the public function, which turns it into QV_OUT_OF_MEMORY.
        if (qv_string_copy_char(error.get(), text) != QV_OK) throw std::bad_alloc();
        return QV_BAD_PARAMETER;
    }
};

// Logs a failure and hands back its reason.
QV_Status conclude(const char *root, QV_Status status, Report &report, const char **reason) {
    // Cleared before anything that can throw: if copying the text below runs out of memory, the
    // caller is left with null and not with a stale pointer.
    if (reason != nullptr) *reason = nullptr;
    if (status == QV_OK) return QV_OK;
    qv_log(QV_LOG_ERROR, "Failed to parse %s: %s %s", root, report.constant != nullptr ? report.constant : "",
           report.error.text());
    if (reason != nullptr) {
        // A constant wins when both texts are present. The log line above prints both, so the
        // element error is still recorded there.
        if (report.constant != nullptr) {
            *reason = report.constant;
        } else if (!report.error.empty()) {
            // The text belongs to the Report, which is destroyed when the public function returns.
            // The thread's own copy is what keeps the pointer valid for the caller, until the next
            // failure with such a text replaces it.
            t_reason = report.error.text();
            *reason = t_reason.c_str();
        }
    }
    return status;
}

// The body's element of that name; null with the reason in the report.
_xmlNode *open_root(_xmlDoc *doc, const char *root, const char *missing, Report &report) {
    // A null document means that the body could not be parsed at all. It gets its own reason,
    // separate from well-formed XML that lacks the expected element.
    if (doc == nullptr) {
        report.fail("Bad XML Post Data");
        return nullptr;
    }
    _xmlNode *node = qv_xml_find_node(qv_xml_doc_root(doc), root);
    if (node == nullptr) report.fail(missing);
    return node;
}

// A count of a list: refused when negative, capped with a warning.
QV_Status read_count(_xmlNode *parent, const char *name, int cap, int *count, Report &report) {
    // The helper writes its own explanation into the report, so no further text is added here.
    if (qv_xml_get_node_int(parent, name, count, QV_TRUE, report.error.get()) != QV_OK) return QV_BAD_PARAMETER;
    // Counts end up as array and vector sizes, where a negative number converted to an unsigned
    // size would become enormous.
    if (*count < 0) return report.failf("Negative %s (%d) refused", name, *count);
    // The capped value replaces the server's number in every later check. With a cap of 4096, a
    // list announcing 5000 zones is read as 4096 and then refused at node 4097.
    if (*count > cap) {
        qv_log(QV_LOG_WARNING, "%s %d capped at %d", name, *count, cap);
        *count = cap;
    }
    return QV_OK;
}

// Text of a child that must exist; "" when it is empty.
const char *read_text(_xmlNode *parent, const char *name, Report &report) {
    // The child is looked up first so that a missing element gives a reason naming both the child
    // and its parent.
    if (qv_xml_find_child(parent, name) == nullptr) {
        report.failf("Failed finding %s node in %s", name, qv_xml_node_name(parent));
        return nullptr;
    }
    return qv_xml_get_node_content(parent, name, QV_FALSE, nullptr);
}

// The C library's text-to-integer reading: 0 when no number begins the text; out-of-range values clamp.
int text_to_int(const char *text) {
    // Two ranges are handled: qv_text_to_int64 reports 1 for no number and 2 for a value beyond 64
    // bits, and what fits 64 bits but not an int is clamped at the end. So "abc" gives 0 and
    // "99999999999" gives INT_MAX.
    int64_t value = 0;
    const char *end = nullptr;
    const int result = qv_text_to_int64(text, 10, &value, &end);
    if (result == 1) return 0;
    // The sign has to be found in the text because the value is not used after an overflow. The
    // minus counts only if it lies before the end of the number: in "99999999999999999999 -5" it
    // comes later, so the result is INT_MAX.
    if (result == 2) return strchr(text, '-') != nullptr && strchr(text, '-') < end ? INT_MIN : INT_MAX;
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

// ---- Settings ----

QV_Status read_database_properties(_xmlNode *root, _qv_system_config *config, Report &report, int *anyValue,
                                   int *hostOrPort) {
    // Each value goes into the configuration as soon as it is read. A bad port after a good host
    // name therefore returns a failure with the new host name already set and both flags at 1.
    const char *host = qv_xml_get_node_content(root, "hostname", QV_FALSE, nullptr);
    if (host != nullptr) {
        *anyValue = *hostOrPort = 1;
        if (qv_system_config_set_db_hostname(config, host) != QV_OK) return report.fail("Error setting new host name");
    }
    const char *port = qv_xml_get_node_content(root, "port", QV_FALSE, nullptr);
    if (port != nullptr) {
        *anyValue = *hostOrPort = 1;
        const int value = text_to_int(port);
        // Text without a leading number reads as 0, so this test refuses it together with zero and
        // negative ports.
        if (value < 1) return report.fail("Invalid port");
        qv_system_config_set_db_port(config, value);
    }
    // Pairs an element name with the setter for it, so the optional numeric settings share one
    // loop. Another setting of this shape needs only a new row.
    struct Field {
        const char *name;
        QV_Status (*set)(_qv_system_config *, int);
    };
    const Field fields[] = {{"minFreeDiskSpace", qv_system_config_set_db_min_free_space},
                            {"keepRecordsDays", qv_system_config_set_db_max_size_in_days},
                            {"dbMaintenanceTime", qv_system_config_set_db_maintenance_time}};
    for (const Field &field : fields) {
        const char *text = qv_xml_get_node_content(root, field.name, QV_FALSE, nullptr);
        // An absent element leaves the present setting alone, which lets the server send only some
        // of the values.
        if (text == nullptr) continue;
        *anyValue = 1;
        // These three have no range check here: the number goes to the setter as read, and text
        // that does not begin with a number arrives as 0.
        field.set(config, text_to_int(text));
    }
    return QV_OK;
}

// Deciphers a credential field into a buffer that is wiped when it goes.
class Deciphered {
public:
    // The work is done once, in the constructor. Callers must ask usable() before text(), since a
    // failed call leaves nothing meaningful in the buffer.
    explicit Deciphered(const char *text) {
        length_ = qv_encrypt_cbc(text, sizeof plain_, static_cast<int>(strlen(text)), 1, plain_,
                                 QV_CIPHER_CREDENTIAL_SLOT, '0');
    }
    ~Deciphered() {
        // Writing through a volatile pointer keeps the compiler from dropping the loop as dead
        // stores, which it may do for an ordinary buffer about to go out of scope.
        volatile char *wipe = plain_;
        for (size_t i = 0; i < sizeof plain_; i++) wipe[i] = 0;
    }
    // Copying is barred so that the plain text held by this class stays in one buffer, the one the
    // destructor wipes.
    Deciphered(const Deciphered &) = delete;
    Deciphered &operator=(const Deciphered &) = delete;
    // A result of zero counts as a failure too, so an empty user name or password is not passed on
    // to the configuration.
    bool usable() const { return length_ > 0; }
    const char *text() const { return plain_; }

private:
    char plain_[256] = {};
    int length_ = -1;
};

// Here the flag is raised only after a setter has accepted the value, whereas the database reader
// raises it as soon as the element is present. Values set before a failure stay set.
QV_Status read_halden_admin_info(_xmlNode *root, _qv_system_config *config, Report &report, int *anyValue) {
    const char *host = qv_xml_get_node_content(root, "hostname", QV_FALSE, nullptr);
    if (host != nullptr) {
        if (qv_system_config_set_dvr_admin_hostname(config, host) != QV_OK)
            return report.fail("Error setting new host name");
        *anyValue = 1;
    }
    const char *port = qv_xml_get_node_content(root, "port", QV_FALSE, nullptr);
    if (port != nullptr) {
        const int value = text_to_int(port);
        if (value < 1) return report.fail("Invalid port");
        qv_system_config_set_dvr_admin_port(config, value);
        *anyValue = 1;
    }
    // Gives each credential its own failure text, so the reason tells which of the two was refused
    // without showing its content.
    struct Credential {
        const char *name;
        QV_Status (*set)(_qv_system_config *, const char *);
        const char *failure;
    };
    const Credential credentials[] = {
        {"username", qv_system_config_set_dvr_admin_user, "Error setting new user name"},
        {"password", qv_system_config_set_dvr_admin_password, "Error setting new password"}};
    for (const Credential &credential : credentials) {
        const char *text = qv_xml_get_node_content(root, credential.name, QV_FALSE, nullptr);
        if (text == nullptr) continue;
        // Created inside the loop so that the buffer is wiped at the end of each pass, including
        // the passes that leave by continue or return.
        Deciphered plain(text);
        // A credential that cannot be deciphered does not fail the message: the configured one is
        // kept and the next field is still read. The log names the field only, not its text.
        if (!plain.usable()) {
            qv_log(QV_LOG_WARNING, "qv_xml_parse_halden_admin_info: %s cannot be deciphered; ignored", credential.name);
            continue;
        }
        if (credential.set(config, plain.text()) != QV_OK) return report.fail(credential.failure);
        *anyValue = 1;
    }
    return QV_OK;
}

// ---- Supported zones ----

QV_Status read_supported_zones(_xmlNode *root, Report &report) {
    // The whole list is read and checked into a local vector first. The registry is touched by one
    // call at the end, so a bad zone halfway through has changed nothing by then.
    int lastUnused = 0;
    int numZones = 0;
    if (read_count(root, "lastUnused", QV_XML_MAX_LAST_UNUSED, &lastUnused, report) != QV_OK ||
        read_count(root, "numZones", QV_XML_MAX_LIST_COUNT, &numZones, report) != QV_OK)
        return QV_BAD_PARAMETER;
    _xmlNode *zones = qv_xml_find_child(root, "zones");
    if (zones == nullptr) return report.fail(" Missing zones tag");
    std::vector<QV_ZoneTypeEntry> entries;
    for (_xmlNode *zone = qv_xml_find_child(zones, "zone"); zone != nullptr; zone = qv_xml_next_sibling(zone, "zone")) {
        // Tested before the node is read: with numZones 2, the third zone element is refused
        // without looking inside it.
        if (static_cast<int>(entries.size()) >= numZones)
            return report.fail("Number of zone nodes doesn't match numZones tag");
        QV_ZoneTypeEntry entry{};
        QV_String *error = report.error.get();
        if (qv_xml_get_node_int(zone, "type", &entry.type, QV_TRUE, error) != QV_OK) return QV_BAD_PARAMETER;
        if ((entry.name = read_text(zone, "name", report)) == nullptr) return QV_BAD_PARAMETER;
        if ((entry.description = read_text(zone, "description", report)) == nullptr) return QV_BAD_PARAMETER;
        if (qv_xml_get_node_int(zone, "numPoints", &entry.numPoints, QV_TRUE, error) != QV_OK ||
            qv_xml_get_node_yesno(zone, "allowImgPlane", &entry.allowImgPlane, error) != QV_OK ||
            qv_xml_get_node_yesno(zone, "allowGround", &entry.allowGround, error) != QV_OK)
            return QV_BAD_PARAMETER;
        _xmlNode *attributes = qv_xml_find_child(zone, "attributes");
        if (attributes == nullptr) return report.fail(" Missing attributes node");
        if (qv_xml_get_node_int(attributes, "combinedHex", &entry.attributes, QV_TRUE, error) != QV_OK)
            return QV_BAD_PARAMETER;
        // The type is used below as an index into a vector of lastUnused flags, so it must lie
        // below that number. With lastUnused 5 the types 0 to 4 pass, and with 0 no zone does.
        if (entry.type < 0 || entry.type >= lastUnused)
            return report.failf("Zone type %d outside 0 to lastUnused %d", entry.type, lastUnused);
        entries.push_back(entry);
    }
    // A type listed twice counts once in the registry.
    std::vector<bool> seen(static_cast<size_t>(lastUnused), false);
    // Counts different types, not nodes, using one flag for each possible type.
    int distinct = 0;
    for (const QV_ZoneTypeEntry &entry : entries) {
        if (!seen[static_cast<size_t>(entry.type)]) distinct++;
        seen[static_cast<size_t>(entry.type)] = true;
    }
    // The loop let in at most numZones nodes, so equality here means exactly that many nodes, all
    // of different types. Types 1, 1 and 2 with numZones 3 give 2 and are refused.
    if (distinct != numZones) return report.fail("Number of zone nodes doesn't match numZones tag");
    QV_Status status = qv_zone_type_list_refill(numZones, lastUnused, entries.data(), static_cast<int>(entries.size()));
    // The registry's own status is returned; the value of failf is ignored because only its text
    // is wanted.
    if (status != QV_OK) {
        QV_STACK_TRACE();
        report.failf("Zone type list refused by the registry");
    }
    return status;
}

// ---- Supported events ----

// Releases the event registry's lock once when the reallocation was reached.
class EventRegistryHold {
public:
    // Starts without the lock, so a message refused before the reallocation unlocks nothing.
    EventRegistryHold() = default;
    ~EventRegistryHold() {
        if (held_) qv_event_unlock_registry();
    }
    // A copy would release the same lock a second time from its own destructor.
    EventRegistryHold(const EventRegistryHold &) = delete;
    EventRegistryHold &operator=(const EventRegistryHold &) = delete;
    // Does not lock anything. It records that the lock is about to be held by the reallocation
    // call, so that the destructor gives it back.
    void take() { held_ = true; }

private:
    bool held_ = false;
};

// Fills the description and number arrays of one event type, index by index in document order.
// With no parameters announced the element is not needed, and one that is present is not examined.
QV_Status read_parameters(_xmlNode *event, int numParams, int version, QV_EventTypeArrays &arrays,
                          Report &report) {
    if (numParams <= 0) return QV_OK;
    _xmlNode *parameters = qv_xml_find_child(event, "parameters");
    if (parameters == nullptr) return report.fail(" Missing parameters tag");
    // Minimum and maximum are looked for only in newer messages. For an older version, including
    // the assumed 1.0, the two arrays are not allocated and the elements are not required.
    const bool limits = version > 1300;
    arrays.descriptions = qv_calloc_array<QV_String>(numParams);
    // Covers every allocated entry, not just those read so far, because the loop can stop partway
    // through the array.
    arrays.descriptionCount = numParams;
    arrays.defaults = qv_calloc_array<int>(numParams);
    if (limits) {
        arrays.minimums = qv_calloc_array<int>(numParams);
        arrays.maximums = qv_calloc_array<int>(numParams);
    }
    QV_String *error = report.error.get();
    int count = 0;
    for (_xmlNode *parameter = qv_xml_find_child(parameters, "parameter"); parameter != nullptr;
         parameter = qv_xml_next_sibling(parameter, "parameter"), count++) {
        // Comes before the writes below, which index arrays of exactly numParams entries.
        if (count >= numParams) return report.fail(" Too many parameter nodes");
        if (qv_xml_get_node_string(parameter, "description", &arrays.descriptions[count], QV_FALSE, error) != QV_OK ||
            qv_xml_get_node_int(parameter, "defaultValue", &arrays.defaults[count], QV_TRUE, error) != QV_OK)
            return QV_BAD_PARAMETER;
        if (limits && (qv_xml_get_node_int(parameter, "minValue", &arrays.minimums[count], QV_TRUE, error) != QV_OK ||
                       qv_xml_get_node_int(parameter, "maxValue", &arrays.maximums[count], QV_TRUE, error) != QV_OK))
            return QV_BAD_PARAMETER;
    }
    // The loop catches too many nodes, this catches too few: numParameters 3 with two parameter
    // nodes would leave the last entry at zero and is refused.
    if (count != numParams) return report.fail("Number of parameter nodes doesn't match numParameters tag");
    return QV_OK;
}

// Works as read_parameters does, for the pairs of object class and default value. Both arrays
// share one index, so entry 1 of each belongs to the second object node.
QV_Status read_objects(_xmlNode *event, int numObjects, QV_EventTypeArrays &arrays, Report &report) {
    if (numObjects <= 0) return QV_OK;
    _xmlNode *objects = qv_xml_find_child(event, "objects");
    if (objects == nullptr) return report.fail(" Missing objects tag");
    arrays.objectClasses = qv_calloc_array<int>(numObjects);
    arrays.objectDefaults = qv_calloc_array<int>(numObjects);
    QV_String *error = report.error.get();
    int count = 0;
    for (_xmlNode *object = qv_xml_find_child(objects, "object"); object != nullptr;
         object = qv_xml_next_sibling(object, "object"), count++) {
        // Keeps the index inside the two arrays allocated above.
        if (count >= numObjects) return report.fail(" Too many object nodes");
        if (qv_xml_get_node_int(object, "type", &arrays.objectClasses[count], QV_TRUE, error) != QV_OK ||
            qv_xml_get_node_int(object, "defaultValue", &arrays.objectDefaults[count], QV_TRUE, error) != QV_OK)
            return QV_BAD_PARAMETER;
    }
    if (count != numObjects) return report.fail("Number of object nodes doesn't match numObjects tag");
    return QV_OK;
}

// Reads one event completely before registering it, so a malformed event adds nothing itself.
// Events registered before it are undone by the public function, which puts the built-in table
// back.
QV_Status read_event(_xmlNode *event, int version, int replace, int *changesMade, std::vector<int> *newTypes,
                     Report &report) {
    QV_String *error = report.error.get();
    int type = 0;
    if (qv_xml_get_node_int(event, "type", &type, QV_TRUE, error) != QV_OK) return QV_BAD_PARAMETER;
    const char *name = read_text(event, "name", report);
    if (name == nullptr) return QV_BAD_PARAMETER;
    // These three texts are optional: an absent one is passed to the registry as null, while an
    // absent name above ends the reading.
    const char *fullName = qv_xml_get_node_content(event, "fullName", QV_FALSE, nullptr);
    const char *description = qv_xml_get_node_content(event, "description", QV_FALSE, nullptr);
    const char *columnName = qv_xml_get_node_content(event, "columnName", QV_FALSE, nullptr);
    int hidden = 0, objectRequired = 0, autoAdd = 0;
    if (qv_xml_get_node_yesno(event, "hidden", &hidden, error) != QV_OK ||
        qv_xml_get_node_yesno(event, "objectRequired", &objectRequired, error) != QV_OK ||
        qv_xml_get_node_yesno(event, "autoAdd", &autoAdd, error) != QV_OK)
        return QV_BAD_PARAMETER;
    int category = 0, zoneType = 0, numZones = 0, defaultSeverity = 0, numParams = 0, numObjects = 0;
    // The chain stops at the first element that fails, so the reason describes that one. numZones
    // is read with INT_MAX as its cap, which leaves only the refusal of negative numbers; its real
    // limit follows below, where the warning can name the event type.
    if (qv_xml_get_node_int(event, "category", &category, QV_TRUE, error) != QV_OK ||
        qv_xml_get_node_int(event, "zoneType", &zoneType, QV_TRUE, error) != QV_OK ||
        read_count(event, "numZones", INT_MAX, &numZones, report) != QV_OK ||
        qv_xml_get_node_int(event, "defaultSeverity", &defaultSeverity, QV_TRUE, error) != QV_OK ||
        read_count(event, "numParameters", QV_XML_MAX_LIST_COUNT, &numParams, report) != QV_OK ||
        read_count(event, "numObjects", QV_XML_MAX_LIST_COUNT, &numObjects, report) != QV_OK)
        return QV_BAD_PARAMETER;
    // A larger count is lowered and the event is kept: numZones 5 becomes 3.
    if (numZones > QV_XML_MAX_EVENT_ZONES) {
        qv_log(QV_LOG_WARNING, "Event type %d: numZones %d clamped to %d", type, numZones, QV_XML_MAX_EVENT_ZONES);
        numZones = QV_XML_MAX_EVENT_ZONES;
    }
    QV_EventTypeArrays arrays;
    if (read_parameters(event, numParams, version, arrays, report) != QV_OK ||
        read_objects(event, numObjects, arrays, report) != QV_OK)
        return QV_BAD_PARAMETER;
    // Trimming waits until all parameters are read, so the node count is still compared with the
    // server's number. An event announcing 6 parameters must contain 6 nodes, of which the first 4
    // are kept.
    if (numParams > QV_XML_MAX_EVENT_PARAMS) {
        qv_log(QV_LOG_WARNING, "Event type %d: %d parameters, the first %d kept", type, numParams,
               QV_XML_MAX_EVENT_PARAMS);
        // The descriptions are strings with storage of their own, so the surplus ones are dropped
        // one by one. The number arrays can keep their length because the registry is told the
        // smaller count.
        arrays.drop_descriptions(QV_XML_MAX_EVENT_PARAMS);
        numParams = QV_XML_MAX_EVENT_PARAMS;
    }
    int existed = 0;
    // The pointers are taken out before release() is called. From then on this function neither
    // frees nor reads the arrays, even when the registry refuses the event.
    QV_String *descriptions = arrays.descriptions;
    int *defaults = arrays.defaults, *minimums = arrays.minimums, *maximums = arrays.maximums;
    int *objectClasses = arrays.objectClasses, *objectDefaults = arrays.objectDefaults;
    arrays.release();
    QV_Status status = qv_event_add_event_type(replace, changesMade, &existed, type, name, fullName, columnName,
                                               description, hidden, category, zoneType, numZones, defaultSeverity,
                                               objectRequired, autoAdd, numParams, descriptions, defaults, minimums,
                                               maximums, numObjects, objectClasses, objectDefaults);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        report.failf("Event type %d refused by the registry", type);
        return status;
    }
    // The registry sets existed during the call above, so this test must follow it. Types already
    // known are left out of the caller's list.
    if (newTypes != nullptr && !existed) newTypes->push_back(type);
    return QV_OK;
}

// The order matters: version and counts are checked first, then the registry is resized with those
// counts, then event types are added, and user event types last. A refused count returns before
// the registry's lock is involved.
QV_Status read_supported_events(_xmlNode *root, int replace, int *changesMade, std::vector<int> *newTypes,
                                EventRegistryHold &hold, Report &report) {
    const char *versionText = qv_xml_find_attr_content(root, "version", nullptr);
    if (versionText == nullptr) return report.fail(" supportedEvents missing version attribute");
    // The value used for version 1.0. It lies below the threshold in read_parameters, so a message
    // with an unreadable version is read without parameter limits.
    int version = 256;
    if (!qv_server_read_version(versionText, &version))
        qv_log(QV_LOG_WARNING, "supportedEvents version not understood; 1.0 assumed");
    int lastUnused = 0, numEvents = 0, numUserEvents = 0;
    if (read_count(root, "lastUnused", QV_XML_MAX_LAST_UNUSED, &lastUnused, report) != QV_OK ||
        read_count(root, "numEvents", QV_XML_MAX_LIST_COUNT, &numEvents, report) != QV_OK ||
        read_count(root, "numUserEvents", QV_XML_MAX_LIST_COUNT, &numUserEvents, report) != QV_OK)
        return QV_BAD_PARAMETER;
    hold.take();  // the reallocation keeps the lock on every path
    QV_Status status = qv_event_realloc_type_list(numUserEvents, lastUnused, numEvents, replace, changesMade);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        report.failf("Event type list refused by the registry");
        return status;
    }
    _xmlNode *events = qv_xml_find_child(root, "events");
    if (events == nullptr) return report.fail(" Missing events tag");
    int nodes = 0;
    for (_xmlNode *event = qv_xml_find_child(events, "event"); event != nullptr;
         event = qv_xml_next_sibling(event, "event")) {
        // Counted before the event is registered, so with numEvents 2 a third node is refused
        // without reaching the registry.
        if (++nodes > numEvents) return report.fail("Number of event nodes doesn't match numEvents tag");
        status = read_event(event, version, replace, changesMade, newTypes, report);
        if (status != QV_OK) return status;
    }
    // The registry is asked for its total instead of using the node count, so a type listed twice
    // is not taken for two.
    const int registered = qv_event_get_num_event_types();
    // With replace set the registry may hold more types than announced but not fewer; without it
    // the numbers must agree. For numEvents 10, a total of 12 passes with replace set and fails
    // without it.
    if (replace && registered < numEvents) return report.fail("Number of event nodes smaller than numEvents tag");
    if (!replace && registered != numEvents) return report.fail("Number of event nodes doesn't match numEvents tag");

    _xmlNode *userEvents = qv_xml_find_child(root, "userEvents");
    if (userEvents == nullptr) return report.fail(" Missing userEvents tag");
    nodes = 0;
    // A user event node supplies only a type number; name, zones and parameters are not read from
    // it.
    for (_xmlNode *event = qv_xml_find_child(userEvents, "event"); event != nullptr;
         event = qv_xml_next_sibling(event, "event")) {
        if (++nodes > numUserEvents)
            return report.fail("Number of user event nodes doesn't match numUserEvents tag");
        int type = 0;
        if (qv_xml_get_node_int(event, "type", &type, QV_TRUE, report.error.get()) != QV_OK) return QV_BAD_PARAMETER;
        status = qv_event_add_user_event_type(type, replace, changesMade);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            report.failf("User event type %d refused by the registry", type);
            return status;
        }
    }
    // The same two rules as for the event types, applied to the registry's total of user events.
    const int users = qv_event_get_num_user_event_types();
    if (replace && users < numUserEvents)
        return report.fail("Number of user event nodes smaller than numUserEvents tag");
    if (!replace && users != numUserEvents)
        return report.fail("Number of user event nodes doesn't match numUserEvents tag");
    return QV_OK;
}

// ---- Products ----

QV_Status read_product(_xmlNode *product, Report &report) {
    QV_String *error = report.error.get();
    int code = 0, numZones = 0, numEvents = 0;
    if (qv_xml_get_node_int(product, "productType", &code, QV_TRUE, error) != QV_OK) return QV_BAD_PARAMETER;
    // Required, unlike the optional texts of an event: the helper gets the error holder and
    // explains an absent name itself.
    const char *name = qv_xml_get_node_content(product, "productTypeStr", QV_TRUE, error);
    if (name == nullptr) return QV_BAD_PARAMETER;
    if (read_count(product, "numZones", QV_XML_MAX_LIST_COUNT, &numZones, report) != QV_OK ||
        read_count(product, "numEvents", QV_XML_MAX_LIST_COUNT, &numEvents, report) != QV_OK)
        return QV_BAD_PARAMETER;
    int simulateLive = 0;
    // Both the element and the flag inside it are optional and leave simulateLive at 0 when
    // absent. The flag's presence is tested first so that only a flag that is there but unreadable
    // fails the product.
    _xmlNode *videoFileInput = qv_xml_find_child(product, "videoFileInput");
    if (videoFileInput != nullptr && qv_xml_find_child(videoFileInput, "simulateLiveAllowed") != nullptr &&
        qv_xml_get_node_yesno(videoFileInput, "simulateLiveAllowed", &simulateLive, error) != QV_OK)
        return QV_BAD_PARAMETER;
    // The edition has to be added before its lists, because the calls below refer to it by code.
    QV_Status status = add_product_type(name, code, simulateLive, numEvents, numZones);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        report.failf("Product edition %d refused", code);
        return status;
    }
    // Zones and events differ only in element name, reason text and registering function, so one
    // loop serves both.
    struct TypeList {
        const char *element;
        const char *missing;
        // Variadic because the function takes any number of product codes after the type, closed
        // by an end marker.
        QV_Status (*add)(int type, ...);
    };
    const TypeList lists[] = {{"zones", " Missing zones tag", qv_add_zone_type_to_products},
                              {"events", " Missing events tag", qv_add_event_type_to_products}};
    for (const TypeList &list : lists) {
        _xmlNode *types = qv_xml_find_child(product, list.element);
        if (types == nullptr) return report.fail(list.missing);
        for (_xmlNode *entry = qv_xml_find_child(types, "type"); entry != nullptr;
             entry = qv_xml_next_sibling(entry, "type")) {
            int type = 0;
            if (qv_xml_get_node_int(entry, "type", &type, QV_TRUE, error) != QV_OK) return QV_BAD_PARAMETER;
            // Just one product code is passed each time; without QV_PRODUCT_LIST_END the function
            // could not tell where its arguments stop.
            status = list.add(type, code, QV_PRODUCT_LIST_END);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                report.failf("Type %d refused for product edition %d", type, code);
                return status;
            }
        }
    }
    return QV_OK;
}

}  // namespace

QV_Status qv_xml_parse_database_properties(const char *body, int length, _qv_system_config *config,
                                           const char **reason, int *anyValue, int *hostOrPort) {
    if (reason != nullptr) *reason = nullptr;
    if (body == nullptr || length < 0 || config == nullptr) {
        QV_NULL_PARAMETER("qv_xml_parse_database_properties");
        return QV_BAD_PARAMETER;
    }
    // Local flags let the caller pass null for either output. They are copied out after a failed
    // reading as well, but on bad arguments or lack of memory the caller's variables keep their
    // old values.
    int any = 0, hostPort = 0;
    try {
        Report report;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        _xmlNode *root = open_root(doc.get(), "databaseProperties", " Missing databaseProperties tag", report);
        QV_Status status =
            root == nullptr ? QV_BAD_PARAMETER : read_database_properties(root, config, report, &any, &hostPort);
        if (anyValue != nullptr) *anyValue = any;
        if (hostOrPort != nullptr) *hostOrPort = hostPort;
        // Called while the report and the document still exist, since the reason may have to be
        // copied out of the report.
        return conclude("databaseProperties", status, report, reason);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_xml_parse_halden_admin_info(const char *body, int length, _qv_system_config *config,
                                         const char **reason, int *anyValue) {
    if (reason != nullptr) *reason = nullptr;
    if (body == nullptr || length < 0 || config == nullptr) {
        QV_NULL_PARAMETER("qv_xml_parse_halden_admin_info");
        return QV_BAD_PARAMETER;
    }
    int any = 0;
    try {
        // The answer carries credentials: neither it nor its parse errors' excerpts are logged.
        Report report;
        // The third argument is QV_FALSE here and QV_TRUE in the other readers; this is what keeps
        // excerpts of the credentials out of the log, so it must not be aligned with them.
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_FALSE, QV_FALSE));
        _xmlNode *root = open_root(doc.get(), "haldenAdminInfo", " Missing haldenAdminInfo tag", report);
        QV_Status status = root == nullptr ? QV_BAD_PARAMETER : read_halden_admin_info(root, config, report, &any);
        if (anyValue != nullptr) *anyValue = any;
        return conclude("haldenAdminInfo", status, report, reason);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_xml_parse_supported_zones(const char *body, int length, const char **reason) {
    if (reason != nullptr) *reason = nullptr;
    if (body == nullptr || length < 0) {
        QV_NULL_PARAMETER("qv_xml_parse_supported_zones");
        return QV_BAD_PARAMETER;
    }
    // Starts as the failure that an exception would mean, so the handler needs only to log and the
    // code after it sees a status other than QV_OK.
    QV_Status status = QV_OUT_OF_MEMORY;
    try {
        Report report;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        _xmlNode *root = open_root(doc.get(), "supportedZones", " Missing supportedZones tag", report);
        status = root == nullptr ? QV_BAD_PARAMETER : read_supported_zones(root, report);
        status = conclude("supportedZones", status, report, reason);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "Failed to parse supportedZones: out of memory");
    }
    // Placed after the handler so that parse failures and lack of memory share one restoration.
    // Bad arguments return earlier and leave the registry as it was.
    if (status != QV_OK) qv_zone_type_list_restore_builtin();
    return status;
}

QV_Status qv_xml_parse_supported_events(const char *body, int length, int replace, int *changesMade, int **newTypes,
                                        const char **reason) {
    if (reason != nullptr) *reason = nullptr;
    if (newTypes != nullptr) *newTypes = nullptr;
    // changesMade is required here, unlike reason and newTypes, because the registry calls write
    // through it.
    if (body == nullptr || length < 0 || changesMade == nullptr) {
        QV_NULL_PARAMETER("qv_xml_parse_supported_events");
        return QV_BAD_PARAMETER;
    }
    *changesMade = 0;
    EventRegistryHold hold;  // outlives the handler below, which restores under the lock too
    try {
        std::vector<int> added;
        Report report;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        _xmlNode *root = open_root(doc.get(), "supportedEvents", " Missing supportedEvents tag", report);
        QV_Status status = root == nullptr ? QV_BAD_PARAMETER
                                           : read_supported_events(root, replace, changesMade,
                                                                   newTypes != nullptr ? &added : nullptr, hold, report);
        // The array is one longer than the list for the closing -1. New types 7 and 12 give 7, 12,
        // -1, and a message without new types gives just -1, so null after success does not occur
        // when the list was asked for.
        if (status == QV_OK && newTypes != nullptr) {
            auto *list = static_cast<int *>(qv_malloc(sizeof(int) * (added.size() + 1)));
            // Without the list the caller could not learn what was added, so the whole message
            // counts as failed: the handler restores the built-in table although every event had
            // been registered.
            if (list == nullptr) throw std::bad_alloc();
            for (size_t i = 0; i < added.size(); i++) list[i] = added[i];
            list[added.size()] = -1;
            *newTypes = list;
        }
        // Still under the registry's lock: readers never see half a list.
        if (status != QV_OK) qv_event_type_list_restore_builtin();
        // The new list cannot be lost here: it exists only when the status is QV_OK, and in that
        // case conclude returns without allocating.
        return conclude("supportedEvents", status, report, reason);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "Failed to parse supportedEvents: out of memory");
        // Runs while hold is still alive, so if the reallocation was reached the lock is given
        // back only after the table is restored.
        qv_event_type_list_restore_builtin();
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_xml_parse_product_info(const char *body, int length, const char **reason) {
    if (reason != nullptr) *reason = nullptr;
    if (body == nullptr || length < 0) {
        QV_NULL_PARAMETER("qv_xml_parse_product_info");
        return QV_BAD_PARAMETER;
    }
    try {
        Report report;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        _xmlNode *root = open_root(doc.get(), "getProductInfo", " Missing getProductInfo tag", report);
        // A missing root keeps this failure and skips the change call, so the product table is not
        // touched.
        QV_Status status = root == nullptr ? QV_BAD_PARAMETER : QV_OK;
        if (root != nullptr) {
            // The list lands whole, or the table stays as it was.
            struct ProductList {
                _xmlNode *root;
                Report *report;
            } list{root, &report};
            // The lambda captures nothing, which lets it be passed as a plain function pointer.
            // The root and the report reach it through the untyped argument, whose struct lives on
            // this stack frame for the length of the call.
            status = qv_product_type_list_change(
                [](void *argument) {
                    auto *products = static_cast<ProductList *>(argument);
                    QV_Status read = QV_OK;
                    // The status is part of the loop condition, so the first refused product ends
                    // the reading and its status is what the change call receives. A message
                    // without any product element yields QV_OK.
                    for (_xmlNode *product = qv_xml_find_child(products->root, "product");
                         product != nullptr && read == QV_OK; product = qv_xml_next_sibling(product, "product"))
                        read = read_product(product, *products->report);
                    return read;
                },
                &list);
        }
        return conclude("getProductInfo", status, report, reason);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}
