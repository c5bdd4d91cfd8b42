// Stream messages: status, stream ids, errors and warnings, camera tamper measures.
#include "server/QVXmlParse.h"

#include <cstring>
#include <new>
#include <vector>

#include "config/XmlTools.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVNumberText.h"
#include "server/ServerInternal.h"

namespace {

// A plain byte search within length, so the body needs no closing NUL. It lets a caller rule out
// other kinds of message before a document is parsed.
bool holds(const char *body, int length, const char *marker) {
    return qv_server_find_bytes(body, body + length, marker) != nullptr;
}

_xmlNode *find_element(_xmlDoc *doc, const char *name) {
    return qv_xml_find_node(qv_xml_doc_root(doc), name);
}

// Throws when the text cannot be stored, so the helpers that use it must run inside the try blocks
// of the public functions, which turn the exception into QV_OUT_OF_MEMORY.
void set_error(QV_String *error, const char *text) {
    if (qv_string_copy_char(error, text) != QV_OK) throw std::bad_alloc();
}

// Fills only the outputs that are given. For the text, the catalogue entry of the gCode attribute
// in the current language comes before the element's own text. The code and the time are optional
// attributes: absent they give 0 and an empty time, while present but unreadable they fail the
// call.
QV_Status read_status(_xmlNode *status, char *text, int textSize, int *statusCode, QV_Time *time, QV_String *error) {
    if (text != nullptr && textSize > 0) {
        const char *content = nullptr;
        const char *code = qv_xml_find_attr_content(status, "gCode", nullptr);
        if (code != nullptr) {
            const char *catalogue = qv_get_gui_text_by_code(qv_gui_get_lang(), code, 1);
            // An empty catalogue entry counts as none, so the server's own text is used instead of
            // showing nothing.
            if (catalogue != nullptr && catalogue[0] != '\0') content = catalogue;
        }
        if (content == nullptr) content = qv_xml_get_text(status);
        if (content == nullptr) {
            set_error(error, "Can't find status content");
            return QV_BAD_PARAMETER;
        }
        // The target size is passed along and no result is checked, so a long text does not fail
        // the status, unlike a long message in read_error_warning.
        qv_server_copy_utf8_cut(text, textSize, content);
    }
    if (statusCode != nullptr) {
        *statusCode = 0;
        // Presence is tested first because the reading helper's failure would not tell a missing
        // attribute from a bad one.
        if (qv_xml_find_attr(status, "statusCode") != nullptr &&
            qv_xml_find_attr_int(status, "statusCode", statusCode, error) != QV_OK)
            return QV_BAD_PARAMETER;
    }
    if (time != nullptr) {
        *time = QV_Time{};
        if (qv_xml_find_attr(status, "time") != nullptr && qv_xml_find_attr_timestamp(status, "time", time, error) != QV_OK)
            return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

// One "param" child as a typed argument; 0, 1 with the reason, or -1 for a type this program does not know.
int read_param(_xmlNode *param, QV_MsgArg *arg, QV_String *error) {
    // Type and name are demanded before the type is looked at, so a param lacking either fails the
    // message even if its type would have been skipped.
    const char *type = qv_xml_find_attr_content(param, "type", nullptr);
    if (type == nullptr) {
        set_error(error, "qv_xml_parse_error_warning: Unable to get param <type>");
        return 1;
    }
    const char *name = qv_xml_find_attr_content(param, "name", nullptr);
    if (name == nullptr) {
        set_error(error, "qv_xml_parse_error_warning: Unable to get param <name>");
        return 1;
    }
    *arg = QV_MsgArg{};
    arg->name = name;
    // The value may be null here. Each known type refuses that with its own message, while an
    // unknown type is skipped with or without a value.
    const char *value = qv_xml_get_text(param);
    const char *end = nullptr;
    if (strcmp(type, "DOUBLE") == 0) {
        if (value == nullptr) {
            set_error(error, "qv_xml_parse_error_warning: Unable to get parameter value for DOUBLE");
            return 1;
        }
        if (qv_text_to_double(value, &arg->value.doubleValue, &end) != 0) {
            set_error(error, "qv_xml_parse_error_warning: Failed parsing DOUBLE param value");
            return 1;
        }
        arg->type = QV_ARG_DOUBLE;
    } else if (strcmp(type, "STRING") == 0 || strcmp(type, "CODE") == 0) {
        // Only "STRING" and "CODE" reach this branch, so the first letter is enough to tell them
        // apart.
        const bool code = type[0] == 'C';
        if (value == nullptr) {
            set_error(error, code ? "qv_xml_parse_error_warning: Unable to get param value for CODE"
                                  : "qv_xml_parse_error_warning: Unable to get param value for STRING");
            return 1;
        }
        arg->type = code ? QV_ARG_CODE : QV_ARG_STRING;
        // The argument keeps the pointer to the param's text, so the document must stay alive
        // until the message has been built.
        arg->value.textValue = value;
    } else if (strcmp(type, "INT") == 0) {
        if (value == nullptr) {
            set_error(error, "qv_xml_parse_error_warning: Unable to get param value for INT");
            return 1;
        }
        if (qv_text_to_int(value, 10, &arg->value.intValue, &end) != 0) {
            set_error(error, "qv_xml_parse_error_warning: Failed parsing INT param");
            return 1;
        }
        arg->type = QV_ARG_INT;
    } else {
        // No reason is set, because the caller skips such a param and goes on.
        return -1;
    }
    return 0;
}

// Copies the server's text first and then tries to replace it with the catalogue's wording, filled
// with the params. The replacement needs a code, fillParams and a catalogue entry; without one of
// them the server's text stands and the call still succeeds.
QV_Status read_error_warning(_xmlDoc *doc, const char *rootName, char *text, int textSize, int fillParams,
                             QV_String *error) {
    _xmlNode *root = find_element(doc, rootName);
    if (root == nullptr) {
        set_error(error, "qv_xml_parse_error_warning: No message type (error|warning) in XML");
        return QV_BAD_PARAMETER;
    }
    _xmlNode *message = qv_xml_find_child(root, "message");
    if (message == nullptr) {
        set_error(error, "qv_xml_parse_error_warning: No <message> in XML");
        return QV_BAD_PARAMETER;
    }
    const char *content = qv_xml_get_text(message);
    if (content == nullptr) {
        set_error(error, "qv_xml_parse_error_warning: No content found");
        return QV_BAD_PARAMETER;
    }
    // The NUL needs a byte as well: with a textSize of 256 a message of 255 bytes fits and one of
    // 256 is refused. Nothing is cut.
    if (strlen(content) >= static_cast<size_t>(textSize)) {
        set_error(error, "qv_xml_parse_error_warning: Message too long");
        return QV_BAD_PARAMETER;
    }
    // Done before the params are read, so each successful return below leaves a complete text in
    // the buffer.
    memcpy(text, content, strlen(content) + 1);
    const char *code = qv_xml_find_attr_content(message, "code", nullptr);
    if (code == nullptr || !fillParams) return QV_OK;

    std::vector<QV_MsgArg> args;
    // The params are taken in document order, and that is the order in which they are handed to
    // the message builder.
    for (_xmlNode *param = qv_xml_find_child(root, "param"); param != nullptr;
         param = qv_xml_next_sibling(param, "param")) {
        // Room is made for at least five more at a time: the first param reserves 5 places, the
        // sixth 10.
        if (args.size() == args.capacity()) args.reserve(args.size() + 5);
        QV_MsgArg arg;
        const int read = read_param(param, &arg, error);
        // A broken param of a known type fails the whole message, even though text already holds
        // the server's wording.
        if (read > 0) return QV_BAD_PARAMETER;
        if (read < 0) {
            qv_log(QV_LOG_WARNING, "qv_xml_parse_error_warning: param of unknown type skipped in message %s", code);
            continue;
        }
        args.push_back(arg);
    }
    const QV_LangId language = qv_gui_get_lang();
    const char *catalogue = qv_get_gui_text_by_code(language, code, 1);
    // Looked up after the params, so a broken param is reported even when the catalogue has no
    // entry for the code.
    if (catalogue == nullptr || catalogue[0] == '\0') return QV_OK;
    if (qv_build_string_with_args(text, static_cast<size_t>(textSize), 1, language, code, static_cast<int>(args.size()),
                                  args.data()) != QV_OK) {
        // The server's own text is kept rather than a cut one.
        memcpy(text, content, strlen(content) + 1);
    }
    return QV_OK;
}

// Reads the camera number and the three levels, each with an optional alarm time. The level
// elements and their values are required; an alarm time that is absent or unreadable is simply
// left out. Times stored before a later level fails stay in measure, so the caller has to release
// them after a failure too.
QV_Status read_tamper_measure(_xmlDoc *doc, QV_CameraTamperMeasure *measure, int *hasAlarmTime, QV_String *error) {
    _xmlNode *root = find_element(doc, "tamperMeasure");
    if (root == nullptr) {
        set_error(error, "No tamperMeasure XML element");
        return QV_BAD_PARAMETER;
    }
    if (qv_xml_get_node_int(root, "cameraNum", &measure->cameraNum, QV_TRUE, error) != QV_OK) return QV_BAD_PARAMETER;
    // Ties an element name to its log text and to the two fields of measure it fills, so one loop
    // serves all three levels. The alarm field is itself a pointer, hence the pointer to a
    // pointer.
    struct Level {
        const char *name;
        const char *missing;
        int *value;
        QV_Time **alarm;
    };
    const Level levels[] = {
        {"blurLevel", " Missing blurLevel tag", &measure->blurLevel, &measure->blurAlarmTime},
        {"blindedLevel", " Missing blindedLevel tag", &measure->blindedLevel, &measure->blindedAlarmTime},
        {"sceneChangeLevel", " Missing sceneChangeLevel tag", &measure->sceneChangeLevel,
         &measure->sceneChangeAlarmTime},
    };
    for (const Level &level : levels) {
        _xmlNode *node = qv_xml_find_child(root, level.name);
        if (node == nullptr) {
            QV_ERROR_AT("%s", level.missing);
            return QV_BAD_PARAMETER;
        }
        if (qv_xml_find_attr_int(node, "value", level.value, error) != QV_OK) return QV_BAD_PARAMETER;
        // A level of 0 or below has no alarm time, even if the element carries one. The null
        // pointer set at the start of the parse then stays.
        if (*level.value <= 0 || qv_xml_find_child(node, "alarmTime") == nullptr) continue;
        QV_Time alarm;
        // A holder of its own takes the reason, because a bad alarm time is passed over and must
        // not appear as the error of the whole message.
        QV_StringHolder ignored;
        if (qv_xml_get_node_timestamp(node, "alarmTime", &alarm, ignored.get()) != QV_OK) continue;
        // The record holds pointers so that null can mean "no alarm". Each copy belongs to the
        // record and is released by qv_camera_tamper_measure_free_times.
        auto *copy = static_cast<QV_Time *>(qv_malloc(sizeof(QV_Time)));
        if (copy == nullptr) return QV_OUT_OF_MEMORY;
        *copy = alarm;
        *level.alarm = copy;
        *hasAlarmTime = 1;
    }
    return QV_OK;
}

}  // namespace

// Releases the alarm times but not the record itself. The pointers are set to null, so a second
// call does nothing. The record must have been initialised, since any pointer that is not null is
// freed.
void qv_camera_tamper_measure_free_times(QV_CameraTamperMeasure *measure) {
    if (measure == nullptr) return;
    for (QV_Time **alarm : {&measure->blurAlarmTime, &measure->blindedAlarmTime, &measure->sceneChangeAlarmTime}) {
        if (*alarm != nullptr) qv_free(*alarm);
        *alarm = nullptr;
    }
}

// For a status element inside a document the caller has already parsed. At least one output must
// be asked for. Unlike qv_xml_parse_status it has no message body to log, so a failure leaves only
// the reason in the log.
QV_Status qv_xml_parse_status_node(_xmlNode *status, char *text, int textSize, int *statusCode, QV_Time *time) {
    if (status == nullptr || (text == nullptr && statusCode == nullptr && time == nullptr)) {
        QV_NULL_PARAMETER("qv_xml_parse_status_node");
        return QV_BAD_PARAMETER;
    }
    try {
        QV_StringHolder error;
        QV_Status result = read_status(status, text, textSize, statusCode, time, error.get());
        if (result != QV_OK) QV_ERROR_AT("Failed to parse status : %s", error.text());
        return result;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Parses a whole message, looks for its status element and reads it with the same helper as
// qv_xml_parse_status_node. The document is gone on return, so the results are copied into the
// caller's variables. A failure logs the reason and then the message.
QV_Status qv_xml_parse_status(const char *body, int length, char *text, int textSize, int *statusCode,
                              QV_Time *time) {
    if (body == nullptr || length < 0 || (text == nullptr && statusCode == nullptr && time == nullptr)) {
        QV_NULL_PARAMETER("qv_xml_parse_status");
        return QV_BAD_PARAMETER;
    }
    try {
        QV_StringHolder error;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        QV_Status result = QV_BAD_PARAMETER;
        if (doc.get() != nullptr) {
            _xmlNode *status = find_element(doc.get(), "status");
            if (status == nullptr)
                set_error(error.get(), "No status XML element");
            else
                result = read_status(status, text, textSize, statusCode, time, error.get());
        }
        if (result != QV_OK) {
            QV_ERROR_AT("Failed to parse status : %s", error.text());
            qv_server_log_xml_message(QV_LOG_INFO, nullptr, body, length);
        }
        return result;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Tells "another kind of message" apart from "a broken one". Without the marker the call returns
// QV_OK with isStreamId 0, and the caller can try the body as something else. Once the marker is
// there, a missing element or a bad id is an error. isStreamId becomes 1 only after the id has
// been read.
QV_Status qv_xml_parse_streamid(const char *body, int length, int *streamId, int *isStreamId) {
    if (body == nullptr || length < 0 || streamId == nullptr || isStreamId == nullptr) {
        QV_NULL_PARAMETER("qv_xml_parse_streamid");
        return QV_BAD_PARAMETER;
    }
    *isStreamId = 0;
    // The marker includes the start of the namespace attribute, so it must come first in the tag:
    // <streamId id="3"> is not taken as a stream id message.
    if (!holds(body, length, "<streamId xmlns")) return QV_OK;
    try {
        QV_StringHolder error;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        QV_Status result = QV_BAD_PARAMETER;
        if (doc.get() != nullptr) {
            _xmlNode *element = find_element(doc.get(), "streamId");
            if (element == nullptr)
                set_error(error.get(), "No streamId XML element");
            else
                result = qv_xml_find_attr_int(element, "id", streamId, error.get());
        }
        if (result != QV_OK) {
            QV_ERROR_AT("Failed to parse streamid : %s", error.text());
            qv_server_log_xml_message(QV_LOG_INFO, nullptr, body, length);
            return QV_BAD_PARAMETER;
        }
        *isStreamId = 1;
        return QV_OK;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Reads a message whose element is named by rootName, so errors and warnings share one path. With
// docOut the caller receives the parsed document on success and must free it; on failure docOut is
// null. Text may already hold the server's wording when a param fails, so only the status tells
// whether it is valid.
QV_Status qv_xml_parse_error_warning(const char *rootName, const char *body, int length, char *text, int textSize,
                                     int fillParams, _xmlDoc **docOut) {
    if (docOut != nullptr) *docOut = nullptr;
    if (rootName == nullptr || body == nullptr || length < 0 || text == nullptr || textSize <= 0) {
        QV_NULL_PARAMETER("qv_xml_parse_error_warning");
        return QV_BAD_PARAMETER;
    }
    try {
        QV_StringHolder error;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        QV_Status result = QV_BAD_PARAMETER;
        if (doc.get() != nullptr) result = read_error_warning(doc.get(), rootName, text, textSize, fillParams, error.get());
        if (result != QV_OK) {
            // The reason is empty when no document could be parsed, and then only the message
            // itself is logged here.
            if (!error.empty())
                qv_log(QV_LOG_ERROR, "qv_xml_parse_error_warning: Failed to parse %s message : %s", rootName,
                       error.text());
            qv_server_log_xml_message(QV_LOG_INFO, "qv_xml_parse_error_warning: ", body, length);
            return result;
        }
        // Releasing takes the document away from the guard, which would otherwise free it on
        // return.
        if (docOut != nullptr) *docOut = doc.release();
        return QV_OK;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Resets the record without freeing what it held, so a record used before has to go through
// qv_camera_tamper_measure_free_times first. As with stream ids, a body of another kind gives
// QV_OK with isTamperMeasure 0.
QV_Status qv_xml_parse_tamper_measure(const char *body, int length, QV_CameraTamperMeasure *measure,
                                      int *hasAlarmTime, int *isTamperMeasure) {
    if (body == nullptr || length < 0 || measure == nullptr || hasAlarmTime == nullptr || isTamperMeasure == nullptr) {
        QV_NULL_PARAMETER("qv_xml_parse_tamper_measure");
        return QV_BAD_PARAMETER;
    }
    *measure = QV_CameraTamperMeasure{};
    *hasAlarmTime = 0;
    *isTamperMeasure = 0;
    if (!holds(body, length, "<tamperMeasure xmlns")) return QV_OK;
    try {
        QV_StringHolder error;
        QV_XmlDocGuard doc(qv_xml_parse_memory(body, length, QV_TRUE, QV_FALSE));
        QV_Status result = QV_BAD_PARAMETER;
        if (doc.get() != nullptr) result = read_tamper_measure(doc.get(), measure, hasAlarmTime, error.get());
        // hasAlarmTime may already be 1 here and the record partly filled, while isTamperMeasure
        // is still 0.
        if (result != QV_OK) {
            QV_ERROR_AT("Failed to parse tamperMeasure : %s", error.text());
            qv_server_log_xml_message(QV_LOG_INFO, nullptr, body, length);
            return result;
        }
        *isTamperMeasure = 1;
        return QV_OK;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}
