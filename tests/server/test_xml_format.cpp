// Bodies the application sends: database properties, the DVR administration settings with their
// enciphered credentials, and the multipart map upload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "OpenSslDes.h"
#include "TestServer.h"
#include "TestText.h"
#include "Watchdog.h"
#include "config/SystemConfig.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVProtocolSettings.h"
#include "runtime/QVtime.h"
#include "server/QVHttpdClient.h"
#include "server/QVXmlFormat.h"
#include "server/QVXmlParse.h"

namespace fs = std::filesystem;

namespace {

// The namespace is read from the protocol settings, so the expected bodies follow whatever the
// settings hold.
std::string ns() {
    return qv_protocol_settings()->messageNamespace;
}

// Gives each test a fresh configuration record and releases it afterwards, also when an assertion
// ends the test early.
class SystemRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qv_system_config_init(&rec), QV_OK); }
    void TearDown() override { qv_system_config_finish(&rec); }
    std::string write(QV_Status (*writer)(const _qv_system_config *, char *, int, int *), QV_Status expected = QV_OK,
                      int size = 4096) {
        // The buffer has exactly the size announced to the writer, which lets tests probe the
        // smallest size that works. The result is cut by the reported length and not at the first
        // NUL, so a wrong length shows up in a comparison. For an expected failure the result is
        // an empty string.
        std::vector<char> out(static_cast<size_t>(size));
        int length = -1;
        EXPECT_EQ(writer(rec, out.data(), size, &length), expected);
        return expected == QV_OK ? std::string(out.data(), static_cast<size_t>(length)) : std::string();
    }
    _qv_system_config *rec = nullptr;
};

// Replaces the five XML entities by their characters. The ampersand comes last, so that "&amp;lt;"
// ends as "&lt;" and is not unescaped twice. Searching on from at + 1 has the same purpose within
// one pass: the '&' just written is not taken as the start of another entity.
std::string unescape(std::string text) {
    const std::pair<const char *, char> entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
                                                      {"&apos;", '\''}, {"&amp;", '&'}};
    for (const auto &[entity, c] : entities)
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), 1, c);
    return text;
}

// openssl's DES-CBC deciphering of the bytes with the credential key.
std::string openssl_decipher(const std::vector<uint8_t> &cipher) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array. The folder
    // is for this call alone and is removed again below.
    char dir[] = "/tmp/qvxmlosslXXXXXX";
    if (mkdtemp(dir) == nullptr) return "no folder";
    const QV_ProtocolSettings *s = qv_protocol_settings();
    // The cipher bytes are passed with both ends given, since they may contain zero bytes. The key
    // slot is the one the tests also give to qv_encrypt_cbc.
    const std::string plain = openssl_des_cbc(dir, true, std::string(cipher.begin(), cipher.end()),
                                              s->cipherKeys[QV_CIPHER_CREDENTIAL_SLOT], s->cipherIv);
    fs::remove_all(dir);
    return plain;
}

// Text of the first element of that name.
std::string element(const std::string &body, const std::string &name) {
    // Only an opening tag without attributes matches, and the text comes back still escaped. For
    // "<username>ab</username>" start is 0 and end is 12; the opening tag takes 8 + 2 characters,
    // so 2 characters are returned from position 10.
    const size_t start = body.find("<" + name + ">");
    const size_t end = body.find("</" + name + ">");
    if (start == std::string::npos || end == std::string::npos || end < start) return "(missing)";
    return body.substr(start + name.size() + 2, end - start - name.size() - 2);
}

// An empty text is refused explicitly, because find_first_not_of finds nothing wrong in it and a
// missing value would pass.
bool all_of_set(const std::string &text, const char *set) {
    return !text.empty() && text.find_first_not_of(set) == std::string::npos;
}

}  // namespace

TEST_F(SystemRecord, DatabasePropertiesByteForByte) {
    // The host name holds '&', '<' and '>', so the comparison below also covers escaping.
    qv_system_config_set_db_hostname(rec, "db&main<1>");
    qv_system_config_set_db_port(rec, 3307);
    qv_system_config_set_db_min_free_space(rec, 5000);
    qv_system_config_set_db_max_size_in_days(rec, 30);
    qv_system_config_set_db_maintenance_time(rec, 2);
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<databaseProperties xmlns=\"" + ns() + "\" version=\"5.24\">\r\n"
                                 "  <hostname>db&amp;main&lt;1&gt;</hostname>\r\n"
                                 "  <port>3307</port>\r\n"
                                 "  <minFreeDiskSpace>5000</minFreeDiskSpace>\r\n"
                                 "  <keepRecordsDays>30</keepRecordsDays>\r\n"
                                 "  <dbMaintenanceTime>2</dbMaintenanceTime>\r\n"
                                 "</databaseProperties>\r\n";
    EXPECT_EQ(write(qv_xml_format_database_properties), expected);
    // The text and its NUL must fit.
    const int size = static_cast<int>(expected.size());
    // The reported length leaves out the NUL, so size + 1 is the smallest buffer that works and
    // size, used next, is one byte short.
    EXPECT_EQ(write(qv_xml_format_database_properties, QV_OK, size + 1), expected);
    LogCapture log;
    write(qv_xml_format_database_properties, QV_BAD_PARAMETER, size);
    EXPECT_TRUE(log.contains("qv_xml_format_database_properties: sizeXml too small"));
    int length = 0;
    char out[16];
    EXPECT_EQ(qv_xml_format_database_properties(nullptr, out, sizeof out, &length), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_format_database_properties: NULL Parameter"));
}

TEST_F(SystemRecord, DvrAdministrationCredentialsDecipherBack) {
    const std::string user = "Admin & <Root>";
    // 41 characters: with the NUL 42 bytes, which need six cipher blocks. This exercises the
    // chaining from block to block, while the user name fills only two.
    const std::string password = "pa55 \"word\" with a length past two blocks";
    qv_system_config_set_dvr_admin_hostname(rec, "dvr.local");
    qv_system_config_set_dvr_admin_port(rec, 4001);
    qv_system_config_set_dvr_admin_user(rec, user.c_str());
    qv_system_config_set_dvr_admin_password(rec, password.c_str());
    const std::string body = write(qv_xml_format_halden_admin_info);
    const std::string userCipher = element(body, "username");
    const std::string passwordCipher = element(body, "password");
    // Nibble characters '0' to '?', with '<' and '>' escaped.
    EXPECT_TRUE(all_of_set(userCipher, "0123456789:;=?&ltgamp")) << userCipher;
    // The set holds the nibble characters without '<' and '>', plus the letters and signs of the
    // entities that stand for them. The "(missing)" that element returns for an absent tag fails
    // here as well, because of its parentheses.
    EXPECT_TRUE(all_of_set(passwordCipher, "0123456789:;=?&ltgamp")) << passwordCipher;
    // The cipher texts are taken from the body itself, so this comparison fixes the layout around
    // them only. Whether they hold the right credentials is checked by deciphering below.
    EXPECT_EQ(body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                    "<haldenAdminInfo xmlns=\"" + ns() + "\" version=\"5.24\">\r\n"
                    "  <hostname>dvr.local</hostname>\r\n"
                    "  <port>4001</port>\r\n"
                    "  <username>" + userCipher + "</username>\r\n"
                    "  <password>" + passwordCipher + "</password>\r\n"
                    "</haldenAdminInfo>\r\n");
    EXPECT_EQ(body.find(user), std::string::npos);
    EXPECT_EQ(body.find("pa55"), std::string::npos);

    const bool openssl = have_openssl();
    for (const auto &[name, plain] : {std::pair<std::string, std::string>{"username", user}, {"password", password}}) {
        // The XML escaping has to come off first, since "&lt;" is four characters in the body but
        // one nibble in the cipher text.
        const std::string nibbles = unescape(element(body, name));
        ASSERT_EQ(nibbles.size() % 16, 0u) << name;
        // The user name's 14 characters give (14 + 1 + 7) / 8 = 2 blocks, so 32 nibbles; the
        // password's 41 give (41 + 1 + 7) / 8 = 6 blocks, so 96.
        EXPECT_EQ(nibbles.size(), (plain.size() + 1 + 7) / 8 * 16) << name;  // the text and its NUL, whole blocks
        char back[512];
        ASSERT_GT(qv_encrypt_cbc(nibbles.c_str(), sizeof back, static_cast<int>(nibbles.size()), 1, back,
                                 QV_CIPHER_CREDENTIAL_SLOT, '0'),
                  0);
        // The string ends at the NUL that was enciphered along with the text, so the padding
        // behind it does not matter here.
        EXPECT_EQ(std::string(back), plain) << name;
        if (openssl) {
            // A round trip through the project's own cipher would also succeed if both directions
            // shared a mistake; openssl is an independent check. It returns whole blocks, so the
            // expected text is filled up with zeros: the user name from 14 to 16 bytes, the
            // password from 41 to 48.
            std::string deciphered = openssl_decipher(nibble_bytes(nibbles));
            std::string padded = plain;
            padded.resize(nibbles.size() / 2, '\0');
            EXPECT_EQ(deciphered, padded) << name;
        }
    }
    // A machine without that openssl support still passes the test; the message shows that the
    // cross-check did not run.
    if (!openssl) std::printf("openssl with the legacy provider is not available: cross-check skipped\n");
}

TEST_F(SystemRecord, DvrAdministrationNeedsBothCredentialsAndNeverLogsThem) {
    const char *user = "operator-7";
    const char *password = "s3cret!pw";
    qv_system_config_set_dvr_admin_user(rec, user);
    qv_system_config_set_dvr_admin_password(rec, password);
    // This first call succeeds and yields the two cipher texts, which the loop at the end needs in
    // order to look for them in the log.
    const std::string body = write(qv_xml_format_halden_admin_info);
    const std::string userCipher = element(body, "username");
    const std::string passwordCipher = element(body, "password");

    LogCapture log;
    // The size equals the length of the text, which leaves no room for the NUL, so the writer
    // fails after both credentials were valid.
    write(qv_xml_format_halden_admin_info, QV_BAD_PARAMETER, static_cast<int>(body.size()));
    EXPECT_TRUE(log.contains("qv_xml_format_halden_admin_info: sizeXml too small"));
    qv_system_config_set_dvr_admin_password(rec, "");
    write(qv_xml_format_halden_admin_info, QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_encrypt: NULL/bad parameter"));
    // The password is put back, so that the empty user name is the only thing wrong in the next
    // call.
    qv_system_config_set_dvr_admin_password(rec, password);
    qv_system_config_set_dvr_admin_user(rec, "");
    write(qv_xml_format_halden_admin_info, QV_BAD_PARAMETER);
    // 300 characters are beyond what qv_xml_encrypt takes; XmlEncrypt below shows 255 refused
    // already. The failure is logged as one of encryption, and the name itself must not appear
    // with it.
    qv_system_config_set_dvr_admin_user(rec, std::string(300, 'u').c_str());
    write(qv_xml_format_halden_admin_info, QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_encrypt: encryption failed"));
    // The capture spans all the failures above, so each logged line is checked against the plain
    // credentials, their enciphered forms and the overlong name.
    for (const std::string &line : log.lines()) {
        for (const std::string &secret : {std::string(user), std::string(password), userCipher, passwordCipher,
                                          std::string(300, 'u')})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(SystemRecord, BodiesReadBackByTheServerReaders) {
    qv_system_config_set_db_hostname(rec, "db & co");
    qv_system_config_set_db_port(rec, 3310);
    qv_system_config_set_db_min_free_space(rec, 1234);
    qv_system_config_set_db_max_size_in_days(rec, 45);
    qv_system_config_set_db_maintenance_time(rec, 4);
    qv_system_config_set_dvr_admin_hostname(rec, "dvr<1>");
    qv_system_config_set_dvr_admin_port(rec, 4100);
    // All five characters that XML escapes are in the user name. It is enciphered before it is
    // escaped, so they must survive both steps and their reversal.
    qv_system_config_set_dvr_admin_user(rec, "admin\"'<>&");
    qv_system_config_set_dvr_admin_password(rec, "very secret password of some length");
    // A second record receives the parsed values. Reading back into rec would prove nothing, as it
    // holds them already.
    _qv_system_config *back = nullptr;
    ASSERT_EQ(qv_system_config_init(&back), QV_OK);
    const char *reason = nullptr;
    std::string body = write(qv_xml_format_database_properties);
    ASSERT_EQ(qv_xml_parse_database_properties(body.data(), static_cast<int>(body.size()), back, &reason, nullptr,
                                               nullptr),
              QV_OK);
    body = write(qv_xml_format_halden_admin_info);
    // Both readers fill the same record, and the database and DVR values differ (port 3310 against
    // 4100), so a value stored in the wrong place would be noticed.
    ASSERT_EQ(qv_xml_parse_halden_admin_info(body.data(), static_cast<int>(body.size()), back, &reason, nullptr), QV_OK);
    EXPECT_STREQ(qv_system_config_get_db_hostname(back), "db & co");
    EXPECT_EQ(qv_system_config_get_db_port(back), 3310);
    EXPECT_EQ(qv_system_config_get_db_min_free_space(back), 1234);
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(back), 45);
    EXPECT_EQ(qv_system_config_get_db_maintenance_time(back), 4);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_hostname(back), "dvr<1>");
    EXPECT_EQ(qv_system_config_get_dvr_admin_port(back), 4100);
    // The readers return the credentials in plain text, so they undo the escaping and the
    // enciphering.
    EXPECT_STREQ(qv_system_config_get_dvr_admin_user(back), "admin\"'<>&");
    EXPECT_STREQ(qv_system_config_get_dvr_admin_password(back), "very secret password of some length");
    qv_system_config_finish(&back);
}

TEST(XmlEncrypt, WholeBlocksOfEscapedNibbles) {
    struct Case {
        size_t length;
        QV_Status status;
        // For the accepted lengths: 1 and 7 characters fit one block with their NUL, 16 nibbles. 8
        // characters need 9 bytes, so two blocks and 32 nibbles; 100 need 101 bytes, so 13 blocks
        // and 208 nibbles.
        size_t nibbles;  // after unescaping
    };
    // The text and its NUL in blocks of 8 bytes, 16 characters each.
    const Case cases[] = {{1, QV_OK, 16}, {7, QV_OK, 16}, {8, QV_OK, 32}, {100, QV_OK, 208}, {0, QV_BAD_PARAMETER, 0},
                          {255, QV_BAD_PARAMETER, 0}};
    for (const Case &c : cases) {
        LogCapture log;
        const std::string text(c.length, 'k');
        // qv_xml_encrypt is not told the size of its output, so the caller has to provide a buffer
        // of QV_XML_ENCRYPT_SIZE.
        char out[QV_XML_ENCRYPT_SIZE];
        const QV_Status status = qv_xml_encrypt(text.c_str(), out);
        EXPECT_EQ(status, c.status) << c.length;
        if (status != QV_OK) continue;
        const std::string nibbles = unescape(out);
        EXPECT_EQ(nibbles.size(), c.nibbles) << c.length;
        // The escaped form must be free of angle brackets, as it is placed directly inside an
        // element; after unescaping they are ordinary nibble characters.
        EXPECT_EQ(std::string(out).find_first_of("<>"), std::string::npos);
        for (char ch : nibbles) EXPECT_TRUE(ch >= '0' && ch <= '?') << ch;
    }
    EXPECT_EQ(qv_xml_encrypt(nullptr, nullptr), QV_BAD_PARAMETER);
}

TEST(Multipart, BoundaryIsTwentyFourLetters) {
    char a[QV_XML_BOUNDARY_SIZE];
    char b[QV_XML_BOUNDARY_SIZE];
    qv_xml_make_multipart_boundary(a);
    qv_xml_make_multipart_boundary(b);
    EXPECT_EQ(std::strlen(a), 24u);
    EXPECT_TRUE(all_of_set(a, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << a;
    EXPECT_TRUE(all_of_set(b, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << b;
    // A generator that returned a constant would pass the checks on length and letters, and only
    // this comparison would notice.
    EXPECT_STRNE(a, b);
}

TEST(Multipart, BodyForASmallJpegByteForByte) {
    const std::string jpeg = qvtest::read_fixture("jpeg/grey_40x30.jpg");
    ASSERT_GT(jpeg.size(), 100u);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<AddMap>\r\n</AddMap>\r\n";
    char *body = nullptr;
    int length = 0;
    ASSERT_EQ(qv_xml_format_multipart_with_image(&length, &body, "test", xml.data(), static_cast<int>(xml.size()),
                                                 jpeg.data(), static_cast<int>(jpeg.size()), "jpeg"),
              QV_OK);
    // The length has to be given, because the JPEG bytes contain zeros and a C string would stop
    // at the first. After this copy the body, which belongs to the caller, can be released.
    const std::string got(body, static_cast<size_t>(length));
    qv_free(body);
    // Two dashes and 24 letters make 26 characters; a shorter body would have no whole boundary to
    // cut out in the next step.
    ASSERT_GT(got.size(), 26u);
    const std::string boundary = got.substr(2, 24);
    // The boundary changes from call to call, so it is taken from the first delimiter line, and
    // the other two must then repeat it. Each Content-Length counts the part's own bytes, without
    // the CR LF before the next delimiter; the closing delimiter has two more dashes.
    const std::string expected = "--" + boundary + "\r\nContent-Type: text/xml\r\nContent-Length: " +
                                 std::to_string(xml.size()) + "\r\n\r\n" + xml + "\r\n--" + boundary +
                                 "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
                                 "\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(got, expected);

    struct Bad {
        const char *xml;
        int xmlLength;
        const void *image;
        int imageLength;
        const char *type;
        const char *logged;
    };
    // The type ends up in a Content-Type line, so one with a line break could add a header of its
    // own and is refused. The last entry has five bytes with a NUL at index 2: it passes the
    // parameter checks but fails when the XML part is formatted, hence its different message.
    // Where "caller" is expected, it is the name passed in as the third argument.
    const Bad bad[] = {
        {nullptr, 5, jpeg.data(), 10, "jpeg", "caller: bad parameter"},
        {"<a/>", 4, jpeg.data(), 0, "jpeg", "caller: bad parameter"},
        {"<a/>", 4, jpeg.data(), 10, "", "caller: bad parameter"},
        {"<a/>", 4, jpeg.data(), 10, "jpeg\r\nX-Injected: 1", "caller: bad parameter"},
        {"<a\0/>", 5, jpeg.data(), 10, "jpeg", "Failed to format xml portion of multipart xml with image"},
    };
    for (const Bad &c : bad) {
        LogCapture log;
        // Reset before each call, so that the check for null speaks for this call alone.
        body = nullptr;
        EXPECT_EQ(qv_xml_format_multipart_with_image(nullptr, &body, "caller", c.xml, c.xmlLength, c.image,
                                                     c.imageLength, c.type),
                  QV_BAD_PARAMETER);
        EXPECT_EQ(body, nullptr);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    // An XML text of the full block maximum is refused, as the delimiter and header lines come on
    // top of it.
    const std::string huge(QV_XML_MULTIPART_XML_BLOCK_MAX, 'x');
    LogCapture log;
    EXPECT_EQ(qv_xml_format_multipart_with_image(nullptr, &body, "caller", huge.data(), static_cast<int>(huge.size()),
                                                 jpeg.data(), 10, "jpeg"),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Failed to format xml portion of multipart xml with image"));
}

namespace {

// A folder with a dot in its name holding the pictures of a test.
class MapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvaddmapXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Only now does pattern hold the real name; mkdtemp has replaced the X characters.
        root_ = pattern;
        folder_ = root_ + "/maps.v2";
        fs::create_directory(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of TearDown.
        fs::remove_all(root_, ignored);
    }
    // Writes the bytes and sets the modification time (seconds since 1970, UTC).
    std::string put(const std::string &name, const std::string &bytes, int64_t mtime = 1683356889) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement. That must
        // happen before the time is set, since a later write would move the modification time
        // again.
        std::ofstream(path, std::ios::binary) << bytes;
        QV_Time time{};
        EXPECT_EQ(qv_time_from_unix_seconds(mtime, &time), QV_OK);
        EXPECT_EQ(qv_set_file_mtime(path.c_str(), &time), QV_OK);
        return path;
    }
    std::string root_;
    std::string folder_;
};

}  // namespace

TEST_F(MapFiles, UploadBodyOfAPicture) {
    const std::string jpeg = qvtest::read_fixture("jpeg/grey_40x30.jpg");
    ASSERT_FALSE(jpeg.empty());
    const std::string path = put("site plan.jpg", jpeg);
    // The name comes from the argument, not from the path: the file on disk is "site plan.jpg",
    // without the ampersand. The change time is put's default of 1683356889 seconds, which is
    // 2023-05-06 07:08:09 UTC, so the text does not depend on the local time zone.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<AddMap xmlns=\"" + ns() + "\" version=\"5.24\">\r\n"
                            "    <fileName>site &amp; plan.jpg</fileName>\r\n"
                            "    <changeTime>2023-05-06T07:08:09.000</changeTime>\r\n"
                            "</AddMap>\r\n";
    char part[QV_XML_ADDMAP_SIZE];
    int xmlLength = 0;
    int64_t size = 0;
    ASSERT_EQ(qv_xml_build_addmap(&size, &xmlLength, part, path.c_str(), "site & plan.jpg"), QV_OK);
    EXPECT_EQ(std::string(part, static_cast<size_t>(xmlLength)), xml);
    EXPECT_EQ(size, static_cast<int64_t>(jpeg.size()));

    char *body = nullptr;
    int length = 0;
    char *boundary = nullptr;
    ASSERT_EQ(qv_xml_format_addmap(path.c_str(), "site & plan.jpg", &body, &length, &boundary), QV_OK);
    // Body and boundary are two separate allocations, and the caller frees both; they are copied
    // first so that a failing assertion further down leaks neither.
    const std::string got(body, static_cast<size_t>(length));
    const std::string delimiter(boundary);
    qv_free(body);
    qv_free(boundary);
    // Unlike the 24 letters of qv_xml_make_multipart_boundary, the string returned here includes
    // the two leading dashes, so the expected body below uses it without adding any.
    ASSERT_EQ(delimiter.size(), 26u);
    EXPECT_EQ(delimiter.substr(0, 2), "--");
    EXPECT_TRUE(all_of_set(delimiter.substr(2), "ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << delimiter;
    // The image type is the file's extension as it stands, so a .jpg file is sent as image/jpg and
    // not as image/jpeg.
    EXPECT_EQ(got, delimiter + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) +
                       "\r\n\r\n" + xml + "\r\n" + delimiter + "\r\nContent-Type: image/jpg\r\nContent-Length: " +
                       std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n" + delimiter + "--\r\n");
}

TEST_F(MapFiles, PicturesThatCannotBeSent) {
    // The files without a usable extension do exist and have content, so only their names can be
    // the reason for refusing them.
    put("empty.jpg", "");
    put("site", "x");
    put("site.", "x");
    fs::create_directory(folder_ + "/folder.jpg");
    struct Case {
        std::string path;
        QV_Status status;
        std::string logged;
    };
    // A bad name, a path that is no readable file and an empty picture are told apart by status.
    // The empty file gets past the checks of name and file information and fails only when a
    // buffer of 0 bytes is asked for, hence the out of memory status.
    const Case cases[] = {
        // The dot of the folder name is no file type.
        {folder_ + "/site", QV_BAD_PARAMETER, "doesn't have extension/file type"},
        {folder_ + "/site.", QV_BAD_PARAMETER, "doesn't have extension/file type"},
        {folder_ + "/missing.jpg", QV_SYSTEM_ERROR, "getting info for file " + folder_ + "/missing.jpg"},
        {folder_ + "/folder.jpg", QV_SYSTEM_ERROR, "getting info for file"},
        {folder_ + "/empty.jpg", QV_OUT_OF_MEMORY, "qv_xml_format_addmap: bad malloc size 0"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // Any value other than null will do, as it is not dereferenced: the checks below then show
        // that a failing call sets both pointers to null itself.
        char *body = reinterpret_cast<char *>(1);
        char *boundary = reinterpret_cast<char *>(1);
        int length = 0;
        EXPECT_EQ(qv_xml_format_addmap(c.path.c_str(), "map.jpg", &body, &length, &boundary), c.status) << c.path;
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(boundary, nullptr);
        EXPECT_TRUE(log.contains(c.logged)) << c.path;
    }
    LogCapture log;
    char part[QV_XML_ADDMAP_SIZE];
    int xmlLength = 0;
    // The name of 1100 characters does not fit the part's buffer. The null size pointer is not
    // what is refused here, as the log speaks of the buffer; the null path in the next call is.
    EXPECT_EQ(qv_xml_build_addmap(nullptr, &xmlLength, part, (folder_ + "/empty.jpg").c_str(),
                                  std::string(1100, 'n').c_str()),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_build_addmap: sizeXml too small"));
    EXPECT_EQ(qv_xml_build_addmap(nullptr, &xmlLength, part, nullptr, "a"), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_build_addmap: NULL Parameter"));
}

TEST_F(MapFiles, BodiesThroughTheClient) {
    // Ends a hanging exchange after 30 seconds.
    Watchdog watchdog{30000, "message bodies through the client"};
    qvtest::TestServer server;
    server.route("/addMap.xml", qvtest::HttpReply::xml("<ok/>"));
    // Answers with status 400 and a refusal, which makes the client report a failure in the second
    // half of the test.
    server.route("/setHaldenAdminInfo.xml", qvtest::HttpReply::commandStatus(400, "Bad Request", 9, "refused", ""));
    QV_HttpdClient *client = nullptr;
    ASSERT_EQ(qv_httpd_client_create(&client, "127.0.0.1", server.port(), nullptr, nullptr, 0, 0, QV_LANG_EN_US),
              QV_OK);

    // The map upload: multipart/mixed, announced with the boundary as the body's delimiter lines carry it.
    const std::string path = put("site.jpg", qvtest::read_fixture("jpeg/grey_40x30.jpg"));
    char *body = nullptr;
    int length = 0;
    char *boundary = nullptr;
    ASSERT_EQ(qv_xml_format_addmap(path.c_str(), "site.jpg", &body, &length, &boundary), QV_OK);
    QV_HttpdClient_Response *response = nullptr;
    EXPECT_EQ(qv_httpd_client_send_xml_sync(client, "/addMap.xml", body, length, QV_XML_ADDMAP_CONTENT_TYPE, boundary,
                                            5000, &response, 0, 0),
              QV_OK);
    qv_httpd_client_response_free(&response);
    // Taken from the server's log, so the checks are on what arrived and not on what the client
    // meant to send.
    const auto posted = server.requests("/addMap.xml");
    ASSERT_EQ(posted.size(), 1u);
    // The boundary goes into the header exactly as qv_xml_format_addmap returned it, with its
    // leading dashes.
    EXPECT_EQ(posted[0].header("Content-Type"), std::string("multipart/mixed; boundary=\"") + boundary + "\"");
    EXPECT_EQ(posted[0].body, std::string(body, static_cast<size_t>(length)));
    qv_free(body);
    qv_free(boundary);

    // A refused DVR administration body never reaches the log, neither plain nor enciphered.
    _qv_system_config *rec = nullptr;
    ASSERT_EQ(qv_system_config_init(&rec), QV_OK);
    qv_system_config_set_dvr_admin_user(rec, "dvr-operator");
    qv_system_config_set_dvr_admin_password(rec, "n0t-in-the-log");
    char dvr[4096];
    ASSERT_EQ(qv_xml_format_halden_admin_info(rec, dvr, sizeof dvr, &length), QV_OK);
    // The record can go before the body is sent, because the formatted text lies in the local
    // buffer.
    qv_system_config_finish(&rec);
    LogCapture log;
    // The null content type and boundary are for a body that is plain XML and not multipart.
    EXPECT_EQ(qv_httpd_client_send_xml_sync(client, "/setHaldenAdminInfo.xml", dvr, length, nullptr, nullptr, 5000,
                                            &response, 0, 0),
              QV_EXTERNAL_ERROR);
    qv_httpd_client_response_free(&response);
    // The failure is still logged, with this note in place of the body.
    EXPECT_TRUE(log.contains("(not logged)"));
    // The password is taken as it stands in the body, still escaped, since a logged body would
    // show it in that form.
    const std::string cipher = element(dvr, "password");
    for (const std::string &line : log.lines()) {
        EXPECT_EQ(line.find(cipher), std::string::npos) << line;
        // The opening tag is looked for as well, so a body logged only in part, cut off before the
        // password, would also be noticed.
        EXPECT_EQ(line.find("<haldenAdminInfo"), std::string::npos) << line;
    }
    qv_httpd_client_delete(&client);
}
