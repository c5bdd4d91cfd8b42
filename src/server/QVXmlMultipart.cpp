// Picture replies: the split of a multipart body into its XML and image parts, and the picture message.
#include <cstring>
#include <new>

#include "config/XmlTools.h"
#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "runtime/QVAscii.h"
#include "runtime/QVNumberText.h"
#include "server/QVXmlParse.h"
#include "server/ServerInternal.h"

namespace {

// The literals include their closing NUL, so a position right behind a match is found with sizeof
// minus 1.
constexpr char kImageType[] = "Content-Type: image/";
constexpr char kContentLength[] = "Content-Length:";
// The empty line that ends the image part's header starts this close to its length.
constexpr int kHeaderEndReach = 50;
// Longest image type a caller's buffer is asked to hold here.
constexpr int kTypeSize = 32;

// "%d" within [p, end): blanks, an optional sign, digits. False when there is no number or it does not fit.
bool read_int(const char *p, const char *end, int *value) {
    while (p < end && qv_ascii_isspace(static_cast<unsigned char>(*p))) ++p;
    // Either sign is consumed here, but only a minus is remembered. Digits must follow at once, so
    // "-" alone or "+ 5" is refused.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    long long number = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
        // Stopping inside the loop keeps the sum far from overflow, however many digits follow.
        // The bound is one above the largest int so that -2147483648 still passes; the same digits
        // without a minus are refused by the check after the sign is applied.
        if (number > 2147483648LL) return false;
    }
    if (negative) number = -number;
    if (number > 2147483647LL) return false;
    *value = static_cast<int>(number);
    return true;
}

// Reads the fields of the image element into the caller's variables as it goes, so after a failure
// some of them may already be set. The node helpers put their reason into error; a missing
// imageType or one without text is told through failure instead, and an unknown value is logged on
// the spot. The caller logs whichever it gets.
QV_Status read_picture_xml(_xmlNode *image, QV_Time *time, int *cameraNum, int *scale, int *imageType,
                           QV_String *error, const char **failure) {
    int width = 0;
    int height = 0;
    // The size is required but not used: the decoded picture carries its own.
    if (qv_xml_get_node_int(image, "width", &width, QV_TRUE, error) != QV_OK ||
        qv_xml_get_node_int(image, "height", &height, QV_TRUE, error) != QV_OK ||
        qv_xml_get_node_int(image, "cameraNum", cameraNum, QV_TRUE, error) != QV_OK ||
        qv_xml_get_node_timestamp(image, "timecode", time, error) != QV_OK)
        return QV_BAD_PARAMETER;
    // The element must be there even when the caller does not ask for the type, because the
    // scaling attribute is read from it.
    _xmlNode *type = qv_xml_find_child(image, "imageType");
    if (type == nullptr) {
        *failure = "No imageType XML element";
        return QV_BAD_PARAMETER;
    }
    // With a null imageType the element's text is not looked at, so an unknown value fails only
    // callers that want the type.
    if (imageType != nullptr) {
        const char *text = qv_xml_get_text(type);
        if (text == nullptr) {
            *failure = "Unable get content of imageType node";
            return QV_BAD_PARAMETER;
        }
        if (strcmp(text, "input") == 0) {
            *imageType = QV_XML_IMAGE_TYPE_INPUT;
        } else if (strcmp(text, "foreground") == 0) {
            *imageType = QV_XML_IMAGE_TYPE_FOREGROUND;
        } else if (strcmp(text, "tracked") == 0) {
            *imageType = QV_XML_IMAGE_TYPE_TRACKED;
        } else {
            QV_ERROR_AT("Unrecognized value %s for imageType", text);
            return QV_BAD_PARAMETER;
        }
    }
    *scale = 1;
    // The attribute is optional and the scale stays 1 without it. With "1/4" the first number ends
    // at the slash, the second is read from behind it, and the scale becomes 4.
    const char *scaling = qv_xml_find_attr_content(type, "scaling", nullptr);
    if (scaling != nullptr) {
        int numerator = 0;
        int divisor = 0;
        const char *end = nullptr;
        const char *slash = nullptr;
        // A divisor of 0 or less would be divided by later: refused like any other form.
        if (qv_text_to_int(scaling, 10, &numerator, &slash) != 0 || *slash != '/' ||
            qv_text_to_int(slash + 1, 10, &divisor, &end) != 0 || divisor < 1) {
            QV_ERROR_AT("Unrecognized format for scaling attribute (%s)", scaling);
            return QV_BAD_PARAMETER;
        }
        *scale = divisor;
    }
    return QV_OK;
}

}  // namespace

// Walks forward through the headers of the image part: the image type, then the length, then the
// empty line, behind which the data begins. A text without an image type header is not an error:
// it gives QV_OK with no image found. Once that header is seen, everything after it must be
// complete. The data pointer handed back points into text, so it lasts only as long as the
// caller's buffer.
QV_Status qv_xml_parse_image_part_header(const char *text, int *imageFound, char *imageType, int imageTypeSize,
                                         const char **dataStart, int *dataLength, int textLength) {
    // Cleared ahead of the argument check, so that a refused call also reports no image.
    if (imageFound != nullptr) *imageFound = 0;
    if (text == nullptr || dataStart == nullptr || dataLength == nullptr || textLength < 0 ||
        (imageType != nullptr && imageTypeSize <= 0)) {
        QV_NULL_PARAMETER("qv_xml_parse_image_part_header");
        return QV_BAD_PARAMETER;
    }
    *dataStart = nullptr;
    *dataLength = 0;
    if (imageType != nullptr) imageType[0] = '\0';
    const char *end = text + textLength;
    const char *header = qv_server_find_bytes(text, end, kImageType);
    if (header == nullptr) return QV_OK;
    const char *type = header + sizeof kImageType - 1;
    const char *typeEnd = type;
    while (typeEnd < end && *typeEnd != '\r' && *typeEnd != '\n') ++typeEnd;
    // Reaching the end means the header line was cut off, and an immediate line end means the type
    // is empty.
    if (typeEnd == end || typeEnd == type) {
        QV_ERROR_AT("Didn't find terminator to image type header");
        return QV_NOT_FOUND;
    }
    if (imageType != nullptr) {
        // One byte is kept for the NUL: "jpeg" needs a buffer of at least 5.
        if (typeEnd - type >= imageTypeSize) {
            QV_ERROR_AT("Image type length > imageTypeLen");
            return QV_BAD_PARAMETER;
        }
        memcpy(imageType, type, static_cast<size_t>(typeEnd - type));
        imageType[typeEnd - type] = '\0';
    }
    // The search starts behind the type, so the length header has to follow the type header within
    // the part.
    const char *length = qv_server_find_bytes(typeEnd, end, kContentLength);
    if (length == nullptr) {
        QV_ERROR_AT("Didn't find Content-Length header");
        return QV_NOT_FOUND;
    }
    const char *lengthText = length + sizeof kContentLength - 1;
    int bytes = 0;
    // An image of zero bytes is refused like an unreadable length.
    if (!read_int(lengthText, end, &bytes) || bytes <= 0) {
        QV_ERROR_AT("Bad content length");
        return QV_NOT_FOUND;
    }
    // The window is 54 bytes: the empty line may start at offset 0 to 49 from the length text and
    // takes 4 bytes itself. The remaining distance is compared first, so the pointer is not moved
    // past the end of a short reply. A match at offset 50 still lies in the window and is refused
    // below.
    const char *reach = end - lengthText > kHeaderEndReach + 4 ? lengthText + kHeaderEndReach + 4 : end;
    const char *headerEnd = qv_server_find_bytes(lengthText, reach, "\r\n\r\n");
    if (headerEnd == nullptr || headerEnd - lengthText >= kHeaderEndReach) {
        QV_ERROR_AT("End of image header not found");
        return QV_NOT_FOUND;
    }
    const char *data = headerEnd + 4;
    // The announced length is compared with the bytes really left, so the caller can read the
    // whole range. Bytes behind the image, such as a closing boundary, are allowed.
    if (bytes > end - data) {
        QV_ERROR_AT("Image part of %d bytes passes the end of the reply (%ld bytes left)", bytes,
                    static_cast<long>(end - data));
        return QV_NOT_FOUND;
    }
    *dataStart = data;
    *dataLength = bytes;
    if (imageFound != nullptr) *imageFound = 1;
    return QV_OK;
}

// Splits a reply into pointers into body; nothing is copied or allocated. A body that does not
// begin with two hyphens is taken as plain XML in full. Otherwise the XML is found by its
// declaration and its length by the first length header, and the rest goes to
// qv_xml_parse_image_part_header. A reply without an image succeeds with imageFound 0.
QV_Status qv_xml_parse_multipart_xml_part(const char *body, int length, const char **xmlStart, int *xmlLength,
                                          const char **imageStart, int *imageLength, char *imageType,
                                          int imageTypeSize, int *imageFound) {
    if (body == nullptr || length < 0 || xmlStart == nullptr || xmlLength == nullptr || imageStart == nullptr ||
        imageLength == nullptr || imageFound == nullptr || (imageType != nullptr && imageTypeSize <= 0)) {
        QV_NULL_PARAMETER("qv_xml_parse_multipart_xml_part");
        return QV_BAD_PARAMETER;
    }
    *imageFound = 0;
    *imageStart = nullptr;
    *imageLength = 0;
    if (imageType != nullptr) imageType[0] = '\0';
    // One closing NUL is not counted as part of the reply, so it does not reach the XML parser.
    const int used = length > 0 && body[length - 1] == '\0' ? length - 1 : length;
    const char *end = body + used;
    *xmlStart = body;
    *xmlLength = used;
    if (used < 2 || body[0] != '-' || body[1] != '-') return QV_OK;  // all XML

    const char *xml = qv_server_find_bytes(body, end, "<?xml");
    if (xml == nullptr) {
        QV_ERROR_AT("qv_xml_parse_multipart_xml_part: no XML part");
        return QV_BAD_PARAMETER;
    }
    *xmlStart = xml;
    *xmlLength = static_cast<int>(end - xml);
    const char *length_header = qv_server_find_bytes(body, end, kContentLength);
    if (length_header == nullptr) return QV_OK;  // the XML runs to the end, no image
    // This is the colon itself, one byte before the place where the number is read.
    const char *colon = length_header + sizeof kContentLength - 2;
    int xmlBytes = 0;
    // The length must fit both behind the start of the XML and behind the colon, because both are
    // used as starting points below.
    if (!read_int(colon + 1, end, &xmlBytes) || xmlBytes < 0 || xmlBytes > end - xml || xmlBytes > end - colon) {
        QV_ERROR_AT("qv_xml_parse_multipart_xml_part: XML part length does not fit the reply of %d bytes", used);
        return QV_NOT_FOUND;
    }
    *xmlLength = xmlBytes;
    // Counting from the colon skips most of the XML but stops short of its end, so the image
    // header cannot be missed. With "Content-Length: 300" and an empty line directly before the
    // XML, the XML begins 9 bytes behind the colon and ends at 309, while the search begins at
    // 300.
    const char *search = colon + xmlBytes;
    QV_Status status = qv_xml_parse_image_part_header(search, imageFound, imageType, imageTypeSize, imageStart,
                                                      imageLength, static_cast<int>(end - search));
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Adds the picture to the split: decoded into image, as a pointer to the JPEG bytes inside body,
// or both. jpegData and jpegLength must be given together or both be null. The XML range is set
// for replies without a picture too.
QV_Status qv_xml_parse_image_attachment(const char *body, int length, QV_Image *image, const char **xmlStart,
                                        int *xmlLength, const char **jpegData, int *jpegLength, int *imageFound) {
    if (body == nullptr || xmlStart == nullptr || xmlLength == nullptr || imageFound == nullptr ||
        (jpegData == nullptr) != (jpegLength == nullptr)) {
        QV_NULL_PARAMETER("qv_xml_parse_image_attachment");
        return QV_BAD_PARAMETER;
    }
    const char *data = nullptr;
    int bytes = 0;
    char type[kTypeSize];
    QV_Status status =
        qv_xml_parse_multipart_xml_part(body, length, xmlStart, xmlLength, &data, &bytes, type, sizeof type, imageFound);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // A caller that wants neither form gets no check of the image type, so a picture of another
    // type does not fail it.
    if (!*imageFound || (image == nullptr && jpegData == nullptr)) return QV_OK;
    if (strcmp(type, "jpeg") != 0) {
        QV_ERROR_AT("qv_xml_parse_image: Don't know how to handle image type %s", type);
        return QV_BAD_PARAMETER;
    }
    if (image != nullptr) {
        status = qv_jpeg_read_picture_from_memory(image, data, bytes, QV_PICTURE_CAMERA, "a picture part of a reply");
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    // Set only after a successful decode, so a picture that fails to decode leaves the caller's
    // pointer and length untouched.
    if (jpegData != nullptr) {
        *jpegData = data;
        *jpegLength = bytes;
    }
    return QV_OK;
}

// Decodes the picture first and reads its description from the XML afterwards. A reply without a
// picture returns QV_OK with imageFound 0 and leaves time, cameraNum, scale and imageType as they
// were. When the XML fails, image is already filled and imageFound is already 1, so the status has
// to be checked before the outputs are used.
QV_Status qv_xml_parse_image(const char *body, int length, QV_Image *image, QV_Time *time, int *cameraNum,
                             int *scale, int *imageType, int *imageFound) {
    if (body == nullptr || length < 0 || image == nullptr || time == nullptr || cameraNum == nullptr ||
        scale == nullptr || imageFound == nullptr) {
        QV_NULL_PARAMETER("qv_xml_parse_image");
        return QV_BAD_PARAMETER;
    }
    *imageFound = 0;
    const char *xml = nullptr;
    int xmlLength = 0;
    QV_Status status = qv_xml_parse_image_attachment(body, length, image, &xml, &xmlLength, nullptr, nullptr, imageFound);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (!*imageFound) return QV_OK;
    // The guard and the holder clean up on each return, and a failed allocation becomes a status
    // instead of leaving the function as an exception.
    try {
        QV_StringHolder error;
        const char *failure = nullptr;
        QV_XmlDocGuard doc(qv_xml_parse_memory(xml, xmlLength, QV_FALSE, QV_FALSE));
        if (doc.get() == nullptr) {
            qv_log(QV_LOG_ERROR, "Failed to parse image XML: %s", "");
            qv_xml_report_parse_error(xml, xmlLength, QV_FALSE);
            return QV_BAD_PARAMETER;
        }
        _xmlNode *picture = qv_xml_find_node(qv_xml_doc_root(doc.get()), "image");
        if (picture == nullptr) {
            failure = "No image XML element";
            status = QV_BAD_PARAMETER;
        } else {
            status = read_picture_xml(picture, time, cameraNum, scale, imageType, error.get(), &failure);
        }
        if (status != QV_OK) {
            // Only the failures the helpers do not describe themselves have this text.
            if (failure != nullptr) QV_ERROR_AT("%s", failure);
            qv_log(QV_LOG_ERROR, "Failed to parse image XML: %s", error.text());
        }
        return status;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}
