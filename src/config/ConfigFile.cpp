// Configuration loading and the keyword text format.
//
// Keyword text: one "key='value'" line per setting (option text); values are blank-separated
// numbers, text values follow the numbers. Stream lines carry the stream id first from
// version 3.0 on, channel lines always carry the channel id first.
#include "config/ConfigFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/Config.h"
#include "config/ConfigFileInternal.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigInternal.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVFile.h"
#include "runtime/QVOptionText.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVtime.h"

namespace {

// The reader measures a line without its end and refuses 200 characters, so 199 is the longest it
// takes. The writer measures the built string as it is appended, and since nothing adds a
// separator there, the line end is already part of it; hence the writer tests with > and the
// reader with >=.
constexpr int kMaxLine = 200;  // a line of this many characters or more cannot be read
// A Zone line has this many point pairs whatever the zone's shape: the writer pads or cuts to it
// and the reader refuses a line with fewer. Changing it changes the format.
constexpr int kKeywordZonePoints = 6;

// User messages of the loaders.
constexpr int kMessageNotReadable = 15;
constexpr int kMessageAltered = 17;
constexpr int kMessageInvalidZone = 18;
constexpr int kMessageReadError = 20;
constexpr int kMessageOutOfMemory = 41;
constexpr int kMessageTidyFailed = 148;

// Joining a null pointer to a std::string is undefined behaviour, so texts that may be null pass
// through here first.
const char *or_empty(const char *text) {
    return text != nullptr ? text : "";
}

// Packs a version so that plain integer comparison orders it: 3.9 is 777 and 3.10 is 778, where a
// decimal reading would put 3.10 before 3.9. A minor number must stay below 256.
constexpr unsigned version_of(unsigned major, unsigned minor) {
    return major * 256 + minor;
}

// ---- writing ----

class KeywordWriter {
public:
    // The record is borrowed and must outlive the writer. Failure is sticky: the functions below
    // call line() without looking at its result, and the caller asks failed() once at the end.
    explicit KeywordWriter(_qv_config *config) : config_(config) {}

    // One line; false after an ERROR line when the format cannot carry it.
    bool line(const char *key, const std::string &value) {
        // After the first failure nothing more is added, so the text stops before the refused line
        // and must not be used as a whole configuration.
        if (failed_) return false;
        QV_String built{0, nullptr};
        QV_Status status = qv_options_prepare_string(&built, key, value.c_str());
        // An overlong line is refused here because the reader would reject the whole text on
        // meeting it.
        if (status == QV_OK && qv_string_get_length(&built) > kMaxLine) {
            qv_log(QV_LOG_ERROR, "Configuration line %s is too long for the keyword format", key);
            status = QV_BAD_PARAMETER;
        }
        if (status == QV_OK) text_ += qv_string_get_charptr_or_empty(&built);
        // Released on both paths; the text has been copied into text_ by now.
        qv_string_finish(&built);
        if (status != QV_OK) fail(key);
        return !failed_;
    }
    bool failed() const { return failed_; }
    // The key of the line that cannot be written.
    void fail(const char *key) {
        // The first key wins, so a later failure cannot hide the line that stopped the writing.
        // The pointer is stored without a copy, which holds because the keys passed in this file
        // are string literals.
        if (!failed_) failedKey_ = key;
        failed_ = true;
    }
    const char *failedKey() const { return failedKey_; }
    // A live reference: lines added later, such as the integrity line, show up in a reference
    // taken earlier.
    std::string &text() { return text_; }
    _qv_config *config() const { return config_; }

private:
    _qv_config *config_;
    std::string text_;
    bool failed_ = false;
    const char *failedKey_ = "";
};

// "%d " for each number.
std::string numbers(std::initializer_list<int> values) {
    std::string out;
    // Room for the longest case, "-2147483648 " with its terminator, which takes 13 characters.
    char number[24];
    for (int value : values) {
        qv_snprintf(number, sizeof number, "%d ", value);
        // The trailing blank separates the next number or the text that follows: numbers({3}) +
        // "Door" gives "3 Door", from which the reader takes 3 and then the rest.
        out += number;
    }
    return out;
}

// NaN and infinity would print as words where the reader expects a number, so they are written as
// 0.00. Other values are rounded: 2.456 becomes "2.46 ".
std::string two_decimals(float value) {
    // The largest float has 39 digits before the point; with sign, decimals, blank and terminator
    // it still fits.
    char number[64];
    qv_snprintf(number, sizeof number, "%.2f ", static_cast<double>(std::isfinite(value) ? value : 0.0f));
    return number;
}

// The test for a positive id keeps 0 or a negative id from matching a slot that holds no channel.
bool channel_selected(const _qv_config *config, int channelId) {
    for (int slot = 0; slot < QV_CONFIG_MAX_SELECTED_INPUTS; ++slot)
        if (config->selectedInputs[slot] == channelId && channelId > 0) return true;
    return false;
}

// The first channel entry for this id decides, and later entries for the same id are not looked
// at. A channel the list does not name is not allowed, so the list names what to write, not what
// to leave out.
bool action_allows(const QV_ConfigChannelActionList *list, int channelId) {
    for (const QV_ConfigChannelAction *action = list->first; action != nullptr; action = action->next)
        if (action->kind == QV_CHANNEL_ACTION_CHANNEL && action->channelId == channelId)
            return action->state != QV_CHANNEL_STATE_DELETED && action->state != QV_CHANNEL_STATE_UNSELECTED;
    return false;
}

// What narrows the streams to be written. A negative board means no narrowing at all, and then
// list and filter are not consulted for streams; with a board, a null list or null filter sets no
// condition of its own.
struct StreamSelection {
    const QV_ConfigChannelActionList *list;
    int board;
    QV_ConfigChannelFilter filter;
    void *filterData;
};

// Decides on a stream as a whole. With a board given, the stream's first channel speaks for it:
// that channel must be selected, pass the filter and be allowed by the list, while the stream's
// other channels are not asked.
bool stream_written(_qv_config *config, const VideoStreamItem *stream, const StreamSelection &selection) {
    if (!qv_config_get_videostream_to_save(config, stream->id)) return false;
    if (selection.board < 0) return true;
    if (qv_config_get_video_board_index(config, stream->id) != selection.board) return false;
    const int first = stream->channelIds[0];
    if (first < 1 || !channel_selected(config, first)) return false;
    if (selection.filter != nullptr && !selection.filter(config, first, selection.filterData)) return false;
    return selection.list == nullptr || action_allows(selection.list, first);
}

// The written streams in table order, and their channels in the stream's order.
std::vector<const VideoStreamItem *> written_streams(_qv_config *config, const StreamSelection &selection) {
    std::vector<const VideoStreamItem *> streams;
    // Returning 0 lets the walk go on to the next stream. The pointers collected belong to the
    // record, so streams must not be added or removed while the list is in use.
    qv_config_entity_each<VideoStreamItem>(config, [&](VideoStreamItem *stream) {
        if (stream_written(config, stream, selection)) streams.push_back(stream);
        return 0;
    });
    return streams;
}

// Skips empty slots and ids that have no channel in the record. The AddChannel, settings, zone and
// event passes all use this list, so no later line names a channel of a written stream that was
// not added first.
std::vector<int> stream_channels(const _qv_config *config, const VideoStreamItem *stream) {
    std::vector<int> ids;
    for (int id : stream->channelIds)
        if (id > 0 && qv_config_lookup_channel(config, id) != nullptr) ids.push_back(id);
    return ids;
}

// An absent or empty credential gets no line, so the reader leaves that setting untouched. The key
// name and stream id take part in the enciphering, and the id also stands readable before the
// cipher text.
void write_credential(KeywordWriter &w, const char *key, int streamId, const char *plain) {
    if (plain == nullptr || plain[0] == '\0' || w.failed()) return;
    char text[QV_CONFIG_CIPHER_TEXT_SIZE];
    // A credential that cannot be enciphered fails the whole writing and names its key, instead of
    // leaving the setting out unnoticed.
    if (!qv_config_encipher_credential(plain, key, streamId, text)) {
        w.fail(key);
        return;
    }
    w.line(key, numbers({streamId}) + text);
}

// The video type decides which text the AviFilename line carries. KeywordReader::line sorts the
// same type numbers into directory and file name, so a type added to one side must be added to the
// other.
void write_stream_source(KeywordWriter &w, int id) {
    _qv_config *config = w.config();
    const int type = qv_config_get_videotype(config, id);
    const char *file = qv_config_get_video_filename(config, id);
    if (type == 3 || type == 40) {
        w.line("AviFilename", numbers({id}) + or_empty(qv_config_get_jpeg_basedir(config, id)));
    } else if (type == 2 || type == 4 || type == 5 || type == 45) {
        w.line("AviFilename", numbers({id}) + or_empty(file));
    } else if (type == 19) {
        // For this type the stream id picks the key: stream 1 uses AviFilename, stream 2 uses
        // AviFilename2, and other ids get no file line.
        if (id == 1) w.line("AviFilename", numbers({id}) + or_empty(file));
        if (id == 2) w.line("AviFilename2", numbers({id}) + or_empty(file));
    } else {
        // The line is still written with the id alone; the reader then finds no text and ignores
        // it for these types.
        w.line("AviFilename", numbers({id}));
    }
    const char *address = qv_config_get_network_ipaddr(config, id);
    // The network lines go together: without an address, the camera id, port and credentials are
    // left out too.
    if ((type == 31 || type == 46) && address != nullptr && address[0] != '\0') {
        // The network video type shares the address line, before the address, which is where the
        // reader looks for it from version 3.7 on.
        w.line("NetworkIpaddr", numbers({id, qv_config_get_network_videotype(config, id)}) + address);
        w.line("NetworkCamID", numbers({id, qv_config_get_network_camid(config, id)}));
        w.line("NetworkPort", numbers({id, qv_config_get_network_port(config, id)}));
        write_credential(w, "NetworkUsername", id, qv_config_get_network_username(config, id));
        write_credential(w, "NetworkPassword", id, qv_config_get_network_password(config, id));
    }
    w.line("StartFrame", numbers({id, qv_config_get_jpeg_startframe(config, id)}));
    w.line("EndFrame", numbers({id, qv_config_get_jpeg_endframe(config, id)}));
    w.line("GrabberChannels", numbers({id, qv_config_get_video_color_channels(config, id)}));
    w.line("GrabberScale", numbers({id, qv_config_get_video_scale(config, id)}));
    w.line("AnalogBoardIndex", numbers({id, qv_config_get_video_board_index(config, id)}));
    w.line("AnalogInputNumber", numbers({id, qv_config_get_video_input_number(config, id)}));
}

// Writes the per-channel settings, one line each with the channel id first. The AddChannel lines
// must already stand in the text, because the setters the reader calls work on channels that exist
// by then.
void write_channel_settings(KeywordWriter &w, int id) {
    _qv_config *config = w.config();
    w.line("CameraName", numbers({id}) + qv_config_get_camera_name(config, id));
    w.line("ProductType", numbers({id, qv_config_get_channel_product(config, id)}));
    w.line("JpegQuality", numbers({id, qv_config_get_jpeg_quality(config, id)}));
    w.line("ImgStreamFromEvProc", numbers({id, qv_config_get_image_stream_from_evproc(config, id)}));
    w.line("JpegInProcLayer", numbers({id, qv_config_get_jpeg_in_proc_layer(config, id)}));
    w.line("JpegAllNeededSizesOnSlave", numbers({id, qv_config_get_jpeg_all_needed_sizes_on_slave(config, id)}));
    w.line("SceneType", numbers({id, qv_config_get_scenetype(config, id)}));
    const int objects = qv_config_get_num_scene_objects(config, id);
    for (int i = 0; i < objects; ++i) {
        const QV_ConfigSceneObject *o = qv_config_get_at_scene_object(config, id, i);
        if (o == nullptr) continue;
        // The third number is a constant 0 that keeps the position the reader reads and throws
        // away; without it the rectangle would shift by one number.
        w.line("SceneObject", numbers({id, o->objectClass, 0, o->left, o->top, o->right, o->bottom}) +
                                  two_decimals(o->doorWidth) + two_decimals(o->doorHeight));
    }
}

void write_channel_zones(KeywordWriter &w, int id) {
    _qv_config *config = w.config();
    const int zones = qv_config_get_num_zones(config, id);
    for (int i = 0; i < zones; ++i) {
        const QV_Zone *zone = qv_config_get_at_zone(config, id, i);
        if (zone == nullptr) continue;
        const int count = qv_zone_get_num_points(zone);
        // Points past the sixth are lost with a warning; the writing itself does not fail.
        if (count > kKeywordZonePoints)
            qv_log(QV_LOG_WARNING, "Zone %d of channel %d has %d points; the keyword format keeps the first %d",
                   qv_zone_get_id(zone), id, count, kKeywordZonePoints);
        std::string value = numbers({id, qv_zone_get_id(zone), qv_zone_get_type(zone), qv_zone_get_is_ground(zone)});
        // Writes six pairs for any zone. A triangle (10,10), (50,10), (30,40) gives "10 10 50 10
        // 30 40 0 0 0 0 0 0", and the reader cuts the padding off again.
        for (int p = 0; p < kKeywordZonePoints; ++p) {
            int x = 0;
            int y = 0;
            // A point that cannot be fetched is written as (0, 0) too, so the number of values on
            // the line stays fixed.
            if (p >= count || qv_zone_get_point(zone, p, &x, &y) != QV_OK) x = y = 0;
            value += numbers({x, y});
        }
        w.line("Zone", value);
    }
}

void write_channel_events(KeywordWriter &w, int id) {
    _qv_config *config = w.config();
    const int events = qv_config_get_num_events(config, id);
    // Must come before the Event lines: the reader creates the slots from this count and then
    // fills them by index. A negative count is written as 0.
    w.line("NumEvents", numbers({id, events > 0 ? events : 0}));
    for (int i = 0; i < events; ++i) {
        const _qv_EventDescriptor *e = qv_config_get_at_event_descriptor(config, id, i);
        // The index still advances past a missing event, so the text has a counted slot that no
        // line fills; the reader's finish() removes such slots.
        if (e == nullptr) continue;
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0, h1 = 0, n1 = 0, h2 = 0, n2 = 0;
        // A window that cannot be read is written as zeros rather than left out, since the values
        // are told apart by position alone.
        if (qv_eventdescript_get_restrict_date(e, &y1, &m1, &d1, &y2, &m2, &d2) != QV_OK)
            y1 = m1 = d1 = y2 = m2 = d2 = 0;
        if (qv_eventdescript_get_restrict_time(e, &h1, &n1, &h2, &n2) != QV_OK) h1 = n1 = h2 = n2 = 0;
        int params[4] = {0, 0, 0, 0};
        for (int p = 0; p < 4; ++p) qv_eventdescript_get_param(e, p, &params[p]);
        int inclusion = 0;
        qv_eventdescript_get_objtype_inclusion(e, 0, &inclusion);
        // The 25 numbers are positional and must keep the order KeywordReader::event reads: ids
        // and type, three zones, severity, flags, six date and four time numbers, four parameters,
        // both alarm times, inclusion. The parameters go out unscaled, which is how the reader
        // takes them from version 4.11 on.
        w.line("Event", numbers({id,
                                 i,
                                 qv_eventdescript_get_type(e),
                                 qv_eventdescript_get_zoneid(e, 0),
                                 qv_eventdescript_get_zoneid(e, 1),
                                 qv_eventdescript_get_zoneid(e, 2),
                                 qv_eventdescript_get_severity(e),
                                 qv_eventdescript_get_restrict_flags(e),
                                 y1,
                                 m1,
                                 d1,
                                 y2,
                                 m2,
                                 d2,
                                 h1,
                                 n1,
                                 h2,
                                 n2,
                                 params[0],
                                 params[1],
                                 params[2],
                                 params[3],
                                 qv_eventdescript_get_prealarm(e),
                                 qv_eventdescript_get_postalarm(e),
                                 inclusion}));
    }
}

// ---- reading ----

// The numbers of a value, then the text after them.
class Values {
public:
    // Works in place on the caller's buffer, so the buffer must stay alive and unchanged while
    // values are read.
    explicit Values(char *value) : position_(value) {}
    // A false return covers both a missing number and one that cannot be read; the handlers treat
    // the two alike and refuse the line.
    bool next(int *out) { return qv_options_get_next_int(out, &position_) == 1; }
    bool next_float(float *out) { return qv_options_get_next_float(out, &position_) == 1; }
    // The rest of the value, or null when the numbers ran to its end.
    const char *rest() const { return position_; }

private:
    char *position_;
};

// Owns copies of key and value, because the buffer they point into is reused for the next line of
// text.
struct Deferred {
    std::string key;
    std::string value;
};

class KeywordReader {
public:
    KeywordReader(_qv_config *config, int *guiMessage) : config_(config), guiMessage_(guiMessage) {}

    // 0, a failure status after its message, or -1 for a malformed line (stop at once).
    QV_Status line(const char *key, char *value);
    // To be called once, after the last line was read without failure; until then camera pairs are
    // not in the record and event slots may be empty.
    QV_Status finish();
    bool saw_mdc() const { return sawMdc_; }
    const char *stored_mdc() const { return mdc_; }
    unsigned version() const { return version_; }

private:
    // Reports the message and hands back the failure, so a handler can refuse a line in one return
    // statement.
    QV_Status invalid(const char *message) {
        QV_ERROR_AT("%s", message);
        return QV_BAD_PARAMETER;
    }
    // The stream id of a stream line: read from 3.0 on (or always), else stream 1.
    bool stream_id(Values &v, int *id, bool always = false) {
        // With always set the id is read at any version; NetworkPort and AnalogBoardIndex lines
        // use it so.
        if (always || version_ >= version_of(3, 0)) return v.next(id);
        *id = 1;
        // Nothing is taken from the value here, so the next number read is the setting itself.
        return true;
    }
    QV_Status reset_time(Values &v, const char *invalidParams, const char *invalidTime,
                         QV_Status (*set)(_qv_config *, int, int));
    QV_Status zone(Values &v);
    QV_Status event(Values &v);
    QV_Status camera_pair(char *value);
    QV_Status point_pair(char *value);

    _qv_config *config_;
    int *guiMessage_;
    // Stands until a Version line is read, so a text without one is read by the oldest rules.
    // Lines before the Version line are read by these rules as well.
    unsigned version_ = version_of(1, 0);
    bool sawMdc_ = false;
    char mdc_[QV_MDC_SIZE] = {0};
    // Camera pairs name channels the text adds later: they are read after the last line.
    std::vector<Deferred> pairs_;
    // Channels whose events the text counts.
    std::vector<int> eventChannels_;
};

// Tells two kinds of bad input apart: a missing number refuses the line and so ends the loading,
// while a time out of range is replaced and the loading goes on.
QV_Status KeywordReader::reset_time(Values &v, const char *invalidParams, const char *invalidTime,
                                    QV_Status (*set)(_qv_config *, int, int)) {
    int hour = 0;
    int minute = 0;
    if (!v.next(&hour) || !v.next(&minute)) return invalid(invalidParams);
    // Hour -1 is let through to the setter. Otherwise one bad part replaces both: 25 30 becomes 2
    // 0, not 2 30.
    if (hour < -1 || hour > 23 || minute < 0 || minute > 59) {
        qv_log(QV_LOG_WARNING, "%s", invalidTime);
        hour = 2;
        minute = 0;
    }
    QV_Status status = set(config_, hour, minute);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status KeywordReader::zone(Values &v) {
    int channelId = 0;
    int zoneId = 0;
    int type = 0;
    int ground = 0;
    if (!v.next(&channelId) || !v.next(&zoneId) || !v.next(&type)) return invalid("Invalid zone parameters");
    // Older texts lack this number; asking for it would take the first x coordinate as the ground
    // flag and shift the points.
    if (version_ >= version_of(3, 2) && !v.next(&ground)) return invalid("Invalid isGround parameters");
    int xs[kKeywordZonePoints];
    int ys[kKeywordZonePoints];
    for (int p = 0; p < kKeywordZonePoints; ++p)
        if (!v.next(&xs[p]) || !v.next(&ys[p])) return invalid("Invalid zone point parameters");
    // Tested after the numbers were read, so a malformed line is still refused while a well-formed
    // one for no valid channel is passed over.
    if (channelId < 1) return QV_OK;
    int count = kKeywordZonePoints;
    if (version_ < version_of(2, 0) && qv_zone_type_is_rectangle(type)) {
        // Two opposite corners.
        const int x0 = xs[0], y0 = ys[0], x1 = xs[1], y1 = ys[1];
        // Corners (10,20) and (110,80) become (10,20), (110,20), (110,80), (10,80), going round
        // the rectangle. Slot 1 held the second corner, which is why the corners were copied out
        // before it is overwritten.
        xs[1] = x1, ys[1] = y0, xs[2] = x1, ys[2] = y1, xs[3] = x0, ys[3] = y1;
        count = 4;
    } else {
        // The writer pads a zone to six points with (0, 0): those are no points of the zone.
        const int least = qv_zone_type_get_num_points(type);
        while (count > least && count > 0 && xs[count - 1] == 0 && ys[count - 1] == 0) --count;
    }
    QV_Zone *zone = nullptr;
    // A zone that cannot be built is skipped and the reading goes on. The user message is set all
    // the same, so a caller can get QV_OK together with a message.
    if (qv_zone_init(&zone, type, zoneId, xs, ys, count) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Invalid zone type: zoneType = %d", type);
        if (guiMessage_ != nullptr) *guiMessage_ = kMessageInvalidZone;
        return QV_OK;
    }
    qv_zone_set_is_ground(zone, ground != 0);
    QV_Status status = qv_config_add_zone(config_, channelId, zone);
    // Done whether or not the zone was added; this function keeps no hold on it past this point.
    qv_zone_finish(&zone);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Reads one event in the layout of the text's version. The leading numbers are common to all
// versions; parameters, alarm times and inclusion came with later versions and get defaults when
// the text is older.
QV_Status KeywordReader::event(Values &v) {
    int channelId = 0;
    int index = 0;
    int type = 0;
    if (!v.next(&channelId) || !v.next(&index) || !v.next(&type)) return invalid("Invalid EVENT1 parameters");
    int zones[3];
    for (int &zone : zones)
        if (!v.next(&zone)) return invalid("Invalid EVENT_ZONEID parameter");
    int severity = 0;
    int flags = 0;
    if (!v.next(&severity)) return invalid("Invalid EVENT_SEVERITY parameter");
    if (!v.next(&flags)) return invalid("Invalid EVENT_TIMEFLAGS parameter");
    // Six date numbers, then four time numbers. They are present whether or not the flags use
    // them, so they must be read to reach the parameters.
    int window[10];
    for (int &n : window)
        if (!v.next(&n)) return invalid("Invalid EVENT_DATE_TIME parameters");
    _qv_EventDescriptor *event = nullptr;
    // Created after the common numbers were read, so the refusals above have nothing to release.
    QV_Status status = qv_eventdescript_init(&event, type, severity);
    if (status != QV_OK) return status;
    // From here on each return goes through this helper, which releases the descriptor; a plain
    // return would leak it.
    auto done = [&](QV_Status result) {
        qv_eventdescript_finish(&event);
        return result;
    };
    for (int slot = 0; slot < 3; ++slot) qv_eventdescript_set_zoneid(event, slot, zones[slot]);
    // The low seven bits are the days of the week, one bit each; the date and time restrictions
    // are separate flags.
    int days = flags & 0x7F;
    // Up to version 3.0 no day bit means no restriction, so all seven are set. In later texts an
    // empty day set is kept as it stands.
    if (version_ <= version_of(3, 0) && days == 0) days = 0x7F;
    qv_eventdescript_set_restrict_days(event, days);
    if (flags & QV_TIME_RESTRICT_DATE)
        qv_eventdescript_set_restrict_date(event, window[0], window[1], window[2], window[3], window[4], window[5]);
    if (flags & QV_TIME_RESTRICT_TIME)
        qv_eventdescript_set_restrict_time(event, window[6], window[7], window[8], window[9]);
    const bool speed = qv_event_has_speed_param(type);
    // Texts from version 2.0 up to, but not including, 4.11 hold speed parameters in units a
    // thousand times larger than the record does: 60 is stored as 60000. The product is formed in
    // 64 bits, so 3000000 is seen to exceed the int range and refused instead of wrapping.
    auto scaled = [&](int value, int *out) {
        const int64_t stored = speed ? int64_t{value} * 1000 : value;
        if (stored < INT32_MIN || stored > INT32_MAX) return false;
        *out = static_cast<int>(stored);
        return true;
    };
    int params[4] = {0, 0, 0, 0};
    const int defined = qv_event_get_num_params(type);
    // Starts from the type's own defaults. They remain in full for texts before 2.0, and in
    // parameters 2 and 3 for two-number texts that do not set them.
    for (int p = 0; p < 4 && p < defined; ++p) params[p] = qv_event_get_param_def_value(type, p);
    // From this version on the numbers are in the record's own units, so nothing is scaled.
    if (version_ >= version_of(4, 11)) {
        for (int &param : params)
            if (!v.next(&param)) return done(invalid("Invalid EVENT_PARAM parameter"));
    } else if (version_ >= version_of(3, 10)) {
        for (int &param : params) {
            int value = 0;
            if (!v.next(&value) || !scaled(value, &param)) return done(invalid("Invalid EVENT_PARAM parameter"));
        }
    } else if (version_ >= version_of(2, 0)) {
        int first = 0;
        int second = 0;
        if (!v.next(&first) || !v.next(&second) || !scaled(first, &params[0]))
            return done(invalid("Invalid EVENT_PARAM parameter"));
        if (type == 0x88) {
            // Left unattended: the second number packs parameters 1 and 2.
            if (second < 0) {
                // A negative number carries parameter 1 with its sign turned: -30 gives 30. The
                // smallest int has no positive counterpart and becomes the largest int.
                params[1] = second == INT32_MIN ? INT32_MAX : -second;
            } else if (second > 255) {
                // Low byte first: 2565 is 0x0A05, giving 5 for parameter 1 and 10 for parameter 2.
                params[1] = second & 0xFF;
                params[2] = (second >> 8) & 0xFF;
            } else {
                params[1] = defined > 2 ? qv_event_get_param_def_value(type, 2) : 0;
                params[2] = second;
            }
        } else if (!scaled(second, &params[1])) {
            return done(invalid("Invalid EVENT_PARAM parameter"));
        }
    }
    for (int p = 0; p < 4; ++p) qv_eventdescript_set_param(event, p, params[p]);
    // Texts before version 3.3 have no alarm times and get 5 for both.
    int pre = 5;
    int post = 5;
    if (version_ >= version_of(3, 3)) {
        if (!v.next(&pre)) return done(invalid("Invalid EVENT_PREALARM parameter"));
        if (!v.next(&post)) return done(invalid("Invalid EVENT_POSTALARM parameter"));
    }
    qv_eventdescript_set_prealarm(event, pre);
    qv_eventdescript_set_postalarm(event, post);
    int inclusion = 0;
    if (version_ >= version_of(3, 9)) {
        if (!v.next(&inclusion)) return done(invalid("Invalid EVENT_OBJECT_EXCLUSION parameter"));
    } else {
        const int objectDefault =
            qv_event_get_num_objecttypes(type) > 0 ? qv_event_get_objecttype_def_value(type, 0) : 0;
        // Before version 3.9 the text says nothing about inclusion, so it is the reverse of the
        // type's default for its first object type: default 0 gives 1, another default gives 0. A
        // type without object types counts as default 0.
        inclusion = objectDefault == 0 ? 1 : 0;
    }
    qv_eventdescript_set_objtype_inclusion(event, 0, inclusion);
    if (!qv_event_is_valid_type(type)) {
        // Dropped as the XML reader drops it; its slot goes when the text has been read.
        qv_log(QV_LOG_WARNING, "Channel %d discarding unknown event type eventType=0x%.4x, unknown", channelId, type);
        return done(QV_OK);
    }
    qv_config_set_at_event_descriptor(config_, channelId, index, event);  // a refusal is ignored
    return done(QV_OK);
}

QV_Status KeywordReader::camera_pair(char *value) {
    Values v(value);
    int channel1 = 0;
    int channel2 = 0;
    int count = 0;
    // The point count is checked for presence but not used; the points come from their own
    // PointPair lines.
    if (!v.next(&channel1) || !v.next(&channel2) || !v.next(&count)) return invalid("Invalid CALIB_DATA parameter");
    // A pair that is already linked is left as it is, so a repeated CameraPair line does no harm.
    if (qv_config_find_mosaic_channel_id(config_, channel1, channel2, QV_TRUE) >= 0) return QV_OK;
    QV_Status status = qv_config_add_mosaic_channel(config_, channel1, channel2, QV_CONFIG_UNCHANGED, nullptr, 1);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status KeywordReader::point_pair(char *value) {
    Values v(value);
    int channel1 = 0;
    int channel2 = 0;
    QV_FeaturePoint p1{};
    QV_FeaturePoint p2{};
    if (!v.next(&channel1) || !v.next(&channel2) || !v.next(&p1.x) || !v.next(&p1.y) || !v.next(&p2.x) ||
        !v.next(&p2.y))
        return invalid("Invalid CALIB_POINT parameter");
    // Points are stored under the link between the two channels, so the CameraPair line must come
    // before its PointPair lines. For an unlinked pair the point is logged and skipped, and the
    // loading continues.
    const int mosaicId = qv_config_find_mosaic_channel_id(config_, channel1, channel2, QV_TRUE);
    if (mosaicId < 0) {
        qv_log(QV_LOG_ERROR, "Invalid calib points: channel= %d and %d are not linked", channel1, channel2);
        return QV_OK;
    }
    QV_Status status = qv_config_add_calib_point(config_, mosaicId, &p1, &p2);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status KeywordReader::finish() {
    // Runs in text order, which keeps a camera pair ahead of its points. The values are parsed in
    // the stored copies.
    for (Deferred &pair : pairs_) {
        QV_Status status = pair.key == "CameraPair" ? camera_pair(pair.value.data()) : point_pair(pair.value.data());
        if (status != QV_OK) return status;
    }
    // The slots that hold no event of a known type (dropped events, and counted events no line
    // filled), last first: the events kept stay in their order, as in the XML reader, which keeps
    // only the events it read.
    std::sort(eventChannels_.begin(), eventChannels_.end());
    // A channel counted twice in the text is gone through once.
    eventChannels_.erase(std::unique(eventChannels_.begin(), eventChannels_.end()), eventChannels_.end());
    for (int channelId : eventChannels_) {
        // The text may count events for a channel whose adding was refused.
        if (qv_config_lookup_channel(config_, channelId) == nullptr) continue;
        // Going down from the end, a deletion moves only slots that were already looked at. With
        // events in slots 0 and 2 and slot 1 empty, slot 2 is checked first, and removing slot 1
        // then skips nothing.
        for (int index = qv_config_get_num_events(config_, channelId) - 1; index >= 0; --index) {
            const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config_, channelId, index);
            if (event == nullptr || qv_event_is_valid_type(qv_eventdescript_get_type(event))) continue;
            QV_Status status = qv_config_delete_at_event_descriptor(config_, channelId, index);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                return status;
            }
        }
    }
    return QV_OK;
}

// Dispatches one line by its key. Settings go straight into the record as they are read, so
// streams must be added before their settings and channels before theirs. Any status other than
// QV_OK ends the loading, which is why some branches return QV_OK after a refused or unknown
// setting.
QV_Status KeywordReader::line(const char *key, char *value) {
    const std::string_view k(key);
    Values v(value);
    int id = 0;
    int n = 0;
    // For lines of the form "stream id, number". The setter's own refusal is passed on and ends
    // the loading, unlike the refusals ignored for AddStream and AddChannel.
    auto set_stream_int = [&](QV_Status (*set)(_qv_config *, int, int), const char *message, bool always = false) {
        int number = 0;
        if (!stream_id(v, &id, always)) return invalid(always ? message : "Invalid video stream ID parameters");
        if (!v.next(&number)) return invalid(message);
        QV_Status status = set(config_, id, number);
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    };
    // The channel id is on the line at every version, so no version test is needed here.
    auto set_channel_int = [&](QV_Status (*set)(_qv_config *, int, int), const char *message) {
        int number = 0;
        if (!v.next(&id) || !v.next(&number)) return invalid(message);
        QV_Status status = set(config_, id, number);
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    };
    if (k == "Version") {
        unsigned version = 0;
        if (!qv_config_parse_version(value, &version)) return invalid("Invalid VERSION parameter");
        // Switches the layout for the lines that follow; lines already read are not revisited.
        version_ = version;
        qv_config_set_version(config_, static_cast<int>(version));
        return QV_OK;
    }
    if (k == "DefaultAlarmThreshold") {
        if (!v.next(&n)) return invalid("Invalid DEFAULT_ALARM_THRESHOLD parameter");
        return qv_config_set_default_alarm_threshold(config_, n);
    }
    if (k == "PeopleCntResetTime")
        return reset_time(v, "Invalid PEOPLE_CNT_RESETTIME parameters",
                          "Invalid PEOPLE_CNT_RESETTIME time: set to default reset time",
                          qv_config_set_people_count_reset_time);
    if (k == "CarCntResetTime")
        return reset_time(v, "Invalid CAR_CNT_RESETTIME parameters",
                          "Invalid CAR_CNT_RESETTIME time: set to default reset time",
                          qv_config_set_car_count_reset_time);
    if (k == "CameraPair" || k == "PointPair") {
        // Copied and kept for finish(). The writer puts these lines ahead of AddChannel, so the
        // channels they name are not in the record yet.
        pairs_.push_back({key, value});
        return QV_OK;
    }
    if (k == "AddStream") {
        int type = 0;
        if (!v.next(&id) || !v.next(&type)) return invalid("Invalid ADD_VIDEOSTREAM parameters");
        qv_config_add_videostream(config_, type, id, QV_CONFIG_UNCHANGED, nullptr, 1);  // a refusal is ignored
        // Takes the stream id as the input number until an AnalogInputNumber line sets another.
        qv_config_set_video_input_number(config_, id, id);
        return QV_OK;
    }
    if (k == "AddChannel") {
        int streamId = 1;
        if (version_ >= version_of(3, 0)) {
            if (!v.next(&streamId) || !v.next(&id)) return invalid("Invalid ADD_CHANNEL parameters");
        } else {
            if (!v.next(&id)) return invalid("Invalid ADD_CHANNEL parameters");
            // Texts before 3.0 know a single stream and may not add it themselves, so the first
            // channel brings stream 1 into being and later channels join it.
            if (!qv_config_videostream_exists(config_, 1))
                qv_config_add_videostream(config_, 0, 1, QV_CONFIG_UNCHANGED, nullptr, 1);
        }
        qv_config_add_channel(config_, streamId, id, QV_CONFIG_UNCHANGED, nullptr, 1);  // a refusal is ignored
        return QV_OK;
    }
    // The writer does not produce this key, since its AddStream line already carries the type.
    if (k == "VideoInType") return set_stream_int(qv_config_set_videotype, "Invalid VIDEOIN_TYPE parameters");
    if (k == "AviFilename" || k == "AviFilename2") {
        const bool second = k == "AviFilename2";
        if (version_ >= version_of(3, 0)) {
            if (!v.next(&id)) return invalid("Invalid AVI_FILENAME parameters");
        } else {
            // Without an id on the line, the key itself names the stream: AviFilename is stream 1,
            // AviFilename2 is stream 2.
            id = second ? 2 : 1;
        }
        // From 3.0 on the name follows the id; before that the whole value is the name. A line
        // that ends after the id gives an empty name.
        const char *text = version_ >= version_of(3, 0) ? v.rest() : value;
        if (text == nullptr) text = "";
        // The type decides where the text goes, so it must be known already; this is why the
        // writer places the AddStream lines before the file lines.
        const int type = qv_config_get_videotype(config_, id);
        if (second) return type == 19 ? qv_config_set_video_filename(config_, id, text) : QV_OK;
        if (type == 3 || type == 40) return qv_config_set_jpeg_basedir(config_, id, text);
        if (type == 2 || type == 4 || type == 5 || type == 19 || type == 45)
            return qv_config_set_video_filename(config_, id, text);
        return QV_OK;
    }
    if (k == "NetworkIpaddr") {
        // Used for texts before version 3.7, whose address line has no video type.
        int videoType = 9;
        // A line that ends before the address is refused.
        if (!stream_id(v, &id) || (version_ >= version_of(3, 7) && !v.next(&videoType)) || v.rest() == nullptr)
            return invalid("Invalid NETWORK_IPADDR params");
        qv_config_set_network_videotype(config_, id, videoType);
        return qv_config_set_network_ipaddr(config_, id, v.rest());
    }
    if (k == "NetworkCamID") return set_stream_int(qv_config_set_network_camid, "Invalid NETWORK_CAMERAID params");
    if (k == "NetworkPort") return set_stream_int(qv_config_set_network_port, "Invalid NETWORK_PORT params", true);
    if (k == "NetworkUsername" || k == "NetworkPassword") {
        const bool user = k == "NetworkUsername";
        if (!stream_id(v, &id) || v.rest() == nullptr)
            return invalid(user ? "Invalid NETWORK_USERNAME params" : "Invalid NETWORK_PASSWORD params");
        char plain[QV_CONFIG_CIPHER_TEXT_SIZE];
        QV_Status status = QV_OK;
        // A credential that cannot be deciphered is left unset and the loading goes on, so a
        // configuration stays loadable without it.
        if (qv_config_decipher_credential(v.rest(), plain))
            status = user ? qv_config_set_network_username(config_, id, plain)
                          : qv_config_set_network_password(config_, id, plain);
        std::memset(plain, 0, sizeof plain);
        return status;
    }
    if (k == "StartFrame") return set_stream_int(qv_config_set_jpeg_startframe, "Invalid START_FRAME parameters");
    if (k == "EndFrame") return set_stream_int(qv_config_set_jpeg_endframe, "Invalid END_FRAME parameters");
    if (k == "GrabberChannels")
        return set_stream_int(qv_config_set_video_color_channels, "Invalid GRABBER_CHANNELS parameters");
    if (k == "GrabberScale") return set_stream_int(qv_config_set_video_scale, "Invalid scale parameters");
    if (k == "AnalogBoardIndex")
        return set_stream_int(qv_config_set_video_board_index, "Invalid input-number parameter", true);
    if (k == "AnalogInputNumber")
        return set_stream_int(qv_config_set_video_input_number, "Invalid input-number parameter");
    if (k == "SelectedInputs") {
        // The channel count, then the selected channels.
        if (!v.next(&n)) return invalid("Invalid SELECTED_INPUTS parameters");
        int slot = 0;
        while (v.next(&id)) qv_config_set_selected_input(config_, slot++, id);
        // The selection as a whole decides the line's status, so the channels must have been added
        // by now.
        return qv_config_selected_configured(config_);
    }
    if (k == "CameraName") {
        if (!v.next(&id)) return invalid("Invalid CAMERA_NAME parameters");
        return qv_config_set_camera_name(config_, id, v.rest() != nullptr ? v.rest() : "");
    }
    if (k == "ProductType") return set_channel_int(qv_config_set_channel_product, "Invalid PRODUCT_TYPE parameters");
    if (k == "JpegQuality") return set_channel_int(qv_config_set_jpeg_quality, "Invalid JPEG_QUALITY parameters");
    if (k == "ImgStreamFromEvProc")
        return set_channel_int(qv_config_set_image_stream_from_evproc, "Invalid STREAM_EVPROC parameters");
    if (k == "JpegInProcLayer")
        return set_channel_int(qv_config_set_jpeg_in_proc_layer, "Invalid JPEG_PROC_LAYER parameters");
    if (k == "JpegAllNeededSizesOnSlave")
        return set_channel_int(qv_config_set_jpeg_all_needed_sizes_on_slave,
                               "Invalid OPTION_JPEG_ALL_SIZES parameters");
    if (k == "SceneType") {
        int scene = 0;
        if (!v.next(&id) || !v.next(&scene)) return invalid("Invalid SCENE_TYPE parameters");
        // Before version 2.1 scenes were numbered differently: 1 to 4 become 1, 5 to 8 become 3, 9
        // becomes 128 and the rest 0. An old 6 is thus stored as 3.
        if (version_ < version_of(2, 1))
            scene = scene >= 1 && scene <= 4 ? 1 : scene >= 5 && scene <= 8 ? 3 : scene == 9 ? 128 : 0;
        qv_config_set_scenetype(config_, id, scene);
        return QV_OK;
    }
    if (k == "SceneObject") {
        QV_ConfigSceneObject object{};
        int unused = 0;
        if (!v.next(&id) || !v.next(&object.objectClass) || !v.next(&unused) || !v.next(&object.left) ||
            !v.next(&object.top) || !v.next(&object.right) || !v.next(&object.bottom))
            return invalid("Invalid SCENE_OBJECT parameters");
        // Older texts have no door size; both numbers then stay 0 from the initialization above.
        if (version_ >= version_of(3, 4) && (!v.next_float(&object.doorWidth) || !v.next_float(&object.doorHeight)))
            return invalid("Invalid SCENE_OBJECT door parameters");
        qv_config_add_scene_object(config_, id, &object);
        return QV_OK;
    }
    if (k == "ArchiveStartTime") {
        QV_Time start;
        QV_Status status = qv_time_from_int64(&start, qv_atoi64(value));
        if (status == QV_OK) status = qv_config_set_archive_starttime(config_, &start);
        // The time is stored even then; the mismatch is just reported.
        if (status == QV_OK && !qv_config_is_archival(config_))
            qv_log(QV_LOG_WARNING,
                   "Software version does not support archival but an archival start time was found "
                   "in the configuration file");
        return status;
    }
    if (k == "Zone") return zone(v);
    if (k == "NumEvents") {
        if (!v.next(&id) || !v.next(&n)) return invalid("Invalid NUM_EVENTS parameter");
        // Remembered so that finish() can clear out the slots this count creates and no Event line
        // fills.
        eventChannels_.push_back(id);
        return qv_config_set_num_events(config_, id, n);
    }
    if (k == "Event") return event(v);
    if (k == "MDC") {
        sawMdc_ = true;
        // Just kept here; the comparison needs the whole text read and happens in
        // qv_config_read_nonxml. strncpy adds no terminator to a 16-character code, so the next
        // line does.
        std::strncpy(mdc_, value, 16);
        mdc_[16] = '\0';
        return QV_OK;
    }
    if (k == "DebugOutputLevel") {
        // Checked for form and otherwise without effect.
        if (!v.next(&n)) return invalid("Invalid DEBUG_OUTPUT_LEVEL parameter");
        return QV_OK;
    }
    // Accepted without effect, and without the warning an unknown key gets.
    if (k == "ServerPort") return QV_OK;
    // An unknown key costs a warning, not the load, so texts with additional settings can still be
    // read.
    qv_log(QV_LOG_WARNING, "Bad config (ignored). data: %s %s", key, value);
    return QV_OK;
}

// Moves the contents of two records into each other; each keeps its identity.
void swap_records(_qv_config *a, _qv_config *b) {
    // Exchanges everything, the instance included; the next line puts the instances back where
    // they were.
    std::swap(*a, *b);
    std::swap(a->instance, b->instance);
    for (_qv_config *owner : {a, b})
        for (QV_HashTable *table :
             {owner->deviceTable, owner->streamTable, owner->channelTable, owner->groupTable, owner->mosaicTable})
            if (table != nullptr) table->userData = owner;
}

// A fresh record for a load into config: what an emptying keeps, copied over.
QV_Status make_load_target(const _qv_config *config, _qv_config **out) {
    QV_Status status = qv_config_init(out, config->archival, config->changesOnly);
    if (status != QV_OK) return status;
    _qv_config *target = *out;
    target->defaultProductType = config->defaultProductType;
    target->archiveStart = config->archiveStart;
    target->numValidChannels = config->numValidChannels;
    target->numSelectedChannels = config->numSelectedChannels;
    target->zonePeopleCountingObsolete = config->zonePeopleCountingObsolete;
    // The strings are copied, not shared, because each record releases its own when finished.
    status = qv_string_copy(&target->changeInfo.serial, &config->changeInfo.serial);
    if (status == QV_OK) status = qv_string_copy(&target->dbLabel, &config->dbLabel);
    // A half-made record is released here, so the caller has something to finish only after QV_OK.
    if (status != QV_OK) qv_config_finish(out);
    return status;
}

// Every line but the integrity line; false when one cannot be written (the writer names it).
bool write_keywords(KeywordWriter &w, const QV_ConfigChannelActionList *list, int board, QV_ConfigChannelFilter filter,
                    void *filterData) {
    _qv_config *config = w.config();
    // First, because the reader picks the layout of later lines by it. The lines below have one
    // layout, so this version must be one for which the reader expects exactly that layout.
    w.line("Version", QV_CONFIG_XML_VERSION_TEXT);
    w.line("DefaultAlarmThreshold", numbers({qv_config_get_default_alarm_threshold(config)}));
    w.line("PeopleCntResetTime", numbers({qv_config_get_people_count_reset_hour(config),
                                          qv_config_get_people_count_reset_minute(config)}));
    w.line("CarCntResetTime",
           numbers({qv_config_get_car_count_reset_hour(config), qv_config_get_car_count_reset_minute(config)}));
    // With a filter, a camera pair is written when both its channels pass; a pair with one channel
    // left out would name a channel the receiver may not have.
    qv_config_entity_each<QV_ConfigMosaicChannel>(config, [&](QV_ConfigMosaicChannel *mosaic) {
        if (filter != nullptr &&
            (!filter(config, mosaic->channel1, filterData) || !filter(config, mosaic->channel2, filterData)))
            return 0;
        const int count = qv_config_get_num_calib_points(config, mosaic->id);
        w.line("CameraPair", numbers({mosaic->channel1, mosaic->channel2, count}));
        for (int i = 0; i < count; ++i) {
            QV_FeaturePoint p1{};
            QV_FeaturePoint p2{};
            // A point that cannot be fetched is left out although the count above includes it; the
            // reader does not rely on that count.
            if (qv_config_get_at_calib_point(config, mosaic->id, i, &p1, &p2) != QV_OK) continue;
            w.line("PointPair", numbers({mosaic->channel1, mosaic->channel2, p1.x, p1.y, p2.x, p2.y}));
        }
        // A nonzero return ends the walk as soon as a line has failed.
        return w.failed() ? 1 : 0;
    });
    const StreamSelection selection{list, board, filter, filterData};
    // Chosen once, so that all passes below cover the same streams in the same order.
    const std::vector<const VideoStreamItem *> streams = written_streams(config, selection);
    for (const VideoStreamItem *stream : streams)
        w.line("AddStream", numbers({stream->id, qv_config_get_videotype(config, stream->id)}));
    for (const VideoStreamItem *stream : streams)
        for (int channel : stream_channels(config, stream)) w.line("AddChannel", numbers({stream->id, channel}));
    // After all AddStream lines, since the reader needs the stream type to place a file name.
    for (const VideoStreamItem *stream : streams) write_stream_source(w, stream->id);
    // The selection is written with the full set of streams. A text for one board leaves it out.
    if (board < 0) {
        std::string value = numbers({qv_config_get_numChannels(config)});
        for (int slot = 0; slot < QV_CONFIG_MAX_SELECTED_INPUTS; ++slot) {
            const int channel = config->selectedInputs[slot];
            if (channel > 0 && (filter == nullptr || filter(config, channel, filterData)))
                value += numbers({channel});
        }
        w.line("SelectedInputs", value);
    }
    for (const VideoStreamItem *stream : streams)
        for (int channel : stream_channels(config, stream)) write_channel_settings(w, channel);
    if (qv_config_is_archival(config)) {
        // Ticks are written as a decimal 64-bit text because the numbers() helper takes int.
        char ticks[QV_INT64_STRING_SIZE];
        w.line("ArchiveStartTime", qv_int64_to_string(ticks, config->archiveStart.ticks));
    }
    for (const VideoStreamItem *stream : streams)
        for (int channel : stream_channels(config, stream)) write_channel_zones(w, channel);
    for (const VideoStreamItem *stream : streams)
        for (int channel : stream_channels(config, stream)) write_channel_events(w, channel);
    return !w.failed();
}

}  // namespace

// Appends the keyword text to what out already holds. out is touched by the last step alone, so a
// line that cannot be written leaves it as it was. Exceptions from the standard containers are
// turned into a status here.
QV_Status qv_config_write_nonxml(_qv_config *config, const QV_ConfigChannelActionList *list, QV_String *out, int board,
                                 QV_ConfigChannelFilter filter, void *filterData, QV_Bool withMdc) {
    if (config == nullptr || out == nullptr) {
        QV_ERROR_AT("qv_config_write_nonxml: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    try {
        KeywordWriter w(config);
        if (!write_keywords(w, list, board, filter, filterData)) return QV_BAD_PARAMETER;
        std::string &text = w.text();
        if (withMdc) {
            // The code covers the text already in out as well as the new lines, because the reader
            // computes it over the text it is given from the first character.
            std::string whole = std::string(qv_string_get_charptr_or_empty(out)) + text;
            char code[QV_MDC_SIZE];
            text_mdc(code, whole.data(), whole.size(), "MDC");
            // Goes through the writer like any other line, so the text reference taken above now
            // ends with it.
            if (!w.line("MDC", code)) return QV_BAD_PARAMETER;
        }
        QV_Status status = qv_string_concat_char(out, text.c_str());
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    } catch (const std::bad_alloc &) {
        QV_ERROR_AT("qv_config_write_nonxml: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}

// A trial run: builds the full text with no board, list or filter and throws it away. The answer
// is in key, not in the status: QV_OK with an empty key means the record fits the keyword format.
QV_Status qv_config_nonxml_refused_key(_qv_config *config, char *key, int keySize) {
    if (config == nullptr || key == nullptr || keySize < 1) {
        QV_ERROR_AT("qv_config_nonxml_refused_key: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    key[0] = '\0';
    try {
        KeywordWriter w(config);
        if (!write_keywords(w, nullptr, -1, nullptr, nullptr))
            qv_snprintf(key, static_cast<size_t>(keySize), "%s", w.failedKey());
        return QV_OK;
    } catch (const std::bad_alloc &) {
        QV_ERROR_AT("qv_config_nonxml_refused_key: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}

// Reads straight into config, so a failure leaves it partly filled. qv_config_read passes a spare
// record for that reason.
QV_Status qv_config_read_nonxml(_qv_config *config, QV_Bool checkMdc, int *guiMessage, const char *text) {
    if (guiMessage != nullptr) *guiMessage = 0;
    if (config == nullptr || text == nullptr) {
        QV_ERROR_AT("qv_config_read_nonxml: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    try {
        const size_t length = std::strlen(text);
        char computed[QV_MDC_SIZE] = {0};
        if (checkMdc) text_mdc(computed, text, length, "MDC");
        // The first byte of keyword text is plain ASCII; anything from 0x80 up is refused before a
        // line is parsed.
        if (static_cast<unsigned char>(text[0]) >= 0x80) {
            qv_log(QV_LOG_ERROR, "Invalid configuration file");
            return QV_BAD_PARAMETER;
        }
        KeywordReader reader(config, guiMessage);
        QV_Status status = QV_OK;
        std::string line;
        for (size_t at = 0; at < length && status == QV_OK;) {
            size_t end = at;
            while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
            if (end - at >= static_cast<size_t>(kMaxLine)) {
                qv_log(QV_LOG_ERROR, "Input line too long");
                status = QV_BAD_PARAMETER;
                break;
            }
            // The parser works on a writable copy, and key and value point into it until the next
            // line is assigned.
            line.assign(text + at, end - at);
            while (end < length && (text[end] == '\n' || text[end] == '\r')) ++end;
            at = end;
            char *key = nullptr;
            char *value = nullptr;
            const int kind = qv_options_parse_keyvalue(line.data(), &key, &value);
            if (kind == 1) continue;
            if (kind == 2) return QV_BAD_PARAMETER;  // a malformed line ends the reading at once
            status = reader.line(key, value);
        }
        // Left out after a failure, when the record is not going to be used.
        if (status == QV_OK) status = reader.finish();
        // Compared only if the caller asks, the text is of version 3.6 or later, and it has an MDC
        // line; a text without that line is accepted. The check also runs after a failed line, and
        // a mismatch then replaces the earlier status and user message.
        if (checkMdc && reader.version() >= version_of(3, 6) && reader.saw_mdc() &&
            std::strncmp(computed, reader.stored_mdc(), 16) != 0) {
            qv_log(QV_LOG_WARNING, "qv_config_read: MDC mismatch. Cannot load config file");
            if (guiMessage != nullptr) *guiMessage = kMessageAltered;
            return QV_EXTERNAL_ERROR;
        }
        return status;
    } catch (const std::bad_alloc &) {
        if (guiMessage != nullptr) *guiMessage = kMessageOutOfMemory;
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_config_read(const char *text, _qv_config *config, QV_Bool checkMdc, int *guiMessage, QV_Bool changeSet) {
    if (guiMessage != nullptr) *guiMessage = 0;
    if (text == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_read: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Read into a record of its own: a text that fails leaves the caller's record as it was.
    _qv_config *target = nullptr;
    QV_Status status = make_load_target(config, &target);
    if (status != QV_OK) {
        if (guiMessage != nullptr) *guiMessage = kMessageOutOfMemory;
        QV_STACK_TRACE();
        return status;
    }
    // The format is told by the first five bytes alone, so XML text with a blank or line end in
    // front would be read as keywords.
    if (std::strncmp(text, "<?xml", 5) == 0)
        status = qv_config_readXml_discardable(text, target, guiMessage, checkMdc, changeSet);
    else
        status = qv_config_read_nonxml(target, checkMdc, guiMessage, text);
    if (status == QV_OK) {
        // Tidying is done on the new record, before the exchange, so a failure here still leaves
        // the caller's record alone.
        qv_config_fix_selected(target);
        if (qv_config_remove_invalid_events(target) != QV_OK) {
            if (guiMessage != nullptr) *guiMessage = kMessageTidyFailed;
            status = QV_EXTERNAL_ERROR;
        }
    }
    if (status == QV_OK)
        swap_records(config, target);
    else
        QV_STACK_TRACE();
    // After a success this releases the caller's former contents, after a failure the partly read
    // ones.
    qv_config_finish(&target);
    return status;
}

// Loads a file in either format with the integrity check on. On a failed load the message is
// nonzero if the caller asked for one.
QV_Status qv_config_read_file(const char *path, _qv_config *config, int *guiMessage) {
    if (guiMessage != nullptr) *guiMessage = 0;
    if (path == nullptr || config == nullptr) {
        QV_ERROR_AT("qv_config_read_file: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = QV_OK;
    try {
        std::string content;
        switch (qv_file_read_all(path, false, QV_FILE_MAX_READ, &content)) {
            case QV_FILE_READ_DONE:
                break;
            // A missing file and one that cannot be opened give the user the same message.
            case QV_FILE_READ_MISSING:
            case QV_FILE_READ_UNOPENED:
                if (guiMessage != nullptr) *guiMessage = kMessageNotReadable;
                return QV_IO_ERROR;
            default:
                qv_log(QV_LOG_ERROR, "File read error");
                if (guiMessage != nullptr) *guiMessage = kMessageReadError;
                return QV_IO_ERROR;
        }
        // Lines may end with CR LF (a file copied in text mode): the text is read as with LF.
        qv_config_collapse_crlf(&content);
        // The text is passed as a C string, so a zero byte in the file ends it.
        status = qv_config_read(content.c_str(), config, QV_TRUE, guiMessage, QV_FALSE);
    } catch (const std::bad_alloc &) {
        if (guiMessage != nullptr) *guiMessage = kMessageOutOfMemory;
        return QV_OUT_OF_MEMORY;
    }
    // Loading goes through the ordinary setters, which may mark settings as changed; a record just
    // read from its file should count as unchanged. This runs after the new contents are in place.
    if (status == QV_OK) status = qv_config_clear_change_flags(config);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        // Fills in a general message if no deeper step set a more exact one.
        if (guiMessage != nullptr && *guiMessage == 0) *guiMessage = kMessageReadError;
    }
    return status;
}

// Writes XML; the keyword format is not used here, though qv_config_read_file accepts both.
QV_Status qv_config_write_file(_qv_config *config, const char *path) {
    if (config == nullptr || path == nullptr) {
        QV_ERROR_AT("qv_config_write_file: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_String text{0, nullptr};
    QV_Status status = qv_config_writeXml(config, &text, QV_TRUE, QV_FALSE);
    if (status == QV_OK) {
        const char *data = qv_string_get_charptr_or_empty(&text);
        // Mode 0600 gives read and write access to the owner alone; the configuration can hold
        // network credentials.
        const int error = qv_file_write_all(path, data, std::strlen(data), 0600);
        if (error != 0) {
            char reason[QV_ERROR_TEXT_SIZE];
            qv_log(QV_LOG_ERROR, "Configuration file %s cannot be written: %s", path, qv_get_error_text(error, reason));
            status = QV_IO_ERROR;
        }
    } else {
        QV_STACK_TRACE();
    }
    qv_string_finish(&text);
    return status;
}
