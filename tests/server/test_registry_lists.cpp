// Supported zones, supported events and product editions from the server refill the registries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ReplyTestSupport.h"
#include "TestServer.h"
#include "domain/QVProductInfo.h"
#include "domain/EventParams.h"
#include "runtime/QVMalloc.h"
#include "server/QVXmlParse.h"

namespace {

std::string fixture(const char *name) {
    return qvtest::read_fixture(std::string("server/") + name);
}

using ZoneList = RegistryTest;
using EventList = RegistryTest;
using ProductList = RegistryTest;

QV_Status parse_zones(const std::string &body, const char **reason = nullptr) {
    return qv_xml_parse_supported_zones(body.data(), body_length(body), reason);
}

TEST_F(ZoneList, GoldenRepliesReplaceTheRegistry) {
    ASSERT_EQ(parse_zones(fixture("supported_zones_5_20.xml")), QV_OK);
    EXPECT_EQ(qv_zone_type_get_count(), 3);
    EXPECT_TRUE(qv_zone_type_is_valid(30));
    EXPECT_FALSE(qv_zone_type_is_valid(2));  // built-in, not listed
    EXPECT_EQ(qv_zone_type_get_num_points(30), 2);
    EXPECT_EQ(qv_zone_type_get_attributes(3), QV_ZONE_ATTR_DIRECTION);
    EXPECT_EQ(qv_zone_type_allow_ground(3), 1);
    EXPECT_EQ(qv_zone_type_allow_ground(1), 0);
    EXPECT_STREQ(qv_zone_type_get_name_ext(1, QV_LANG_EN_US, 1), "Restricted");

    // Loading a second list on top shows that lists replace each other: type 30, valid a moment
    // ago, is unknown afterwards.
    ASSERT_EQ(parse_zones(fixture("supported_zones_5_24.xml")), QV_OK);
    EXPECT_EQ(qv_zone_type_get_count(), 4);
    EXPECT_TRUE(qv_zone_type_is_valid(40));
    EXPECT_FALSE(qv_zone_type_is_valid(30));
    // The query returns the attribute bit itself and not 1, so it is compared with the flag.
    EXPECT_EQ(qv_zone_type_is_multi_segment(35), QV_ZONE_ATTR_MULTI_SEGMENT);
    EXPECT_EQ(qv_zone_type_allow_img_plane(40), 0);
    // The bytes c3 a8 are the UTF-8 form of è. The second hex escape ends there because s is no
    // hex digit.
    EXPECT_STREQ(qv_zone_type_get_description_ext(1, QV_LANG_EN_US, 1), "Acc\xc3\xa8s interdit");
}

// The counts come in as ready-made XML, so that a test can let them disagree with the zones or
// leave one out.
std::string zones_body(const std::string &counts, const std::string &zones) {
    return "<supportedZones>" + counts + "<zones>" + zones + "</zones></supportedZones>";
}

// A complete zone when extra is left at its default; passing an empty string leaves out the
// attributes node.
std::string zone(int type, const std::string &extra = "<attributes><combinedHex>1</combinedHex></attributes>") {
    return "<zone><type>" + std::to_string(type) +
           "</type><name>z</name><description>d</description><numPoints>4</numPoints>"
           "<allowImgPlane>yes</allowImgPlane><allowGround>no</allowGround>" +
           extra + "</zone>";
}

TEST_F(ZoneList, UnusableListsPutTheBuiltInTableBack) {
    struct Case {
        std::string body;
        const char *reason;  // null: any reason
    };
    // Promises two zones with types up to 40, which several cases then fail to deliver.
    const std::string counts = "<lastUnused>40</lastUnused><numZones>2</numZones>";
    // The same type given twice counts once, so two such nodes still miss a numZones of 2. Type 45
    // lies above the lastUnused of 40. The leading space in some reasons is part of the text and
    // is compared too.
    const Case cases[] = {
        {zones_body(counts, zone(1)), "Number of zone nodes doesn't match numZones tag"},
        {zones_body(counts, zone(1) + zone(3) + zone(5)), "Number of zone nodes doesn't match numZones tag"},
        {zones_body(counts, zone(1) + zone(1)), "Number of zone nodes doesn't match numZones tag"},
        {zones_body("<lastUnused>40</lastUnused><numZones>-2</numZones>", ""), nullptr},
        {zones_body("<lastUnused>-1</lastUnused><numZones>1</numZones>", zone(1)), nullptr},
        // A huge count is capped, so the short list no longer matches it.
        {zones_body("<lastUnused>40</lastUnused><numZones>2000000000</numZones>", zone(1)),
         "Number of zone nodes doesn't match numZones tag"},
        {zones_body(counts, zone(1) + zone(45)), nullptr},
        {zones_body(counts, zone(1) + zone(3, "")), " Missing attributes node"},
        {"<supportedZones>" + counts + "</supportedZones>", " Missing zones tag"},
        {"<supportedZones><numZones>1</numZones></supportedZones>", nullptr},
        {"<other/>", " Missing supportedZones tag"},
        {"<supportedZones>", "Bad XML Post Data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // A good list goes in before each case, so that finding the built-in table afterwards
        // proves it was put back and not just left alone.
        ASSERT_EQ(parse_zones(fixture("supported_zones_5_24.xml")), QV_OK);
        LogCapture log;
        const char *reason = nullptr;
        EXPECT_NE(parse_zones(c.body, &reason), QV_OK);
        ASSERT_NE(reason, nullptr);
        if (c.reason != nullptr) {
            EXPECT_STREQ(reason, c.reason);
        }
        EXPECT_TRUE(log.contains("Failed to parse supportedZones:"));
        EXPECT_EQ(qv_zone_type_get_count(), QV_ZONE_BUILTIN_TYPE_COUNT);
        EXPECT_TRUE(qv_zone_type_is_valid(QV_ZONE_UTURN));
    }
    // A huge lastUnused is capped and the list still stands.
    LogCapture log;
    // lastUnused is an upper bound, and type 7 still lies within the capped one. A capped
    // numZones, in contrast, no longer agrees with the zones sent and fails the list.
    EXPECT_EQ(parse_zones(zones_body("<lastUnused>999999999</lastUnused><numZones>1</numZones>", zone(7))), QV_OK);
    EXPECT_TRUE(qv_zone_type_is_valid(7));
    EXPECT_TRUE(log.contains("capped"));
}

// Drops the number of changes, which these tests do not look at. A caller that passes added takes
// over the array and frees it with qv_free.
QV_Status parse_events(const std::string &body, int replace, int **added = nullptr, const char **reason = nullptr) {
    int changes = -1;
    return qv_xml_parse_supported_events(body.data(), body_length(body), replace, &changes, added, reason);
}

TEST_F(EventList, GoldenReplyAtVersion520ReadsNoLimits) {
    int *added = nullptr;
    int changes = -1;
    const std::string body = fixture("supported_events_5_20.xml");
    ASSERT_EQ(qv_xml_parse_supported_events(body.data(), body_length(body), 1, &changes, &added, nullptr), QV_OK);
    ASSERT_NE(added, nullptr);
    // The array ends with -1, so the fourth element read is the end mark after three added types.
    EXPECT_EQ(std::vector<int>(added, added + 4), (std::vector<int>{17, 10, 136, -1}));
    qv_free(added);
    // A lock left held by the parser would block whoever uses the registry next, so the tests
    // check it after success and failure alike.
    EXPECT_TRUE(event_registry_lock_is_free());

    // The hidden type 10 is counted here, though the validity check below refuses it.
    EXPECT_EQ(qv_event_get_num_event_types(), 3);
    EXPECT_EQ(qv_event_get_num_user_event_types(), 2);
    EXPECT_TRUE(qv_event_is_valid_type(17));
    EXPECT_FALSE(qv_event_is_valid_type(10));  // hidden
    EXPECT_FALSE(qv_event_is_valid_type(18));  // built-in, not listed
    EXPECT_EQ(qv_event_get_num_zones(136), 2);
    EXPECT_EQ(qv_event_get_auto_add(136), 1);
    EXPECT_EQ(qv_event_get_object_required(17), 1);
    EXPECT_EQ(qv_event_get_zone_type(136), 30);
    EXPECT_EQ(qv_event_get_num_params(17), 2);
    EXPECT_EQ(qv_event_get_param_def_value(17, 1), 2);
    // 5.20 is 1300, not above it: the listed limits are not read.
    EXPECT_EQ(qv_event_get_param_min_value(17, 0), 0);
    // 1300 is 5 * 256 + 20. By the same sum 5.24 is 1304, above the mark, so the next test does
    // get 99 for this parameter.
    EXPECT_NE(qv_event_get_param_max_value(17, 0), 99);
    EXPECT_STREQ(qv_event_get_param_description(1, 17, 1), "Persistence");
    EXPECT_EQ(qv_event_get_num_objecttypes(17), 1);
    EXPECT_STREQ(qv_event_get_name_ext(17, QV_LANG_EN_US), "Entered");
}

TEST_F(EventList, GoldenReplyAtVersion524ReadsLimitsAndNewTypes) {
    ASSERT_EQ(parse_events(fixture("supported_events_5_24.xml"), 1), QV_OK);
    EXPECT_EQ(qv_event_get_num_event_types(), 2);
    EXPECT_TRUE(qv_event_is_valid_type(210));
    EXPECT_EQ(qv_event_get_param_min_value(17, 0), 1);
    EXPECT_EQ(qv_event_get_param_max_value(17, 0), 99);
    EXPECT_EQ(qv_event_get_param_max_value(210, 1), 600);
    EXPECT_EQ(qv_event_get_num_objecttypes(17), 2);
    // Object types are read by position: index 1 is the second one listed for type 17, and here
    // that is object type 2.
    EXPECT_EQ(qv_event_get_objecttype(17, 1), 2);
    EXPECT_EQ(qv_event_get_objecttype_def_value(17, 1), 0);
    // Positions count from 0, so 210 is the second user event.
    EXPECT_EQ(qv_event_get_user_event_type_at(1), 210);
    EXPECT_TRUE(event_registry_lock_is_free());
}

// One event element with the given counts and children.
std::string event(int type, int numZones, int numParams, const std::string &params, int numObjects = 0,
                  const std::string &objects = "") {
    // The counts are written as given, whatever nodes params and objects hold, so that a test can
    // make them disagree. The other fields are fixed, so they do not cause a failure of their own.
    return "<event><type>" + std::to_string(type) +
           "</type><name>e</name><fullName>f</fullName><description>d</description><columnName>c</columnName>"
           "<hidden>no</hidden><objectRequired>no</objectRequired><autoAdd>no</autoAdd><category>1</category>"
           "<zoneType>1</zoneType><numZones>" +
           std::to_string(numZones) + "</numZones><defaultSeverity>1</defaultSeverity><numParameters>" +
           std::to_string(numParams) + "</numParameters><numObjects>" + std::to_string(numObjects) +
           "</numObjects>" + params + objects + "</event>";
}

std::string params(int count, bool limits) {
    std::string out = "<parameters>";
    for (int i = 0; i < count; i++) {
        // Each node gets values of its own: the one with index 3 has default 30 and maximum 103,
        // so a test can tell which nodes were kept. Without limits both limit tags are missing.
        out += "<parameter><description>p" + std::to_string(i) + "</description><defaultValue>" +
               std::to_string(i * 10) + "</defaultValue>";
        if (limits) out += "<minValue>0</minValue><maxValue>" + std::to_string(100 + i) + "</maxValue>";
        out += "</parameter>";
    }
    return out + "</parameters>";
}

std::string events_body(const std::string &version, int numEvents, const std::string &events, int numUsers = 1,
                        const std::string &users = "<event><type>20</type></event>") {
    // lastUnused is 300, above the types the tests put in. The default user event is type 20, the
    // same type most bodies list as their event, so the two lists agree unless a test changes one.
    return "<supportedEvents version='" + version + "'><lastUnused>300</lastUnused><numEvents>" +
           std::to_string(numEvents) + "</numEvents><numUserEvents>" + std::to_string(numUsers) +
           "</numUserEvents><events>" + events + "</events><userEvents>" + users + "</userEvents></supportedEvents>";
}

TEST_F(EventList, ManyParametersAndZonesAreKeptWithinTheirLimits) {
    LogCapture log;
    // Five parameter nodes: all are read, the first four kept, and the answer stands.
    ASSERT_EQ(parse_events(events_body("5.24", 1, event(20, 5, 5, params(5, true))), 1), QV_OK);
    // The count and the nodes both say five, so nothing disagrees and the surplus is cut rather
    // than refused.
    EXPECT_EQ(qv_event_get_num_params(20), QV_XML_MAX_EVENT_PARAMS);
    // Index 3 is the last one kept. 103 shows that it is the fourth node and not the fifth, which
    // has 104.
    EXPECT_EQ(qv_event_get_param_max_value(20, 3), 103);
    EXPECT_EQ(qv_event_get_num_zones(20), QV_XML_MAX_EVENT_ZONES);
    EXPECT_TRUE(log.contains("the first 4 kept"));
    EXPECT_TRUE(log.contains("clamped"));
    EXPECT_TRUE(event_registry_lock_is_free());
}

TEST_F(EventList, UnusableListsPutTheBuiltInTableBackAndReleaseTheLock) {
    struct Case {
        std::string body;
        const char *reason;  // null: any reason
    };
    const std::string one = event(20, 1, 1, params(1, true));
    // The rows set a count against the nodes, make a count negative, or leave out a container, the
    // version or the limits. The row with two events and numUserEvents 2 keeps its event list
    // consistent, so that the user list is what fails.
    const Case cases[] = {
        {events_body("5.24", 1, event(20, 1, 2, params(3, true))), " Too many parameter nodes"},
        {events_body("5.24", 1, event(20, 1, 3, params(2, true))),
         "Number of parameter nodes doesn't match numParameters tag"},
        // 5.21 is above 5.20: the limits are required.
        {events_body("5.21", 1, event(20, 1, 1, params(1, false))), nullptr},
        {events_body("5.24", 1, event(20, 1, 1, "")), " Missing parameters tag"},
        {events_body("5.24", 1, event(20, 1, -1, "")), nullptr},
        {events_body("5.24", 1, event(20, -1, 0, "")), nullptr},
        {events_body("5.24", 1, event(20, 1, 0, "", 2, "<objects><object><type>1</type><defaultValue>1</defaultValue>"
                                                      "</object></objects>")),
         "Number of object nodes doesn't match numObjects tag"},
        {events_body("5.24", 1, event(20, 1, 0, "", 1, "")), " Missing objects tag"},
        {events_body("5.24", 2, one), "Number of event nodes smaller than numEvents tag"},
        {events_body("5.24", 1, one + event(21, 1, 0, "")), "Number of event nodes doesn't match numEvents tag"},
        {events_body("5.24", -1, one), nullptr},
        {events_body("5.24", 2, one + event(21, 1, 0, ""), 2), "Number of user event nodes smaller than numUserEvents tag"},
        {events_body("5.24", 1, one, 1, "<event><type>20</type></event><event><type>21</type></event>"),
         "Number of user event nodes doesn't match numUserEvents tag"},
        {"<supportedEvents><lastUnused>300</lastUnused></supportedEvents>",
         " supportedEvents missing version attribute"},
        {"<supportedEvents version='5.24'><lastUnused>300</lastUnused><numEvents>1</numEvents>"
         "<numUserEvents>1</numUserEvents></supportedEvents>",
         " Missing events tag"},
        {"<supportedEvents version='5.24'><lastUnused>300</lastUnused><numEvents>1</numEvents>"
         "<numUserEvents>1</numUserEvents><events>" + one + "</events></supportedEvents>",
         " Missing userEvents tag"},
        {"<other/>", " Missing supportedEvents tag"},
        {"<supportedEvents", "Bad XML Post Data"},
    };
    // A refused list ends in the built-in table in either mode, so a failed merge also drops the
    // server list loaded before it.
    for (int replace : {1, 0}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.body);
            SCOPED_TRACE(replace);
            // Starts from a server table of two types, which makes the return to the built-in
            // count visible.
            ASSERT_EQ(parse_events(fixture("supported_events_5_24.xml"), 1), QV_OK);
            LogCapture log;
            // Any non-null address will do, as it is never followed. It shows that a failure
            // writes null into the output, so a caller has nothing to free.
            int *added = reinterpret_cast<int *>(&log);  // must come back null
            const char *reason = nullptr;
            EXPECT_NE(parse_events(c.body, replace, &added, &reason), QV_OK);
            EXPECT_EQ(added, nullptr);
            // The exact reason is compared in replace mode alone. When merging, the counts stand
            // for the whole merged table, as in the merge test, so the same body may be refused
            // for another reason.
            if (replace && c.reason != nullptr) {
                ASSERT_NE(reason, nullptr);
                EXPECT_STREQ(reason, c.reason);
            }
            EXPECT_TRUE(log.contains("Failed to parse supportedEvents:"));
            EXPECT_EQ(qv_event_get_num_event_types(), QV_EVENT_BUILTIN_COUNT);
            // 0x12 is type 18, which the 5.20 golden test finds missing after its list has
            // replaced the table.
            EXPECT_TRUE(qv_event_is_valid_type(0x12));
            EXPECT_TRUE(event_registry_lock_is_free());
        }
    }
}

TEST_F(EventList, MergeAddsServerTypesToTheBuiltInTable) {
    const int before = qv_event_get_num_event_types();
    int *added = nullptr;
    // numEvents counts the table after the merge and not the nodes sent: two events go in, but
    // 0x11 is type 17 and already built in, so the total grows by one.
    const std::string body =
        events_body("5.24", before + 1, event(0x11, 1, 0, "") + event(250, 1, 0, ""), 57,
                    "<event><type>250</type></event>");
    ASSERT_EQ(parse_events(body, 0, &added), QV_OK);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(std::vector<int>(added, added + 2), (std::vector<int>{250, -1}));  // 0x11 existed already
    qv_free(added);
    EXPECT_EQ(qv_event_get_num_event_types(), before + 1);
    EXPECT_TRUE(qv_event_is_valid_type(250));
    EXPECT_TRUE(event_registry_lock_is_free());
}

TEST_F(ProductList, GoldenReplyRegistersEditionsWithTheirTypes) {
    const std::string body = fixture("product_info.xml");
    // Starts as text so the test can see that success resets the reason to null.
    const char *reason = "unset";
    ASSERT_EQ(qv_xml_parse_product_info(body.data(), body_length(body), &reason), QV_OK);
    EXPECT_EQ(reason, nullptr);
    EXPECT_STREQ(qv_product_type_get_name(33), "Lumbrel");
    EXPECT_EQ(qv_is_simulate_live_video_from_file_allowed_for_product(33), 1);
    EXPECT_EQ(qv_is_simulate_live_video_from_file_allowed_for_product(1), 0);
    EXPECT_EQ(qv_zone_get_num_zone_types_for_product(1), 2);
    // The zone type comes first and the edition second: edition 1 has zone type 3 but not 5.
    EXPECT_TRUE(qv_zone_is_valid_type_for_product(3, 1));
    EXPECT_FALSE(qv_zone_is_valid_type_for_product(5, 1));
    EXPECT_EQ(qv_event_get_num_event_types_for_product(1), 2);
    EXPECT_TRUE(qv_event_is_valid_type_for_product(136, 33));
    EXPECT_TRUE(qv_zone_is_valid_type_for_product(30, 33));
}

// A server list merges into the table: the editions it names are replaced, the others kept. A list
// that fails halfway changes nothing, not even the editions read before the failure.
TEST_F(ProductList, ListsMergeWholeOrNotAtAll) {
    const int zonesOf1 = qv_zone_get_num_zone_types_for_product(1);
    const int eventsOf1 = qv_event_get_num_event_types_for_product(1);
    // The lists below give edition 1 a single zone, so an unwanted change would not show if it had
    // just one before.
    ASSERT_GT(zonesOf1, 1);
    const std::string edition1 =
        "<product><productType>1</productType><productTypeStr>Renamed</productTypeStr><numZones>1</numZones>"
        "<numEvents>0</numEvents><zones><type>3</type></zones><events/></product>";
    // Left without its events and closing tag on purpose: broken closes it as it is, and whole
    // adds the empty events first.
    const std::string edition9 =
        "<product><productType>9</productType><productTypeStr>Nine</productTypeStr><numZones>1</numZones>"
        "<numEvents>0</numEvents><zones><type>3</type></zones>";
    // Edition 1 is valid and comes first, so it has been read by the time edition 9 fails.
    const std::string broken = "<getProductInfo>" + edition1 + edition9 + "</product></getProductInfo>";
    {
        LogCapture log;
        const char *reason = nullptr;
        EXPECT_EQ(qv_xml_parse_product_info(broken.data(), body_length(broken), &reason), QV_BAD_PARAMETER);
        EXPECT_STREQ(reason, " Missing events tag");
    }
    EXPECT_STREQ(qv_product_type_get_name(1), "Kelvara");
    EXPECT_EQ(qv_zone_get_num_zone_types_for_product(1), zonesOf1);
    EXPECT_EQ(qv_event_get_num_event_types_for_product(1), eventsOf1);
    EXPECT_FALSE(qv_product_type_exists(9));
    // Before any table was built, the failed list leaves none: lookups build the built-in editions.
    qv_product_type_list_free();
    {
        LogCapture log;
        EXPECT_EQ(qv_xml_parse_product_info(broken.data(), body_length(broken), nullptr), QV_BAD_PARAMETER);
    }
    // This is the first lookup after the table was freed, so it has to build the table, and
    // edition 9 must not have survived from the failed list.
    EXPECT_STREQ(qv_product_type_get_name(1), "Kelvara");
    EXPECT_TRUE(qv_product_type_exists(5));
    EXPECT_FALSE(qv_product_type_exists(9));

    const std::string whole = "<getProductInfo>" + edition1 + edition9 + "<events/></product></getProductInfo>";
    ASSERT_EQ(qv_xml_parse_product_info(whole.data(), body_length(whole), nullptr), QV_OK);
    EXPECT_STREQ(qv_product_type_get_name(1), "Renamed");
    EXPECT_EQ(qv_zone_get_num_zone_types_for_product(1), 1);
    EXPECT_STREQ(qv_product_type_get_name(9), "Nine");
    // Edition 5 is in neither list and keeps its name, which tells a merge from a replacement.
    EXPECT_STREQ(qv_product_type_get_name(5), "Kelvara Premium");
}

TEST_F(ProductList, EmptyAndHostileLists) {
    struct Case {
        const char *body;
        QV_Status status;
        // For the accepted row null means that no reason may be set; for a refused row it accepts
        // any reason.
        const char *reason;
    };
    const Case cases[] = {
        {"<getProductInfo/>", QV_OK, nullptr},
        {"<getProductInfo><product><productType>9</productType><productTypeStr>P</productTypeStr><numZones>1"
         "</numZones><numEvents>1</numEvents><events/></product></getProductInfo>",
         1, " Missing zones tag"},
        {"<getProductInfo><product><productType>9</productType><productTypeStr>P</productTypeStr><numZones>1"
         "</numZones><numEvents>1</numEvents><zones/></product></getProductInfo>",
         1, " Missing events tag"},
        {"<getProductInfo><product><productType>9</productType><productTypeStr>P</productTypeStr><numZones>-1"
         "</numZones><numEvents>1</numEvents><zones/><events/></product></getProductInfo>",
         1, nullptr},
        {"<getProductInfo><product><productType>900</productType><productTypeStr>P</productTypeStr><numZones>1"
         "</numZones><numEvents>1</numEvents><zones/><events/></product></getProductInfo>",
         1, nullptr},
        {"<other/>", 1, " Missing getProductInfo tag"},
        {"<getProductInfo>", 1, "Bad XML Post Data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        const char *reason = "unset";
        EXPECT_EQ(qv_xml_parse_product_info(c.body, static_cast<int>(strlen(c.body)), &reason), c.status);
        if (c.status == QV_OK) {
            EXPECT_EQ(reason, nullptr);
        } else {
            ASSERT_NE(reason, nullptr);
            if (c.reason != nullptr) {
                EXPECT_STREQ(reason, c.reason);
            }
        }
    }
    // An unknown type is skipped with a warning; the edition stands.
    LogCapture log;
    const char *body = "<getProductInfo><product><productType>9</productType><productTypeStr>P</productTypeStr>"
                       "<numZones>1</numZones><numEvents>1</numEvents><zones><type>1</type><type>999</type></zones>"
                       "<events/></product></getProductInfo>";
    // numZones says 1 while two types are listed. Without the unknown 999 there is one left, which
    // is what the edition gets.
    EXPECT_EQ(qv_xml_parse_product_info(body, static_cast<int>(strlen(body)), nullptr), QV_OK);
    EXPECT_EQ(qv_zone_get_num_zone_types_for_product(9), 1);
}

}  // namespace
