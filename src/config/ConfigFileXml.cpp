// The XML configuration document writer.
//
// The document is built as a tree through the XML tree functions and serialised once;
// the integrity line is then inserted before the closing root tag, which gives the same
// text as serialising the tree again with the integrity element as the root's last child.
#include "config/ConfigFileXml.h"

#include <cinttypes>
#include <cstring>
#include <new>
#include <string>

#include "config/Config.h"
#include "config/ConfigFileInternal.h"
#include "config/ConfigInternal.h"
#include "config/XmlTools.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVProtocolSettings.h"
#include "runtime/QVtime.h"

namespace {

// The version is major * 256 + minor, so the format checks below are plain comparisons: 5.20 is
// 1300 and lies above 5.3, which is 1283.
unsigned target_version(const _qv_config *config) {
    return static_cast<unsigned>(config->targetVersion);
}

// Keeps null out of the tree functions and out of the %s of log lines.
const char *or_empty(const char *text) {
    return text != nullptr ? text : "";
}

// Null and empty count alike as "not there"; the writers use this to leave out optional elements
// and attributes.
bool is_set(const char *text) {
    return text != nullptr && text[0] != '\0';
}

// Builds elements and attributes; the first failure is logged with the element's name and
// every later call does nothing, so that a writer checks once at its end.
class Builder {
public:
    bool failed() const { return failed_; }

    // Null comes back only when the builder has failed. Callers can therefore nest calls without
    // checking each parent: a null parent is never used, since the next call returns before
    // touching it. Code that hands an element to another writer must check failed() first, because
    // that writer has a builder of its own.
    _xmlNode *element(_xmlNode *parent, const char *name) {
        if (failed_) return nullptr;
        return check(qv_xml_new_child(parent, nullptr, name), name, parent);
    }
    // A null value still creates the element, with empty text. Callers that want it left out test
    // is_set() first.
    _xmlNode *text(_xmlNode *parent, const char *name, const char *value) {
        if (failed_) return nullptr;
        return check(xmlNewChildChar(parent, nullptr, name, or_empty(value)), name, parent);
    }
    _xmlNode *integer(_xmlNode *parent, const char *name, int value) {
        if (failed_) return nullptr;
        return check(xmlNewChildInt(parent, nullptr, name, value), name, parent);
    }
    _xmlNode *boolean(_xmlNode *parent, const char *name, int flag) {
        if (failed_) return nullptr;
        return check(xmlNewChildBool(parent, nullptr, name, flag), name, parent);
    }
    _xmlNode *hour_minute(_xmlNode *parent, const char *name, int hour, int minute) {
        if (failed_) return nullptr;
        return check(xmlNewChildFormat(parent, nullptr, name, "%02d:%02d", hour, minute), name, parent);
    }
    _xmlNode *int64(_xmlNode *parent, const char *name, int64_t value) {
        if (failed_) return nullptr;
        return check(xmlNewChildFormat(parent, nullptr, name, "%" PRId64, value), name, parent);
    }
    // A CDATA section has no name of its own; "DeviceConfig" only names it in the error line.
    _xmlNode *cdata(_xmlNode *parent, const char *value) {
        if (failed_) return nullptr;
        return check(xmlNewChildCdata(parent, value), "DeviceConfig", parent);
    }
    // As with elements, a null value gives an empty attribute rather than none.
    void attr(_xmlNode *node, const char *name, const char *value) {
        if (!failed_) check_attr(xmlNewAttrChar(node, name, or_empty(value)) != nullptr, name, node);
    }
    void attr_int(_xmlNode *node, const char *name, int value) {
        if (!failed_) check_attr(xmlNewAttrInt(node, name, value) != nullptr, name, node);
    }
    void attr_bool(_xmlNode *node, const char *name, int flag) {
        if (!failed_) check_attr(xmlNewAttrBool(node, name, flag) != nullptr, name, node);
    }
    void attr_float(_xmlNode *node, const char *name, float value) {
        if (!failed_) check_attr(xmlNewAttrFloat(node, name, value) != nullptr, name, node);
    }
    void attr_hour_minute(_xmlNode *node, const char *name, int hour, int minute) {
        if (!failed_) check_attr(xmlNewAttrFormat(node, name, "%02d:%02d", hour, minute) != nullptr, name, node);
    }
    void attr_date(_xmlNode *node, const char *name, int year, int month, int day) {
        if (!failed_)
            check_attr(xmlNewAttrFormat(node, name, "%04d-%02d-%02d", year, month, day) != nullptr, name, node);
    }
    // A failure that is not the tree's (a credential that cannot be enciphered).
    void fail() { failed_ = true; }

private:
    // Passes the node through, so that creating and checking fit in one expression. Setting
    // failed_ is what silences the later calls and keeps the log to the first cause.
    _xmlNode *check(_xmlNode *node, const char *name, _xmlNode *parent) {
        if (node == nullptr) {
            QV_ERROR_AT("Failed to create %s element in %s", name, or_empty(qv_xml_node_name(parent)));
            failed_ = true;
        }
        return node;
    }
    void check_attr(bool ok, const char *name, _xmlNode *node) {
        if (!ok) {
            QV_ERROR_AT("Failed to add %s attribute to %s", name, or_empty(qv_xml_node_name(node)));
            failed_ = true;
        }
    }
    bool failed_ = false;
};

// Writes an enciphered credential as a child element or attribute, when it is not empty.
void credential_child(Builder &b, _xmlNode *parent, const char *name, const char *plain, const char *what, int id) {
    // No credential means no element. A builder that has already failed is not worth an
    // encryption, and its parent may be null.
    if (!is_set(plain) || b.failed()) return;
    char text[QV_CONFIG_CIPHER_TEXT_SIZE];
    if (!qv_config_encipher_credential(plain, what, id, text)) {
        // A credential that cannot be written fails the whole element. Leaving it out instead
        // would give a document that looks complete but has lost the login.
        b.fail();
        return;
    }
    b.text(parent, name, text);
}

// The same rules as credential_child, for devices, whose host element carries its login in
// attributes.
void credential_attr(Builder &b, _xmlNode *node, const char *name, const char *plain, const char *what, int id) {
    if (!is_set(plain) || b.failed()) return;
    char text[QV_CONFIG_CIPHER_TEXT_SIZE];
    if (!qv_config_encipher_credential(plain, what, id, text)) {
        b.fail();
        return;
    }
    b.attr(node, name, text);
}

// Frees an element that failed half-way and gives the writer's status.
QV_Status abandon(_xmlNode *element, const char *format, int id) {
    // format must hold exactly one %d, for id. The result is QV_EXTERNAL_ERROR whatever the cause
    // was, so a more specific status from a nested writer ends here.
    qv_log(QV_LOG_ERROR, format, id);
    qv_xml_free_node(element);
    return QV_EXTERNAL_ERROR;
}

// ---- walks ----

struct WalkContext {
    // The element that receives what the walk writes. qv_config_writeXml moves it between walks,
    // from MultiView to the root, to devices and to CameraGroups.
    _xmlNode *parent;
    QV_Bool changesOnly;
    // The status of the last writer called. The walk itself hands back only an int, so run_walk
    // looks here to tell a writer's failure from one of the walk.
    QV_Status status;
};

// Whole documents leave out deleted entities; changes-only documents leave out unchanged ones.
bool skipped(int status, QV_Bool changesOnly) {
    // A deleted entity passes this test, because a changes-only document must report the deletion.
    // A whole document does the opposite: it writes unchanged entities and drops deleted ones.
    if (changesOnly) return status == QV_CONFIG_UNCHANGED || status == QV_CONFIG_UNCHANGED_ALT;
    return status == QV_CONFIG_DELETED;
}

// The callbacks share one pattern: 0 goes on to the next entity, and a writer's failure is stored
// in the context and returned, which stops the walk.
int mosaic_cb(_qv_config *config, int mosaicId, int channel1, int channel2, int status, const char *serial, int restart,
              void *user) {
    auto *walk = static_cast<WalkContext *>(user);
    if (skipped(status, walk->changesOnly)) return 0;
    walk->status = qv_config_writeXml_multiview(walk->parent, config, mosaicId, channel1, channel2, status, serial,
                                                restart, walk->changesOnly);
    return walk->status;
}

int device_cb(_qv_config *config, int deviceId, int typeIndex, QV_ConfigDevice *, int status, const char *serial,
              int restart, void *user) {
    auto *walk = static_cast<WalkContext *>(user);
    if (skipped(status, walk->changesOnly)) return 0;
    walk->status = qv_config_writeXml_device(walk->parent, config, deviceId, typeIndex, status, serial, restart,
                                             walk->changesOnly);
    return walk->status;
}

int group_cb(_qv_config *config, int groupNumber, QV_ConfigCameraGroup *, int status, const char *serial, int restart,
             void *user) {
    auto *walk = static_cast<WalkContext *>(user);
    if (skipped(status, walk->changesOnly)) return 0;
    walk->status =
        qv_config_writeXml_camera_group(walk->parent, config, groupNumber, status, serial, restart, walk->changesOnly);
    return walk->status;
}

int stream_cb(_qv_config *config, int streamId, VideoStreamItem *, int status, const char *serial, int restart,
              void *user) {
    // There is no skipped() test here, unlike in the other callbacks. An unchanged stream may hold
    // a changed channel or device mapping, so write_videostream decides for itself what to leave
    // out.
    auto *walk = static_cast<WalkContext *>(user);
    walk->status =
        qv_config_writeXml_videostream(walk->parent, config, streamId, status, serial, restart, walk->changesOnly);
    return walk->status;
}

int devicemap_cb(_qv_config *config, int streamId, int deviceId, const char *mappingType, const char *deviceChannel,
                 int status, const char *serial, int restart, void *user) {
    auto *walk = static_cast<WalkContext *>(user);
    if (skipped(status, walk->changesOnly)) return 0;
    walk->status = qv_config_writeXml_devicemap(walk->parent, config, streamId, deviceId, mappingType, deviceChannel,
                                                status, serial, restart, walk->changesOnly);
    return walk->status;
}

int channel_cb(_qv_config *config, int channelId, int status, const char *serial, int restart, void *user) {
    auto *walk = static_cast<WalkContext *>(user);
    if (skipped(status, walk->changesOnly)) return 0;
    walk->status =
        qv_config_writeXml_channel(walk->parent, config, channelId, status, serial, restart, walk->changesOnly);
    return walk->status;
}

// Runs a walk; a stop of the walk without a writer status (a walk failure) counts as 4.
template <typename Walk>
QV_Status run_walk(WalkContext &walk, Walk &&run) {
    // One context serves several walks in a row, so the status is reset before each.
    walk.status = QV_OK;
    const int result = run();
    if (result == 0) return QV_OK;
    QV_STACK_TRACE();
    return walk.status != QV_OK ? walk.status : QV_EXTERNAL_ERROR;
}

// The channels of a stream in a whole document: the stream's channel order, deleted ones left
// out; only the one channel when onlyChannel is above 0.
QV_Status write_stream_channels(_xmlNode *element, _qv_config *config, VideoStreamItem *stream, QV_Bool changesOnly,
                                int onlyChannel) {
    WalkContext walk{element, changesOnly, QV_OK};
    // In a changes-only document the walk picks the channels and onlyChannel is not looked at; the
    // caller that sets it asks for a whole document.
    if (changesOnly)
        return run_walk(
            walk, [&] { return qv_config_videostream_iterate_changed_channels(config, stream, channel_cb, &walk); });
    int ids[QV_CONFIG_MAX_STREAM_CHANNELS];
    // The loop runs over a copy of the slots, so it does not depend on the stream's array staying
    // untouched while the channels are written.
    std::memcpy(ids, stream->channelIds, sizeof ids);
    for (int id : ids) {
        if (onlyChannel > 0 && id != onlyChannel) continue;
        // A slot of 0 or less is empty. It is passed over instead of ending the loop, since used
        // slots may follow it.
        const QV_ConfigChannel *channel = id > 0 ? qv_config_lookup_channel(config, id) : nullptr;
        if (channel == nullptr || channel->changeInfo.status == QV_CONFIG_DELETED) continue;
        QV_Status status = qv_config_writeXml_channel(element, config, id, channel->changeInfo.status,
                                                      qv_string_get_charptr_or_empty(&channel->changeInfo.serial),
                                                      channel->changeInfo.restartNeeded, QV_FALSE);
        // The first failure ends the loop. The channels already written stay under the stream's
        // element, which the caller then frees as a whole.
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    return QV_OK;
}

QV_Status write_stream_devicemaps(_xmlNode *element, _qv_config *config, VideoStreamItem *stream, QV_Bool changesOnly) {
    WalkContext walk{element, changesOnly, QV_OK};
    // The two branches differ in who selects: the walk gives the changed mappings, while the loop
    // below takes the stream's own list in its order, without the deleted ones.
    if (changesOnly)
        return run_walk(walk, [&] {
            return qv_config_videostream_iterate_changed_devicemaps(config, stream, devicemap_cb, &walk);
        });
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next) {
        if (map->changeInfo.status == QV_CONFIG_DELETED) continue;
        QV_Status status = qv_config_writeXml_devicemap(
            element, config, stream->id, map->deviceId, qv_string_get_charptr_or_empty(&map->mappingType),
            qv_string_get_charptr_or_empty(&map->deviceChannel), map->changeInfo.status,
            qv_string_get_charptr_or_empty(&map->changeInfo.serial), map->changeInfo.restartNeeded, QV_FALSE);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    return QV_OK;
}

// ---- pieces of the document ----

// Writes one event element; type is the descriptor's or, for a derived tamper event, the measure's.
QV_Status write_event(Builder &b, _xmlNode *parent, const _qv_config *config, const _qv_EventDescriptor *event,
                      int type, bool derived) {
    const unsigned version = target_version(config);
    _xmlNode *element = b.element(parent, "Event");
    b.attr_int(element, "type", type);
    // Zone slots are positional, so empty slots before the last used one are written too. Slots
    // holding 7, 0, 9 give three ids in that order; slots holding 7, 0, 0 give only 7. Without a
    // used slot there is no ZoneIds element.
    int lastZone = -1;
    for (int slot = 0; slot < QV_EVENT_DESCRIPTOR_ZONES; ++slot)
        if (qv_eventdescript_get_zoneid(event, slot) > 0) lastZone = slot;
    if (lastZone >= 0) {
        _xmlNode *zones = b.element(element, "ZoneIds");
        for (int slot = 0; slot <= lastZone; ++slot) b.integer(zones, "id", qv_eventdescript_get_zoneid(event, slot));
    }
    const int flags = qv_eventdescript_get_restrict_flags(event);
    // Attributes may follow child elements here: the tree keeps the two apart, and the attributes
    // still end up in the start tag.
    b.attr_int(element, "severity", qv_eventdescript_get_severity(event));
    b.attr_int(element, "restrictFlags", flags);
    if (flags & QV_TIME_RESTRICT_DATE) {
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
        // A date that cannot be read is written as 0000-00-00 on both sides, so that the element
        // announced by the flag is there and no half-read values get out.
        if (qv_eventdescript_get_restrict_date(event, &y1, &m1, &d1, &y2, &m2, &d2) != QV_OK)
            y1 = m1 = d1 = y2 = m2 = d2 = 0;
        _xmlNode *date = b.element(element, "RestrictDate");
        b.attr_date(date, "start", y1, m1, d1);
        b.attr_date(date, "end", y2, m2, d2);
    }
    if (flags & QV_TIME_RESTRICT_TIME) {
        int h1 = 0, n1 = 0, h2 = 0, n2 = 0;
        // The same for times: both ends become 00:00.
        if (qv_eventdescript_get_restrict_time(event, &h1, &n1, &h2, &n2) != QV_OK) h1 = n1 = h2 = n2 = 0;
        _xmlNode *time = b.element(element, "RestrictTime");
        b.attr_hour_minute(time, "start", h1, n1);
        b.attr_hour_minute(time, "end", h2, n2);
    }
    // The count follows the type being written, not the type of the descriptor. For a derived
    // event these differ, and the measure's type decides how many of the descriptor's parameters
    // go out.
    int count = qv_event_get_num_params(type);
    if (count > QV_EVENT_DESCRIPTOR_PARAMS) count = QV_EVENT_DESCRIPTOR_PARAMS;
    if (count > 0) {
        // Documents below 4.11 keep speed values in thousandths of what is stored here.
        const bool scaled = version < QV_CONFIG_XML_V4_11 && qv_event_has_speed_param(type);
        _xmlNode *params = b.element(element, "EventParams");
        for (int i = 0; i < count; ++i) {
            int value = 0;
            qv_eventdescript_get_param(event, i, &value);
            // The division drops the remainder: a stored 2500 is written as 2 in a document below
            // 4.11 and as 2500 from then on. When the type has a speed parameter, the division
            // applies to all its parameters.
            b.integer(params, "EventParam", scaled ? value / 1000 : value);
        }
    }
    _xmlNode *window = b.element(element, "AlarmWindow");
    b.attr_int(window, "preAlarm", qv_eventdescript_get_prealarm(event));
    b.attr_int(window, "postAlarm", qv_eventdescript_get_postalarm(event));
    int inclusion = 0;
    qv_eventdescript_get_objtype_inclusion(event, 0, &inclusion);
    b.attr_int(element, "objectExclusion", inclusion);
    // Older formats do not get these two marks. A reader can tell an event made by write_event for
    // a single measure by derived="1".
    if (version >= QV_CONFIG_XML_V5_23) {
        if (qv_event_is_camera_tampered(type)) b.attr(element, "eventGroup", "1");
        if (derived) b.attr(element, "derived", "1");
    }
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

// Settings of the record into the settings holder.
void write_settings(Builder &b, _xmlNode *settings, _qv_config *config) {
    // The holder is the root itself in documents below 5.0 and the ServerSettings element from 5.0
    // on, so this function must not assume either one.
    b.integer(settings, "DefaultAlarmThreshold", qv_config_get_default_alarm_threshold(config));
    b.hour_minute(settings, "PeopleCntResetTime", qv_config_get_people_count_reset_hour(config),
                  qv_config_get_people_count_reset_minute(config));
    b.hour_minute(settings, "CarCntResetTime", qv_config_get_car_count_reset_hour(config),
                  qv_config_get_car_count_reset_minute(config));
    // Written in ticks as a 64-bit number, and only for an archival record; otherwise the element
    // is missing rather than 0.
    if (qv_config_is_archival(config)) b.int64(settings, "ArchiveStartTime", config->archiveStart.ticks);
}

void write_selected_inputs(Builder &b, _xmlNode *settings, const _qv_config *config) {
    // The element is written even when no input is selected. Empty slots are left out, so
    // positions are not kept: slots 4, 0, 6 give the cameras 4 and 6.
    _xmlNode *selected = b.element(settings, "SelectedInputs");
    for (int slot = 0; slot < QV_CONFIG_MAX_SELECTED_INPUTS; ++slot)
        if (config->selectedInputs[slot] > 0) b.integer(selected, "Camera", config->selectedInputs[slot]);
}

// The dump's output callback. The full length means the piece was taken; -1 reports a failed
// append, which ends the dump.
int take_piece(void *context, const char *bytes, int length) {
    return static_cast<QvSealedText *>(context)->append(bytes, static_cast<size_t>(length)) ? length : -1;
}

// The text as one string, with the inserted bytes placed before the last tail bytes.
QV_Status text_to_string(const QvSealedText &text, QV_String *made, const std::string &inserted, size_t tail) {
    const size_t total = text.size() + inserted.size();
    // The string's length is a 32-bit number. Refusing UINT32_MAX itself as well leaves room for
    // the NUL after the text.
    if (total >= UINT32_MAX) return QV_OUT_OF_MEMORY;
    QV_Status status = qv_string_init_len(made, static_cast<uint32_t>(total));
    if (status != QV_OK) return status;
    char *at = qv_string_get_charptr(made);
    // tail must not be larger than the text. With 1000 bytes of text and a tail of 15, the head is
    // 985 bytes, the inserted bytes start at 985 and the tail comes right after them.
    const size_t head = text.size() - tail;
    text.copy(0, head, at);
    std::memcpy(at + head, inserted.data(), inserted.size());
    text.copy(head, tail, at + head + inserted.size());
    at[total] = '\0';
    return QV_OK;
}

// Serialises the document into out, sealed with the integrity line when asked, and frees it. The
// seal is computed while libxml2 writes (see QvSealedText) and finished while the tree is freed.
// A sealed text has no CR LF (a text may hold one in CDATA): the seal covers what its reader will see.
QV_Status serialise(_xmlDoc *doc, _xmlNode *root, QV_String *out, QV_Bool withMdc) {
    static constexpr char kClose[] = "</VideoConfig>\n";
    // Without the NUL this is 15 bytes, the part of the text that has to move behind the integrity
    // line.
    constexpr size_t kCloseLength = sizeof kClose - 1;
    QvSealedText text(withMdc != QV_FALSE);
    QV_Status status = qv_xml_dump_doc_to(doc, "UTF-8", take_piece, &text);
    // Closing at once, before the status is looked at, hands the worker the rest of the text. It
    // can then code while this thread frees the tree and copies the text.
    text.close();
    if (text.failed()) status = QV_OUT_OF_MEMORY;  // the dump stopped when a block could not be had
    bool closing = false;
    // The shortcut of inserting the line into the text works only if the text ends in exactly this
    // closing tag. An empty root or another ending takes the slower path at the end of the
    // function.
    if (status == QV_OK && withMdc && text.size() >= kCloseLength) {
        char tail[kCloseLength];
        text.copy(text.size() - kCloseLength, kCloseLength, tail);
        closing = std::memcmp(tail, kClose, kCloseLength) == 0;
    }
    // The tree is no longer needed (unless the integrity element must go into it below).
    if (status != QV_OK || !withMdc || closing) {
        // From here on a null doc means "already freed", and the handler at the end relies on it.
        qv_xml_free_doc(doc);
        doc = nullptr;
    }
    // The std::string work below may throw. Callers expect a status, so nothing may leave this
    // function as an exception.
    try {
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        QV_String made{0, nullptr};
        // An unsealed text goes out as it was dumped: nothing is inserted, and a CR LF in it is
        // kept.
        if (!withMdc) {
            status = text_to_string(text, &made, std::string(), 0);
            if (status == QV_OK) status = qv_string_transfer(out, &made);
            qv_string_finish(&made);
            return status;
        }
        if (closing) {
            // The text goes into place while the worker finishes; its code fills the line last.
            const std::string marker = QV_CONFIG_XML_MDC_MARKER;
            // The sixteen zeros hold the place of the code, which may not be ready yet. The length
            // of the text is thereby fixed, and filling in the code later moves nothing.
            status = text_to_string(text, &made, marker + std::string(16, '0') + "</MDC>\n", kCloseLength);
            if (status == QV_OK) {
                // code() waits for the worker here, after the copying is done. The code starts
                // where the closing tag used to be, plus the length of the marker; exactly 16
                // digits are copied, so the "</MDC>" behind them stays intact.
                std::memcpy(qv_string_get_charptr(&made) + text.size() - kCloseLength + marker.size(), text.code(), 16);
                status = qv_string_transfer(out, &made);
            }
            qv_string_finish(&made);
            if (status != QV_OK) QV_STACK_TRACE();
            return status;
        }
        // The code covers the text as it was before the MDC element was added, the same as on the
        // shortcut above.
        const std::string code = text.code();
        // A root without the usual closing line: add the element and serialise again.
        std::string first(text.size(), '\0');
        text.copy(0, text.size(), first.data());
        if (xmlNewChildChar(root, nullptr, "MDC", code.c_str()) == nullptr) {
            QV_ERROR_AT("Failed to create MDC element in VideoConfig");
            qv_xml_free_doc(doc);
            // On this failure out still gets the document, without its integrity element; the
            // status tells the caller that it is not sealed.
            qv_string_copy_char(out, first.c_str());
            return QV_EXTERNAL_ERROR;
        }
        QV_String second{0, nullptr};
        status = qv_xml_dump_doc(&second, doc);
        qv_xml_free_doc(doc);
        // The tree is gone. Were doc left set, an allocation failure in the lines below would free
        // it twice.
        doc = nullptr;
        if (status == QV_OK) {
            std::string sealed = qv_string_get_charptr_or_empty(&second);
            // The second dump did not pass through QvSealedText, so its CR LF are still there.
            // They must go here too, or the text would not match the code computed over the
            // collapsed one.
            qv_config_collapse_crlf(&sealed);
            status = qv_string_copy_char(out, sealed.c_str());
        }
        qv_string_finish(&second);
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    } catch (const std::bad_alloc &) {
        // doc is null unless the failure came while the slower path still held the tree.
        qv_xml_free_doc(doc);
        return QV_OUT_OF_MEMORY;
    }
}

}  // namespace

// The newest format this writer knows, parsed from its text. qv_config_writeXml_document uses it
// for a record without a target version. 0 means that the text could not be parsed.
unsigned qv_config_get_xml_version(void) {
    unsigned version = 0;
    if (!qv_config_parse_version(QV_CONFIG_XML_VERSION_TEXT, &version)) {
        qv_log(QV_LOG_ERROR, "Failed to parse version from '%s'", QV_CONFIG_XML_VERSION_TEXT);
        return 0;
    }
    return version;
}

// Creates the document with its root and the two root attributes. On success the caller owns *doc
// and must free it; *root is part of it. On failure after the parameter check both are null and
// nothing is left to free.
QV_Status qv_config_writeXml_document(_qv_config *config, _xmlDoc **doc, _xmlNode **root) {
    if (config == nullptr || doc == nullptr || root == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_document: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    *doc = nullptr;
    *root = nullptr;
    // This changes the record: a version of 0 is replaced for good, not just for this document.
    // Writers called later read the version from the record, so it has to be set before any of
    // them runs.
    if (config->targetVersion == 0) qv_config_set_version(config, static_cast<int>(qv_config_get_xml_version()));
    const unsigned version = target_version(config);
    _xmlNode *node = nullptr;
    _xmlDoc *made = qv_xml_new_doc("VideoConfig", &node);
    if (made == nullptr) {
        QV_ERROR_AT("Failed to create Configuration xmlDoc");
        return QV_EXTERNAL_ERROR;
    }
    if (node == nullptr) {
        QV_ERROR_AT("Failed to create Configuration root xml node");
        qv_xml_free_doc(made);
        return QV_EXTERNAL_ERROR;
    }
    // The namespace is added as a plain attribute, and the elements below are created without a
    // namespace of their own. In the text they still fall under this default namespace.
    if (xmlNewAttrChar(node, "xmlns", qv_protocol_settings()->messageNamespace) == nullptr) {
        QV_ERROR_AT("Failed to create Configuration name space attribute");
        qv_xml_free_doc(made);
        return QV_EXTERNAL_ERROR;
    }
    // The reverse of qv_config_parse_version: 1300 gives 1300 / 256 = 5 and 1300 % 256 = 20, hence
    // "5.20".
    if (xmlNewAttrFormat(node, "version", "%u.%u", version / 256, version % 256) == nullptr) {
        QV_ERROR_AT("Failed to add version attribute to VideoConfig");
        qv_xml_free_doc(made);
        return QV_EXTERNAL_ERROR;
    }
    *doc = made;
    *root = node;
    return QV_OK;
}

QV_Status qv_config_writeXml_changeinfo(_xmlNode *parent, _qv_config *config, int status, const char *serial,
                                        int restart, QV_Bool changesOnly) {
    if (parent == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_changeinfo: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // Formats below 5.0 have no change tracking. Writing nothing counts as success, so callers
    // need no version check of their own.
    if (target_version(config) < QV_CONFIG_XML_V5_0) return QV_OK;
    // The status is checked for whole documents too, although its name is written only into
    // changes-only ones. An unknown status therefore fails both.
    const char *action = change_status_name(status);
    if (action == nullptr) {
        QV_ERROR_AT("Bad change status");
        return QV_BAD_PARAMETER;
    }
    Builder b;
    b.text(parent, "ChangeSerial", serial);
    // In a whole document the serial is enough; what happened to the entity matters only to a
    // reader that applies changes. The restart flag joined the format with 5.1.
    if (changesOnly) {
        _xmlNode *element = b.text(parent, "Action", action);
        if (target_version(config) >= QV_CONFIG_XML_V5_1) b.attr_int(element, "RestartNeeded", restart);
    }
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

// The source writers start with a fresh builder that knows nothing of the caller's failures. The
// caller must pass an existing holder, which is the stream's Source element from 5.0 on and the
// stream element itself before.
QV_Status qv_config_writeXml_analog_camera(_xmlNode *holder, _qv_config *config, int streamId) {
    Builder b;
    _xmlNode *camera = b.element(holder, "AnalogCamera");
    b.integer(camera, "ColorChannels", qv_config_get_video_color_channels(config, streamId));
    b.integer(camera, "Scale", qv_config_get_video_scale(config, streamId));
    b.integer(camera, "BoardIndex", qv_config_get_video_board_index(config, streamId));
    b.integer(camera, "InputNumber", qv_config_get_video_input_number(config, streamId));
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

QV_Status qv_config_writeXml_device_camera(_xmlNode *holder, _qv_config *config, int streamId) {
    Builder b;
    _xmlNode *camera = b.element(holder, "VideoDeviceCamera");
    b.integer(camera, "Scale", qv_config_get_video_scale(config, streamId));
    b.integer(camera, "deviceId", qv_config_get_video_deviceId(config, streamId));
    // The stream points to its device by deviceId; the device itself is written separately, under
    // the devices element.
    b.integer(camera, "DeviceInputNumber", qv_config_get_video_device_input_number(config, streamId));
    b.boolean(camera, "DeviceInputShown", qv_config_get_video_device_display_flag(config, streamId));
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

QV_Status qv_config_writeXml_network_camera(_xmlNode *holder, _qv_config *config, int streamId) {
    const unsigned version = target_version(config);
    Builder b;
    _xmlNode *camera = b.element(holder, "NetworkIpCamera");
    b.integer(camera, "CameraId", qv_config_get_network_camid(config, streamId));
    int videoType = qv_config_get_network_videotype(config, streamId);
    const int scale = qv_config_get_network_scale(config, streamId);
    // Below 5.20 the format has no Scale element. Type 9 with scale 4 is therefore written as type
    // 11 there; for other types the scale is lost in the older formats.
    if (version < QV_CONFIG_XML_V5_20 && videoType == 9 && scale == 4) videoType = 11;
    b.integer(camera, "VideoType", videoType);
    // Written without an address too: the reader needs the element.
    const char *address = qv_config_get_network_ipaddr(config, streamId);
    if (is_set(address)) b.text(camera, "IPAddress", address);
    b.integer(camera, "IPPort", qv_config_get_network_port(config, streamId));
    if (version >= QV_CONFIG_XML_V5_20) b.integer(camera, "Scale", scale);
    // An empty user name or password leaves its element out. One that cannot be enciphered fails
    // this writer, and with it the stream.
    credential_child(b, camera, "UserName", qv_config_get_network_username(config, streamId), "user name of stream",
                     streamId);
    credential_child(b, camera, "Password", qv_config_get_network_password(config, streamId), "password of stream",
                     streamId);
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

// index is the position within the channel, not the zone's id, which is written from the zone
// itself. An index without a zone is a caller's error and gives QV_BAD_PARAMETER before anything
// is added to the tree.
QV_Status qv_config_writeXml_zone(_xmlNode *parent, _qv_config *config, int channelId, int index) {
    _qv_Zone *zone = qv_config_get_at_zone(config, channelId, index);
    if (zone == nullptr) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    Builder b;
    _xmlNode *element = b.element(parent, "Zone");
    b.attr_int(element, "id", qv_zone_get_id(zone));
    b.attr_int(element, "type", qv_zone_get_type(zone));
    b.attr_bool(element, "IsGround", qv_zone_get_is_ground(zone));
    const char *name = qv_zone_get_name(zone);
    if (target_version(config) >= QV_CONFIG_XML_V5_0 && is_set(name)) b.text(element, "zoneName", name);
    const int count = qv_zone_get_num_points(zone);
    for (int i = 0; i < count; ++i) {
        int x = 0;
        int y = 0;
        // A point that cannot be read becomes 0,0 instead of being dropped, so the number of
        // points and their order stay as in the zone.
        if (qv_zone_get_point(zone, i, &x, &y) != QV_OK) x = y = 0;
        _xmlNode *point = b.element(element, "Point");
        b.attr_int(point, "x", x);
        b.attr_int(point, "y", y);
    }
    QV_ZoneMapLink link{};
    // Most of the link is optional data: without a link, or with a link of no points, the map
    // element is missing.
    if (qv_zone_get_map_link(zone, &link) == QV_OK && link.count > 0) {
        _xmlNode *map = b.element(element, "map");
        b.attr(map, "name", link.name);
        _xmlNode *points = b.element(map, "Points");
        // count may claim more points than the array holds; the smaller of the two bounds the
        // loop.
        const int linked = link.count < QV_ZONE_MAP_POINTS ? link.count : QV_ZONE_MAP_POINTS;
        for (int i = 0; i < linked; ++i) {
            _xmlNode *point = b.element(points, "Point");
            b.attr_int(point, "x", link.points[i].x);
            b.attr_int(point, "y", link.points[i].y);
        }
    }
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

QV_Status qv_config_writeXml_event(_xmlNode *parent, _qv_config *config, int channelId, int index) {
    const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, channelId, index);
    if (event == nullptr) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    Builder b;
    const int type = qv_eventdescript_get_type(event);
    // The event itself comes first under its own type. In formats below 5.23, and for events that
    // are not camera tampering, that is all there is.
    QV_Status status = write_event(b, parent, config, event, type, false);
    if (status != QV_OK || target_version(config) < QV_CONFIG_XML_V5_23 || !qv_event_is_camera_tampered(type))
        return status;
    // One derived event per tamper measure that is switched on (its parameter is 0 or more).
    for (int measure = 0;; ++measure) {
        const int measureType = qv_event_type_from_tamper_measure(measure);
        // The measures are numbered from 0 without gaps, and type 0 marks the end. The second
        // condition keeps the parameter index within the descriptor.
        if (measureType == 0 || measure >= QV_EVENT_DESCRIPTOR_PARAMS) break;
        int value = -1;
        // With parameters 30, -1, 0 the measures 0 and 2 each give a derived event and measure 1
        // gives none: 0 counts as switched on, a negative value as off. Each derived event repeats
        // the zones, times and alarm window of the original.
        if (qv_eventdescript_get_param(event, measure, &value) != QV_OK || value < 0) continue;
        status = write_event(b, parent, config, event, measureType, true);
        if (status != QV_OK) return status;
    }
    return QV_OK;
}

// The box and the door size are written as stored, without a range check.
QV_Status qv_config_writeXml_scene_object(_xmlNode *parent, _qv_config *config, int channelId, int index) {
    const QV_ConfigSceneObject *object = qv_config_get_at_scene_object(config, channelId, index);
    if (object == nullptr) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    Builder b;
    _xmlNode *element = b.element(parent, "SceneObject");
    b.attr_int(element, "objectClass", object->objectClass);
    _xmlNode *box = b.element(element, "Box");
    b.attr_int(box, "left", object->left);
    b.attr_int(box, "top", object->top);
    b.attr_int(box, "right", object->right);
    b.attr_int(box, "bottom", object->bottom);
    _xmlNode *door = b.element(element, "ActualDoor");
    b.attr_float(door, "Width", object->doorWidth);
    b.attr_float(door, "Height", object->doorHeight);
    return b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
}

QV_Status qv_config_writeXml_channel(_xmlNode *parent, _qv_config *config, int channelId, int status,
                                     const char *serial, int restart, QV_Bool changesOnly) {
    if (parent == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_channel: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // The callback and the slot loop filter in the same way; testing here again covers direct
    // callers. Leaving a channel out is a success.
    if (changesOnly ? skipped(status, QV_TRUE) : status == QV_CONFIG_DELETED) return QV_OK;
    const unsigned version = target_version(config);
    Builder b;
    _xmlNode *element = b.element(parent, "Channel");
    b.attr_int(element, "id", channelId);
    if (b.failed()) return QV_EXTERNAL_ERROR;
    // Reached only in a changes-only document. The id and the change information are enough to
    // name a deleted channel, so none of its settings are read.
    if (status == QV_CONFIG_DELETED) {
        QV_Status result = qv_config_writeXml_changeinfo(element, config, status, serial, restart, changesOnly);
        return result == QV_OK ? QV_OK : abandon(element, "Error creating XML for channel %d", channelId);
    }
    b.text(element, "CameraName", qv_config_get_camera_name(config, channelId));
    if (version >= QV_CONFIG_XML_V5_20)
        b.integer(element, "productType", qv_config_get_channel_product(config, channelId));
    b.integer(element, "SceneType", qv_config_get_scenetype(config, channelId));
    b.integer(element, "JpegQuality", qv_config_get_jpeg_quality(config, channelId));
    b.boolean(element, "ImageStreamingFromEventProc", qv_config_get_image_stream_from_evproc(config, channelId));
    b.boolean(element, "JpegInProcessingLayer", qv_config_get_jpeg_in_proc_layer(config, channelId));
    b.boolean(element, "JpegAllNeededSizesOnSlave", qv_config_get_jpeg_all_needed_sizes_on_slave(config, channelId));
    // From here on two things can fail: this builder, tracked by b, and the nested writers,
    // tracked by result. Each step below looks at both.
    QV_Status result = b.failed() ? QV_EXTERNAL_ERROR : QV_OK;

    const int objects = qv_config_get_num_scene_objects(config, channelId);
    if (result == QV_OK && objects > 0) {
        _xmlNode *list = b.element(element, "SceneObjects");
        // The test of b also covers the list element: if it could not be created, list is null and
        // must not reach a nested writer.
        for (int i = 0; i < objects && result == QV_OK && !b.failed(); ++i)
            result = qv_config_writeXml_scene_object(list, config, channelId, i);
    }
    const int zones = qv_config_get_num_zones(config, channelId);
    if (result == QV_OK && zones > 0) {
        _xmlNode *list = b.element(element, "Zones");
        for (int i = 0; i < zones && result == QV_OK && !b.failed(); ++i)
            result = qv_config_writeXml_zone(list, config, channelId, i);
    }
    // Like scene objects and zones, the Events element is written only when it would have content.
    const int events = qv_config_get_num_events(config, channelId);
    if (result == QV_OK && events > 0) {
        _xmlNode *list = b.element(element, "Events");
        for (int i = 0; i < events && result == QV_OK && !b.failed(); ++i)
            result = qv_config_writeXml_event(list, config, channelId, i);
    }
    // Change information follows the content, as the last part apart from OldId.
    if (result == QV_OK && !b.failed())
        result = qv_config_writeXml_changeinfo(element, config, status, serial, restart, changesOnly);
    // -1 means that no earlier id is known. A channel 7 that used to be 3 gets OldId 3; one that
    // kept its number gets no element.
    const int previous = qv_config_get_original_channelID(config, channelId);
    if (result == QV_OK && previous != -1 && previous != channelId) b.integer(element, "OldId", previous);
    if (result != QV_OK || b.failed()) return abandon(element, "Error creating XML for channel %d", channelId);
    return QV_OK;
}

QV_Status qv_config_writeXml_devicemap(_xmlNode *parent, _qv_config *config, int streamId, int deviceId,
                                       const char *mappingType, const char *deviceChannel, int status,
                                       const char *serial, int restart, QV_Bool changesOnly) {
    if (parent == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_devicemap: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    Builder b;
    _xmlNode *element = b.element(parent, "deviceMap");
    // These three attributes together identify a mapping within its stream, so a deleted one is
    // fully described by them and its change information.
    b.attr_int(element, "deviceId", deviceId);
    b.attr(element, "type", mappingType);
    b.attr(element, "Channel", deviceChannel);
    if (status != QV_CONFIG_DELETED) {
        // The record is searched again because the walk passes only the key, not the mapping with
        // its configuration text. A mapping that is not found is written without that text and is
        // no error.
        const QV_ConfigDeviceMapping *map =
            find_stream_device_mapping(config, streamId, deviceId, or_empty(mappingType), or_empty(deviceChannel));
        const char *text = map != nullptr ? qv_string_get_charptr_or_empty(&map->deviceConfig) : "";
        if (is_set(text)) b.cdata(element, text);
    }
    QV_Status result = b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
    if (result == QV_OK) result = qv_config_writeXml_changeinfo(element, config, status, serial, restart, changesOnly);
    if (result != QV_OK) {
        // Takes the unfinished element out and passes the status on unchanged, unlike abandon(),
        // which would log and replace it.
        qv_xml_free_node(element);
        return result;
    }
    return QV_OK;
}

namespace {

// Writes one stream in three parts that can be left out separately: its own settings (content),
// its device mappings (maps) and its channels. Whole documents start with all three; changes-only
// documents reduce them to what changed. onlyChannel above 0 limits the channels of a whole
// document to that one.
QV_Status write_videostream(_xmlNode *root, _qv_config *config, int streamId, int status, const char *serial,
                            int restart, QV_Bool changesOnly, int onlyChannel) {
    if (root == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_videostream: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const unsigned version = target_version(config);
    const bool deleted = status == QV_CONFIG_DELETED;
    bool content = true;
    bool channels = true;
    bool maps = true;
    // A deleted stream is not looked up, so stream is null for it. That is fine as long as the
    // deleted case returns before the parts that use it.
    VideoStreamItem *stream = deleted ? nullptr : qv_config_lookup_videostream(config, streamId);
    if (!deleted) {
        if (stream == nullptr) {
            QV_ERROR_AT("qv_config_writeXml_videostream: videostream %d not found", streamId);
            return QV_BAD_PARAMETER;
        }
        // A stream that is not to be saved is left out silently, whichever kind of document is
        // written.
        if (!qv_config_get_videostream_to_save(config, streamId)) return QV_OK;
        if (changesOnly) {
            channels = videostream_channels_changed(config, streamId) != QV_FALSE;
            maps = videostream_devicemaps_changed(config, streamId) != QV_FALSE;
            // If only channel 5 changed, the stream's own status is still "unchanged". It is then
            // written as a bare VideoStream element with id and type around that channel, without
            // a Source. With no changed part at all, nothing is written.
            if (status == QV_CONFIG_UNCHANGED || status == QV_CONFIG_UNCHANGED_ALT) {
                if (!channels && !maps) return QV_OK;
                content = false;
            }
        }
    } else if (!changesOnly) {
        return QV_OK;
    }

    Builder b;
    _xmlNode *element = b.element(root, "VideoStream");
    b.attr_int(element, "id", streamId);
    if (b.failed()) return QV_EXTERNAL_ERROR;
    // Only changes-only documents get here, which is why QV_TRUE is passed on. Source must be
    // present even for a deletion, because the change information has its place inside it.
    if (deleted) {
        _xmlNode *source = b.element(element, "Source");
        QV_Status result = b.failed() ? QV_EXTERNAL_ERROR
                                      : qv_config_writeXml_changeinfo(source, config, status, serial, restart, QV_TRUE);
        return result == QV_OK ? QV_OK : abandon(element, "Error writing videostream %d", streamId);
    }
    const int inputType = qv_config_get_videotype(config, streamId);
    b.attr_int(element, "type", inputType);

    QV_Status result = QV_OK;
    if (content) {
        // Format 5.0 moved the stream's own settings into a Source element; before that they sit
        // directly in VideoStream, next to the channels.
        _xmlNode *holder = version >= QV_CONFIG_XML_V5_0 ? b.element(element, "Source") : element;
        if (!b.failed()) {
            switch (inputType) {
                case 1:
                case 8:
                case 41:
                    result = qv_config_writeXml_analog_camera(holder, config, streamId);
                    break;
                // Type 42 has an element of its own only since 5.20. Older formats get it as an
                // analog camera, and its device id is not written there.
                case 42:
                    result = version >= QV_CONFIG_XML_V5_20
                                 ? qv_config_writeXml_device_camera(holder, config, streamId)
                                 : qv_config_writeXml_analog_camera(holder, config, streamId);
                    break;
                case 2:
                case 4:
                case 5:
                case 45: {
                    _xmlNode *file = b.element(holder, "AviFilename");
                    b.attr(file, "videoFilename", qv_config_get_video_filename(config, streamId));
                    break;
                }
                case 3: {
                    _xmlNode *file = b.element(holder, "AviFilename");
                    b.attr(file, "jpegBasedir", qv_config_get_jpeg_basedir(config, streamId));
                    break;
                }
                case 31:
                case 46:
                    result = qv_config_writeXml_network_camera(holder, config, streamId);
                    break;
                // A type without a source element is no error: the stream still gets its type,
                // frame range, name and channels.
                default:
                    break;
            }
        }
        const int start = qv_config_get_jpeg_startframe(config, streamId);
        const int end = qv_config_get_jpeg_endframe(config, streamId);
        // 0 and -1 are the defaults, and a stream that has both is written without a Frame
        // element. A range of 0 to 500 is written in full, start included.
        if (result == QV_OK && (start != 0 || end != -1)) {
            _xmlNode *frame = b.element(holder, "Frame");
            b.attr_int(frame, "start", start);
            b.attr_int(frame, "end", end);
        }
        // The two formats differ here: below 5.0 a channel count, from 5.0 on the name, if there
        // is one, and the change information.
        if (result == QV_OK && version < QV_CONFIG_XML_V5_0) {
            b.integer(holder, "NumFullChannels", qv_config_get_num_channels_for_videostream(config, streamId));
        } else if (result == QV_OK) {
            const char *name = qv_config_get_videostream_name(config, streamId);
            if (is_set(name)) b.text(holder, "StreamName", name);
            if (!b.failed())
                result = qv_config_writeXml_changeinfo(holder, config, status, serial, restart, changesOnly);
        }
    }
    // In a whole document maps stays true, so the deviceMaps element is written there even when
    // the stream has no mapping.
    if (result == QV_OK && !b.failed() && version >= QV_CONFIG_XML_V5_1 && maps) {
        _xmlNode *list = b.element(element, "deviceMaps");
        if (!b.failed()) result = write_stream_devicemaps(list, config, stream, changesOnly);
    }
    if (result == QV_OK && !b.failed() && channels)
        result = write_stream_channels(element, config, stream, changesOnly, onlyChannel);
    // One element is freed for a failure in any part, so a stream is never left half-written in
    // the tree.
    if (result != QV_OK || b.failed()) return abandon(element, "Error writing videostream %d", streamId);
    return QV_OK;
}

}  // namespace

QV_Status qv_config_writeXml_videostream(_xmlNode *root, _qv_config *config, int streamId, int status,
                                         const char *serial, int restart, QV_Bool changesOnly) {
    // The last argument, 0, asks for all channels of the stream.
    return write_videostream(root, config, streamId, status, serial, restart, changesOnly, 0);
}

QV_Status qv_config_writeXml_multiview(_xmlNode *parent, _qv_config *config, int mosaicId, int channel1, int channel2,
                                       int status, const char *serial, int restart, QV_Bool changesOnly) {
    if (parent == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_multiview: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    Builder b;
    _xmlNode *element = b.element(parent, "CameraPair");
    b.attr_int(element, "id1", channel1);
    b.attr_int(element, "id2", channel2);
    // The two channel ids name the pair; for a deleted pair the calibration points are not read.
    if (status != QV_CONFIG_DELETED) {
        const int count = qv_config_get_num_calib_points(config, mosaicId);
        for (int i = 0; i < count && !b.failed(); ++i) {
            QV_FeaturePoint p1{};
            QV_FeaturePoint p2{};
            // A point pair that cannot be read is left out, not written as zeros: each pair stands
            // for itself, and an invented one would distort the calibration.
            if (qv_config_get_at_calib_point(config, mosaicId, i, &p1, &p2) != QV_OK) continue;
            _xmlNode *pair = b.element(element, "PointPair");
            b.attr_int(pair, "x1", p1.x);
            b.attr_int(pair, "y1", p1.y);
            b.attr_int(pair, "x2", p2.x);
            b.attr_int(pair, "y2", p2.y);
        }
    }
    QV_Status result = b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
    if (result == QV_OK) result = qv_config_writeXml_changeinfo(element, config, status, serial, restart, changesOnly);
    if (result != QV_OK) {
        qv_xml_free_node(element);
        return result;
    }
    return QV_OK;
}

QV_Status qv_config_writeXml_device(_xmlNode *parent, _qv_config *config, int deviceId, int typeIndex, int status,
                                    const char *serial, int restart, QV_Bool changesOnly) {
    if (parent == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_device: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const bool deleted = status == QV_CONFIG_DELETED;
    Builder b;
    _xmlNode *element = b.element(parent, "device");
    b.attr_int(element, "deviceId", deviceId);
    b.attr_int(element, "typeId", typeIndex);
    if (!deleted) {
        const char *texts[][2] = {{"type", qv_config_get_device_type(config, deviceId)},
                                  {"name", qv_config_get_device_name(config, deviceId)},
                                  {"description", qv_config_get_device_description(config, deviceId)},
                                  {"uuid", qv_config_get_device_uuid(config, deviceId)}};
        // Absent texts are left out, so a reader cannot tell an empty description from a missing
        // one.
        for (const auto &text : texts)
            if (is_set(text[1])) b.attr(element, text[0], text[1]);
        // Comparing with 0 turns a negative result of the getter into "not flipped".
        b.attr_bool(element, "videoFlipped", qv_config_get_device_video_flipped(config, deviceId) > 0);
    }
    QV_Status result = b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
    // Change information comes before host. For a deleted device it is the last thing written.
    if (result == QV_OK) result = qv_config_writeXml_changeinfo(element, config, status, serial, restart, changesOnly);
    if (result == QV_OK && !deleted) {
        _xmlNode *host = b.element(element, "host");
        const int port = qv_config_get_device_host_port(config, deviceId);
        // -1 stands for "no port". The host element is written even when none of its attributes is
        // set.
        if (port != -1) b.attr_int(host, "port", port);
        const char *address = qv_config_get_device_host_address(config, deviceId);
        if (is_set(address)) b.attr(host, "address", address);
        credential_attr(b, host, "userName", qv_config_get_device_host_username(config, deviceId),
                        "user name of device", deviceId);
        credential_attr(b, host, "password", qv_config_get_device_host_password(config, deviceId), "password of device",
                        deviceId);
        const char *deviceConfig = qv_config_get_device_config(config, deviceId);
        if (is_set(deviceConfig)) b.cdata(host, deviceConfig);
        // result was taken from the builder before the host was written, so failures since then, a
        // refused credential among them, have to be picked up here.
        if (b.failed()) result = QV_EXTERNAL_ERROR;
    }
    if (result != QV_OK) return abandon(element, "Error writing device %d", deviceId);
    return QV_OK;
}

QV_Status qv_config_writeXml_camera_group(_xmlNode *parent, _qv_config *config, int groupNumber, int status,
                                          const char *serial, int restart, QV_Bool changesOnly) {
    if (parent == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_writeXml_camera_group: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    Builder b;
    _xmlNode *element = b.element(parent, "cameraGroup");
    b.integer(element, "number", groupNumber);
    QV_Status result = b.failed() ? QV_EXTERNAL_ERROR : QV_OK;
    if (result == QV_OK) result = qv_config_writeXml_changeinfo(element, config, status, serial, restart, changesOnly);
    // A deleted group keeps its number and change information only. For others the name and the
    // cameras follow, in the order in which the group holds them.
    if (result == QV_OK && status != QV_CONFIG_DELETED) {
        b.text(element, "name", qv_config_get_group_name(config, groupNumber));
        const int count = qv_config_get_group_num_cameras(config, groupNumber);
        for (int i = 0; i < count && !b.failed(); ++i) {
            _xmlNode *camera = b.element(element, "camera");
            b.integer(camera, "number", qv_config_get_group_camera_at(config, groupNumber, i));
        }
        if (b.failed()) result = QV_EXTERNAL_ERROR;
    }
    if (result != QV_OK) return abandon(element, "Error writing camera group %d", groupNumber);
    return QV_OK;
}

// Builds the whole tree and serialises it at the end, so out is not touched when a part cannot be
// written. The parts follow in a fixed order: settings, camera pairs, streams with their channels,
// devices, groups. The target version decides which of them exist.
QV_Status qv_config_writeXml(_qv_config *config, QV_String *out, QV_Bool withMdc, QV_Bool changesOnly) {
    if (config == nullptr || out == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_config_writeXml: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    _xmlDoc *doc = nullptr;
    _xmlNode *root = nullptr;
    QV_Status status = qv_config_writeXml_document(config, &doc, &root);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    const unsigned version = target_version(config);
    // This has to come after the document was created, because a record without a target version
    // gets one only there. Below 5.0 there is no change information, so a changes-only document
    // could not say what happened to its entities.
    if (changesOnly && version < QV_CONFIG_XML_V5_0) {
        qv_log(QV_LOG_ERROR, "qv_config_writeXml: sending config changes only not supported by server");
        qv_xml_free_doc(doc);
        return QV_BAD_PARAMETER;
    }
    const bool settingsWritten = !changesOnly || changes_only_and_changed(config);
    Builder b;
    _xmlNode *settings = nullptr;
    if (version < QV_CONFIG_XML_V5_0) {
        int message = 0;
        int channel = 0;
        const int level = qv_config_validate(config, &message, &channel, QV_FALSE);
        // Three levels are written: 0 stays 0, 3 becomes 2, and any other result of the validation
        // becomes 1. A record that does not validate is still written.
        b.integer(root, "ValidLevel", level == 0 ? 0 : level == 3 ? 2 : 1);
        b.boolean(root, "Autostart", 1);
        // Old formats have no settings element. Pointing settings at the root lets the selected
        // inputs at the end use the same code for both.
        settings = root;
        write_settings(b, settings, config);
    } else if (settingsWritten) {
        settings = b.element(root, "ServerSettings");
        b.text(settings, "ChangeSerial", qv_config_get_change_serial(config));
        write_settings(b, settings, config);
    }
    // Collects failures of the settings part; from here on each step runs only while status is
    // QV_OK.
    if (b.failed()) status = QV_EXTERNAL_ERROR;

    WalkContext walk{root, changesOnly, QV_OK};
    if (status == QV_OK && version >= QV_CONFIG_XML_V5_2) {
        walk.parent = b.element(root, "MultiView");
        // The new element must be checked before the walk, as the callbacks hand walk.parent to
        // writers that treat null as a bad parameter.
        status = b.failed() ? QV_EXTERNAL_ERROR : run_walk(walk, [&] {
            return changesOnly ? qv_config_mosaic_channel_iterate_changed(config, mosaic_cb, &walk)
                               : qv_config_mosaic_channel_iterate(config, mosaic_cb, &walk);
        });
    }
    if (status == QV_OK) {
        // Streams hang directly under the root, in all formats, so the parent is set back after
        // MultiView.
        walk.parent = root;
        status = run_walk(walk, [&] {
            return changesOnly ? qv_config_videostream_iterate_changed(config, stream_cb, &walk)
                               : qv_config_videostream_iterate(config, stream_cb, &walk);
        });
    }
    // The devices element is written even when empty, also in changes-only documents; the same
    // goes for MultiView and CameraGroups.
    if (status == QV_OK && version >= QV_CONFIG_XML_V5_1) {
        walk.parent = b.element(root, "devices");
        status = b.failed() ? QV_EXTERNAL_ERROR : run_walk(walk, [&] {
            return changesOnly ? qv_config_device_iterate_changed(config, device_cb, &walk)
                               : qv_config_device_iterate(config, device_cb, &walk);
        });
    }
    if (status == QV_OK && version >= QV_CONFIG_XML_V5_3) {
        walk.parent = b.element(root, "CameraGroups");
        status = b.failed() ? QV_EXTERNAL_ERROR : run_walk(walk, [&] {
            return changesOnly ? qv_config_camera_group_iterate_changed(config, group_cb, &walk)
                               : qv_config_camera_group_iterate(config, group_cb, &walk);
        });
    }
    // settings is null when a changes-only document has no changed settings, and the selected
    // inputs are then left out too. Below 5.0 they land in the root behind the streams; from 5.0
    // on they close the ServerSettings element further up.
    if (status == QV_OK && settings != nullptr) {
        write_selected_inputs(b, settings, config);
        if (b.failed()) status = QV_EXTERNAL_ERROR;
    }
    if (status == QV_OK) {
        status = serialise(doc, root, out, withMdc);
        // serialise() frees the document whatever its result, so the pointer is dropped to keep
        // the call below from freeing it again.
        doc = nullptr;
    }
    if (status != QV_OK) QV_STACK_TRACE();
    qv_xml_free_doc(doc);
    return status;
}

QV_Status qv_config_write_videostream_or_channelXml(_qv_config *config, QV_String *out, int streamId, int channelId) {
    if (config == nullptr || out == nullptr) {
        QV_ERROR_AT("qv_config_write_videostream_or_channelXml: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // A channel above 0 decides the stream by itself and the streamId passed in is ignored. An id
    // of 0 or less, given or found, is refused next.
    if (channelId > 0) streamId = qv_config_get_videostream_id_for_channel(config, channelId);
    if (streamId <= 0) {
        qv_log(QV_LOG_ERROR, "qv_config_write_videostream_or_channelXml: invalid channel or videostream ID");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_config_write_videostreamXml: videostream not found");
        return QV_BAD_PARAMETER;
    }
    // channel stays null when a whole stream is asked for; the choice further down depends on
    // that.
    const QV_ConfigChannel *channel = channelId > 0 ? qv_config_lookup_channel(config, channelId) : nullptr;
    if (channelId > 0 && channel == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_config_writeXml_videostream: channel ID not found");
        return QV_BAD_PARAMETER;
    }
    _xmlDoc *doc = nullptr;
    _xmlNode *root = nullptr;
    QV_Status status = qv_config_writeXml_document(config, &doc, &root);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    const unsigned version = target_version(config);
    const char *serial = qv_string_get_charptr_or_empty(&stream->changeInfo.serial);
    if (channel == nullptr) {
        status = qv_config_writeXml_videostream(root, config, streamId, stream->changeInfo.status, serial,
                                                stream->changeInfo.restartNeeded, QV_FALSE);
    } else {
        // The stream with only the one channel inside it.
        status = write_videostream(root, config, streamId, stream->changeInfo.status, serial,
                                   stream->changeInfo.restartNeeded, QV_FALSE, channelId);
        // The channel's stream may refer to devices, so the reader needs them in the same
        // document. All devices of the record that are not deleted are written, not just those the
        // stream is mapped to.
        if (status == QV_OK && version >= QV_CONFIG_XML_V5_1 && videostream_has_device_maps(config, streamId)) {
            Builder b;
            WalkContext walk{b.element(root, "devices"), QV_FALSE, QV_OK};
            status = b.failed() ? QV_EXTERNAL_ERROR
                                : run_walk(walk, [&] { return qv_config_device_iterate(config, device_cb, &walk); });
        }
    }
    if (status == QV_OK) {
        // These partial documents are written without an integrity line.
        status = serialise(doc, root, out, QV_FALSE);
        doc = nullptr;
    }
    if (status != QV_OK) QV_STACK_TRACE();
    qv_xml_free_doc(doc);
    return status;
}

QV_Status qv_config_write_videostreamXml(_qv_config *config, QV_String *out, int streamId) {
    // Channel 0 means that no channel was chosen, so the whole stream is written.
    QV_Status status = qv_config_write_videostream_or_channelXml(config, out, streamId, 0);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_config_write_channelXml(_qv_config *config, QV_String *out, int channelId) {
    // The stream is passed as 0 because it is looked up from the channel. The document then holds
    // that stream with this one channel.
    QV_Status status = qv_config_write_videostream_or_channelXml(config, out, 0, channelId);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}
