// The XML tree functions: search, typed readers and their messages, writers, parsing.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "LogCapture.h"
#include "config/XmlTools.h"
#include "runtime/QVtime.h"

namespace {

// Owns an XML tree for one test. It either parses text or starts empty and receives a tree from
// qv_xml_new_doc in doc. Nodes and text pointers taken from the tree are borrowed and end with the
// Doc, so it must outlive their use. Copying is deleted to keep the tree from being freed twice.
struct Doc {
    _xmlDoc *doc = nullptr;
    explicit Doc(const std::string &text) {
        doc = qv_xml_parse_memory(text.data(), static_cast<int>(text.size()), QV_TRUE, QV_FALSE);
    }
    Doc() = default;
    // Also runs with a null doc, as after a failed parse, so qv_xml_free_doc has to accept null.
    ~Doc() { qv_xml_free_doc(doc); }
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;
    _xmlNode *root() const { return qv_xml_doc_root(doc); }
};

// Owns a QV_String that starts empty. Tests pass &s as the output or error argument, and the
// destructor finishes whatever the calls stored there. Calls that reuse one Str see the text left
// by the call before.
struct Str {
    QV_String s{0, nullptr};
    ~Str() { qv_string_finish(&s); }
    std::string text() const { return qv_string_get_charptr_or_empty(&s); }
};

std::string dump(_xmlDoc *doc) {
    Str out;
    EXPECT_EQ(qv_xml_dump_doc(&out.s, doc), QV_OK);
    return out.text();
}

// The third stream is spelled in lower case to test name matching, and the one Zone sits under the
// first stream, so a search below the second must fail.
const char kSample[] =
    "<?xml version=\"1.0\"?>\n"
    "<VideoConfig version=\"5.24\">\n"
    "  <ServerSettings><DefaultAlarmThreshold>40</DefaultAlarmThreshold><Empty/></ServerSettings>\n"
    "  <VideoStream id=\"1\"><Channel id=\"3\"><Zones><Zone id=\"7\" "
    "IsGround=\"TRUE\"/></Zones></Channel></VideoStream>\n"
    "  <VideoStream id=\"2\"><Channel id=\"4\"/></VideoStream>\n"
    "  <videostream id=\"5\"/>\n"
    "</VideoConfig>\n";

}  // namespace

TEST(XmlTools, SearchIgnoresLetterCase) {
    Doc d(kSample);
    ASSERT_NE(d.doc, nullptr);
    _xmlNode *root = d.root();
    // The search begins with the node it is given, so the root's own name yields the root and not
    // a child.
    EXPECT_EQ(qv_xml_find_child(root, "videoconfig"), root);
    _xmlNode *first = qv_xml_find_child(root, "VIDEOSTREAM");
    ASSERT_NE(first, nullptr);
    int id = 0;
    ASSERT_EQ(qv_xml_find_attr_int(first, "ID", &id, nullptr), QV_OK);
    EXPECT_EQ(id, 1);
    _xmlNode *second = qv_xml_next_sibling(first, "videoStream");
    _xmlNode *third = qv_xml_next_sibling(second, "VideoStream");
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(qv_xml_find_attr_int(third, "id", &id, nullptr), QV_OK);
    EXPECT_EQ(id, 5);
    // The three streams have ids 1, 2 and 5; after the last one the sibling walk ends in null.
    EXPECT_EQ(qv_xml_next_sibling(third, "VideoStream"), nullptr);
    // Depth first, each subtree before the next sibling.
    _xmlNode *zone = qv_xml_find_node(root, "zone");
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(qv_xml_node_name(zone), "Zone");
    // Two channels exist, 3 and 4. The one in the earlier stream wins because that subtree is
    // finished before the next stream is entered.
    _xmlNode *channel = qv_xml_find_node(root, "Channel");
    ASSERT_EQ(qv_xml_find_attr_int(channel, "id", &id, nullptr), QV_OK);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(qv_xml_find_node(second, "Zone"), nullptr) << "the search stays inside the subtree";
    EXPECT_EQ(qv_xml_find_child(root, "Channel"), nullptr) << "children only";
    EXPECT_EQ(qv_xml_find_node(nullptr, "x"), nullptr);
    EXPECT_EQ(qv_xml_find_attr(nullptr, "x"), nullptr);
    int walked = 0;
    for (_xmlNode *n = qv_xml_first_element(root); n != nullptr; n = qv_xml_next_element(n)) ++walked;
    // Counts ServerSettings and the three streams. The line breaks and indents between them are
    // text nodes in this tree, and the walk has to pass over them.
    EXPECT_EQ(walked, 4);
}

// The prefix picks the base: 0x1F is 31 and 010 is octal 8. Trailing text is tolerated after an
// ordinary number, so 12abc gives 12, but a result of zero or INT_MAX is held to stricter terms:
// "0 " and 2147483647x are refused while the bare numbers pass.
TEST(XmlTools, ReadsIntegersLikeStrtolButChecked) {
    // In a failing row, value is not used; the loop expects the caller's variable to be unchanged
    // instead.
    struct Case {
        const char *text;
        QV_Status status;
        int value;
    };
    const Case cases[] = {
        {"0x1F", QV_OK, 31},
        {"010", QV_OK, 8},
        {" 5", QV_OK, 5},
        {"7 ", QV_OK, 7},
        {"12abc", QV_OK, 12},
        {"-42", QV_OK, -42},
        {"0", QV_OK, 0},
        {"0 ", QV_BAD_PARAMETER, 0},
        {"abc", QV_BAD_PARAMETER, 0},
        {"2147483647", QV_OK, INT_MAX},
        {"-2147483648", QV_OK, INT_MIN},
        {"2147483647x", QV_BAD_PARAMETER, 0},
        {"2147483648", QV_BAD_PARAMETER, 0},
        {"4294967297", QV_BAD_PARAMETER, 0},  // would wrap to 1 through a 64-bit long
        {"99999999999999999999", QV_BAD_PARAMETER, 0},
    };
    for (const Case &c : cases) {
        // Puts the same text into a node and an attribute, so that both readers face identical
        // input. It is inserted unescaped, which works because no row contains a character special
        // to XML.
        Doc d(std::string("<r><n>") + c.text + "</n><a v=\"" + c.text + "\"/></r>");
        ASSERT_NE(d.doc, nullptr) << c.text;
        // No row yields -7, so finding it afterwards proves that a failed read did not touch the
        // output.
        int value = -7;
        Str error;
        EXPECT_EQ(qv_xml_get_node_int(d.root(), "n", &value, QV_TRUE, &error.s), c.status) << c.text;
        EXPECT_EQ(value, c.status == QV_OK ? c.value : -7) << c.text;
        if (c.status != QV_OK) {
            EXPECT_EQ(error.text(), std::string("Failed parsing int (") + c.text + ") from n node in r");
        }
        // Reset, since the node reader may have stored its result and would hide an attribute
        // reader that stored nothing.
        value = -7;
        EXPECT_EQ(qv_xml_get_node_attr_int(d.root(), "a", "v", &value, nullptr), c.status) << c.text;
        EXPECT_EQ(value, c.status == QV_OK ? c.value : -7) << c.text;
    }
}

TEST(XmlTools, OptionalAndMandatoryContent) {
    Doc d("<Settings><Empty/><Name>Gate</Name><Flag>TRUE</Flag><Bad>maybe</Bad><Answer>No</Answer></Settings>");
    _xmlNode *root = d.root();
    Str error;
    // Starts at 9 so that the 0 expected for an empty optional node must have been written by the
    // call.
    int value = 9;
    EXPECT_EQ(qv_xml_get_node_int(root, "Empty", &value, QV_FALSE, &error.s), QV_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(qv_xml_get_node_int(root, "Empty", &value, QV_TRUE, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed finding content of Empty node in Settings");
    value = 9;
    // Error still holds the message from the failed call above; this successful call has to clear
    // it, or a caller could take the old text for a new failure.
    EXPECT_EQ(qv_xml_get_node_int(root, "Missing", &value, QV_FALSE, &error.s), QV_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(error.text(), "") << "the error string is emptied first";
    EXPECT_EQ(qv_xml_get_node_int(root, "Missing", &value, QV_TRUE, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed finding Missing node in Settings");

    // The two cases stay distinguishable: an empty node gives an empty string, a missing one gives
    // null.
    EXPECT_STREQ(qv_xml_get_node_content(root, "Empty", QV_FALSE, nullptr), "");
    EXPECT_EQ(qv_xml_get_node_content(root, "Missing", QV_FALSE, nullptr), nullptr);
    // A parent bearing the name yields its own text.
    EXPECT_STREQ(qv_xml_get_node_content(qv_xml_find_child(root, "Name"), "name", QV_TRUE, nullptr), "Gate");

    Str name;
    EXPECT_EQ(qv_xml_get_node_string(root, "Name", &name.s, QV_TRUE, nullptr), QV_OK);
    EXPECT_EQ(name.text(), "Gate");
    // The string still holds Gate from the read above, so success on a missing optional node must
    // also empty it.
    EXPECT_EQ(qv_xml_get_node_string(root, "Missing", &name.s, QV_FALSE, nullptr), QV_OK);
    EXPECT_EQ(name.text(), "");
    EXPECT_EQ(qv_xml_get_node_string(root, "Missing", &name.s, QV_TRUE, nullptr), QV_BAD_PARAMETER);

    int flag = -1;
    EXPECT_EQ(qv_xml_get_node_bool(root, "Flag", &flag, nullptr), QV_OK);
    EXPECT_EQ(flag, 1);
    // A missing node gives QV_NOT_FOUND, while text that is no bool gives QV_BAD_PARAMETER, so a
    // caller can apply a default in the first case and report the second.
    EXPECT_EQ(qv_xml_get_node_bool(root, "Missing", &flag, &error.s), QV_NOT_FOUND);
    EXPECT_EQ(qv_xml_get_node_bool(root, "Bad", &flag, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed parsing bool from Bad node in Settings");
    EXPECT_EQ(qv_xml_get_node_yesno(root, "Answer", &flag, nullptr), QV_OK);
    EXPECT_EQ(flag, 0);
    // The yes/no reader has its own vocabulary: TRUE, accepted by the bool reader above, is
    // refused here.
    EXPECT_EQ(qv_xml_get_node_yesno(root, "Flag", &flag, &error.s), QV_BAD_PARAMETER);

    LogCapture log;
    EXPECT_EQ(qv_xml_get_node_content(root, "", QV_TRUE, nullptr), nullptr);
    EXPECT_TRUE(log.contains("qv_xml_get_node_content: bad parameter"));
    EXPECT_EQ(qv_xml_get_node_int(nullptr, "x", &value, QV_TRUE, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_get_node_int: bad parameter"));
}

TEST(XmlTools, ReadsOtherTypes) {
    Doc d(
        "<r><hex>1A2b3C4d5E6f7081</hex><d> 2.5e3</d><t>2024-02-29T23:59:58.123</t><y0>0-01-01T00:00:00.000</y0>"
        "<bad>2024-13-01T00:00:00.000</bad><hm>7:05</hm><date>2024-12-31</date><short>2024-12</short>"
        "<p x=\"1.5\" y=\"-0.25\" big=\"1e39\" ts=\"2023-01-02T03:04:05.006\" yes=\"False\" h=\"ff\" i=\"12 "
        "apples\"/></r>");
    _xmlNode *root = d.root();
    Str error;
    uint64_t hex = 0;
    ASSERT_EQ(qv_xml_get_node_uint64_hex(root, "hex", &hex, nullptr), QV_OK);
    EXPECT_EQ(hex, 0x1A2B3C4D5E6F7081ull);
    // Set to 5 first to show that a missing hex node succeeds and stores 0. The double reader
    // below treats a missing node as an error instead.
    hex = 5;
    EXPECT_EQ(qv_xml_get_node_uint64_hex(root, "none", &hex, nullptr), QV_OK);
    EXPECT_EQ(hex, 0u);
    double dbl = 0;
    ASSERT_EQ(qv_xml_get_node_double(root, "d", &dbl, nullptr), QV_OK);
    EXPECT_DOUBLE_EQ(dbl, 2500.0);
    EXPECT_EQ(qv_xml_get_node_double(root, "none", &dbl, nullptr), QV_BAD_PARAMETER);

    QV_Time time{};
    ASSERT_EQ(qv_xml_get_node_timestamp(root, "t", &time, nullptr), QV_OK);
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.day, 29);
    EXPECT_EQ(time.millisecond, 123);
    {
        // The inner scope limits the capture to the two timestamps that must fail. Year 0 has its
        // own log message; month 13 merely has to return something other than QV_OK.
        LogCapture log;
        EXPECT_EQ(qv_xml_get_node_timestamp(root, "y0", &time, nullptr), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("invalid time string (years = 0)"));
        EXPECT_NE(qv_xml_get_node_timestamp(root, "bad", &time, nullptr), QV_OK);
    }
    // A date without a time is no timestamp. The message has the form parent<node>=text, and the
    // same text is read successfully by the date reader below.
    EXPECT_EQ(qv_xml_get_node_timestamp(root, "date", &time, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed parsing timecode: r<date>=2024-12-31");

    int hour = 0;
    int minute = 0;
    ASSERT_EQ(qv_xml_get_timestamp(root, "hm", &hour, &minute, nullptr), QV_OK);
    // Folds both outputs into one number: 7 * 100 + 5 is 705, so a swapped or missing part would
    // show. The date check below does the same with 2024 * 10000 + 12 * 100 + 31.
    EXPECT_EQ(hour * 100 + minute, 705);
    int year = 0;
    int month = 0;
    int day = 0;
    ASSERT_EQ(qv_xml_get_node_date(root, "date", &year, &month, &day, nullptr), QV_OK);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20241231);
    EXPECT_EQ(qv_xml_get_node_date(root, "short", &year, &month, &day, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed parsing YYYY-MM-DD : r<short>=2024-12");

    float f = 0;
    ASSERT_EQ(qv_xml_get_node_attr_float(root, "p", "X", &f, nullptr), QV_OK);
    EXPECT_FLOAT_EQ(f, 1.5f);
    // 1e39 is beyond the largest float, about 3.4e38, though a double could hold it, so the float
    // reader must check the range before narrowing.
    EXPECT_EQ(qv_xml_get_node_attr_float(root, "p", "big", &f, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed parsing float from big attribute in p node in r");
    ASSERT_EQ(qv_xml_get_node_attr_idouble(root, "p", "y", &dbl, nullptr), QV_OK);
    EXPECT_DOUBLE_EQ(dbl, -0.25);
    // The messages tell two failures apart: here node p exists but lacks the attribute, while in
    // the next call the node q itself is missing.
    EXPECT_EQ(qv_xml_get_node_attr_int(root, "p", "none", &hour, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed finding attribute 'none' in p node of r");
    EXPECT_EQ(qv_xml_get_node_attr_int(root, "q", "x", &hour, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed finding q node in r");

    // The qv_xml_find_attr readers take the element itself, unlike the qv_xml_get_node_attr ones
    // above, which take the parent and the element's name.
    _xmlNode *p = qv_xml_find_child(root, "p");
    int flag = -1;
    ASSERT_EQ(qv_xml_find_attr_bool(p, "yes", &flag, nullptr), QV_OK);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(qv_xml_find_attr_uint64_hex(p, "h", &hex, nullptr), QV_OK);
    EXPECT_EQ(hex, 255u);
    int apples = 0;
    ASSERT_EQ(qv_xml_find_attr_int(p, "i", &apples, nullptr), QV_OK);
    EXPECT_EQ(apples, 12);
    // Integer reading of 1.5 stops at the point and gives 1, like 12 apples giving 12.
    EXPECT_EQ(qv_xml_find_attr_int(p, "x", &apples, &error.s), QV_OK) << "decimal, the rest ignored";
    EXPECT_EQ(apples, 1);
    // The text ff has no digit that the integer reader can start with, although the hex reader
    // above takes it without a prefix as 255.
    EXPECT_EQ(qv_xml_find_attr_int(p, "h", &apples, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed parsing int: p<h>='ff'");
    EXPECT_EQ(qv_xml_find_attr_int(p, "missing", &apples, &error.s), QV_BAD_PARAMETER);
    EXPECT_EQ(error.text(), "Failed finding attribute: p<missing>");
    ASSERT_EQ(qv_xml_find_attr_timestamp(p, "ts", &time, nullptr), QV_OK);
    EXPECT_EQ(time.second, 5);
    EXPECT_EQ(time.millisecond, 6);
    ASSERT_EQ(qv_xml_find_attr_float(p, "y", &f, nullptr), QV_OK);
    EXPECT_FLOAT_EQ(f, -0.25f);
    ASSERT_EQ(qv_xml_find_attr_double(p, "x", &dbl, nullptr), QV_OK);
    EXPECT_DOUBLE_EQ(dbl, 1.5);
}

TEST(XmlTools, WritersBuildAndEscape) {
    _xmlNode *root = nullptr;
    Doc d;
    // Gives back the document and, through root, its root element. The writers below attach what
    // they make to that tree, so freeing the document in Doc releases it too.
    d.doc = qv_xml_new_doc("Root", &root);
    ASSERT_NE(root, nullptr);
    QV_Time time;
    ASSERT_EQ(qv_time_init_full(&time, 2024, 3, 4, 5, 6, 7, 89), QV_OK);
    EXPECT_NE(xmlNewAttrInt(root, "id", -3), nullptr);
    EXPECT_NE(xmlNewAttrBool(root, "on", 1), nullptr);
    // The float nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    EXPECT_NE(xmlNewAttrFloat(root, "w", 1.005f), nullptr);
    EXPECT_NE(xmlNewAttrChar(root, "name", "a<b&\"c\""), nullptr);
    EXPECT_NE(xmlNewAttrUint64Hex(root, "h", 0xABCDEF0123ull), nullptr);
    EXPECT_NE(xmlNewAttrFormat(root, "pt", "%d,%d", 3, 4), nullptr);
    EXPECT_NE(xmlNewChildInt(root, nullptr, "Count", 12), nullptr);
    EXPECT_NE(xmlNewChildBool(root, nullptr, "Flag", 0), nullptr);
    EXPECT_NE(xmlNewChildYesNo(root, nullptr, "Answer", 1), nullptr);
    EXPECT_NE(xmlNewChildChar(root, nullptr, "Text", "x < y & z"), nullptr);
    EXPECT_NE(xmlNewChildFormat(root, nullptr, "Reset", "%02d:%02d", 3, 7), nullptr);
    EXPECT_NE(xmlNewChildTime(root, nullptr, "When", &time), nullptr);
    EXPECT_NE(xmlNewChildUint64Hex(root, nullptr, "Hex", 255), nullptr);
    EXPECT_NE(xmlNewChildAttrInt(root, nullptr, "Box", "left", 10), nullptr);
    EXPECT_NE(qv_xml_new_child(root, nullptr, "Plain"), nullptr);
    // Compares the whole output, which also fixes that attributes and children appear in the order
    // of the calls, that hex is lower case without a prefix, and that 89 milliseconds are padded
    // to .089.
    EXPECT_EQ(dump(d.doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Root id=\"-3\" on=\"true\" w=\"1.00\" name=\"a&lt;b&amp;&quot;c&quot;\" h=\"abcdef0123\" pt=\"3,4\">\n"
              "  <Count>12</Count>\n"
              "  <Flag>false</Flag>\n"
              "  <Answer>yes</Answer>\n"
              "  <Text>x &lt; y &amp; z</Text>\n"
              "  <Reset>03:07</Reset>\n"
              "  <When>2024-03-04T05:06:07.089</When>\n"
              "  <Hex>ff</Hex>\n"
              "  <Box left=\"10\"/>\n"
              "  <Plain/>\n"
              "</Root>\n");

    LogCapture log;
    EXPECT_EQ(xmlNewAttrChar(root, "n", nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter to xmlNewAttrChar"));
    EXPECT_EQ(xmlNewChildInt(nullptr, nullptr, "n", 1), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter to xmlNewChildInt"));
    // Tests the limit of formatted text from both sides: 32768 characters are refused, and
    // substr(1) drops one so that 32767 are accepted.
    const std::string longText(32768, 'x');
    EXPECT_EQ(xmlNewAttrFormat(root, "long", "%s", longText.c_str()), nullptr);
    EXPECT_NE(xmlNewAttrFormat(root, "fits", "%s", longText.substr(1).c_str()), nullptr);
    EXPECT_EQ(qv_xml_find_attr(root, "long"), nullptr) << "no half-made attribute";
    // The bytes FF and FE cannot occur in UTF-8, so the writer refuses the text instead of putting
    // it into a document declared as UTF-8.
    EXPECT_EQ(xmlNewChildChar(root, nullptr, "Bytes", "\xff\xfe"), nullptr) << "not UTF-8";
}

TEST(XmlTools, NumbersIgnoreTheLocale) {
    // Copied at once, because the string that setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The French locale is tried if the German one is not installed. Without a decimal comma the
    // test would prove nothing, so it is skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";
    _xmlNode *root = nullptr;
    Doc d;
    d.doc = qv_xml_new_doc("r", &root);
    xmlNewAttrFloat(root, "w", 12.5f);
    // The largest negative float needs 39 digits before the point, so this also tests that the
    // writer has room for them.
    xmlNewAttrFloat(root, "big", -3.4028235e38f);
    float w = 0;
    const QV_Status status = qv_xml_find_attr_float(root, "w", &w, nullptr);
    const std::string text = dump(d.doc);
    // The locale belongs to the whole process. Results are gathered first and judged after this
    // line, with no ASSERT in between that could return early and leave the comma in place for
    // later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("w=\"12.50\""), std::string::npos) << text;
    EXPECT_NE(text.find("big=\"-340282346638528859811704183484516925440.00\""), std::string::npos) << text;
    EXPECT_EQ(status, QV_OK);
    EXPECT_FLOAT_EQ(w, 12.5f);
}

// The sequence ]]> ends a CDATA section, so a text containing it has to be spread over several
// sections. Each text is written, dumped, parsed again and joined, and must come back unchanged,
// including ones that begin, end or consist of the sequence.
TEST(XmlTools, CdataSplitsAndJoins) {
    const char *texts[] = {"plain <b>&amp;</b>", "a]]>b", "]]>]]>", "ends]]", "", "x]]>y]]>z"};
    for (const char *text : texts) {
        _xmlNode *root = nullptr;
        Doc built;
        built.doc = qv_xml_new_doc("host", &root);
        ASSERT_NE(xmlNewChildCdata(root, text), nullptr) << text;
        const std::string written = dump(built.doc);
        Doc read(written);
        ASSERT_NE(read.doc, nullptr) << written;
        Str joined;
        ASSERT_EQ(qv_xml_get_node_cdata_joined(read.root(), "deviceconfig", &joined.s), QV_OK) << written;
        EXPECT_EQ(joined.text(), text) << written;
        // The plain content reader is compared just for texts that fit in one section; a split
        // text needs the joining reader.
        if (std::strstr(text, "]]>") == nullptr) {
            EXPECT_STREQ(qv_xml_get_node_cdata_content(read.root()), text);
        }
    }
    // The element has the right name but holds ordinary text, which neither CDATA reader accepts
    // as a section.
    Doc none("<host><DeviceConfig>text</DeviceConfig></host>");
    Str joined;
    EXPECT_EQ(qv_xml_get_node_cdata_joined(none.root(), "DeviceConfig", &joined.s), QV_NOT_FOUND);
    EXPECT_EQ(qv_xml_get_node_cdata_content(none.root()), nullptr);
}

TEST(XmlTools, TextOfFirstChildOnly) {
    Doc d("<r><a><!-- note -->7</a><b>x<![CDATA[y]]></b><c k=\"\"/></r>");
    // The first child is a comment, so the 7 behind it is not reached. In b, likewise, the text x
    // comes first and hides the CDATA section from qv_xml_get_cdata.
    EXPECT_EQ(qv_xml_get_text(qv_xml_find_child(d.root(), "a")), nullptr);
    EXPECT_STREQ(qv_xml_get_text(qv_xml_find_child(d.root(), "b")), "x");
    EXPECT_EQ(qv_xml_get_cdata(qv_xml_find_child(d.root(), "b")), nullptr);
    EXPECT_STREQ(qv_xml_get_node_attr_content(d.root(), "c", "k", nullptr), "") << "an empty value is a value";
}

TEST(XmlTools, ParsingIsSafeAndReportsBriefly) {
    {
        // Entities are not substituted, external ones never fetched.
        Doc d(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"boom\"><!ENTITY f SYSTEM \"file:///etc/hostname\">]>\n"
            "<r><a>&e;</a><b>&f;</b></r>");
        ASSERT_NE(d.doc, nullptr);
        const char *a = qv_xml_get_text(qv_xml_find_child(d.root(), "a"));
        // Allows for no text at all as well as for text other than the entity's value; what must
        // not appear is boom.
        EXPECT_TRUE(a == nullptr || std::strcmp(a, "boom") != 0);
        EXPECT_EQ(qv_xml_get_text(qv_xml_find_child(d.root(), "b")), nullptr);
    }
    LogCapture log;
    std::string broken = "<?xml version=\"1.0\"?>\n<VideoConfig>\n  <Secret>" + std::string(500, 'S') +
                         "</Secret>\n  <Open>\n</VideoConfig>\n";
    Doc d(broken);
    EXPECT_EQ(d.doc, nullptr);
    EXPECT_TRUE(log.contains("XML parser error: "));
    EXPECT_TRUE(log.contains("Error occurred at line 6"));
    size_t longest = 0;
    for (const std::string &line : log.lines()) longest = std::max(longest, line.size());
    EXPECT_LT(longest, 300u) << "an excerpt, never the document";
    // The Secret element holds 500 S characters, so even a run of 100 in the log would mean that
    // content had leaked into the report.
    EXPECT_FALSE(log.contains(std::string(100, 'S')));
    // Emptied so that the next check sees nothing but what the second parse writes. That parse
    // gets both flags reversed from those Doc passes.
    log.clear();
    EXPECT_EQ(qv_xml_parse_memory(broken.data(), static_cast<int>(broken.size()), QV_FALSE, QV_TRUE), nullptr);
    EXPECT_TRUE(log.lines().empty()) << "no report unless asked";
}

TEST(XmlTools, FindNodesGivesWhatFindNodeGivesForEach) {
    // A name nested in an earlier subtree comes before a later direct child of the same name.
    Doc d("<r><a><devices n=\"1\"/></a><devices n=\"2\"/><B/><c><b/></c></r>");
    ASSERT_NE(d.doc, nullptr);
    const char *const names[] = {"devices", "b", "R", "missing", "c"};
    _xmlNode *found[5];
    qv_xml_find_nodes(d.root(), names, 5, found);
    // One call for five names must agree with five single searches, including R, which matches the
    // root itself, and missing, which gives null.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(found[i], qv_xml_find_node(d.root(), names[i])) << names[i];
    int n = 0;
    ASSERT_EQ(qv_xml_find_attr_int(found[0], "n", &n, nullptr), QV_OK);
    EXPECT_EQ(n, 1);
    // The name b finds the upper case B first, as it stands before the b nested in c.
    EXPECT_STREQ(qv_xml_node_name(found[1]), "B");
    EXPECT_EQ(found[3], nullptr);
    // The array still holds the earlier results, so a null root has to overwrite the slots with
    // null rather than return early.
    qv_xml_find_nodes(nullptr, names, 5, found);
    for (_xmlNode *node : found) EXPECT_EQ(node, nullptr);
}

TEST(XmlTools, CompactParseDropsOnlyBlankTextBetweenElements) {
    const std::string text = "<r>\n  <a>  </a>\n  <b> x </b>\n  <c>\n    <d/>\n  </c>\n</r>\n";
    _xmlDoc *doc = qv_xml_parse_memory_compact(text.data(), static_cast<int>(text.size()), QV_TRUE, QV_FALSE);
    ASSERT_NE(doc, nullptr);
    _xmlNode *root = qv_xml_doc_root(doc);
    EXPECT_STREQ(qv_xml_get_node_content(root, "a", QV_TRUE, nullptr), "  ") << "an element's own blank text stays";
    EXPECT_STREQ(qv_xml_get_node_content(root, "b", QV_TRUE, nullptr), " x ");
    // In an ordinary parse the line break before d would be the first child of c and be returned
    // as its text.
    EXPECT_EQ(qv_xml_get_text(qv_xml_find_child(root, "c")), nullptr) << "no blank text before <d/>";
    EXPECT_EQ(qv_xml_get_text(root), nullptr);
    qv_xml_free_doc(doc);
    LogCapture log;
    // The length passed must match the text: the string has 10 characters. Its a element is not
    // closed, so the parse fails and logs as the ordinary one does.
    EXPECT_EQ(qv_xml_parse_memory_compact("<r><a></r>", 10, QV_TRUE, QV_FALSE), nullptr);
    EXPECT_TRUE(log.contains("XML parser error: "));
}

TEST(XmlTools, PiecewiseDumpGivesTheMemoryDump) {
    // Every kind of content the writers make, and a document long enough for several pieces.
    _xmlNode *root = nullptr;
    Doc d;
    d.doc = qv_xml_new_doc("Root", &root);
    ASSERT_NE(root, nullptr);
    xmlNewAttrChar(root, "quoted", "a<b>&\"c\"\t'd'\r\ne");
    xmlNewChildChar(root, nullptr, "Text", "caf\xc3\xa9 \xe2\x82\xac <&> \r\n line");
    xmlNewChildCdata(root, "raw \r\n <cfg/> ]]> tail");
    qv_xml_new_child(root, nullptr, "Empty");
    _xmlNode *nested = qv_xml_new_child(qv_xml_new_child(root, nullptr, "Outer"), nullptr, "Inner");
    // Six hundred points, with two attributes and a child apiece, make the output long enough to
    // be handed over in more than two pieces.
    for (int i = 0; i < 600; ++i) {
        _xmlNode *point = qv_xml_new_child(nested, nullptr, "Point");
        xmlNewAttrInt(point, "x", i);
        xmlNewAttrInt(point, "y", -i);
        xmlNewChildBool(point, nullptr, "On", i % 2);
    }
    const std::string whole = dump(d.doc);
    // State for the callback below. count starts at 0 and grows, so the default refuseAfter of -1
    // is not reached and the pieces are all accepted.
    struct Pieces {
        std::string text;
        int count = 0;
        int refuseAfter = -1;
    };
    // Receives one piece of output and returns its length to say that it was taken, or -1 to stop
    // the dump. It captures nothing; its state arrives through context.
    auto take = [](void *context, const char *bytes, int length) -> int {
        Pieces *pieces = static_cast<Pieces *>(context);
        if (pieces->count == pieces->refuseAfter) return -1;
        pieces->text.append(bytes, static_cast<size_t>(length));
        ++pieces->count;
        return length;
    };
    Pieces pieces;
    ASSERT_EQ(qv_xml_dump_doc_to(d.doc, "UTF-8", take, &pieces), QV_OK);
    EXPECT_EQ(pieces.text, whole);
    EXPECT_GT(pieces.count, 2) << "handed over while it is written";

    LogCapture log;
    Pieces refused;
    // The first piece is accepted and raises count to 1; the second then meets the limit and is
    // refused, so the failure comes in mid-document and must reach the caller as
    // QV_EXTERNAL_ERROR.
    refused.refuseAfter = 1;
    EXPECT_EQ(qv_xml_dump_doc_to(d.doc, "UTF-8", take, &refused), QV_EXTERNAL_ERROR);
    EXPECT_TRUE(log.contains("Failed creating dump of xmlDoc"));
    EXPECT_EQ(qv_xml_dump_doc_to(nullptr, "UTF-8", take, &refused), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter to qv_xml_dump_doc_to"));
}
