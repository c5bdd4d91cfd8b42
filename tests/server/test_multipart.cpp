// Picture replies: the multipart split, its bounds against the body, and the picture message.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "LogCapture.h"
#include "TestServer.h"
#include "domain/Image.h"
#include "server/QVXmlParse.h"

namespace {

// Names are relative to the server fixtures. The JPEG files lie elsewhere, so tests read those
// with read_fixture directly.
std::string fixture(const char *name) {
    return qvtest::read_fixture(std::string("server/") + name);
}

// Owns a QV_Image from construction to the end of the scope, also when an ASSERT leaves the test
// early. Copying is deleted because two copies would finish the same image.
struct Picture {
    QV_Image img;
    Picture() { qv_image_init_real(&img, nullptr, 0, nullptr, 1); }
    ~Picture() { qv_image_finish(&img); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
};

std::string part(const std::string &xml, const std::string &picture, const std::string &kind = "jpeg",
                 const std::string &pictureLength = "") {
    // The body ends with the picture's last byte and has no closing boundary, so a length that is
    // one too large already points past the end. pictureLength replaces the text of the header
    // alone and may bring further header lines with it.
    return "--b\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml +
           "\r\n--b\r\nContent-Type: image/" + kind + "\r\nContent-Length: " +
           (pictureLength.empty() ? std::to_string(picture.size()) : pictureLength) + "\r\n\r\n" + picture;
}

TEST(PictureReply, GoldenMultipartReply) {
    const std::string body = fixture("image_multipart.bin");
    Picture picture;
    QV_Time time{};
    // The outputs start at -1 so that a value the parser did not write shows.
    int camera = -1, scale = -1, type = -1, found = -1;
    ASSERT_EQ(qv_xml_parse_image(body.data(), static_cast<int>(body.size()), &picture.img, &time, &camera, &scale, &type,
                                 &found),
              QV_OK);
    EXPECT_EQ(found, 1);
    // These match the size in the JPEG fixture's file name, so the picture was really decoded.
    EXPECT_EQ(qv_image_get_width(&picture.img), 97);
    EXPECT_EQ(qv_image_get_height(&picture.img), 61);
    EXPECT_EQ(camera, 4);
    EXPECT_EQ(scale, 2);
    EXPECT_EQ(type, QV_XML_IMAGE_TYPE_TRACKED);
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.millisecond, 250);

    // The attachment hands back the JPEG bytes inside the body.
    const std::string jpeg = qvtest::read_fixture("jpeg/scene_97x61.jpg");
    const char *xml = nullptr;
    const char *data = nullptr;
    int xmlLength = 0, dataLength = 0;
    // With a null image the call hands back the raw parts. The pointers lead into body, which has
    // to outlive them.
    ASSERT_EQ(qv_xml_parse_image_attachment(body.data(), static_cast<int>(body.size()), nullptr, &xml, &xmlLength, &data,
                                            &dataLength, &found),
              QV_OK);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::string(xml, 5), "<?xml");
    // The closing tag has 8 characters, so the XML length has to end exactly there, without a line
    // break after it.
    EXPECT_EQ(std::string(xml + xmlLength - 8, 8), "</image>");
    EXPECT_EQ(std::string(data, static_cast<size_t>(dataLength)), jpeg);
}

TEST(PictureReply, PlainXmlAndOtherImageTypes) {
    Picture picture;
    QV_Time time{};
    int camera = -1, scale = -1, type = -1, found = -1;
    const char *plain = "<image><width>1</width></image>";
    EXPECT_EQ(qv_xml_parse_image(plain, static_cast<int>(strlen(plain)), &picture.img, &time, &camera, &scale, &type,
                                 &found),
              QV_OK);
    // A reply without parts is not an error: the status is OK, found is 0, and the camera and the
    // image stay as they were.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(camera, -1);
    EXPECT_EQ(qv_image_get_width(&picture.img), 0);

    LogCapture log;
    const std::string png = fixture("image_multipart_png.bin");
    // Here the parts exist but the picture has a type that cannot be decoded, which is an error,
    // unlike the missing parts above.
    EXPECT_EQ(qv_xml_parse_image(png.data(), static_cast<int>(png.size()), &picture.img, &time, &camera, &scale, &type,
                                 &found),
              1);
    EXPECT_TRUE(log.contains("qv_xml_parse_image: Don't know how to handle image type png"));
    // Nothing asked of the image part: its type does not matter.
    const char *xml = nullptr;
    int xmlLength = 0;
    EXPECT_EQ(qv_xml_parse_image_attachment(png.data(), static_cast<int>(png.size()), nullptr, &xml, &xmlLength, nullptr,
                                            nullptr, &found),
              QV_OK);
    EXPECT_EQ(found, 1);
}

TEST(PictureReply, SplitNeverReachesOutsideTheBody) {
    const std::string xml = "<?xml version='1.0'?><image/>";
    // Filler bytes will do, as the split does not decode the picture.
    const std::string jpeg(100, 'J');
    struct Case {
        const char *what;
        std::string body;
        QV_Status status;
        int found;
        const char *logged;
    };
    // The picture has 100 bytes, so a length of 101 passes the end by one. 2147483647 is the
    // largest 32-bit int and would overflow when added to an offset, and 99999999999 does not fit
    // such an int at all. The cases with an XML length of 2 get past the XML part, so that the
    // image header is what fails.
    const Case cases[] = {
        {"well formed", part(xml, jpeg), QV_OK, 1, nullptr},
        {"image length one past the end", part(xml, jpeg, "jpeg", "101"), 24, 0, "passes the end of the reply"},
        {"image length huge", part(xml, jpeg, "jpeg", "2147483647"), 24, 0, "passes the end of the reply"},
        {"image length overflows", part(xml, jpeg, "jpeg", "99999999999"), 24, 0, "Bad content length"},
        {"image length zero", part(xml, jpeg, "jpeg", "0"), 24, 0, "Bad content length"},
        {"image length negative", part(xml, jpeg, "jpeg", "-5"), 24, 0, "Bad content length"},
        {"XML length past the end", "--b\r\nContent-Length: 100000\r\n\r\n" + xml, 24, 0, "does not fit the reply"},
        {"XML length negative", "--b\r\nContent-Length: -3\r\n\r\n" + xml, 24, 0, "does not fit the reply"},
        {"no image type terminator", "--b\r\nContent-Length: 2\r\n\r\n" + xml + "Content-Type: image/jpeg", 24, 0,
         "Didn't find terminator to image type header"},
        {"no image length", "--b\r\nContent-Length: 2\r\n\r\n" + xml + "Content-Type: image/jpeg\r\n\r\nJJ", 24, 0,
         "Didn't find Content-Length header"},
        {"header end too far", part(xml, jpeg, "jpeg", "100\r\nX-Padding: " + std::string(60, 'p')), 24, 0,
         "End of image header not found"},
        {"image type too long", part(xml, jpeg, std::string(40, 't')), 1, 0, "Image type length > imageTypeLen"},
        {"no XML part", "--b\r\nContent-Length: 3\r\n\r\nabc", 1, 0, "no XML part"},
        {"no lengths at all", "--b\r\n" + xml, QV_OK, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture per case keeps a message from an earlier case from satisfying this one.
        LogCapture log;
        // A copy of exactly the body's bytes, so that any read past it is caught by the sanitizers.
        std::unique_ptr<char[]> copy(new char[c.body.size()]);
        memcpy(copy.get(), c.body.data(), c.body.size());
        const char *end = copy.get() + c.body.size();
        const char *xmlStart = nullptr, *image = nullptr;
        int xmlLength = -1, imageLength = -1, found = -1;
        // With 32 bytes, the case whose type has 40 letters does not fit, while jpeg does.
        char type[32];
        EXPECT_EQ(qv_xml_parse_multipart_xml_part(copy.get(), static_cast<int>(c.body.size()), &xmlStart, &xmlLength,
                                                  &image, &imageLength, type, sizeof type, &found),
                  c.status);
        EXPECT_EQ(found, c.found);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        // This holds as well for the reply without lengths, where found is 0 but an XML range is
        // still returned.
        if (c.status == QV_OK) {
            EXPECT_GE(xmlStart, copy.get());
            EXPECT_LE(xmlStart + xmlLength, end);
        }
        if (found == 1) {
            EXPECT_STREQ(type, "jpeg");
            EXPECT_EQ(std::string(image, static_cast<size_t>(imageLength)), jpeg);
        } else {
            // A split without a picture, failed or not, leaves no half result: the length went in
            // as -1 and must come back as 0.
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(imageLength, 0);
        }
    }
}

TEST(PictureReply, PictureDescriptionFailures) {
    const std::string jpeg = qvtest::read_fixture("jpeg/grey_40x30.jpg");
    // The elements a description needs apart from the image type, which the cases then vary.
    const std::string good = "<width>40</width><height>30</height><cameraNum>2</cameraNum>"
                             "<timecode>2024-01-01T00:00:00.000</timecode>";
    struct Case {
        std::string xml;
        QV_Status status;
        int scale;
        int type;
        const char *logged;
    };
    // Without a scaling attribute the scale is 1, and 1/4 gives 4. A zero after the slash is
    // refused like a wrong separator. The -1 values in the failing rows are fillers and are not
    // compared.
    const Case cases[] = {
        {"<?xml version='1.0'?><image>" + good + "<imageType>input</imageType></image>", QV_OK, 1,
         QV_XML_IMAGE_TYPE_INPUT, nullptr},
        {"<?xml version='1.0'?><image>" + good + "<imageType scaling='1/4'>foreground</imageType></image>", QV_OK, 4,
         QV_XML_IMAGE_TYPE_FOREGROUND, nullptr},
        {"<?xml version='1.0'?><image>" + good + "<imageType scaling='1:4'>input</imageType></image>", 1, -1, -1,
         "Unrecognized format for scaling attribute (1:4)"},
        {"<?xml version='1.0'?><image>" + good + "<imageType scaling='1/0'>input</imageType></image>", 1, -1, -1,
         "Unrecognized format for scaling attribute (1/0)"},
        {"<?xml version='1.0'?><image>" + good + "<imageType>thermal</imageType></image>", 1, -1, -1,
         "Unrecognized value thermal for imageType"},
        {"<?xml version='1.0'?><image>" + good + "<imageType/></image>", 1, -1, -1,
         "Unable get content of imageType node"},
        {"<?xml version='1.0'?><image>" + good + "</image>", 1, -1, -1, "No imageType XML element"},
        {"<?xml version='1.0'?><image><width>40</width><imageType>input</imageType></image>", 1, -1, -1,
         "Failed to parse image XML: Failed finding height node in image"},
        {"<?xml version='1.0'?><picture/>", 1, -1, -1, "No image XML element"},
        {"<?xml version='1.0'?><image>", 1, -1, -1, "Failed to parse image XML"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        LogCapture log;
        const std::string body = part(c.xml, jpeg);
        Picture picture;
        QV_Time time{};
        int camera = -1, scale = -1, type = -1, found = -1;
        // The multipart body is well formed in each case, so a failure comes from the description
        // alone.
        EXPECT_EQ(qv_xml_parse_image(body.data(), static_cast<int>(body.size()), &picture.img, &time, &camera, &scale,
                                     &type, &found),
                  c.status);
        EXPECT_EQ(found, 1);
        // The picture is there even when the description is refused, so a caller has to go by the
        // status and not by whether the image has a size.
        EXPECT_EQ(qv_image_get_width(&picture.img), 40);
        if (c.status == QV_OK) {
            EXPECT_EQ(scale, c.scale);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(camera, 2);
        } else {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

}  // namespace

// A hostile picture part (a header of 16384x16384, or 704 scans) is refused at once by the
// picture limits, named as a part of a reply, and leaves the image without pixels.
TEST(PictureReply, HostilePicturePartsAreRefused) {
    for (const char *name : {"jpeg/header_16384_progressive.jpg", "jpeg/scans_704_grey.jpg"}) {
        SCOPED_TRACE(name);
        // The XML is well formed, so the refusal has to come from the picture.
        const std::string body = part("<?xml version=\"1.0\"?><image/>", qvtest::read_fixture(name));
        Picture picture;
        const char *xml = nullptr;
        int xmlLength = 0, found = -1;
        LogCapture log;
        // Unlike the split test, this call passes an image, so the picture part is to be decoded
        // into it and the picture limits apply.
        EXPECT_EQ(qv_xml_parse_image_attachment(body.data(), static_cast<int>(body.size()), &picture.img, &xml,
                                                &xmlLength, nullptr, nullptr, &found),
                  QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("camera picture from a picture part of a reply refused: "));
        EXPECT_EQ(picture.img.data, nullptr);
    }
}
