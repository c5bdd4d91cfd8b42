// Writers of the XML bodies of requests, and of the messages the server sends.
// Nothing here logs a body or a credential: failures name the writer and the part only.
#include "server/QVXmlFormat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>

#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "domain/EventBase.h"
#include "domain/EventParams.h"
#include "domain/ObjectClass.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneType.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVFile.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVProtocolSettings.h"
#include "runtime/QVRuntimeInfo.h"

namespace {

// The default first line of a message. MessageBuilder writes it through "%s", and it carries its
// own CR LF, so the root element starts on a new line. One message passes a different declaration
// instead.
constexpr const char *kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The text XML-escaped ("" for null or empty).
std::string escape(const char *text) {
    // An empty text is answered at once because the escaping call below is given an explicit
    // length, which is never 0 from here. The caller then writes an empty element or attribute
    // instead of failing on a missing text.
    if (text == nullptr || text[0] == '\0') return std::string();
    const size_t length = std::strlen(text);
    // Room for the worst case, where each byte becomes a six-character entity such as &quot;, plus
    // the NUL. A 10-byte text gets 61 bytes, so the output size does not depend on which
    // characters the text holds.
    std::string out(length * 6 + 1, '\0');
    // A text that cannot be escaped also becomes "". The message is still written then, with that
    // one value left empty, so a caller cannot tell this case from an empty text.
    if (qv_xml_escape(out.size(), out.data(), text, static_cast<int>(length)) != 0) return std::string();
    // The string was created at its worst-case size and is filled with NULs after the escaped
    // text. Cutting it at the first NUL makes size() the real length, which matters where the
    // result is joined to other strings.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The argument of a root's xmlns="%s": the namespace, the closing quote and the version attribute.
std::string namespace_argument() {
    // The templates close the quote after "%s" themselves, so this text must end inside an open
    // attribute value. With a namespace of urn:x, the template xmlns="%s" becomes xmlns="urn:x"
    // version="...", where the template's last quote closes the version. Only the namespace is
    // escaped; the quotes in the middle are markup and must stay as they are.
    return escape(qv_protocol_settings()->messageNamespace) + "\" version=\"" QV_XML_MESSAGE_VERSION;
}

// A null time, or one that cannot be formatted, gives "". The writers put the result straight into
// their output, so such a message is completed with an empty timecode and does not fail.
std::string timestamp(const QV_Time *time) {
    char text[64];
    if (time == nullptr || qv_time_format_iso8601(time, nullptr, text, sizeof text) != QV_OK) return std::string();
    return text;
}

// Hands its flag back, so that a writer can test its arguments, log its own name and return in a
// single if. The writers call it before they touch the output buffer, which means the buffer is
// left as it was when an argument is missing.
bool bad_arguments(const char *name, bool missing) {
    if (missing) qv_log_at(QV_LOG_ERROR, __FILE__, __LINE__, "%s: NULL Parameter", name);
    return missing;
}

// Formats one whole template into the caller's buffer.
QV_Status format_whole(const char *name, char *out, int size, int *length, const char *format, ...)
    QV_PRINTF_FORMAT(5, 6);
// Used for messages that fit one fixed template; messages with a variable number of parts go
// through MessageBuilder. The size must be at least 1, because a failure stores a NUL in the first
// byte. The length is set on success only and does not count the NUL.
QV_Status format_whole(const char *name, char *out, int size, int *length, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int written = qv_vsnprintf(out, static_cast<size_t>(size), format, args);
    va_end(args);
    // A result equal to the size is already too long, since the NUL needs a byte of its own: 100
    // characters need a size of 101. The cut text is dropped, so the caller never gets half a
    // message.
    if (written < 0 || written >= size) {
        out[0] = '\0';
        qv_log_at(QV_LOG_ERROR, __FILE__, __LINE__, "%s: sizeXml too small", name);
        return QV_BAD_PARAMETER;
    }
    *length = written;
    return QV_OK;
}

// Builds a message line by line into the caller's buffer. The first line that does not fit
// ends the output; finish() logs it, naming the part being written when there is one.
class MessageBuilder {
public:
    // Keeps plain pointers to the name and the buffer, so both must outlive the builder. The
    // buffer must hold at least one byte; it starts as an empty string and stays NUL-terminated
    // after each piece that is added.
    MessageBuilder(const char *name, char *out, int size) : name_(name), out_(out), size_(size) { out_[0] = '\0'; }

    void declaration(const char *text = kDeclaration) { append("%s", text); }
    // "<name xmlns=... version=...[ extra]>" on a line of its own.
    void root(const char *name, const std::string &extra = std::string()) {
        // The extra text is written as it comes, without escaping, and needs its own leading
        // space: channelId="7" without one would run into the closing quote of the version
        // attribute. The caller writes the matching end tag as a line of depth 0.
        append("<%s xmlns=\"%s\"%s>\r\n", name, namespace_argument().c_str(), extra.c_str());
    }
    // "<name xmlns=... version=..." without its end: attributes follow one a line.
    void root_start(const char *name) { append("<%s xmlns=\"%s\"\r\n", name, namespace_argument().c_str()); }
    // Writes the indent of two spaces per depth, the text and CR LF as three separate pieces. Any
    // of them may be the one that does not fit, and a line can then be cut in the middle; finish()
    // removes it with everything else. Values must be escaped by the caller, as the format's
    // arguments are copied unchanged. The attribute's positions count the hidden this, so the
    // format is number 3.
    void line(int depth, const char *format, ...) QV_PRINTF_FORMAT(3, 4) {
        if (failed_) return;
        append("%*s", depth * 2, "");
        va_list args;
        va_start(args, format);
        vappend(format, args);
        va_end(args);
        append("\r\n");
    }
    // Names the part that the next lines write, for the failure message.
    void part(const char *label) { part_ = label; }
    // Lets a walk that is driven from outside stop early. Loops inside the writers need not ask,
    // because line() does nothing once the builder has failed.
    bool failed() const { return failed_; }

    // Must be the last call of a writer: it is the one place that sets the length and turns a
    // failed build into a status and a log entry. On failure the length keeps its old value and
    // the buffer becomes an empty string.
    QV_Status finish(int *length) {
        if (!failed_) {
            *length = used_;
            return QV_OK;
        }
        // The lines before the failure did fit and are still in the buffer. They are dropped,
        // since a document without its end tags is not well-formed XML.
        out_[0] = '\0';
        if (failedPart_ != nullptr)
            qv_log(QV_LOG_ERROR, "%s: Failed to add %s to output buffer", name_, failedPart_);
        else
            qv_log(QV_LOG_ERROR, "%s: sizeXml too small", name_);
        return QV_BAD_PARAMETER;
    }

private:
    // The variadic entrance to vappend(), for the builder's own fixed formats. Text that comes
    // from elsewhere is passed as an argument of "%s" and not as the format, so a percent sign in
    // it has no effect.
    void append(const char *format, ...) QV_PRINTF_FORMAT(2, 3) {
        va_list args;
        va_start(args, format);
        vappend(format, args);
        va_end(args);
    }
    void vappend(const char *format, va_list args) {
        if (failed_) return;
        // Always at least 1, because a piece is accepted only when it leaves a byte for the NUL.
        // With a size of 100 and 90 bytes used the room is 10: nine more characters fit and bring
        // the use to 99, while ten are refused.
        const int room = size_ - used_;
        const int written = qv_vsnprintf(out_ + used_, static_cast<size_t>(room), format, args);
        if (written < 0 || written >= room) {
            // Cuts the text back to the last piece that fitted whole. The flag is kept from here
            // on, so a later, shorter piece cannot be added after the gap.
            out_[used_] = '\0';
            failed_ = true;
            // The part is stored at the moment of failure. The writer runs on and may name other
            // parts, or set none, before finish() makes the log entry.
            failedPart_ = part_;
            return;
        }
        used_ += written;
    }

    const char *name_;
    char *out_;
    int size_;
    int used_ = 0;
    bool failed_ = false;
    const char *part_ = nullptr;
    const char *failedPart_ = nullptr;
};

// The messages use two spellings for flags, and a reader expects the one that belongs to the
// element. Zone, event type and product flags are written as yes or no; a value other than 0
// counts as yes.
const char *yes_no(int flag) {
    return flag ? "yes" : "no";
}

// The spelling for the flags of tracked objects and for isAlarm. Changing one of these elements to
// yes and no would change the message format.
const char *true_false(int flag) {
    return flag ? "true" : "false";
}

// Description of a named object class, else "".
const char *object_class_text(int objectClass) {
    // The class is checked first, so the name lookup is asked for known classes only. Writers use
    // the "" to leave a class out of a text or to write an element that has the number but no
    // name.
    if (!qv_object_class_is_valid(objectClass) || objectClass == QV_OBJECT_CLASS_NONE) return "";
    const char *text = qv_getObjectTypeStr(objectClass, nullptr);
    return text != nullptr ? text : "";
}

// Short name of a known event type, else "?".
const char *event_type_text(int eventType) {
    // The "?" keeps the message usable for an event type that is not known here: the receiver
    // still gets the type number, where the message has one, and a visible placeholder for the
    // name.
    const char *text = qv_event_is_valid_type(eventType) ? qv_getEventTypeStr(nullptr, eventType) : nullptr;
    return text != nullptr ? text : "?";
}

// Both arrays must hold at least count values. A count of 0 or less still writes the surrounding
// element, empty, so the element is present in every zone.
void write_points(MessageBuilder &b, int depth, const int *xs, const int *ys, int count) {
    b.line(depth, "<points>");
    for (int i = 0; i < count; ++i) b.line(depth + 1, "<point x=\"%d\" y=\"%d\"/>", xs[i], ys[i]);
    b.line(depth, "</points>");
}

// Writes one complete zone element, for a single zone message as well as for the zones of an
// event. It leaves the part name set to "zone", so a caller that goes on with its own lines has to
// set or clear the part itself, or a failure there is logged as a zone's.
void write_zone(MessageBuilder &b, int depth, const QV_Zone *zone) {
    // The type is checked before its name is looked up. A zone with an unknown type is still
    // written, with its number in the attribute and the word unknown as its text.
    const char *typeName = qv_zone_type_is_valid(zone->type) ? qv_getZoneTypeStr(zone) : nullptr;
    const QV_BoundingBox &box = zone->bbox;
    b.part("zone");
    b.line(depth, "<zone>");
    b.line(depth + 1, "<zoneID>%d</zoneID>", zone->id);
    b.line(depth + 1, "<zoneType type=\"%d\">%s</zoneType>", zone->type,
           typeName != nullptr ? escape(typeName).c_str() : "unknown");
    b.line(depth + 1, "<isGround>%s</isGround>", yes_no(zone->isGround));
    b.line(depth + 1, "<boundingBox left=\"%d\" top=\"%d\" right=\"%d\" bottom=\"%d\"/>", box.left, box.top, box.right,
           box.bottom);
    // The name is optional, and the element is left out when there is none. The part is switched
    // for this one line, since a name can have any length and the log then tells whether it was
    // the name that did not fit; afterwards it goes back to "zone".
    if (zone->name != nullptr && zone->name[0] != '\0') {
        b.part("zone name");
        b.line(depth + 1, "<zoneName>%s</zoneName>", escape(zone->name).c_str());
        b.part("zone");
    }
    write_points(b, depth + 1, zone->xs, zone->ys, zone->numPoints);
    const QV_ZoneMapLink &map = zone->mapLink;
    // The map element is written when either half of the link is there. A link with a name and no
    // points gives a map element with an empty list of points.
    if (map.name[0] != '\0' || map.count > 0) {
        b.line(depth + 1, "<map name=\"%s\">", escape(map.name).c_str());
        int xs[QV_ZONE_MAP_POINTS];
        int ys[QV_ZONE_MAP_POINTS];
        // The points are copied into two arrays of fixed size, so the count is limited to what
        // these hold: a negative count becomes 0 and a larger one becomes QV_ZONE_MAP_POINTS. The
        // copy is needed because write_points() takes x and y as separate arrays, while the link
        // stores them as pairs.
        const int count = map.count < 0 ? 0 : map.count > QV_ZONE_MAP_POINTS ? QV_ZONE_MAP_POINTS : map.count;
        for (int i = 0; i < count; ++i) {
            xs[i] = map.points[i].x;
            ys[i] = map.points[i].y;
        }
        write_points(b, depth + 2, xs, ys, count);
        b.line(depth + 1, "</map>");
    }
    b.line(depth, "</zone>");
}

// Radius of the circle of the ellipse's area (0 for a degenerate ellipse).
double equal_area_radius(const QV_FrameEllipse &e) {
    // With the inverse matrix the ellipse's area is pi divided by the square root of det, and
    // setting this equal to pi times r squared gives r as det to the power -1/4. For xx = 0.01, yy
    // = 0.0025 and xy = 0 the half axes are 10 and 20, det is 0.000025 and the radius is about
    // 14.14, the square root of 200.
    const double det = e.icovXX * e.icovYY - e.icovXY * e.icovXY;
    // The test also keeps the power defined: a det of 0 would divide by zero and a negative one
    // has no real root. A det that is not a number fails the comparison as well and gives 0.
    return det > 0 ? std::pow(det, -0.25) : 0.0;
}

// Writes one object for an event message or a frame message. The precision applies to the radius
// and to the matrix values; it must already be limited by clamp_precision(). Box and centre are
// whole numbers.
void write_object(MessageBuilder &b, int depth, const QV_EventMessageObject &o, int precision) {
    b.part("object");
    b.line(depth, "<object>");
    b.line(depth + 1, "<trackID>%d</trackID>", o.trackId);
    b.line(depth + 1, "<isValid>%s</isValid>", true_false(o.valid));
    b.line(depth + 1, "<objectClass type=\"%d\">%s</objectClass>", o.objectClass,
           escape(object_class_text(o.objectClass)).c_str());
    b.line(depth + 1, "<occluded>%s</occluded>", true_false(o.occluded));
    b.line(depth + 1, "<drawEllipse>%s</drawEllipse>", true_false(o.drawEllipse));
    b.line(depth + 1, "<boundingBox left=\"%d\" top=\"%d\" right=\"%d\" bottom=\"%d\"/>", o.box.left, o.box.top,
           o.box.right, o.box.bottom);
    b.line(depth + 1, "<ellipse>");
    b.line(depth + 2, "<center x=\"%d\" y=\"%d\"/>", o.ellipse.centerX, o.ellipse.centerY);
    // The asterisk takes the number of decimals from the argument before the value, so precision
    // has to be repeated in front of each number. A precision of 2 writes a radius of 14.1421 as
    // 14.14.
    b.line(depth + 2, "<radius>%.*f</radius>", precision, equal_area_radius(o.ellipse));
    b.line(depth + 2, "<icov xx=\"%.*f\" xy=\"%.*f\" yy=\"%.*f\"/>", precision, o.ellipse.icovXX, precision,
           o.ellipse.icovXY, precision, o.ellipse.icovYY);
    b.line(depth + 1, "</ellipse>");
    b.line(depth, "</object>");
}

// Limits the number of decimals the caller asks for: -3 becomes 0 and 40 becomes 17. Without the
// lower limit, printf would treat a negative precision as none given and write six decimals. The
// upper limit keeps the length of a number bounded on its right side.
int clamp_precision(int precision) {
    return precision < 0 ? 0 : precision > 17 ? 17 : precision;
}

// ---- Multipart boundary ----

std::mutex &boundary_mutex() {
    // The mutex is created on first use and left allocated, so a thread that still makes a
    // boundary while the process is ending does not find it destroyed.
    static std::mutex *mutex = new std::mutex;  // never destroyed
    return *mutex;
}

// Seeded once per process; the C library's generator is left alone.
std::mt19937 &boundary_generator() {
    // The initialiser runs once, on the first call, even when several threads arrive together.
    // That covers the creation only: drawing numbers changes the generator's state, so callers
    // must hold boundary_mutex() while they use the reference.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return generator;
}

}  // namespace

// ---- Bodies the application sends ----

QV_Status qv_xml_format_database_properties(const _qv_system_config *rec, char *out, int size, int *length) {
    // The name is given to the argument check and to the formatter, so that a log entry names the
    // writer. The other writers keep their names in the same way.
    static const char *const kName = "qv_xml_format_database_properties";
    if (bad_arguments(kName, rec == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    // The strings that hold the escaped values can run out of memory. The exception is turned into
    // a status here, since callers work with QV_Status and the writers report their other failures
    // that way too.
    try {
        return format_whole(kName, out, size, length,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<databaseProperties xmlns=\"%s\">\r\n"
                            "  <hostname>%s</hostname>\r\n"
                            "  <port>%d</port>\r\n"
                            "  <minFreeDiskSpace>%d</minFreeDiskSpace>\r\n"
                            "  <keepRecordsDays>%d</keepRecordsDays>\r\n"
                            "  <dbMaintenanceTime>%d</dbMaintenanceTime>\r\n"
                            "</databaseProperties>\r\n",
                            namespace_argument().c_str(), escape(qv_system_config_get_db_hostname(rec)).c_str(),
                            qv_system_config_get_db_port(rec), qv_system_config_get_db_min_free_space(rec),
                            qv_system_config_get_db_max_size_in_days(rec),
                            qv_system_config_get_db_maintenance_time(rec));
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Encrypts a text and makes the result fit for an XML element. The output buffer must have
// QV_XML_ENCRYPT_SIZE bytes, as no size is passed. An empty text is refused, so a caller has to
// decide itself what a missing value means; for the admin message it means that no body is made.
QV_Status qv_xml_encrypt(const char *text, char *out) {
    if (text == nullptr || text[0] == '\0' || out == nullptr) {
        QV_ERROR_AT("qv_xml_encrypt: NULL/bad parameter");
        return QV_BAD_PARAMETER;
    }
    // Set before the work starts, so that a failed encryption leaves an empty string and not
    // whatever the caller's buffer held before.
    out[0] = '\0';
    char nibbles[QV_XML_ENCRYPT_SIZE];
    const size_t length = std::strlen(text);
    // The terminating NUL is encrypted along with the text, which is why one is added to the
    // length. The length is tested first: a text of QV_XML_ENCRYPT_SIZE characters is refused
    // before the cipher is called, and a shorter one can still fail there if its encrypted form
    // needs more room.
    if (length + 1 > static_cast<size_t>(QV_XML_ENCRYPT_SIZE) ||
        qv_encrypt_cbc(text, QV_XML_ENCRYPT_SIZE, static_cast<int>(length + 1), 0, nibbles, QV_CIPHER_CREDENTIAL_SLOT,
                       '0') < 0) {
        QV_ERROR_AT("qv_xml_encrypt: encryption failed");
        return QV_BAD_PARAMETER;
    }
    if (qv_xml_escape(QV_XML_ENCRYPT_SIZE, out, nibbles, 0) != 0) {
        // Clears what the escaping may have written before it failed, so that a part of the
        // encrypted text cannot be taken for the whole.
        out[0] = '\0';
        QV_ERROR_AT("qv_xml_encrypt: encryption failed");
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

// Both credentials are encrypted before anything is written. If the user or the password is empty
// or cannot be encrypted, the status is returned and the output buffer is not touched.
QV_Status qv_xml_format_halden_admin_info(const _qv_system_config *rec, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_halden_admin_info";
    if (bad_arguments(kName, rec == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    char user[QV_XML_ENCRYPT_SIZE];
    char password[QV_XML_ENCRYPT_SIZE];
    QV_Status status = qv_xml_encrypt(qv_system_config_get_dvr_admin_user(rec), user);
    // Runs only after the user was encrypted, so the status that is checked next belongs to the
    // first of the two that failed.
    if (status == QV_OK) status = qv_xml_encrypt(qv_system_config_get_dvr_admin_password(rec), password);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    try {
        // The user and password come from qv_xml_encrypt() already escaped and go in directly; a
        // second escape would change their text. The host name is plain configuration text and is
        // escaped here.
        return format_whole(kName, out, size, length,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<haldenAdminInfo xmlns=\"%s\">\r\n"
                            "  <hostname>%s</hostname>\r\n"
                            "  <port>%d</port>\r\n"
                            "  <username>%s</username>\r\n"
                            "  <password>%s</password>\r\n"
                            "</haldenAdminInfo>\r\n",
                            namespace_argument().c_str(), escape(qv_system_config_get_dvr_admin_hostname(rec)).c_str(),
                            qv_system_config_get_dvr_admin_port(rec), user, password);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Makes the XML part that describes a map file. The output buffer must have QV_XML_ADDMAP_SIZE
// bytes. The path is used to look at the file, while the file name is what the receiver is told;
// the two need not match. The file size is optional, for a caller that goes on to read the file.
QV_Status qv_xml_build_addmap(int64_t *fileSize, int *xmlLength, char *out, const char *path, const char *fileName) {
    static const char *const kName = "qv_xml_build_addmap";
    if (bad_arguments(kName, xmlLength == nullptr || out == nullptr || path == nullptr || fileName == nullptr))
        return QV_BAD_PARAMETER;
    out[0] = '\0';
    QV_FileInfo info{};
    int error = qv_file_get_info(path, &info);
    // The lookup succeeds for folders and special files too. They are given an error number of
    // their own here, so that one log line and one status serve both a failed lookup and a path
    // that is not a regular file.
    if (error == 0 && !info.isRegular) error = info.isDirectory ? EISDIR : EINVAL;
    if (error != 0) {
        char text[QV_ERROR_TEXT_SIZE];
        qv_log(QV_LOG_ERROR, "Error %s getting info for file %s", qv_get_error_text(error, text), path);
        return QV_SYSTEM_ERROR;
    }
    QV_Time changed{};
    char changeTime[64];
    // The receiver gets the time of the file's last change and not the time of sending. A time
    // that cannot be converted ends the call, because the message would otherwise carry an empty
    // changeTime.
    if (qv_time_from_unix_seconds(info.modificationTime, &changed) != QV_OK ||
        qv_time_format_iso8601(&changed, nullptr, changeTime, sizeof changeTime) != QV_OK) {
        qv_log(QV_LOG_ERROR, "%s: modification time of %s out of range", kName, path);
        return QV_BAD_PARAMETER;
    }
    try {
        QV_Status status = format_whole(kName, out, QV_XML_ADDMAP_SIZE, xmlLength,
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                        "<AddMap xmlns=\"%s\">\r\n"
                                        "    <fileName>%s</fileName>\r\n"
                                        "    <changeTime>%s</changeTime>\r\n"
                                        "</AddMap>\r\n",
                                        namespace_argument().c_str(), escape(fileName).c_str(), changeTime);
        // Set only after the XML was written, so a caller that gets an error keeps the size it had
        // before.
        if (status == QV_OK && fileSize != nullptr) *fileSize = info.size;
        return status;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Makes the full upload body for a map: the XML from qv_xml_build_addmap() and the file's bytes,
// joined by the multipart writer. On success the caller owns the body and the boundary, two
// separate blocks to be released with qv_free. On the later failures both pointers are null. The
// body can hold NULs from the image, so its length is the returned one and not that of a string.
QV_Status qv_xml_format_addmap(const char *path, const char *fileName, char **body, int *bodyLength, char **boundary) {
    static const char *const kName = "qv_xml_format_addmap";
    if (bad_arguments(kName, path == nullptr || fileName == nullptr || body == nullptr || bodyLength == nullptr ||
                                 boundary == nullptr))
        return QV_BAD_PARAMETER;
    *body = nullptr;
    *boundary = nullptr;
    // The type is the base name's extension: a dot in a folder name is no file type.
    const char *imageType = qv_path_extension(path);
    // The extension becomes the image type in the part's header, so a file without one cannot be
    // sent. This is tested before the file is opened or read.
    if (imageType == nullptr || imageType[0] == '\0') {
        qv_log(QV_LOG_ERROR, "file %s doesn't have extension/file type", path);
        return QV_BAD_PARAMETER;
    }
    char xml[QV_XML_ADDMAP_SIZE];
    int xmlLength = 0;
    int64_t fileSize = 0;
    QV_Status status = qv_xml_build_addmap(&fileSize, &xmlLength, xml, path, fileName);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    try {
        std::string content;
        // The size comes from the lookup made for the XML, and a file of size 0 is not opened at
        // all. It is used for this test and for log entries only; the body is built from the
        // number of bytes actually read, so a file that changed in between still gets a correct
        // Content-Length.
        if (fileSize > 0) {
            // Each way a read can end has its own log text, as the caller gets the same
            // QV_SYSTEM_ERROR for them all. The size is limited to INT32_MAX before it is logged,
            // because the format takes an int.
            switch (qv_file_read_all(path, true, QV_FILE_MAX_READ, &content)) {
                case QV_FILE_READ_DONE:
                    break;
                case QV_FILE_READ_MISSING:
                    qv_log(QV_LOG_ERROR, "Error %s opening file %s", "no such regular file", path);
                    return QV_SYSTEM_ERROR;
                case QV_FILE_READ_UNOPENED:
                    qv_log(QV_LOG_ERROR, "Error %s opening file %s", "cannot open or locked by another", path);
                    return QV_SYSTEM_ERROR;
                case QV_FILE_READ_OVERSIZED:
                    qv_log(QV_LOG_ERROR, "Error %s reading file %s -- rc = %d length = %d", "file too large", path, -1,
                           static_cast<int>(std::min<int64_t>(fileSize, INT32_MAX)));
                    return QV_SYSTEM_ERROR;
                default:
                    qv_log(QV_LOG_ERROR, "Error %s reading file %s -- rc = %d length = %d", "read failed", path, -1,
                           static_cast<int>(std::min<int64_t>(fileSize, INT32_MAX)));
                    return QV_SYSTEM_ERROR;
            }
        }
        // Reached with no content by an empty file, which skipped the read above, and by a file
        // that was emptied after its size was taken. Both end with QV_OUT_OF_MEMORY, and no body
        // is allocated.
        if (content.empty()) {
            qv_log(QV_LOG_ERROR, "%s: bad malloc size %d", kName, 0);
            return QV_OUT_OF_MEMORY;
        }
        // Stores the new block in *body, so from here on each failure in this method has to
        // release it.
        status = qv_xml_format_multipart_with_image(bodyLength, body, kName, xml, xmlLength, content.data(),
                                                    static_cast<int>(content.size()), imageType);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        // The boundary is the delimiter line without its CR LF: the body's first line, or the
        // first line that starts with "--".
        const char *line = *body;
        // The multipart writer starts the body with the delimiter, so the first test normally
        // succeeds. The search covers a body with text before its first delimiter; adding 2 skips
        // the CR LF and leaves the pointer on the two dashes.
        if (std::strncmp(line, "--", 2) != 0) {
            const char *found = std::strstr(line, "\r\n--");
            line = found != nullptr ? found + 2 : nullptr;
        }
        const char *end = line != nullptr ? std::strstr(line, "\r\n") : nullptr;
        // One byte more than the line, for the NUL. The copy keeps the leading dashes: if the
        // letters drawn were ABC, the result is --ABC. No allocation is tried when the end of the
        // line was not found, so a null copy stands for both failures and end tells them apart
        // below.
        char *copy = end != nullptr ? static_cast<char *>(qv_malloc(static_cast<size_t>(end - line) + 1)) : nullptr;
        if (copy == nullptr) {
            if (end == nullptr) qv_log(QV_LOG_ERROR, "%s: Multipart boundary not found", kName);
            // The body is of no use without its boundary, so it is released and the pointer
            // cleared. The caller has nothing to free after a failure.
            qv_free(*body);
            *body = nullptr;
            return end == nullptr ? QV_BAD_PARAMETER : QV_OUT_OF_MEMORY;
        }
        std::memcpy(copy, line, static_cast<size_t>(end - line));
        copy[end - line] = '\0';
        *boundary = copy;
        return QV_OK;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "%s:%d:%s: Out of Memory", __FILE__, __LINE__, kName);
        // The pointer was set to null before the work began, so this releases a body only when the
        // multipart writer had already delivered one.
        if (*body != nullptr) qv_free(*body);
        *body = nullptr;
        return QV_OUT_OF_MEMORY;
    }
}

// The buffer needs QV_XML_BOUNDARY_LETTERS bytes and one for the NUL; a null buffer is ignored.
// The letters run from A to Z, so the boundary needs no quoting in a header. The content is not
// searched for the boundary: that it does not occur there rests on its random letters.
void qv_xml_make_multipart_boundary(char *buffer) {
    if (buffer == nullptr) return;
    // Held for the whole loop, since each letter changes the shared generator. The generator is
    // also created under this lock, on the first call.
    std::lock_guard<std::mutex> guard(boundary_mutex());
    // Both ends are included, so a drawn 0 gives 'A' and a drawn 25 gives 'Z'.
    std::uniform_int_distribution<int> letter(0, 25);
    for (int i = 0; i < QV_XML_BOUNDARY_LETTERS; ++i) buffer[i] = static_cast<char>('A' + letter(boundary_generator()));
    buffer[QV_XML_BOUNDARY_LETTERS] = '\0';
}

// Builds a body of two parts, the XML and then the image, in one block from qv_malloc that the
// caller owns. The pieces are formatted separately, their sizes are added up, and the block is
// then filled in one pass. The caller's name is used in log entries and may be null, and the body
// length is optional. The XML is given by its length and needs no NUL.
QV_Status qv_xml_format_multipart_with_image(int *bodyLength, char **body, const char *caller, const char *xml,
                                             int xmlLength, const void *image, int imageLength,
                                             const char *imageType) {
    if (caller == nullptr) caller = "qv_xml_format_multipart_with_image";
    if (body == nullptr || xml == nullptr || xmlLength < 1 || image == nullptr || imageLength < 1 ||
        imageType == nullptr || imageType[0] == '\0') {
        QV_ERROR_AT("%s: bad parameter", caller);
        return QV_BAD_PARAMETER;
    }
    *body = nullptr;
    // The type goes into a header line: no line breaks or other control characters.
    for (const char *p = imageType; *p != '\0'; ++p) {
        // A CR LF in the type would end the Content-Type line and start another header line. The
        // cast matters where char is signed: without it, bytes from 0x80 up would be negative and
        // count as control characters.
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) {
            QV_ERROR_AT("%s: bad parameter", caller);
            return QV_BAD_PARAMETER;
        }
    }
    char boundary[QV_XML_BOUNDARY_SIZE];
    qv_xml_make_multipart_boundary(boundary);
    try {
        // This buffer limits the first part: header lines, XML and NUL together must fit into
        // QV_XML_MULTIPART_XML_BLOCK_MAX bytes. A longer XML is refused and never sent cut,
        // because its Content-Length would then be wrong.
        std::string xmlBlock(QV_XML_MULTIPART_XML_BLOCK_MAX, '\0');
        int written = qv_snprintf(xmlBlock.data(), xmlBlock.size(),
                                  "--%s\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n%.*s", boundary,
                                  xmlLength, xmlLength, xml);
        // The XML text must have been copied whole (it may not hold a NUL within its length).
        if (written < 0 || written >= QV_XML_MULTIPART_XML_BLOCK_MAX || std::memchr(xml, '\0', xmlLength) != nullptr) {
            qv_log(QV_LOG_ERROR, "Failed to format xml portion of multipart xml with image");
            return QV_BAD_PARAMETER;
        }
        xmlBlock.resize(static_cast<size_t>(written));
        char imageHead[512];
        // Starts with the CR LF that ends the XML part. In multipart this line break belongs to
        // the delimiter, so it is not counted in the XML's Content-Length; the same holds for the
        // line break before the closing delimiter.
        written = qv_snprintf(imageHead, sizeof imageHead,
                              "\r\n--%s\r\nContent-Type: image/%s\r\nContent-Length: %d\r\n\r\n", boundary, imageType,
                              imageLength);
        if (written < 0 || written >= static_cast<int>(sizeof imageHead)) {
            qv_log(QV_LOG_ERROR, "Failed to format image header portion of multipart xml with image");
            return QV_BAD_PARAMETER;
        }
        // Copied by its length, so that the NUL after the text does not get into the body.
        const std::string head(imageHead, static_cast<size_t>(written));
        char trailer[64];
        // The two dashes after the boundary mark the end of the whole body. With the dashes and
        // line breaks the trailer is 8 bytes longer than the boundary's letters. From here on,
        // written holds the trailer's length, which the total and the last copy rely on.
        written = qv_snprintf(trailer, sizeof trailer, "\r\n--%s--\r\n", boundary);
        if (written < 0 || written >= static_cast<int>(sizeof trailer)) {
            qv_log(QV_LOG_ERROR, "Failed to format trailing boundary of multipart xml with image");
            return QV_BAD_PARAMETER;
        }
        // Added in 64 bits, since an image length close to the largest int would overflow once the
        // headers are added. The test that follows also refuses INT32_MAX itself, so the length
        // fits an int even with the NUL included.
        const int64_t total = static_cast<int64_t>(xmlBlock.size()) + static_cast<int64_t>(head.size()) + imageLength +
                              written;
        if (total >= INT32_MAX) {
            QV_ERROR_AT("%s: bad parameter", caller);
            return QV_BAD_PARAMETER;
        }
        // The extra byte holds a NUL after the trailer. It is not part of the returned length, and
        // it lets qv_xml_format_addmap() search the body's first lines as a string.
        auto *block = static_cast<char *>(qv_malloc(static_cast<size_t>(total) + 1));
        if (block == nullptr) {
            qv_log(QV_LOG_ERROR, "%s:%d:%s: Out of Memory", __FILE__, __LINE__, caller);
            return QV_OUT_OF_MEMORY;
        }
        char *at = block;
        std::memcpy(at, xmlBlock.data(), xmlBlock.size());
        at += xmlBlock.size();
        std::memcpy(at, head.data(), head.size());
        at += head.size();
        std::memcpy(at, image, static_cast<size_t>(imageLength));
        at += imageLength;
        std::memcpy(at, trailer, static_cast<size_t>(written));
        at += written;
        *at = '\0';
        *body = block;
        if (bodyLength != nullptr) *bodyLength = static_cast<int>(total);
        return QV_OK;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "%s:%d:%s: Out of Memory", __FILE__, __LINE__, caller);
        return QV_OUT_OF_MEMORY;
    }
}

// ---- Messages of the server ----

QV_Status qv_xml_format_cctv_object(const QV_ObjectMessage *m, int precision, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_cctv_object";
    if (bad_arguments(kName, m == nullptr || out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    // Used for the three matrix values below. The other attributes are whole numbers or the
    // timecode.
    const int p = clamp_precision(precision);
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        // This message has no child elements: its values are attributes, one a line. The start tag
        // stays open until the last line, which ends with "/>", so an attribute added later has to
        // go before that line or take over the ending.
        b.root_start("cctvObject");
        b.line(1, "channelId=\"%d\"", m->channelId);
        b.line(1, "timecode=\"%s\"", timestamp(&m->time).c_str());
        b.line(1, "objectId=\"%d\"", m->objectId);
        b.line(1, "ellipseCenterX=\"%d\"", m->ellipseCenterX);
        b.line(1, "ellipseCenterY=\"%d\"", m->ellipseCenterY);
        b.line(1, "ellipseIcovXX=\"%.*f\"", p, m->icovXX);
        b.line(1, "ellipseIcovXY=\"%.*f\"", p, m->icovXY);
        b.line(1, "ellipseIcovYY=\"%.*f\"", p, m->icovYY);
        b.line(1, "bboxLeft=\"%d\"", m->bboxLeft);
        b.line(1, "bboxRight=\"%d\"", m->bboxRight);
        b.line(1, "bboxTop=\"%d\"", m->bboxTop);
        b.line(1, "bboxBottom=\"%d\"", m->bboxBottom);
        b.line(1, "objectClass=\"%d\"", m->objectClass);
        b.line(1, "validated=\"%d\"", m->validated);
        b.line(1, "occluded=\"%d\"", m->occluded);
        b.line(1, "drawEllipse=\"%d\"/>", m->drawEllipse);
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Carries just the channel and the time. Like the other attribute messages, it leaves its root tag
// open and closes it in the last attribute line.
QV_Status qv_xml_format_cctv_frame_complete(int channelId, const QV_Time *time, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_cctv_frame_complete";
    if (bad_arguments(kName, time == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root_start("cctvFrameComplete");
        b.line(1, "channelId=\"%d\"", channelId);
        b.line(1, "timecode=\"%s\"/>", timestamp(time).c_str());
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// An attribute message about the class of one object. It has no time, so the receiver can match it
// to an object by channel and object number only.
QV_Status qv_xml_format_object_type(const QV_ObjectTypeMessage *m, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_object_type";
    if (bad_arguments(kName, m == nullptr || out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root_start("cctvObjectType");
        b.line(1, "channelId=\"%d\"", m->channelId);
        b.line(1, "objectId=\"%d\"", m->objectId);
        b.line(1, "typeId=\"%d\"", m->typeId);
        // Brings the flag to exactly 1 or 0, whatever value other than 0 the message holds. The
        // other numbers are written as they are.
        b.line(1, "valid=\"%d\"", m->valid ? 1 : 0);
        b.line(1, "confidence=\"%d\"/>", m->confidence);
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// The short form of an object's position: centre and size in whole numbers, without ellipse, class
// or flags. A time that cannot be formatted gives an empty timecode, and the message is still
// made.
QV_Status qv_xml_format_object_location(const QV_ObjectLocationMessage *m, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_object_location";
    if (bad_arguments(kName, m == nullptr || out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root_start("cctvObjectLocation");
        b.line(1, "channelId=\"%d\"", m->channelId);
        b.line(1, "timecode=\"%s\"", timestamp(&m->time).c_str());
        b.line(1, "objectId=\"%d\"", m->objectId);
        b.line(1, "centerX=\"%d\"", m->centerX);
        b.line(1, "centerY=\"%d\"", m->centerY);
        b.line(1, "sizeX=\"%d\"", m->sizeX);
        b.line(1, "sizeY=\"%d\"/>", m->sizeY);
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Squeezes an event into the attributes of a single element, so it can show only a part of the
// event: the class of the first object and at most two zones. An event with five objects and three
// zones loses four objects and one zone here; qv_xml_format_event_default() writes them all.
QV_Status qv_xml_format_alarm_lurra(const QV_EventMessage *event, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_alarm_lurra";
    if (bad_arguments(kName, event == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    try {
        // The attributes are collected in a string first, because their number depends on the
        // event. Each text is escaped as it is added; the finished string contains markup quotes
        // and must not be escaped again when it is written.
        std::string attributes = "camera=\"" + std::to_string(event->cameraNumber) + "\" shortName=\"" +
                                 escape(event_type_text(event->eventType)) + "\" severity=\"" +
                                 std::to_string(event->severity) + "\" event=\"" +
                                 escape(qv_event_is_valid_type(event->eventType)
                                            ? qv_event_get_full_name(event->eventType, 1)
                                            : "?") +
                                 "\" timestamp=\"" + timestamp(&event->time) + "\"";
        if (event->numObjects > 0 && event->objects != nullptr) {
            // Only the first object is looked at. If its class has no name the attribute is left
            // out, even when a later object has one.
            const char *type = object_class_text(event->objects[0].objectClass);
            if (type[0] != '\0') attributes += " object_type=\"" + escape(type) + "\"";
        }
        // The index is tied to the attribute name: zone 0 is zone1 and zone 1 is zone2. The zone
        // pointers that are used must not be null.
        for (int i = 0; i < 2 && i < event->numZones && event->zones != nullptr; ++i) {
            const QV_Zone *zone = event->zones[i];
            // A zone without a name is shown by the name of its type. If there is no such name
            // either, the attribute is left out, so zone2 can appear without zone1.
            const char *name = zone->name != nullptr && zone->name[0] != '\0' ? zone->name : qv_getZoneTypeStr(zone);
            if (name != nullptr) attributes += (i == 0 ? " zone1=\"" : " zone2=\"") + escape(name) + "\"";
        }
        MessageBuilder b(kName, out, size);
        b.declaration("<?xml version=\"1.0\"?>\r\n");
        b.root("response");
        b.line(1, "<event %s/>", attributes.c_str());
        b.line(0, "</response>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Wraps one zone in a root element that tells which channel it belongs to. The zone itself is
// written by write_zone(), in the same form it has inside an event message.
QV_Status qv_xml_format_zone_item(int channelId, const QV_Zone *zone, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_zone_item";
    if (bad_arguments(kName, zone == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        // The attribute begins with a space, as root() adds the text directly after the version
        // attribute. A number needs no escaping.
        b.root("zoneItem", " channelId=\"" + std::to_string(channelId) + "\"");
        write_zone(b, 1, zone);
        // write_zone() left its part name set. Clearing it makes a failure in the closing line
        // count as a plain lack of room and not as a zone that did not fit.
        b.part(nullptr);
        b.line(0, "</zoneItem>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// The full form of an event: camera, type, severity, time, and then each object and each zone. The
// lists have no upper limit here, so the size needed grows with the event. If they do not fit, the
// whole message fails and none of them is left out silently.
QV_Status qv_xml_format_event_default(const QV_EventMessage *event, int precision, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_event_default";
    if (bad_arguments(kName, event == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    const int p = clamp_precision(precision);
    try {
        // The alarm text: the objects' classes, then the event's name.
        std::string fullName;
        // One word for each object in the order of the list, repeats included. Two objects whose
        // classes are called A and B and an event type called E give "A B E"; an object without a
        // class name adds nothing. The text is built unescaped and is escaped once when it is
        // written.
        for (int i = 0; i < event->numObjects && event->objects != nullptr; ++i) {
            const char *type = object_class_text(event->objects[i].objectClass);
            if (type[0] == '\0') continue;
            fullName += type;
            fullName += ' ';
        }
        fullName += event_type_text(event->eventType);
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("event");
        b.line(1, "<camera>");
        b.line(2, "<number>%d</number>", event->cameraNumber);
        b.line(2, "<name>%s</name>", escape(event->cameraName).c_str());
        b.line(2, "<shortName>%s</shortName>", escape(event->cameraShortName).c_str());
        b.line(1, "</camera>");
        // Written with 16 hexadecimal digits and leading zeros, so the text has the same length
        // for each event: 255 becomes 00000000000000ff. The cast matches the argument to the
        // format whatever 64-bit type the field has.
        b.line(1, "<uniqueID>%016llx</uniqueID>", static_cast<unsigned long long>(event->uniqueId));
        b.line(1, "<eventType type=\"%d\">%s</eventType>", event->eventType,
               escape(event_type_text(event->eventType)).c_str());
        b.line(1, "<fullName>%s</fullName>", escape(fullName.c_str()).c_str());
        b.line(1, "<severity>%d</severity>", event->severity);
        b.line(1, "<isAlarm>%s</isAlarm>", true_false(event->isAlarm));
        b.line(1, "<timecode>%s</timecode>", timestamp(&event->time).c_str());
        // The element is left out when there are no objects, unlike in
        // qv_xml_format_frame_objects(), which writes an empty list. The zones below follow the
        // same rule.
        if (event->numObjects > 0 && event->objects != nullptr) {
            b.line(1, "<objects>");
            for (int i = 0; i < event->numObjects; ++i) write_object(b, 2, event->objects[i], p);
            b.line(1, "</objects>");
        }
        if (event->numZones > 0 && event->zones != nullptr) {
            b.line(1, "<zones>");
            for (int i = 0; i < event->numZones; ++i) write_zone(b, 2, event->zones[i]);
            b.line(1, "</zones>");
        }
        // Names the last line separately, so the log tells whether the content was too long or
        // only the closing tag did not fit.
        b.part("close event tag");
        b.line(0, "</event>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Writes the tracked objects of one camera frame. The list is only read; it must not change during
// the walk, since no lock is taken here. A frame without objects is a valid message with an empty
// list.
QV_Status qv_xml_format_frame_objects(int cameraNum, const QV_Time *time, const QV_FrameObjectList *objects,
                                      int precision, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_frame_objects";
    if (bad_arguments(kName, time == nullptr || objects == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    const int p = clamp_precision(precision);
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("frameObjects");
        b.line(1, "<cameraNum>%d</cameraNum>", cameraNum);
        b.line(1, "<timecode>%s</timecode>", timestamp(time).c_str());
        b.line(1, "<objects>");
        for (QV_FrameObjectListNode *node = qv_FrameObjectList_first(objects); node != nullptr;
             node = qv_FrameObjectList_next(node)) {
            const auto *f = static_cast<const QV_FrameObject *>(qv_FrameObjectList_data(node));
            // A node without data is skipped, and the objects after it are still written.
            if (f == nullptr) continue;
            // The tracker's object is turned into the form used by event messages, so
            // write_object() serves both and the two messages describe an object alike. The braces
            // set members that are not assigned below to zero.
            QV_EventMessageObject o{};
            o.trackId = f->objectId;
            o.objectClass = f->objectClass;
            o.valid = f->valid;
            o.occluded = f->occluded;
            o.drawEllipse = f->drawEllipse;
            // The four values are assigned by position: left, right, top, bottom. This differs
            // from the order in which they are written to the XML, so a change to the order of the
            // members would swap edges without an error.
            o.box = {f->left, f->right, f->top, f->bottom};
            o.ellipse = f->ellipse;
            write_object(b, 2, o, p);
        }
        b.part(nullptr);
        b.line(1, "</objects>");
        b.line(0, "</frameObjects>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Describes the zone types this program knows, taken from the zone type table by index. Index and
// type number are different things: the loops run over indexes and ask for the type at each one.
QV_Status qv_xml_format_supported_zones(char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_supported_zones";
    if (bad_arguments(kName, out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    try {
        const int count = qv_zone_type_get_count();
        int lastUnused = 0;
        // The number after the highest type in use, and not the lowest free one: types 1, 4 and 7
        // give 8, although 2 is free. Starting from 0 makes it 0 for an empty table.
        for (int i = 0; i < count; ++i) lastUnused = std::max(lastUnused, qv_zone_type_get_type_at(i) + 1);
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("supportedZones");
        b.line(1, "<lastUnused>%d</lastUnused>", lastUnused);
        b.line(1, "<numZones>%d</numZones>", count);
        b.line(1, "<zones>");
        for (int i = 0; i < count; ++i) {
            const QV_ZoneType type = qv_zone_type_get_type_at(i);
            const int attributes = qv_zone_type_get_attributes(type);
            b.part("zone");
            b.line(2, "<zone>");
            b.line(3, "<type>%d</type>", type);
            b.line(3, "<name>%s</name>", escape(qv_zone_type_get_name(type, 1)).c_str());
            b.line(3, "<description>%s</description>", escape(qv_zone_type_get_description(type, 1)).c_str());
            b.line(3, "<numPoints>%d</numPoints>", qv_zone_type_get_num_points(type));
            b.line(3, "<allowImgPlane>%s</allowImgPlane>", yes_no(qv_zone_type_allow_img_plane(type)));
            b.line(3, "<allowGround>%s</allowGround>", yes_no(qv_zone_type_allow_ground(type)));
            b.line(3, "<attributes>");
            b.line(4, "<combinedHex>0x%04x</combinedHex>", attributes);
            // Goes through the bits from the lowest up and stops once a bit is larger than the
            // whole value. For 0x0005 it looks at 1, 2 and 4, asks for the names of 1 and 4, and
            // ends at 8. A set bit without a name is skipped here but still counts in combinedHex.
            // A value of 0 writes no names.
            for (int bit = 1; bit != 0 && bit <= attributes; bit <<= 1) {
                const char *name = (attributes & bit) != 0 ? qv_zone_attribute_get_name(bit) : nullptr;
                if (name != nullptr) b.line(4, "<name>%s</name>", escape(name).c_str());
            }
            b.line(3, "</attributes>");
            b.line(2, "</zone>");
        }
        b.part(nullptr);
        b.line(1, "</zones>");
        b.line(0, "</supportedZones>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

namespace {

// Holds the event registry's lock for a whole walk.
class EventRegistryLock {
public:
    // Remembers whether the lock was obtained, because the destructor has to know.
    EventRegistryLock() : held_(qv_event_lock_registry()) {}
    ~EventRegistryLock() {
        // Runs on each way out of the writer, including an exception. The test keeps a lock that
        // was not obtained from being released.
        if (held_) qv_event_unlock_registry();
    }
    // A copy would release the same lock a second time, so copying is ruled out.
    EventRegistryLock(const EventRegistryLock &) = delete;
    EventRegistryLock &operator=(const EventRegistryLock &) = delete;

private:
    bool held_;
};

// Gives a null text the form of an empty one, so that a missing description becomes an empty
// element.
const char *or_empty(const char *text) {
    return text != nullptr ? text : "";
}

}  // namespace

// Writes the event registry in two lists: the event types with their parameters and objects, and
// then the numbers of the user events. Entries are read by index, and the same index must mean the
// same entry in each of the many calls. That is why one lock covers the whole writer.
QV_Status qv_xml_format_supported_events(char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_supported_events";
    if (bad_arguments(kName, out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    try {
        // Taken before the counts are read. If they were read first, an entry could be added or
        // removed before the loops start, and the counts would no longer match the indexes.
        EventRegistryLock lock;
        const int count = qv_event_get_num_event_types();
        const int userCount = qv_event_get_num_user_event_types();
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("supportedEvents");
        b.line(1, "<lastUnused>%d</lastUnused>", qv_event_get_last_unused());
        b.line(1, "<numEvents>%d</numEvents>", count);
        b.line(1, "<events>");
        for (int i = 0; i < count; ++i) {
            const int type = qv_event_get_type_at(i);
            const char *name = qv_event_get_name_at(i);
            const int numParameters = qv_event_get_num_params_at(i);
            const int numObjects = qv_event_get_num_objecttypes_at(i);
            b.part("event");
            b.line(2, "<event>");
            b.line(3, "<type>%d</type>", type);
            // An entry without a name of its own gets the one found through its type number. If
            // that is null as well, the element is written empty.
            b.line(3, "<name>%s</name>", escape(name != nullptr ? name : qv_event_get_name(type)).c_str());
            b.line(3, "<fullName>%s</fullName>", escape(qv_event_get_full_name_at(i, 1)).c_str());
            b.line(3, "<columnName>%s</columnName>", escape(qv_event_get_column_name_at(i)).c_str());
            b.line(3, "<description>%s</description>", escape(or_empty(qv_event_get_description_at(i))).c_str());
            // An entry is hidden when looking up its type leads to another index, meaning that the
            // type has more than one entry and this is not the one in use. If type 12 is at
            // indexes 3 and 9 and the lookup gives 9, entry 3 is written as hidden and entry 9 is
            // not. Hidden entries are included in numEvents.
            b.line(3, "<hidden>%s</hidden>", yes_no(qv_event_get_index(type) != i));
            b.line(3, "<category>%d</category>", qv_event_get_category_at(i));
            b.line(3, "<zoneType>%d</zoneType>", qv_event_get_zone_type_at(i));
            b.line(3, "<numZones>%d</numZones>", qv_event_get_num_zones_at(i));
            b.line(3, "<defaultSeverity>%d</defaultSeverity>", qv_event_get_default_severity_at(i));
            b.line(3, "<objectRequired>%s</objectRequired>", yes_no(qv_event_get_object_required_at(i)));
            b.line(3, "<autoAdd>%s</autoAdd>", yes_no(qv_event_get_auto_add_at(i)));
            b.line(3, "<numParameters>%d</numParameters>", numParameters);
            // The number is always written, but the list element only when there is something in
            // it. The objects below are handled the same way, so a reader must not expect the list
            // after a count of 0.
            if (numParameters > 0) {
                b.line(3, "<parameters>");
                for (int k = 0; k < numParameters; ++k) {
                    b.line(4, "<parameter>");
                    b.line(5, "<description>%s</description>",
                           escape(or_empty(qv_event_get_param_description_at(i, k, 1))).c_str());
                    b.line(5, "<defaultValue>%d</defaultValue>", qv_event_get_param_def_value_at(i, k));
                    b.line(5, "<minValue>%d</minValue>", qv_event_get_param_min_value_at(i, k));
                    b.line(5, "<maxValue>%d</maxValue>", qv_event_get_param_max_value_at(i, k));
                    b.line(4, "</parameter>");
                }
                b.line(3, "</parameters>");
            }
            b.line(3, "<numObjects>%d</numObjects>", numObjects);
            if (numObjects > 0) {
                b.line(3, "<objects>");
                for (int k = 0; k < numObjects; ++k) {
                    b.line(4, "<object>");
                    b.line(5, "<type>%d</type>", qv_event_get_objecttype_at(i, k));
                    b.line(5, "<defaultValue>%d</defaultValue>", qv_event_get_objecttype_def_value_at(i, k));
                    b.line(4, "</object>");
                }
                b.line(3, "</objects>");
            }
            b.line(2, "</event>");
        }
        b.part(nullptr);
        b.line(1, "</events>");
        b.line(1, "<numUserEvents>%d</numUserEvents>", userCount);
        b.line(1, "<userEvents>");
        for (int i = 0; i < userCount; ++i) {
            b.part("user event");
            b.line(2, "<event>");
            // User events are given by their type number alone. A reader that needs names or
            // parameters has to look in the first list.
            b.line(3, "<type>%d</type>", qv_event_get_user_event_type_at(i));
            b.line(2, "</event>");
        }
        b.part(nullptr);
        b.line(1, "</userEvents>");
        b.line(0, "</supportedEvents>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

namespace {

// Carries the builder through the iterator's untyped user pointer. The builder belongs to the
// writer that started the walk and outlives it.
struct ProductWalk {
    MessageBuilder *builder;
};

// Called for each product of the list, with the ProductWalk as user pointer. It returns 1 once a
// line did not fit and 0 otherwise. The failure is also kept in the builder, so the writer learns
// of it from finish() and not from this value.
int write_product(QV_ProductType *product, void *user) {
    MessageBuilder &b = *static_cast<ProductWalk *>(user)->builder;
    // The name depends on the language set for the user interface, so the same product can have
    // different text in two calls. If the catalogue has no name in that language, the one stored
    // with the product is used. The product code is the stable value.
    const char *name = qv_product_type_catalogue_name(product->code, qv_gui_get_lang());
    if (name == nullptr || name[0] == '\0') name = qv_string_get_charptr_or_empty(&product->name);
    b.part("product");
    b.line(1, "<product>");
    b.line(2, "<productType>%d</productType>", product->code);
    b.line(2, "<productTypeStr>%s</productTypeStr>", escape(name).c_str());
    b.line(2, "<numZones>%d</numZones>", product->numZoneTypes);
    b.line(2, "<numEvents>%d</numEvents>", product->numEventTypes);
    b.line(2, "<zones>");
    // The arrays are read up to the counts written just above, so the number of elements always
    // equals numZones here and numEvents in the next list.
    for (int i = 0; i < product->numZoneTypes; ++i) b.line(3, "<type>%d</type>", product->zoneTypes[i]);
    b.line(2, "</zones>");
    b.line(2, "<events>");
    for (int i = 0; i < product->numEventTypes; ++i) b.line(3, "<type>%d</type>", product->eventTypes[i]);
    b.line(2, "</events>");
    b.line(2, "<videoFileInput>");
    b.line(3, "<simulateLiveAllowed>%s</simulateLiveAllowed>", yes_no(product->simulateLive));
    b.line(2, "</videoFileInput>");
    b.line(1, "</product>");
    return b.failed() ? 1 : 0;
}

}  // namespace

QV_Status qv_xml_format_product_info(char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_product_info";
    if (bad_arguments(kName, out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("getProductInfo");
        ProductWalk walk{&b};
        // The iterator's result is not needed: a product that did not fit has already marked the
        // builder as failed, the next lines then do nothing, and finish() returns the error.
        qv_product_type_list_iterate(write_product, &walk);
        b.part(nullptr);
        b.line(0, "</getProductInfo>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

namespace {

// Type, name, full name and description of an event type.
void write_short_event_fields(MessageBuilder &b, int depth, int type) {
    // Shared by the message for one event and the one for a list, so both describe an event alike.
    // The type number is written unchecked; a text that is null for this type gives an empty
    // element, and the message is still made.
    b.line(depth, "<type>%d</type>", type);
    b.line(depth, "<name>%s</name>", escape(or_empty(qv_event_get_name(type))).c_str());
    b.line(depth, "<fullName>%s</fullName>", escape(or_empty(qv_event_get_full_name(type, 1))).c_str());
    b.line(depth, "<description>%s</description>", escape(or_empty(qv_event_get_description(type))).c_str());
}

}  // namespace

// Describes one event type on its own. The fields are the same as in an entry of
// qv_xml_format_event_list(), with the event as the root element.
QV_Status qv_xml_format_short_event(int eventType, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_short_event";
    if (bad_arguments(kName, out == nullptr || size < 1 || length == nullptr)) return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("event");
        write_short_event_fields(b, 1, eventType);
        b.line(0, "</event>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Writes the given types in the caller's order, and a type that is given twice appears twice. The
// array may be null only with a count of 0, which gives a valid message with an empty list; a
// negative count is refused.
QV_Status qv_xml_format_event_list(const int *eventTypes, int count, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_event_list";
    if (bad_arguments(kName, (eventTypes == nullptr && count > 0) || count < 0 || out == nullptr || size < 1 ||
                                 length == nullptr))
        return QV_BAD_PARAMETER;
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("events");
        for (int i = 0; i < count; ++i) {
            b.part("event");
            b.line(1, "<event>");
            write_short_event_fields(b, 2, eventTypes[i]);
            b.line(1, "</event>");
        }
        b.part(nullptr);
        b.line(0, "</events>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Two flags choose one of four messages. With restored 0, byInput 1 and number 3 the root is
// dspVideoLoss and its first child is <input>3</input>; with byInput 0 the same number would be
// written as a channelId.
QV_Status qv_xml_format_video_status(int restored, int byInput, int number, const QV_Time *time, char *out, int size,
                                     int *length) {
    static const char *const kName = "qv_xml_format_video_status";
    if (bad_arguments(kName, time == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    const char *root = restored ? "dspVideoRestored" : "dspVideoLoss";
    const char *what = byInput ? "input" : "channelId";
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root(root);
        // The element name is used for the start and the end tag, so both always match. The two
        // names are fixed words from above and need no escaping.
        b.line(1, "<%s>%d</%s>", what, number, what);
        b.line(1, "<timecode>%s</timecode>", timestamp(time).c_str());
        b.line(0, "</%s>", root);
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Writes the three tamper levels of a camera. Each has an optional alarm time, and a null time
// means that there is none to report. The measure is only read during the call.
QV_Status qv_xml_format_tamper_measure(const QV_CameraTamperMeasure *measure, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_tamper_measure";
    if (bad_arguments(kName, measure == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    struct Level {
        const char *name;
        int value;
        const QV_Time *alarmTime;
    };
    // The table fixes the order in the message and keeps each level next to its own alarm time. A
    // further level needs just one more row.
    const Level levels[] = {{"blurLevel", measure->blurLevel, measure->blurAlarmTime},
                            {"blindedLevel", measure->blindedLevel, measure->blindedAlarmTime},
                            {"sceneChangeLevel", measure->sceneChangeLevel, measure->sceneChangeAlarmTime}};
    try {
        MessageBuilder b(kName, out, size);
        b.declaration();
        b.root("tamperMeasure");
        b.line(1, "<cameraNum>%d</cameraNum>", measure->cameraNum);
        for (const Level &level : levels) {
            // Without an alarm time the level is a single closed element. With one it becomes an
            // element around the time, so a reader must accept both forms; the value attribute is
            // in the same place in each.
            if (level.alarmTime == nullptr) {
                b.line(1, "<%s value=\"%d\"/>", level.name, level.value);
                continue;
            }
            b.line(1, "<%s value=\"%d\">", level.name, level.value);
            b.line(2, "<alarmTime>%s</alarmTime>", timestamp(level.alarmTime).c_str());
            b.line(1, "</%s>", level.name);
        }
        b.line(0, "</tamperMeasure>");
        return b.finish(length);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

namespace {

// A configuration text the configuration writers made, and CR LF, into the caller's buffer.
QV_Status copy_with_line_end(const char *name, QV_Status made, QV_String *text, char *out, int size, int *length) {
    // Takes over the text in either case: it is released here on failure and below on success, so
    // the callers must not release it themselves. The status of the configuration writer is passed
    // on unchanged.
    if (made != QV_OK) {
        qv_log(QV_LOG_ERROR, "%s: failed to write the configuration", name);
        qv_string_finish(text);
        return made;
    }
    // The text is already XML and is copied without escaping. It goes through "%s", so percent
    // signs in a configuration do no harm. The line end counts for the size: a text of 100 bytes
    // needs a buffer of 103, with CR LF and the NUL.
    QV_Status status = format_whole(name, out, size, length, "%s\r\n", qv_string_get_charptr_or_empty(text));
    // Released only after the copy, as the formatter reads directly from it.
    qv_string_finish(text);
    return status;
}

}  // namespace

// Makes the whole configuration as XML. The text is first built in a string that grows as needed
// and then copied, so a buffer that is too small is noticed only after the work is done. Whether
// the full configuration or only its changes are written is decided by the configuration's own
// changesOnly setting.
QV_Status qv_xml_format_xml_config(_qv_config *config, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_xml_config";
    if (bad_arguments(kName, config == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    QV_String text;
    // Puts the string into a defined state before the configuration writer gets it, so it can be
    // released even if that writer fails before storing anything.
    qv_string_init_null(&text);
    const QV_Status made = qv_config_writeXml(config, &text, QV_FALSE, config->changesOnly);
    return copy_with_line_end(kName, made, &text, out, size, length);
}

// The same path as qv_xml_format_xml_config(), for one video stream. The stream number is not
// checked here; the result of the configuration writer decides.
QV_Status qv_xml_format_videostream_config(_qv_config *config, int streamId, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_videostream_config";
    if (bad_arguments(kName, config == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    QV_String text;
    qv_string_init_null(&text);
    const QV_Status made = qv_config_write_videostreamXml(config, &text, streamId);
    return copy_with_line_end(kName, made, &text, out, size, length);
}

// The same path again, for one channel. The XML comes complete from the configuration writer, so
// no declaration or root is added here.
QV_Status qv_xml_format_channel_config(_qv_config *config, int channelId, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_channel_config";
    if (bad_arguments(kName, config == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    QV_String text;
    qv_string_init_null(&text);
    const QV_Status made = qv_config_write_channelXml(config, &text, channelId);
    return copy_with_line_end(kName, made, &text, out, size, length);
}

// Sends the configuration in its keyword form, which is not XML. It therefore cannot use
// copy_with_line_end(): the text has to be escaped and put inside an element with a declaration of
// its own. The receiver gets the original text back after ordinary XML decoding.
QV_Status qv_xml_format_nonxml_config(_qv_config *config, char *out, int size, int *length) {
    static const char *const kName = "qv_xml_format_nonxml_config";
    if (bad_arguments(kName, config == nullptr || out == nullptr || size < 1 || length == nullptr))
        return QV_BAD_PARAMETER;
    QV_String text;
    qv_string_init_null(&text);
    const QV_Status made = qv_config_write_nonxml(config, nullptr, &text, -1, nullptr, nullptr, QV_FALSE);
    if (made != QV_OK) {
        qv_string_finish(&text);
        qv_log(QV_LOG_ERROR, "%s: failed to write the configuration", kName);
        return made;
    }
    try {
        // The escaped copy is independent of the source, which can be released before the message
        // is formatted. The two texts are held together for a short time only.
        const std::string keywords = escape(qv_string_get_charptr_or_empty(&text));
        qv_string_finish(&text);
        return format_whole(kName, out, size, length,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<configuration xmlns=\"%s\">\r\n%s\r\n</configuration>\r\n",
                            namespace_argument().c_str(), keywords.c_str());
    } catch (const std::bad_alloc &) {
        qv_string_finish(&text);
        return QV_OUT_OF_MEMORY;
    }
}
