// The readers of the server's overlay messages over arbitrary bytes. A frame-object list that is
// read must write out again and read back to the same objects; so must an object message.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "server/QVFrameObject.h"
#include "server/QVXmlFormat.h"

namespace {

// Feeds the same bytes to each overlay reader in turn, and compares what two of them read with a
// second reading of their own formatted output. Frame objects take the longer path: the parser
// files them in a CChannelParseInfo store, this callback copies them out, a QV_FrameObjectList
// carries them to the formatter, and the text is parsed into a second store. Several other readers
// are run with their results unchecked.
int collect(void *user, int, const QV_Time *, const QV_FrameObject *objects, int count, int) {
    static_cast<std::vector<QV_FrameObject> *>(user)->assign(objects, objects + count);
    return 0;
}

// Fields are compared with ==, so a field belongs here only if the text form carries it without
// loss.
bool same_integers(const QV_FrameObject &a, const QV_FrameObject &b) {
    return a.objectId == b.objectId && a.objectClass == b.objectClass && a.time.ticks == b.time.ticks &&
           a.ellipse.centerX == b.ellipse.centerX && a.ellipse.centerY == b.ellipse.centerY && a.left == b.left &&
           a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.occluded == b.occluded &&
           a.valid == b.valid && a.drawEllipse == b.drawEllipse;
}

void frame_objects_round_trip(const char *body, int length) {
    CChannelParseInfo store;
    int camera = 0;
    QV_Time time{};
    if (ParseFrameObjectList(body, length, &store, &camera, &time) != QV_OK) return;
    std::vector<QV_FrameObject> objects;
    // The walk uses the camera and time the parser reported. The callback assigns rather than
    // appends, so a second call would replace the objects of the first.
    QV_FUZZ_CHECK(store.WalkFrames(camera, &time, collect, &objects) == 0);
    QV_FrameObjectList *list = nullptr;
    QV_FUZZ_CHECK(qv_FrameObjectList_create(&list, 0) == QV_OK);
    for (QV_FrameObject &object : objects) QV_FUZZ_CHECK(qv_FrameObjectList_insert(list, &object) == QV_OK);
    std::vector<char> out(1 << 22);
    int written = 0;
    const QV_Status status =
        qv_xml_format_frame_objects(camera, &time, list, 3, out.data(), static_cast<int>(out.size()), &written);
    // Destroyed before the status is looked at, so the early return below does not leak the list.
    qv_FrameObjectList_destroy(&list);
    if (status != QV_OK) return;  // doubles beyond what fixed notation can hold in the buffer
    CChannelParseInfo again;
    int cameraAgain = 0;
    QV_Time timeAgain{};
    QV_FUZZ_CHECK(ParseFrameObjectList(out.data(), written, &again, &cameraAgain, &timeAgain) == QV_OK);
    QV_FUZZ_CHECK(cameraAgain == camera && timeAgain.ticks == time.ticks);
    std::vector<QV_FrameObject> back;
    again.WalkFrames(camera, &time, collect, &back);
    // The sizes must match first, because the loop counts over back but also indexes objects.
    QV_FUZZ_CHECK(back.size() == objects.size());
    for (size_t i = 0; i < back.size(); ++i) QV_FUZZ_CHECK(same_integers(back[i], objects[i]));
}

// Bytes that are no object message, or a message that cannot be formatted, end the check quietly;
// text that was written must parse again.
void object_round_trip(const char *body, int length) {
    QV_ObjectMessage message;
    if (qv_xml_parse_objinfo(body, length, &message) != QV_OK) return;
    std::vector<char> out(1 << 16);
    int written = 0;
    if (qv_xml_format_cctv_object(&message, 0, out.data(), static_cast<int>(out.size()), &written) != QV_OK) return;
    QV_ObjectMessage back;
    QV_FUZZ_CHECK(qv_xml_parse_objinfo(out.data(), written, &back) == QV_OK);
    QV_FUZZ_CHECK(back.channelId == message.channelId && back.time.ticks == message.time.ticks &&
                  back.objectId == message.objectId && back.bboxBottom == message.bboxBottom &&
                  back.drawEllipse == message.drawEllipse);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    // The 1 MB cap also keeps the size within an int for the cast below.
    if (size > (1u << 20)) return 0;
    const char *body = reinterpret_cast<const char *>(data);
    const int length = static_cast<int>(size);

    frame_objects_round_trip(body, length);
    object_round_trip(body, length);
    QV_ObjectMessage message;
    qv_xml_parse_frame_complete(body, length, &message);
    QV_ObjectTypeMessage type;
    qv_xml_parse_objtype(body, length, &type);
    QV_ObjectLocationMessage location;
    qv_xml_parse_objloc(body, length, &location);
    QV_EventMessage event;
    // The event is initialised before parsing and finished whatever the parser returns, unlike the
    // zone, which is finished only on QV_OK.
    qv_event_message_init(&event);
    char name[64];
    qv_xml_parse_event(body, length, &event, name, sizeof name);
    qv_event_message_finish(&event);
    int channel = 0;
    QV_Zone *zone = nullptr;
    if (qv_xml_parse_zoneitem(body, length, &channel, &zone) == QV_OK) qv_zone_finish(&zone);
    CQV_TimeZoneInfo info{};
    qv_xml_parse_setTimezone(body, length, &info);
    unsigned version = 0;
    qv_xml_parse_msg_version(body, length, &version);
    const char *start = qv_xml_find_xml_start(body, length);
    // Five bytes from the start found must lie inside the input: with a length of 10, the last
    // start accepted is body + 5.
    QV_FUZZ_CHECK(start == nullptr || (start >= body && start + 5 <= body + length));
    return 0;
}
