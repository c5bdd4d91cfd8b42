// The server's own messages: each writer's output read back by its reader, hostile bodies for the
// readers, the registry listings, and the texts the writers use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "domain/EventTestSupport.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/XmlTools.h"
#include "domain/EventBase.h"
#include "domain/EventParams.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneType.h"
#include "runtime/QVProtocolSettings.h"
#include "runtime/QVSocket.h"
#include "server/QVFrameObject.h"
#include "server/QVXmlParse.h"
#include "server/QVXmlFormat.h"

namespace {

// Capacity handed to the writers, 1048576 bytes. The tests for short buffers pass a smaller number
// instead of using another buffer.
constexpr int kBufferSize = 1 << 20;

// A fixed moment whose month, day, hour, minute and second are single digits or small numbers, so
// missing zero padding shows in the text: 2024-03-09T14:05:07.250. Callers pass 0 or 999 to try
// the ends of the millisecond range.
QV_Time sample_time(int ms = 250) {
    QV_Time time{};
    qv_time_init_full(&time, 2024, 3, 9, 14, 5, 7, ms);
    return time;
}

// A rectangle zone with a name and, when asked, a map link.
QV_Zone *make_zone(int id, bool withMap) {
    // The corners pair up by index and run around the rectangle: (10,10), (50,10), (50,40),
    // (10,40).
    const int xs[] = {10, 50, 50, 10};
    const int ys[] = {10, 10, 40, 40};
    QV_Zone *zone = nullptr;
    // The caller owns the returned zone and has to call qv_zone_finish on it.
    EXPECT_EQ(qv_zone_init(&zone, QV_ZONE_RESTRICTED, id, xs, ys, 4), QV_OK);
    // The name holds the characters <, >, & and the double quote, so a writer that forgets to
    // escape produces broken or different XML.
    qv_zone_set_name(zone, "Gate <A> & \"B\"");
    qv_zone_set_is_ground(zone, 1);
    if (withMap) {
        QV_ZoneMapLink link{};
        link.count = 2;
        link.points[0] = {100, 200};
        link.points[1] = {150, 250};
        std::strcpy(link.name, "site plan.jpg");
        EXPECT_EQ(qv_zone_set_map_link(zone, &link), QV_OK);
    }
    return zone;
}

// Compares the tick count and two calendar fields, so a reader that fills just one of the two
// forms of the time is caught.
bool same_time(const QV_Time &a, const QV_Time &b) {
    return a.ticks == b.ticks && a.year == b.year && a.millisecond == b.millisecond;
}

// Gathers the integers into two lists in the same field order, so a mismatch prints both messages
// at once. A new field has to be added at the same place in both lists.
void expect_same(const QV_ObjectMessage &a, const QV_ObjectMessage &b) {
    EXPECT_TRUE(same_time(a.time, b.time));
    const int ia[] = {a.channelId, a.frameComplete, a.objectId, a.ellipseCenterX, a.ellipseCenterY, a.objectClass,
                      a.occluded, a.validated, a.bboxLeft, a.bboxRight, a.bboxTop, a.bboxBottom, a.drawEllipse};
    const int ib[] = {b.channelId, b.frameComplete, b.objectId, b.ellipseCenterX, b.ellipseCenterY, b.objectClass,
                      b.occluded, b.validated, b.bboxLeft, b.bboxRight, b.bboxTop, b.bboxBottom, b.drawEllipse};
    EXPECT_EQ(std::vector<int>(std::begin(ia), std::end(ia)), std::vector<int>(std::begin(ib), std::end(ib)));
    // The doubles are compared exactly. That works because the tests use sums of powers of two
    // such as 0.0625, which short decimal text carries without loss.
    EXPECT_EQ(std::vector<double>({a.icovXX, a.icovXY, a.icovYY}), std::vector<double>({b.icovXX, b.icovXY, b.icovYY}));
}

// Here the ellipse is a nested record and the box fields are plain members, so the field lists
// differ from those of the overload above.
void expect_same(const QV_FrameObject &a, const QV_FrameObject &b) {
    EXPECT_TRUE(same_time(a.time, b.time));
    EXPECT_EQ(std::vector<int>({a.objectId, a.objectClass, a.ellipse.centerX, a.ellipse.centerY, a.left, a.top,
                                a.right, a.bottom, a.occluded, a.valid, a.drawEllipse}),
              std::vector<int>({b.objectId, b.objectClass, b.ellipse.centerX, b.ellipse.centerY, b.left, b.top,
                                b.right, b.bottom, b.occluded, b.valid, b.drawEllipse}));
    EXPECT_EQ(std::vector<double>({a.ellipse.icovXX, a.ellipse.icovXY, a.ellipse.icovYY}),
              std::vector<double>({b.ellipse.icovXX, b.ellipse.icovXY, b.ellipse.icovYY}));
}

// Event types as a server lists them, with their names, a parameter and an object type.
constexpr int kLoitering = 21;
// A bare type without parameters or object types, next to the fully described loitering type. Its
// name needs escaping, so the listings show both kinds of entry.
constexpr int kQueue = 40;

// Event objects carry no time of their own, so there is none to compare; the time belongs to the
// event.
void expect_same(const QV_EventMessageObject &a, const QV_EventMessageObject &b) {
    EXPECT_EQ(std::vector<int>({a.trackId, a.objectClass, a.valid, a.occluded, a.drawEllipse, a.box.left, a.box.right,
                                a.box.top, a.box.bottom, a.ellipse.centerX, a.ellipse.centerY}),
              std::vector<int>({b.trackId, b.objectClass, b.valid, b.occluded, b.drawEllipse, b.box.left, b.box.right,
                                b.box.top, b.box.bottom, b.ellipse.centerX, b.ellipse.centerY}));
    EXPECT_EQ(std::vector<double>({a.ellipse.icovXX, a.ellipse.icovXY, a.ellipse.icovYY}),
              std::vector<double>({b.ellipse.icovXX, b.ellipse.icovXY, b.ellipse.icovYY}));
}

// Refills the event registry with two known types before each test, so names and counts in the
// messages can be predicted. Writers share one buffer and one length: a call replaces the output
// of the call before it, and text() takes a copy that survives the next one.
class Messages : public EventRegistryTest {
protected:
    void SetUp() override {
        EventRegistryTest::SetUp();
        ServerType loitering;
        loitering.type = kLoitering;
        loitering.name = "Loitering";
        loitering.fullName = "Person loitering";
        loitering.columnName = "Loiter";
        loitering.description = "Someone stays too long";
        // The parameter lists run in parallel by index: entry 0 is named Seconds, defaults to 30
        // and may range from 1 to 600. The object classes and their defaults pair up in the same
        // way.
        loitering.paramDescriptions = {"Seconds"};
        loitering.defaults = {30};
        loitering.minimums = {1};
        loitering.maximums = {600};
        loitering.objectClasses = {0};
        loitering.objectDefaults = {1};
        ServerType queue;
        queue.type = kQueue;
        queue.name = "Queue & <Crowd>";
        queue.fullName = "Queue";
        // The last list names the user event types, so loitering is listed twice over: as an event
        // type and as a user event type.
        refill(64, {loitering, queue}, {kLoitering});
    }
    // Uses the length reported by the writer and not a terminator, so a wrong length shows up in
    // the comparisons.
    std::string text() const { return std::string(buffer.data(), static_cast<size_t>(length)); }
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    int length = 0;
};

// Stops before the closing bracket, because some roots go on with attributes and others end at
// once; the caller appends what follows. The namespace is read from the protocol settings, so a
// changed setting does not break the comparisons.
std::string root_start(const char *name) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<") + name + " xmlns=\"" +
           qv_protocol_settings()->messageNamespace + "\" version=\"5.24\"";
}

}  // namespace

// Writes each of the four object messages and reads it back with its own reader. The values differ
// from one another where possible, so swapped fields cannot cancel out.
TEST_F(Messages, ObjectMessagesRoundTrip) {
    QV_ObjectMessage sent;
    qv_object_message_init(&sent);
    // The initial class is 3 and the message is sent with 1, so a reader that merely leaves the
    // initial value in place fails.
    EXPECT_EQ(sent.objectClass, 3);
    sent.channelId = 4;
    sent.time = sample_time();
    sent.objectId = 77;
    sent.ellipseCenterX = 120;
    // A negative center is legal, since an ellipse may reach beyond the picture, and the sign must
    // survive.
    sent.ellipseCenterY = -5;
    sent.icovXX = 0.5;
    sent.icovXY = -0.0625;
    sent.icovYY = 0.125;
    sent.objectClass = 1;
    sent.occluded = 1;
    sent.validated = 1;
    sent.bboxLeft = 100;
    sent.bboxRight = 140;
    sent.bboxTop = 20;
    sent.bboxBottom = 90;
    sent.drawEllipse = 1;
    ASSERT_EQ(qv_xml_format_cctv_object(&sent, 4, buffer.data(), kBufferSize, &length), QV_OK);
    const std::string body = text();
    EXPECT_EQ(body.rfind(root_start("cctvObject") + "\r\n  channelId=\"4\"\r\n  timecode=\"2024-03-09T14:05:07.250\"\r\n",
                         0),
              0u);
    EXPECT_NE(body.find("\r\n  ellipseIcovXY=\"-0.0625\"\r\n"), std::string::npos);
    // The last 21 bytes are two spaces, the attribute, the closing bracket and CR LF; nothing may
    // follow them.
    EXPECT_EQ(body.substr(body.size() - 21), "  drawEllipse=\"1\"/>\r\n");
    QV_ObjectMessage read;
    ASSERT_EQ(qv_xml_parse_objinfo(body.data(), length, &read), QV_OK);
    expect_same(read, sent);

    // The frame-complete message is read into the same record type as an object. The channel
    // changes from 4 to 9 so that a value left over from the read above is noticed.
    ASSERT_EQ(qv_xml_format_cctv_frame_complete(9, &sent.time, buffer.data(), kBufferSize, &length), QV_OK);
    ASSERT_EQ(qv_xml_parse_frame_complete(buffer.data(), length, &read), QV_OK);
    EXPECT_EQ(read.channelId, 9);
    EXPECT_EQ(read.frameComplete, 1);
    EXPECT_EQ(read.time.ticks, sent.time.ticks);

    const QV_ObjectTypeMessage type{3, 77, 2, 1, 93};
    ASSERT_EQ(qv_xml_format_object_type(&type, buffer.data(), kBufferSize, &length), QV_OK);
    QV_ObjectTypeMessage typeRead{};
    ASSERT_EQ(qv_xml_parse_objtype(buffer.data(), length, &typeRead), QV_OK);
    EXPECT_EQ(std::vector<int>({typeRead.channelId, typeRead.objectId, typeRead.typeId, typeRead.valid,
                                typeRead.confidence}),
              std::vector<int>({3, 77, 2, 1, 93}));

    QV_ObjectLocationMessage location{};
    // 999 is the largest millisecond value; rounding it up would move the time into the next
    // second.
    location = {5, sample_time(999), 78, 320, 240, 30, 60};
    ASSERT_EQ(qv_xml_format_object_location(&location, buffer.data(), kBufferSize, &length), QV_OK);
    QV_ObjectLocationMessage locationRead{};
    ASSERT_EQ(qv_xml_parse_objloc(buffer.data(), length, &locationRead), QV_OK);
    EXPECT_TRUE(same_time(locationRead.time, location.time));
    EXPECT_EQ(std::vector<int>({locationRead.channelId, locationRead.objectId, locationRead.centerX,
                                locationRead.centerY, locationRead.sizeX, locationRead.sizeY}),
              std::vector<int>({5, 78, 320, 240, 30, 60}));
}

// Sends one event with two objects and two zones through the writer and the reader, then provokes
// a failed read, and at last writes the same event in its alarm-list form.
TEST_F(Messages, EventRoundTripWithObjectsAndZones) {
    QV_EventMessage sent;
    qv_event_message_init(&sent);
    sent.cameraNumber = 2;
    std::strcpy(sent.cameraName, "host:Lobby & Hall");
    std::strcpy(sent.cameraShortName, "Lobby");
    // The leading zero digit matters: the id is written as sixteen hex digits, so dropping it
    // would shorten the text.
    sent.uniqueId = 0x0123456789abcdefULL;
    sent.eventType = kLoitering;
    sent.severity = 3;
    sent.isAlarm = 1;
    sent.time = sample_time();
    QV_EventMessageObject person{};
    // Filled by position. The box order is left, right, top, bottom, and the ellipse center is the
    // middle of the box: (5 + 25) / 2 = 15 and (6 + 46) / 2 = 26.
    person = {11, 0, 1, 0, 1, {5, 25, 6, 46}, {15, 26, 0.25, 0.0, 0.5}};
    QV_EventMessageObject car{};
    car = {12, 1, 1, 1, 0, {50, 90, 10, 40}, {70, 25, 0.125, 0.0625, 0.25}};
    ASSERT_EQ(qv_event_message_add_object(&sent, &person), QV_OK);
    ASSERT_EQ(qv_event_message_add_object(&sent, &car), QV_OK);
    // One zone without a map link and one with it cover both forms of the zone element. The test
    // keeps both, compares the read zones against them and finishes them itself at the end.
    QV_Zone *plain = make_zone(4, false);
    QV_Zone *mapped = make_zone(5, true);
    ASSERT_EQ(qv_event_message_add_zone(&sent, plain), QV_OK);
    ASSERT_EQ(qv_event_message_add_zone(&sent, mapped), QV_OK);

    ASSERT_EQ(qv_xml_format_event_default(&sent, 6, buffer.data(), kBufferSize, &length), QV_OK);
    const std::string body = text();
    const std::string name = qv_event_get_name(sent.eventType);
    // The full name in a message is composed from the type names of the objects, in the order they
    // were added, followed by the event's name. The registry's own full name, Person loitering, is
    // not used here.
    EXPECT_NE(body.find("  <fullName>" + std::string(qv_getObjectTypeStr(0, nullptr)) + " " +
                        qv_getObjectTypeStr(1, nullptr) + " " + name + "</fullName>\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("  <uniqueID>0123456789abcdef</uniqueID>\r\n"), std::string::npos);
    EXPECT_NE(body.find("      <zoneName>Gate &lt;A&gt; &amp; &quot;B&quot;</zoneName>\r\n"), std::string::npos);

    QV_EventMessage read;
    qv_event_message_init(&read);
    char typeName[64];
    ASSERT_EQ(qv_xml_parse_event(body.data(), length, &read, typeName, sizeof typeName), QV_OK);
    // The expected name is a std::string, so this compares the characters and not two addresses.
    EXPECT_EQ(typeName, name);
    EXPECT_EQ(read.cameraNumber, 2);
    EXPECT_STREQ(read.cameraName, sent.cameraName);
    EXPECT_STREQ(read.cameraShortName, "Lobby");
    EXPECT_EQ(read.uniqueId, sent.uniqueId);
    EXPECT_EQ(read.eventType, sent.eventType);
    EXPECT_EQ(read.severity, 3);
    EXPECT_EQ(read.isAlarm, 1);
    EXPECT_EQ(read.time.ticks, sent.time.ticks);
    ASSERT_EQ(read.numObjects, 2);
    expect_same(read.objects[0], person);
    expect_same(read.objects[1], car);
    ASSERT_EQ(read.numZones, 2);
    // A result of 0 means the zones are equal; the order of the zones is kept too.
    EXPECT_EQ(qv_zone_compare(read.zones[0], plain), 0);
    EXPECT_EQ(qv_zone_compare(read.zones[1], mapped), 0);

    // A name that does not fit the caller's buffer fails the whole event.
    LogCapture log;
    // Two bytes hold one character and the terminator, while Loitering needs ten.
    char tiny[2];
    EXPECT_EQ(qv_xml_parse_event(body.data(), length, &read, tiny, sizeof tiny), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Failed to parse event : eventTypeNameSize too small"));
    // The message still held two objects from the read above. A failed read has to empty it, so
    // that a caller never sees parts of two events.
    EXPECT_EQ(read.numObjects, 0);
    EXPECT_STREQ(tiny, "");

    // The alarm-list form: first object's type, the two zones' names.
    ASSERT_EQ(qv_xml_format_alarm_lurra(&sent, buffer.data(), kBufferSize, &length), QV_OK);
    const std::string alarm = text();
    // This form has another root and no encoding in its XML declaration, so root_start does not
    // fit it.
    EXPECT_EQ(alarm.rfind("<?xml version=\"1.0\"?>\r\n<response xmlns=\"", 0), 0u);
    // The attribute called shortName carries the event's name here, not the short name of the
    // camera.
    EXPECT_NE(alarm.find(std::string("\r\n  <event camera=\"2\" shortName=\"") + name + "\" severity=\"3\""),
              std::string::npos);
    EXPECT_NE(alarm.find(std::string(" object_type=\"") + qv_getObjectTypeStr(0, nullptr) + "\""), std::string::npos);
    EXPECT_NE(alarm.find(" zone1=\"Gate &lt;A&gt; &amp; &quot;B&quot;\" zone2=\"Gate"), std::string::npos);
    EXPECT_EQ(alarm.substr(alarm.size() - 13), "</response>\r\n");

    // Both messages took on objects and zones, so both have to be finished, apart from the zones
    // made by the test.
    qv_event_message_finish(&sent);
    qv_event_message_finish(&read);
    qv_zone_finish(&plain);
    qv_zone_finish(&mapped);
}

// A zone is sent alone with its channel, then a list of objects for one frame. The second reader
// does not return the objects but puts them into a store, which the test walks to get them back.
TEST_F(Messages, ZoneItemAndFrameObjectsRoundTrip) {
    QV_Zone *zone = make_zone(8, true);
    ASSERT_EQ(qv_xml_format_zone_item(6, zone, buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_EQ(text().rfind(root_start("zoneItem") + " channelId=\"6\">\r\n  <zone>\r\n    <zoneID>8</zoneID>\r\n", 0),
              0u);
    int channel = 0;
    // The reader creates the zone and hands it over, so it is finished here in addition to the one
    // that was sent.
    QV_Zone *read = nullptr;
    ASSERT_EQ(qv_xml_parse_zoneitem(buffer.data(), length, &channel, &read), QV_OK);
    EXPECT_EQ(channel, 6);
    EXPECT_EQ(qv_zone_compare(read, zone), 0);
    qv_zone_finish(&read);
    qv_zone_finish(&zone);

    QV_FrameObjectList *list = nullptr;
    ASSERT_EQ(qv_FrameObjectList_create(&list, 0), QV_OK);
    QV_Time time = sample_time();
    QV_BoundingBox box1{1, 30, 2, 40};
    QV_BoundingBox box2{50, 60, 5, 9};
    QV_FrameEllipse ellipse1{15, 20, 0.5, 0.25, 0.75};
    // Inverse covariances of 1, 0 and 1 mean x * x + y * y = 1 around the center, which is why a
    // radius of 1.000 is expected in the text below.
    QV_FrameEllipse ellipse2{55, 7, 1, 0, 1};
    QV_FrameObject *a = nullptr;
    QV_FrameObject *b = nullptr;
    ASSERT_EQ(qv_frame_object_init(&time, &box1, &a, 1, 0, &ellipse1, 0, 1, 1), QV_OK);
    ASSERT_EQ(qv_frame_object_init(&time, &box2, &b, 2, 2, &ellipse2, 1, 0, 0), QV_OK);
    // The insertion order matters, because the objects are expected back as a first and b second.
    qv_FrameObjectList_insert(list, a);
    qv_FrameObjectList_insert(list, b);
    ASSERT_EQ(qv_xml_format_frame_objects(3, &time, list, 3, buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_NE(text().find("        <radius>1.000</radius>\r\n"), std::string::npos);  // unit circle of b

    CChannelParseInfo store;
    int camera = 0;
    QV_Time frameTime{};
    ASSERT_EQ(ParseFrameObjectList(buffer.data(), length, &store, &camera, &frameTime), QV_OK);
    EXPECT_EQ(camera, 3);
    EXPECT_EQ(frameTime.ticks, time.ticks);
    std::vector<QV_FrameObject> objects;
    // The lambda captures nothing, so it converts to the plain callback pointer, and the vector
    // travels through the user argument. It copies the objects, so the checks below do not depend
    // on the store's array staying in place.
    auto collect = [](void *user, int, const QV_Time *, const QV_FrameObject *o, int count, int) {
        static_cast<std::vector<QV_FrameObject> *>(user)->assign(o, o + count);
        return 0;
    };
    // The result 0 is what the callback returned, and the frame is looked up by camera and time.
    ASSERT_EQ(store.WalkFrames(3, &time, collect, &objects), 0);
    ASSERT_EQ(objects.size(), 2u);
    expect_same(objects[0], *a);
    expect_same(objects[1], *b);

    // Another message is not a frame-object list.
    EXPECT_EQ(ParseFrameObjectList("<?xml version=\"1.0\"?><event/>", 29, &store, nullptr, nullptr), QV_NOT_FOUND);
    // Inserting the objects did not relieve the test of them: it finishes both through its own
    // pointers before it destroys the list.
    qv_frame_object_finish(&a);
    qv_frame_object_finish(&b);
    qv_FrameObjectList_destroy(&list);
}

// Every body must be refused with a status and a message, whether the XML itself is broken, the
// root is the wrong one or a field is missing or unreadable.
TEST(MessageReaders, HostileBodiesFailWithTheirMessages) {
    struct Case {
        const char *body;
        const char *logged;
    };
    const Case objects[] = {
        {"<?xml version=\"1.0\"?><cctvObject channelId=\"1\"/>", "Failed to parse cctv object : "},
        {"<?xml version=\"1.0\"?><other/>", "No cctvobject XML element"},
        {"not xml at all", ""},
        {"<?xml version=\"1.0\"?><cctvObject channelId=\"x\"/>", "Failed parsing int"},
    };
    for (const Case &c : objects) {
        LogCapture log;
        QV_ObjectMessage message;
        EXPECT_EQ(qv_xml_parse_objinfo(c.body, static_cast<int>(std::strlen(c.body)), &message), QV_BAD_PARAMETER)
            << c.body;
        EXPECT_TRUE(log.contains(c.logged)) << c.body;
    }
    // A valid start for camera 1. Each row completes it to well-formed XML with one missing
    // element, so the refusal comes from the content and not from the XML parser.
    const std::string head =
        "<frameObjects xmlns=\"u\"><cameraNum>1</cameraNum><timecode>2024-01-01T00:00:00.000</timecode>";
    struct FrameCase {
        std::string body;
        const char *logged;
    };
    const FrameCase frames[] = {
        {head + "</frameObjects>", "No objects XML node"},
        {head + "<objects><object><trackID>1</trackID><isValid>true</isValid><occluded>false</occluded>"
                "<drawEllipse>false</drawEllipse><objectClass type=\"0\"/><boundingBox left=\"1\" top=\"1\" "
                "right=\"2\" bottom=\"2\"/><ellipse><center x=\"1\" y=\"1\"/></ellipse></object></objects>"
                "</frameObjects>",
         "No ellipse icov XML element"},
        {head + "<objects><object><trackID>1</trackID><isValid>true</isValid></object></objects></frameObjects>",
         "No objectClass XML element"},
    };
    for (const FrameCase &c : frames) {
        LogCapture log;
        CChannelParseInfo store;
        // A frame list with a missing part gives QV_BAD_PARAMETER; QV_NOT_FOUND, seen in the test
        // above, is for a message of another kind.
        EXPECT_EQ(ParseFrameObjectList(c.body.data(), static_cast<int>(c.body.size()), &store, nullptr, nullptr),
                  QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        // Asks for the camera named in the head: a list that fails part of the way must leave no
        // frame in the store.
        EXPECT_EQ(store.GetNumFrames(1), 0);
    }
    // A long body is logged by its first KiB only.
    std::string big = "<?xml version=\"1.0\"?><cctvObject channelId=\"1\" pad=\"" + std::string(5000, 'p') + "\"/>";
    LogCapture log;
    QV_ObjectMessage message;
    EXPECT_EQ(qv_xml_parse_objinfo(big.data(), static_cast<int>(big.size()), &message), QV_BAD_PARAMETER);
    // The body is over 5000 characters long. The limit of 1200 leaves room for the 1024 logged
    // characters and for the words in front of them.
    for (const std::string &line : log.lines()) {
        if (line.find("XML message:") != std::string::npos) {
            EXPECT_LT(line.size(), 1200u);
        }
    }
    EXPECT_EQ(qv_xml_parse_objinfo(nullptr, 0, &message), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_parse_objinfo: NULL parameter"));
}

// Three small readers: the version attribute of a message, the time zone record, and the search
// for the start of the XML inside a larger body.
TEST(MessageReaders, VersionsTimeZonesAndTheXmlStart) {
    struct VersionCase {
        const char *body;
        QV_Status status;
        unsigned version;
    };
    // Here a bad version fails the call, unlike in the server information, where it falls back to
    // 256. A version needs both parts, so a plain 5 is refused, and a minor of 256 would run into
    // the next major.
    const VersionCase versions[] = {
        {"<m version=\"5.24\"/>", QV_OK, 1304},
        {"<m version=\"1.0\"/>", QV_OK, 256},
        {"<m version=\"5.256\"/>", QV_BAD_PARAMETER, 0},
        {"<m version=\"5\"/>", QV_BAD_PARAMETER, 0},
        {"<m version=\"-1.2\"/>", QV_BAD_PARAMETER, 0},
        {"<m/>", QV_BAD_PARAMETER, 0},
    };
    for (const VersionCase &c : versions) {
        LogCapture log;
        unsigned version = 0;
        EXPECT_EQ(qv_xml_parse_msg_version(c.body, static_cast<int>(std::strlen(c.body)), &version), c.status)
            << c.body;
        EXPECT_EQ(version, c.version) << c.body;
    }

    struct ZoneCase {
        const char *body;
        QV_Status status;
        const char *name;
        int bias;
        int daylight;
    };
    // The bias is in seconds with the opposite sign of the offset: +1 hour gives -3600. The
    // minutes follow the sign of the hours, so -2 hours and 30 minutes is -(7200 + 1800) = -9000
    // and the bias is 9000.
    const ZoneCase zones[] = {
        {"<setTimeZone><TZShortName>CET</TZShortName><OffsetHours>1</OffsetHours></setTimeZone>", QV_OK, "CET", -3600,
         0},
        {"<setTimeZone><TZShortName>NDT</TZShortName><OffsetHours>-2</OffsetHours><OffsetMinutes>30</OffsetMinutes>"
         "<isDST>true</isDST></setTimeZone>",
         QV_OK, "NDT", 9000, 1},
        {"<setTimeZone><OffsetHours>1</OffsetHours></setTimeZone>", QV_BAD_PARAMETER, "old", 7, 0},
        {"<setTimeZone><TZShortName>X</TZShortName><OffsetHours>x</OffsetHours></setTimeZone>", QV_BAD_PARAMETER,
         "old", 7, 0},
    };
    for (const ZoneCase &c : zones) {
        LogCapture log;
        CQV_TimeZoneInfo info{};
        // Markers that a refused message must leave alone; a good one replaces the name and the
        // bias.
        std::strcpy(info.shortName, "old");
        info.bias = 7;
        EXPECT_EQ(qv_xml_parse_setTimezone(c.body, static_cast<int>(std::strlen(c.body)), &info), c.status) << c.body;
        EXPECT_STREQ(info.shortName, c.name);
        EXPECT_EQ(info.bias, c.bias);
        EXPECT_EQ(info.daylight, c.daylight);
    }
    LogCapture log;
    CQV_TimeZoneInfo info{};
    // Reads the row without a short name once more, this time to check the wording in the log.
    const char *noName = zones[2].body;
    qv_xml_parse_setTimezone(noName, static_cast<int>(std::strlen(noName)), &info);
    EXPECT_TRUE(log.contains("Unable to find TZShortName in <setTimeZone>"));

    const std::string head = "<?xml version=\"1.0\"?><a/>";
    // A multipart body with a false start: the first <?xml is followed by an a and not by the
    // version. The search has to go on to the complete declaration behind it.
    const std::string tail = "--B\r\nheaders\r\n\r\n<?xml a<?xml version=\"1.0\"?><b/>";
    // The result points into the text that was passed in, so addresses are compared.
    EXPECT_EQ(qv_xml_find_xml_start(head.c_str(), static_cast<int>(head.size())), head.c_str());
    EXPECT_EQ(qv_xml_find_xml_start(tail.c_str(), static_cast<int>(tail.size())), tail.c_str() + tail.find("<?xml v"));
    // A document without an XML declaration gives null, although it is well formed.
    EXPECT_EQ(qv_xml_find_xml_start("<a/>", 4), nullptr);
}

// Runs the three listing writers through the same checks: root, number of entries, well-formed
// XML, and the failure on a short buffer. The details of single entries follow after the loop.
TEST_F(Messages, RegistryListingsCarryEveryEntry) {
    struct Listing {
        QV_Status (*writer)(char *, int, int *);
        const char *root;
        // The line breaks and the exact indentation are part of the pattern, so elements at
        // another depth are not counted.
        const char *itemLine;  // start line of one entry
        int count;
    };
    // The expected seven products are those of the default list, so it has to be loaded before the
    // listing is written.
    qv_product_type_list_init_default();
    const Listing listings[] = {
        {qv_xml_format_supported_zones, "supportedZones", "\r\n    <zone>\r\n", qv_zone_type_get_count()},
        {qv_xml_format_supported_events, "supportedEvents", "\r\n    <event>\r\n",
         qv_event_get_num_event_types() + qv_event_get_num_user_event_types()},
        {qv_xml_format_product_info, "getProductInfo", "\r\n  <product>\r\n", 7},
    };
    for (const Listing &l : listings) {
        ASSERT_EQ(l.writer(buffer.data(), kBufferSize, &length), QV_OK) << l.root;
        const std::string body = text();
        EXPECT_EQ(body.rfind(root_start(l.root) + ">\r\n", 0), 0u);
        int items = 0;
        // Steps on by one character after a hit, which is enough to find the next entry and also
        // allows two hits to share a line break.
        for (size_t at = body.find(l.itemLine); at != std::string::npos; at = body.find(l.itemLine, at + 1)) ++items;
        EXPECT_EQ(items, l.count) << l.root;
        _xmlDoc *doc = qv_xml_parse_memory(buffer.data(), length, QV_TRUE, QV_FALSE);
        EXPECT_NE(doc, nullptr) << l.root;
        if (doc != nullptr) qv_xml_free_doc(doc);

        // Too small a buffer names the list entry that failed.
        LogCapture log;
        // Half of the length just written is certain to be too small. The capacity is computed
        // before the call, which may then overwrite length.
        EXPECT_EQ(l.writer(buffer.data(), length / 2, &length), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("Failed to add")) << l.root;
    }
    // The short-buffer calls above have overwritten the buffer, so the listing is written anew.
    ASSERT_EQ(qv_xml_format_supported_events(buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_NE(text().find("      <name>Loitering</name>\r\n      <fullName>Person loitering</fullName>\r\n"
                          "      <columnName>Loiter</columnName>\r\n"),
              std::string::npos);
    // The values come from the loitering type of the fixture: one parameter with 30, 1 and 600,
    // and one object type 0 that is on by default.
    EXPECT_NE(text().find("      <parameters>\r\n        <parameter>\r\n          <description>Seconds</description>\r\n"
                          "          <defaultValue>30</defaultValue>\r\n          <minValue>1</minValue>\r\n"
                          "          <maxValue>600</maxValue>\r\n        </parameter>\r\n      </parameters>\r\n"
                          "      <numObjects>1</numObjects>\r\n      <objects>\r\n        <object>\r\n"
                          "          <type>0</type>\r\n          <defaultValue>1</defaultValue>\r\n"),
              std::string::npos);
    EXPECT_NE(text().find("<name>Queue &amp; &lt;Crowd&gt;</name>"), std::string::npos);
    // The user events are a list of their own behind the event types and hold type 21 alone.
    EXPECT_NE(text().find("  <numUserEvents>1</numUserEvents>\r\n  <userEvents>\r\n    <event>\r\n      <type>21</type>"),
              std::string::npos);
    ASSERT_EQ(qv_xml_format_supported_zones(buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_NE(text().find("      <attributes>\r\n        <combinedHex>0x0001</combinedHex>\r\n        "
                          "<name>Rectangle</name>\r\n      </attributes>\r\n"),
              std::string::npos);
}

// Checks the short messages against their exact text, then the helpers that turn numbers and types
// into text, including what they do with unknown types.
TEST_F(Messages, SmallWritersAndTheirTexts) {
    QV_Time time = sample_time();
    ASSERT_EQ(qv_xml_format_video_status(0, 0, 12, &time, buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_EQ(text(), root_start("dspVideoLoss") +
                          ">\r\n  <channelId>12</channelId>\r\n  <timecode>2024-03-09T14:05:07.250</timecode>\r\n"
                          "</dspVideoLoss>\r\n");
    // With both leading arguments set, the root changes from loss to restored and the number is
    // written as input instead of channelId.
    ASSERT_EQ(qv_xml_format_video_status(1, 1, 3, &time, buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_NE(text().find("<dspVideoRestored xmlns"), std::string::npos);
    EXPECT_NE(text().find("\r\n  <input>3</input>\r\n"), std::string::npos);

    const int type = kQueue;
    // The same type twice: the list must not drop duplicates.
    const int types[] = {type, type};
    ASSERT_EQ(qv_xml_format_event_list(types, 2, buffer.data(), kBufferSize, &length), QV_OK);
    const std::string list = text();
    const std::string item = std::string("  <event>\r\n    <type>") + std::to_string(type) + "</type>\r\n";
    // The first and the last match differ if the entry occurs at least twice. With no match both
    // searches return npos, which is equal and fails too.
    EXPECT_NE(list.find(item), list.rfind(item));
    ASSERT_EQ(qv_xml_format_short_event(type, buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_EQ(text().rfind(root_start("event") + ">\r\n  <type>" + std::to_string(type) + "</type>\r\n", 0), 0u);

    char out[16];
    int written = 0;
    ASSERT_EQ(qv_getIntStr(-42, out, sizeof out, &written), QV_OK);
    EXPECT_STREQ(out, "-42");
    // The count leaves out the terminator: a minus sign and two digits make 3.
    EXPECT_EQ(written, 3);
    LogCapture log;
    // Six digits and a terminator need seven bytes, so four are refused and the number is not cut
    // short.
    EXPECT_EQ(qv_getIntStr(123456, out, 4, &written), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_getObjectTypeStr(99, &written), nullptr);
    EXPECT_TRUE(log.contains("qv_getObjectTypeStr"));
    EXPECT_EQ(qv_getEventTypeStr(&written, -5), nullptr);
    EXPECT_TRUE(log.contains("qv_getEventTypeStr"));
    EXPECT_EQ(qv_getZoneTypeStr(nullptr), nullptr);
    EXPECT_TRUE(log.contains("qv_getZoneTypeStr"));
    EXPECT_NE(qv_getObjectTypeStr(0, &written), nullptr);
    EXPECT_GT(written, 0);
}

// Writes the zone, event and product registries as a server would and reads each listing back into
// the registry, which must end up as it was before.
TEST_F(Messages, ListingsReadBackByTheServerReaders) {
    // Zones: the listing refills the registry with the same types and attributes.
    const int zoneCount = qv_zone_type_get_count();
    std::vector<int> attributes;
    // The attributes are saved by position before the registry is refilled, so the comparison also
    // checks the order of the types.
    for (int i = 0; i < zoneCount; ++i) attributes.push_back(qv_zone_type_get_attributes(qv_zone_type_get_type_at(i)));
    ASSERT_EQ(qv_xml_format_supported_zones(buffer.data(), kBufferSize, &length), QV_OK);
    // Set by a reader to explain a failure. It may still be null, so the failure output guards
    // against that before streaming it.
    const char *reason = nullptr;
    ASSERT_EQ(qv_xml_parse_supported_zones(buffer.data(), length, &reason), QV_OK) << (reason ? reason : "");
    ASSERT_EQ(qv_zone_type_get_count(), zoneCount);
    for (int i = 0; i < zoneCount; ++i)
        EXPECT_EQ(qv_zone_type_get_attributes(qv_zone_type_get_type_at(i)), attributes[i]) << i;
    // The zone registry outlives the test, so the built-in list is put back in place of the one
    // that was read.
    qv_zone_type_list_restore_builtin();

    // Events: the same types with their names, parameters and object types.
    ASSERT_EQ(qv_xml_format_supported_events(buffer.data(), kBufferSize, &length), QV_OK);
    // Has to come after the listing is written and before it is read: with the built-in types
    // back, the names checked below can come from the message alone.
    qv_event_restore_builtin();
    int changes = 0;
    ASSERT_EQ(qv_xml_parse_supported_events(buffer.data(), length, 1, &changes, nullptr, &reason), QV_OK)
        << (reason ? reason : "");
    EXPECT_EQ(qv_event_get_num_event_types(), 2);
    EXPECT_STREQ(qv_event_get_name(kLoitering), "Loitering");
    EXPECT_STREQ(qv_event_get_name(kQueue), "Queue & <Crowd>");
    EXPECT_EQ(qv_event_get_param_max_value(kLoitering, 0), 600);
    EXPECT_EQ(qv_event_get_objecttype(kLoitering, 0), 0);
    EXPECT_EQ(qv_event_get_num_user_event_types(), 1);

    // Products: every edition with its types.
    qv_product_type_list_init_default();
    // Remembered before the registry is written and refilled, as the number to expect afterwards.
    const int zonesOfFirst = qv_zone_get_num_zone_types_for_product(QV_PRODUCT_KELVARA);
    ASSERT_EQ(qv_xml_format_product_info(buffer.data(), kBufferSize, &length), QV_OK);
    ASSERT_EQ(qv_xml_parse_product_info(buffer.data(), length, &reason), QV_OK) << (reason ? reason : "");
    EXPECT_EQ(qv_zone_get_num_zone_types_for_product(QV_PRODUCT_KELVARA), zonesOfFirst);
}

// One of the three levels has an alarm time and the other two have none, so both forms of the
// element are written and read.
TEST_F(Messages, TamperMeasureReadBack) {
    QV_Time alarm = sample_time(0);
    QV_CameraTamperMeasure sent{};
    sent.cameraNum = 7;
    sent.blurLevel = 40;
    sent.blindedLevel = 0;
    sent.sceneChangeLevel = 12;
    // Points to a local variable that must live until the message is written. The other two times
    // stay null, and their elements are written without a child.
    sent.blurAlarmTime = &alarm;
    ASSERT_EQ(qv_xml_format_tamper_measure(&sent, buffer.data(), kBufferSize, &length), QV_OK);
    EXPECT_EQ(text(), root_start("tamperMeasure") +
                          ">\r\n  <cameraNum>7</cameraNum>\r\n  <blurLevel value=\"40\">\r\n"
                          "    <alarmTime>2024-03-09T14:05:07.000</alarmTime>\r\n  </blurLevel>\r\n"
                          "  <blindedLevel value=\"0\"/>\r\n  <sceneChangeLevel value=\"12\"/>\r\n</tamperMeasure>\r\n");
    QV_CameraTamperMeasure read{};
    int hasAlarm = 0;
    int isMeasure = 0;
    ASSERT_EQ(qv_xml_parse_tamper_measure(buffer.data(), length, &read, &hasAlarm, &isMeasure), QV_OK);
    EXPECT_EQ(isMeasure, 1);
    EXPECT_EQ(hasAlarm, 1);
    EXPECT_EQ(std::vector<int>({read.cameraNum, read.blurLevel, read.blindedLevel, read.sceneChangeLevel}),
              std::vector<int>({7, 40, 0, 12}));
    ASSERT_NE(read.blurAlarmTime, nullptr);
    EXPECT_EQ(read.blurAlarmTime->ticks, alarm.ticks);
    // A level without an alarm time in the message leaves its pointer null, so callers have to
    // check before they use it.
    EXPECT_EQ(read.sceneChangeAlarmTime, nullptr);
    // The reader allocated the times in this record, so they are freed here. The record that was
    // sent points to a local variable and must not be freed this way.
    qv_camera_tamper_measure_free_times(&read);
}

// The offset is in minutes and the bias in seconds with the opposite sign: 60 gives -3600 and -300
// gives 18000. Without an inDST element daylight stays 0. A missing time zone or an offset of
// 99999 minutes fails the whole message.
TEST(MessageReaders, ProcessingStatusWithItsTimeZone) {
    struct Case {
        const char *body;
        QV_Status status;
        const char *zoneName;
        int bias;
        int daylight;
        int code;
    };
    const Case cases[] = {
        {"<processingStatus><serverStatus statusCode=\"2\">Running</serverStatus><timeZone><name>W. Europe</name>"
         "<gmtOffset>60</gmtOffset><inDST>true</inDST></timeZone></processingStatus>",
         QV_OK, "W. Europe", -3600, 1, 2},
        // A name of 60 characters keeps 49.
        {"<processingStatus><serverStatus statusCode=\"1\">Idle</serverStatus><timeZone><name>"
         "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz</name><gmtOffset>-300</gmtOffset>"
         "</timeZone></processingStatus>",
         QV_OK, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 18000, 0, 1},
        {"<processingStatus><serverStatus>Idle</serverStatus></processingStatus>", QV_BAD_PARAMETER, "old", 7, 0, 0},
        {"<processingStatus><serverStatus>Idle</serverStatus><timeZone><name>X</name><gmtOffset>99999</gmtOffset>"
         "</timeZone></processingStatus>",
         QV_BAD_PARAMETER, "old", 7, 0, 0},
    };
    for (const Case &c : cases) {
        LogCapture log;
        CQV_TimeZoneInfo zone{};
        // Markers again: after a refusal the old name and bias must still be there, even if the
        // name in the message was readable.
        std::strcpy(zone.longName, "old");
        zone.bias = 7;
        char text[50];
        int code = 0;
        EXPECT_EQ(qv_xml_parse_proc_status_tz(c.body, static_cast<int>(std::strlen(c.body)), text, sizeof text, &code,
                                              nullptr, &zone),
                  c.status)
            << c.body;
        EXPECT_STREQ(zone.longName, c.zoneName);
        EXPECT_EQ(zone.bias, c.bias);
        EXPECT_EQ(zone.daylight, c.daylight);
        // The code is compared after a success alone, so the 0 in the refused rows is not an
        // expectation.
        if (c.status == QV_OK) {
            EXPECT_EQ(code, c.code);
        }
    }
}

// Compares three wrappers with the configuration writers underneath them, then reads the keyword
// text back out of its XML element, and ends with the camera text and its size limit.
TEST(ConfigurationWrappers, DocumentsStreamsChannelsAndKeywordText) {
    _qv_config *config = nullptr;
    ASSERT_EQ(qv_config_init(&config, QV_FALSE, QV_FALSE), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_set_camera_name(config, 1, "Lobby & \"Hall\""), QV_OK);
    std::vector<char> out(kBufferSize);
    int length = 0;
    // Pairs a wrapper with the writer whose text it should carry. The lambdas fix the number 1 and
    // the flags, so that all three pairs fit the same two signatures; they capture nothing and
    // convert to plain pointers.
    struct Case {
        QV_Status (*wrap)(_qv_config *, char *, int, int *);
        QV_Status (*write)(_qv_config *, QV_String *);
    };
    const Case cases[] = {
        {qv_xml_format_xml_config,
         [](_qv_config *c, QV_String *s) { return qv_config_writeXml(c, s, QV_FALSE, QV_FALSE); }},
        {[](_qv_config *c, char *o, int n, int *l) { return qv_xml_format_videostream_config(c, 1, o, n, l); },
         [](_qv_config *c, QV_String *s) { return qv_config_write_videostreamXml(c, s, 1); }},
        {[](_qv_config *c, char *o, int n, int *l) { return qv_xml_format_channel_config(c, 1, o, n, l); },
         [](_qv_config *c, QV_String *s) { return qv_config_write_channelXml(c, s, 1); }},
    };
    for (const Case &c : cases) {
        QV_String text;
        qv_string_init_null(&text);
        ASSERT_EQ(c.write(config, &text), QV_OK);
        // The wrapper adds nothing but a final CR LF to the writer's text, so the two outputs are
        // compared whole.
        ASSERT_EQ(c.wrap(config, out.data(), kBufferSize, &length), QV_OK);
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(length)),
                  std::string(qv_string_get_charptr_or_empty(&text)) + "\r\n");
        qv_string_finish(&text);
    }

    // The keyword text comes back whole from the element's text (XML reads CR LF as LF).
    QV_String keywords;
    qv_string_init_null(&keywords);
    ASSERT_EQ(qv_config_write_nonxml(config, nullptr, &keywords, -1, nullptr, nullptr, QV_FALSE), QV_OK);
    ASSERT_EQ(qv_xml_format_nonxml_config(config, out.data(), kBufferSize, &length), QV_OK);
    const std::string body(out.data(), static_cast<size_t>(length));
    EXPECT_EQ(body.rfind(root_start("configuration") + ">\r\n", 0), 0u);
    // The last 20 bytes are the closing tag with a line break on either side. The break in front
    // of it is the final newline expected in the parsed text below.
    EXPECT_EQ(body.substr(body.size() - 20), "\r\n</configuration>\r\n");
    _xmlDoc *doc = qv_xml_parse_memory(body.data(), length, QV_TRUE, QV_FALSE);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(std::string(qv_xml_get_text(qv_xml_doc_root(doc))),
              "\n" + std::string(qv_string_get_charptr_or_empty(&keywords)) + "\n");
    qv_xml_free_doc(doc);
    qv_string_finish(&keywords);

    // The camera text: this computer and the camera, escaped.
    char host[256];
    // The camera text starts with this computer's name, so the expected value has to be built at
    // run time.
    ASSERT_EQ(qv_socket_get_local_hostname(host, sizeof host), 0);
    char camera[QV_CAMERA_TEXT_SIZE];
    ASSERT_EQ(qv_getCameraStr(config, camera, &length, 1), QV_OK);
    // The camera's name arrives already escaped, ready to be placed in XML.
    EXPECT_EQ(std::string(camera), std::string(host) + ":Lobby &amp; &quot;Hall&quot;");
    EXPECT_EQ(length, static_cast<int>(std::strlen(camera)));
    LogCapture log;
    // Each ampersand grows to five characters when escaped, so 70 of them need 350 beside the host
    // name. The limit applies to the escaped text, and an oversized one is refused instead of
    // being cut in the middle of an escape.
    ASSERT_EQ(qv_config_set_camera_name(config, 1, std::string(70, '&').c_str()), QV_OK);
    EXPECT_EQ(qv_getCameraStr(config, camera, &length, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Camera/host name too large"));
    qv_config_finish(&config);
}
