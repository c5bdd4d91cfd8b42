// JPEG decoding and encoding, the memory destination's growth, and the per-image JPEG cache.
// Decoded pixels are compared with djpeg and encoded files with cjpeg (libjpeg-turbo-progs).
#include <gtest/gtest.h>

#include <cstring>

#include <jpeglib.h>

#include "ImageTestSupport.h"
#include "LogCapture.h"
#include "domain/ImageFunc.h"
#include "domain/ImageJpeg.h"
#include "domain/JpegIO.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVProfile.h"

#include <cstdlib>
#include <unistd.h>

using imgtest::Image;

namespace {

// Goes through the entry point that applies the camera picture limit and names its source
// "memory", so the refusal texts expected below start with "camera picture from memory". The
// vector supplies the exact byte count.
QV_Status decode(QV_Image *img, const std::vector<unsigned char> &bytes) {
    return qv_jpeg_read_from_memory(img, bytes.data(), static_cast<int>(bytes.size()));
}

// Encodes into a fresh buffer.
std::vector<unsigned char> encode(const QV_Image *img, int quality) {
    // A null buffer with capacity 0 makes the encoder allocate for itself. On failure out stays
    // empty, which callers notice through their size checks or through a later decode.
    void *buffer = nullptr;
    int bytes = 0;
    int capacity = 0;
    std::vector<unsigned char> out;
    if (qv_jpeg_store_in_memory(img, &buffer, &bytes, &capacity, quality, 0) == QV_OK) {
        auto *p = static_cast<unsigned char *>(buffer);
        out.assign(p, p + bytes);
    }
    // Whatever the encoder put into buffer belongs to this function, so it is released on both
    // paths, after the bytes have been copied to out.
    qv_free(buffer);
    return out;
}

// Runs djpeg on the file and parses its PNM output (djpeg ends with status 2 after a warning).
bool djpeg(const std::string &path, imgtest::Pnm *pnm) {
    // The result of run_capture is not looked at, because a truncated picture ends with a nonzero
    // status and still yields usable pixels. Success is decided by whether the output parses as
    // PNM.
    std::vector<unsigned char> out;
    imgtest::run_capture("djpeg -pnm '" + path + "' 2>/dev/null", &out);
    return imgtest::parse_pnm(out, pnm);
}

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body;
// inside a helper it would leave the helper and the test would go on. The do/while makes it one
// statement that takes a semicolon.
#define REQUIRE_TOOL(name)                                                  \
    do {                                                                    \
        if (!imgtest::have_tool(name)) GTEST_SKIP() << name " is not installed"; \
    } while (0)

// A segment of the JPEG stream: its marker and its payload (after the length).
struct Segment {
    // The second byte of the marker, without the leading 0xFF: 0xDB for quantization tables, 0xC0
    // for a baseline frame.
    int marker;
    std::vector<unsigned char> payload;
};

// The marker segments up to the start of scan.
std::vector<Segment> segments(const std::vector<unsigned char> &jpeg) {
    // Starts behind the two-byte start-of-image marker, which has no length field. A length counts
    // its own two bytes but not the marker: with length 67 the payload is the 65 bytes from pos +
    // 4 up to pos + 69, and the next marker is at pos + 69.
    std::vector<Segment> out;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const int marker = jpeg[pos + 1];
        const size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        // A segment that claims more bytes than are left is dropped and ends the walk, so the
        // iterators below stay inside the vector.
        if (pos + 2 + length > jpeg.size()) break;
        out.push_back({marker, std::vector<unsigned char>(jpeg.begin() + static_cast<long>(pos + 4),
                                                          jpeg.begin() + static_cast<long>(pos + 2 + length))});
        // Entropy-coded data without a length field follows the scan header, so the walk cannot go
        // on. The scan header itself has already been added and is the last element.
        if (marker == 0xDA) break;
        pos += 2 + length;
    }
    return out;
}

// The picture without its Huffman table segments.
std::vector<unsigned char> without_huffman_tables(const std::vector<unsigned char> &jpeg) {
    // Keeps the start-of-image marker, then copies segment by segment. The input has to be a
    // complete JPEG, such as encode() gives, since the segment lengths are taken as they are.
    std::vector<unsigned char> out(jpeg.begin(), jpeg.begin() + 2);
    size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const int marker = jpeg[pos + 1];
        const size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        // From the start of scan on, everything is copied unchanged up to the end of the file. The
        // coded data therefore still needs the tables that were left out, which is what the motion
        // frame test relies on.
        if (marker == 0xDA) {
            out.insert(out.end(), jpeg.begin() + static_cast<long>(pos), jpeg.end());
            break;
        }
        // 0xC4 is the marker that defines Huffman tables. One such segment may hold several
        // tables, and they all go with it.
        if (marker != 0xC4)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(pos), jpeg.begin() + static_cast<long>(pos + 2 + length));
        pos += 2 + length;
    }
    return out;
}

// A CMYK picture made with libjpeg itself.
std::vector<unsigned char> cmyk_jpeg() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a fatal libjpeg error, so no failure path is
    // needed here. It has to be in place before jpeg_create_compress, which may already report
    // errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the output with malloc and enlarges it as
    // needed. The two variables have their final values after jpeg_finish_compress, so they are
    // not read earlier.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 4;
    // Has to be set before jpeg_set_defaults, which chooses the colour space of the file from it.
    // CMYK input stays CMYK, so the file has the four components that the decoder is expected to
    // refuse.
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One row of 16 pixels with 4 bytes each, holding 0, 4, 8 up to 252. The same row is written
    // for all 16 lines; jpeg_write_scanlines advances next_scanline, which ends the loop.
    unsigned char row[16 * 4];
    for (int i = 0; i < 64; ++i) row[i] = static_cast<unsigned char>(i * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> out(buffer, buffer + size);
    // The memory came from libjpeg's malloc and not from qv_malloc, so it goes back through free,
    // after the vector has copied it.
    free(buffer);
    return out;
}

// The picture with its frame header claiming another size.
std::vector<unsigned char> with_size(std::vector<unsigned char> jpeg, int width, int height) {
    // Takes the vector by value, so the caller's picture keeps its real size. The bound pos + 9
    // keeps the last byte written, pos + 8, inside the data.
    for (size_t pos = 2; pos + 9 < jpeg.size();) {
        const int marker = jpeg[pos + 1];
        const size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        // Baseline and progressive frame headers share one layout: marker, length, one precision
        // byte, then height before width, each with the high byte first. 65000 is 0xFDE8 and is
        // stored as 0xFD, 0xE8. A picture without either header comes back unchanged.
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[pos + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[pos + 6] = static_cast<unsigned char>(height);
            jpeg[pos + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[pos + 8] = static_cast<unsigned char>(width);
            break;
        }
        pos += 2 + length;
    }
    return jpeg;
}

}  // namespace

TEST(JpegDecode, PixelsEqualDjpeg) {
    REQUIRE_TOOL("djpeg");
    // The fixtures cover a plain colour scene, a progressive file, one with restart markers and
    // full colour resolution, and a one-channel file, which has to stay at one channel and not be
    // widened to RGB.
    struct Case {
        const char *file;
        int width, height, channels;
        QV_ImageColorModel model;
    } cases[] = {
        {"scene_97x61.jpg", 97, 61, 3, QV_COLOR_MODEL_RGB},
        {"progressive_64x48.jpg", 64, 48, 3, QV_COLOR_MODEL_RGB},
        {"restart_444_64x48.jpg", 64, 48, 3, QV_COLOR_MODEL_RGB},
        {"grey_40x30.jpg", 40, 30, 1, QV_COLOR_MODEL_GREY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = imgtest::fixture(c.file);
        imgtest::Pnm reference;
        ASSERT_TRUE(djpeg(path, &reference));
        // The same picture is read from memory and from the file, each into a fresh image, so both
        // readers are held to the one djpeg reference.
        for (bool fromFile : {false, true}) {
            Image img;
            if (fromFile)
                ASSERT_EQ(qv_read_jpeg(&img, path.c_str()), QV_OK);
            else
                ASSERT_EQ(decode(&img, imgtest::read_file(path)), QV_OK);
            EXPECT_EQ(qv_image_get_width(&img), c.width);
            EXPECT_EQ(qv_image_get_height(&img), c.height);
            EXPECT_EQ(qv_image_get_nchannels(&img), c.channels);
            EXPECT_EQ(qv_image_get_colormodel(&img), c.model);
            EXPECT_EQ(reference.channels, c.channels);
            // Equality is exact, without tolerance, so another choice of inverse transform or
            // chroma upsampling in the decoder would show up here. Comparing inside EXPECT_TRUE
            // keeps a failure from printing both pixel arrays.
            EXPECT_TRUE(imgtest::pixels_of(&img) == reference.pixels);
        }
        // The size can be read without decoding into an image; width is put first and height
        // second.
        int size[2] = {0, 0};
        const std::vector<unsigned char> bytes = imgtest::read_file(path);
        ASSERT_EQ(qv_jpeg_read_size_from_memory(bytes.data(), static_cast<int>(bytes.size()), size), QV_OK);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);
    }
}

TEST(JpegDecode, TheImageTakesTheDecodersShapeAndModel) {
    const std::vector<unsigned char> grey = imgtest::read_file(imgtest::fixture("grey_40x30.jpg"));
    const std::vector<unsigned char> colour = imgtest::read_file(imgtest::fixture("scene_97x61.jpg"));
    ASSERT_FALSE(grey.empty() || colour.empty()) << "fixtures missing";
    // Same size, other model: the buffer stays and the model follows the output.
    Image bgr(97, 61, QV_COLOR_MODEL_BGR);
    // Remembered before the decode, so that a reallocation for a picture of the same size and
    // channel count would be seen below.
    unsigned char *buffer = bgr->data;
    ASSERT_EQ(decode(&bgr, colour), QV_OK);
    EXPECT_EQ(bgr->data, buffer);
    EXPECT_EQ(qv_image_get_colormodel(&bgr), QV_COLOR_MODEL_RGB);
    // A one-channel image that calls itself RGB becomes grey.
    Image oneChannel;
    QV_ImageSize size;
    // The image has one channel but is labelled RGB in the next call. The decoded result has to
    // correct the label as well as fill the pixels.
    qv_image_size_init(&size, 40, 30, 1);
    ASSERT_EQ(qv_image_init_real(&oneChannel, &size, QV_COLOR_MODEL_RGB, nullptr, 0), QV_OK);
    ASSERT_EQ(decode(&oneChannel, grey), QV_OK);
    EXPECT_EQ(qv_image_get_colormodel(&oneChannel), QV_COLOR_MODEL_GREY);
    // Another shape: the image is made anew; a planar image of the same size is never written as rows.
    Image planar(97, 62, QV_COLOR_MODEL_YUV420);
    ASSERT_EQ(decode(&planar, colour), QV_OK);
    EXPECT_EQ(qv_image_get_num_planes(&planar), 0);
    // 97 * 3 = 291 bytes: interleaved rows without padding, where the planar image had separate
    // planes.
    EXPECT_EQ(qv_image_get_stride(&planar), 97 * 3);
    // A grey picture encodes again (as RGB) and decodes to the same size.
    const std::vector<unsigned char> again = encode(&oneChannel, 90);
    Image back;
    ASSERT_EQ(decode(&back, again), QV_OK);
    EXPECT_EQ(qv_image_get_width(&back), 40);
    EXPECT_EQ(qv_image_get_nchannels(&back), 3);
}

TEST(JpegDecode, TruncatedPictureEndsFlatWithinItsBuffer) {
    REQUIRE_TOOL("djpeg");
    const std::vector<unsigned char> whole = imgtest::read_file(imgtest::fixture("scene_97x61.jpg"));
    ASSERT_GT(whole.size(), 1000u) << "fixture missing";
    // Exactly the bytes that remain, on the heap, so that a read past them is caught.
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 6 / 10));
    Image img;
    // Data that ends inside the scan is no failure: the image gets its full size from the frame
    // header, and libjpeg fills in what is missing.
    ASSERT_EQ(decode(&img, cut), QV_OK);
    ASSERT_EQ(qv_image_get_width(&img), 97);
    ASSERT_EQ(qv_image_get_height(&img), 61);
    // The last rows are all one colour.
    const unsigned char *first = qv_image_pixel(&img, 0, 60);
    // Rows 52 to 60 lie below the point the remaining data reaches. Each pixel's three bytes are
    // compared with the first pixel of row 60, and the first difference ends the test.
    for (int y = 52; y < 61; ++y)
        for (int x = 0; x < 97; ++x) ASSERT_EQ(memcmp(qv_image_pixel(&img, x, y), first, 3), 0) << x << "," << y;
    // And the pixels are those libjpeg's own file reader gives.
    const std::string path = imgtest::temp_path("cut.jpg");
    ASSERT_TRUE(imgtest::write_file(path, cut));
    imgtest::Pnm reference;
    ASSERT_TRUE(djpeg(path, &reference));
    EXPECT_TRUE(imgtest::pixels_of(&img) == reference.pixels);
    std::remove(path.c_str());
}

TEST(JpegDecode, BadInputIsRefusedWithItsText) {
    const std::vector<unsigned char> whole = imgtest::read_file(imgtest::fixture("scene_97x61.jpg"));
    ASSERT_GT(whole.size(), 1000u) << "fixture missing";
    const std::vector<unsigned char> hello = {'h', 'e', 'l', 'l', 'o'};
    // The 65000x65000 case would need 65000 * 65000 * 3 = 12675000000 bytes, more than 32 bits can
    // hold, so the size check has to calculate in 64 bits. The last case has a segment claiming
    // 0xFFF0 = 65520 bytes in an input of nine.
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *text;
    } cases[] = {
        {"header cut at 100 bytes", std::vector<unsigned char>(whole.begin(), whole.begin() + 100),
         "qv_jpeg_read_from_memory: failed to read JPEG header"},
        {"not a JPEG", hello, "qv_jpeg_read_from_memory: failed to read JPEG header"},
        {"65000x65000 header", with_size(whole, 65000, 65000), "qv_jpeg_read_from_memory: camera picture from memory refused: image too large"},
        {"CMYK", cmyk_jpeg(), "qv_jpeg_read_from_memory: unsupported number of colour components"},
        {"segment longer than the data", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'a', 'b', 'c'},
         "qv_jpeg_read_from_memory: failed to read JPEG header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Starts at 8x8, a size none of these pictures has, so that a refusal after the image was
        // reshaped would show in the width check below.
        Image img(8, 8, QV_COLOR_MODEL_RGB);
        EXPECT_EQ(decode(&img, c.bytes), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.text));
        EXPECT_EQ(qv_image_get_width(&img), 8);  // refused before the image was touched
    }
    LogCapture log;
    Image img;
    // The pointer is good and the length is zero, so it is the length check that refuses this
    // call.
    EXPECT_EQ(qv_jpeg_read_from_memory(&img, whole.data(), 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_jpeg_read_from_memory: bad parameter"));
    int size[2];
    EXPECT_EQ(qv_jpeg_read_size_from_memory(hello.data(), 5, size), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_jpeg_read_size_from_memory(nullptr, 5, size), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_jpeg_read_size_from_memory: bad parameter"));
    EXPECT_EQ(qv_read_jpeg(&img, "/nonexistent/picture.jpg"), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Cannot open JPEG file for reading"));
}

// Lines of the level in the capture.
int lines_at(const LogCapture &log, const char *level) {
    // Counts lines and not occurrences: a line that holds the text twice adds one. The text is
    // matched anywhere in the line.
    int count = 0;
    for (const std::string &line : log.lines())
        if (line.find(level) != std::string::npos) ++count;
    return count;
}

// Hostile pictures (made by tests/fixtures/jpeg/make_hostile.py) are refused before they cost
// their header's size in memory or their scans in time; each refusal is one WARNING naming the
// picture's source; nothing half-decoded is left in the image.
TEST(JpegDecode, HostilePicturesAreRefusedWithOneWarning) {
    // The first file claims 16384 * 16384 * 3 = 805306368 bytes, four times the default limit of
    // 201326592, so its header is enough to refuse it. The other three pass that check and are
    // stopped while their scans are read, when the image already has their shape.
    struct Case {
        const char *file;
        const char *reason;
        bool untouched;  // refused before the image was shaped
    } cases[] = {
        {"header_16384_progressive.jpg", "image too large: 16384x16384 with 3 components passes the limit", true},
        {"scans_704_grey.jpg", "it has more than 500 scans", false},
        {"repeated_scan.jpg", "its scans are inconsistent", false},
        {"corrupt_huffman.jpg", "its data is corrupt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<unsigned char> bytes = imgtest::read_file(imgtest::fixture(c.file));
        ASSERT_GT(bytes.size(), 500u) << "fixture missing";
        LogCapture log;
        // The 8x8 image makes the two outcomes distinct: an early refusal leaves width 8 and its
        // pixels, a late one leaves width 0 and a null data pointer.
        Image img(8, 8, QV_COLOR_MODEL_RGB);
        EXPECT_EQ(qv_jpeg_read_picture_from_memory(&img, bytes.data(), static_cast<int>(bytes.size()),
                                                   QV_PICTURE_CAMERA, "camera 3 of 127.0.0.1:18081"),
                  QV_BAD_PARAMETER);
        // The count guards against a warning for each bad scan or block, which a hostile file
        // could use to flood the log.
        EXPECT_EQ(lines_at(log, "WARNING"), 1);
        EXPECT_TRUE(log.contains("camera picture from camera 3 of 127.0.0.1:18081 refused: " + std::string(c.reason)));
        // Refused before its shape was taken the image is as it was, after it without pixels.
        EXPECT_EQ(img->data != nullptr, c.untouched);
        EXPECT_EQ(img->size.width, c.untouched ? 8 : 0);
    }
}

// What a sound or merely truncated picture gives is no refusal: a cut baseline or progressive
// picture, and padding before the end-of-image marker.
TEST(JpegDecode, TruncationAndTrailingPaddingStayAccepted) {
    // Cuts inside scan data (a cut inside a marker segment is a failure of its own).
    const struct {
        const char *file;
        // A cut of 3 removes the two-byte end-of-image marker and the last byte before it. The
        // larger cuts, 800 and 40, take away a real part of the scan data.
        size_t cuts[2];  // bytes cut off the end
    } pictures[] = {{"scene_97x61.jpg", {800, 3}}, {"progressive_64x48.jpg", {40, 3}}};
    for (const auto &picture : pictures) {
        const char *file = picture.file;
        SCOPED_TRACE(file);
        const std::vector<unsigned char> whole = imgtest::read_file(imgtest::fixture(file));
        ASSERT_GT(whole.size(), 1000u) << "fixture missing";
        for (size_t off : picture.cuts) {
            const size_t cut = whole.size() - off;
            LogCapture log;
            Image img;
            const std::vector<unsigned char> part(whole.begin(), whole.begin() + static_cast<long>(cut));
            EXPECT_EQ(decode(&img, part), QV_OK) << cut;
            // Missing data is accepted silently, unlike a refusal, which writes one WARNING.
            EXPECT_EQ(lines_at(log, "WARNING"), 0);
        }
        // Takes off the end-of-image marker, the last two bytes, and puts three zero bytes and a
        // new marker in its place, so the decoder meets stray bytes between the scan and the end.
        std::vector<unsigned char> padded(whole.begin(), whole.end() - 2);
        padded.insert(padded.end(), {0x00, 0x00, 0x00, 0xFF, 0xD9});
        Image img;
        EXPECT_EQ(decode(&img, padded), QV_OK);
    }
}

// The limits of the two kinds: a picture passes at its exact size and is refused one byte below;
// the profile store can set them, and values that are no limit are left.
TEST(JpegDecode, PictureLimitsOfEachKind) {
    const std::vector<unsigned char> bytes = imgtest::read_file(imgtest::fixture("scene_97x61.jpg"));
    ASSERT_GT(bytes.size(), 1000u) << "fixture missing";
    // The defaults are checked before anything is set. This holds because the test restores both
    // limits at its end.
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_CAMERA), int64_t{8192} * 8192 * 3);
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_MAP), int64_t{8192} * 8192 * 3);
    // The limit counts decoded bytes, width times height times channels, and not the size of the
    // file: 97 * 61 * 3 = 17751.
    const int64_t exact = 97 * 61 * 3;
    ASSERT_EQ(qv_jpeg_set_picture_limit(QV_PICTURE_MAP, exact), QV_OK);
    Image img;
    EXPECT_EQ(qv_jpeg_read_picture_from_memory(&img, bytes.data(), static_cast<int>(bytes.size()), QV_PICTURE_MAP,
                                               "floor-1.jpg"),
              QV_OK);
    // One byte less, 17750, and the same picture is refused, so a size equal to the limit is still
    // allowed.
    ASSERT_EQ(qv_jpeg_set_picture_limit(QV_PICTURE_MAP, exact - 1), QV_OK);
    {
        LogCapture log;
        Image other;
        EXPECT_EQ(qv_jpeg_read_picture_from_memory(&other, bytes.data(), static_cast<int>(bytes.size()),
                                                   QV_PICTURE_MAP, "floor-1.jpg"),
                  QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("map picture from floor-1.jpg refused: image too large"));
        EXPECT_EQ(decode(&other, bytes), QV_OK) << "the camera limit is its own";
    }
    // Zero and an unknown kind are both refused, and the map limit keeps the 17750 set above.
    EXPECT_EQ(qv_jpeg_set_picture_limit(QV_PICTURE_MAP, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_jpeg_set_picture_limit(static_cast<QV_PictureKind>(7), 100), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_MAP), exact - 1);

    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qvjpeglimitsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/profile.ini";
    const char *saved = std::getenv(QV_PROFILE_FILE_VARIABLE);
    // The value is copied because the pointer from getenv may no longer be good once setenv has
    // changed the same variable.
    const std::string savedValue = saved != nullptr ? saved : "";
    // Set before the profile calls below, so that they work on the temporary file.
    setenv(QV_PROFILE_FILE_VARIABLE, file.c_str(), 1);
    const char *root = "Software\\Sentrova\\Configuration";
    // 4096 * 4096 * 3 = 50331648 fits a 32-bit value. The map entry after it is 0, so one load
    // meets a good value and a bad one together.
    ASSERT_EQ(qv_profile_write_dword_at(root, QV_JPEG_LIMITS_SECTION, QV_JPEG_CAMERA_LIMIT_VALUE, 4096 * 4096 * 3), 0);
    ASSERT_EQ(qv_profile_write_dword_at(root, QV_JPEG_LIMITS_SECTION, QV_JPEG_MAP_LIMIT_VALUE, 0), 0);
    {
        LogCapture log;
        // A bad value does not fail the load: it is logged and skipped, the camera limit is taken
        // over, and the map limit stays at 17750.
        EXPECT_EQ(qv_jpeg_load_picture_limits(), QV_OK);
        EXPECT_TRUE(log.contains("MapPictureMaxBytes of 0 is not a picture limit"));
    }
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_CAMERA), int64_t{4096} * 4096 * 3);
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_MAP), exact - 1);
    if (saved != nullptr)
        setenv(QV_PROFILE_FILE_VARIABLE, savedValue.c_str(), 1);
    else
        unsetenv(QV_PROFILE_FILE_VARIABLE);
    // The file has to go first, as rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(pattern);
    // The limits belong to the process and not to an image, so without this reset the later tests
    // would decode under the small ones.
    qv_jpeg_set_picture_limit(QV_PICTURE_CAMERA, QV_JPEG_DEFAULT_PICTURE_LIMIT);
    qv_jpeg_set_picture_limit(QV_PICTURE_MAP, QV_JPEG_DEFAULT_PICTURE_LIMIT);
}

TEST(JpegDecode, MotionFramesWithoutHuffmanTablesUseTheStandardOnes) {
    Image src(48, 32, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    const std::vector<unsigned char> full = encode(&src, 80);  // written with the standard tables
    const std::vector<unsigned char> bare = without_huffman_tables(full);
    // Proves that tables were really removed; otherwise the comparison at the end would say
    // nothing about missing tables.
    ASSERT_LT(bare.size(), full.size());
    const std::string path = imgtest::temp_path("bare.jpg");
    ASSERT_TRUE(imgtest::write_file(path, bare));
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Image frame;
    // Reads from a stream the caller has opened, and the caller closes it afterwards.
    EXPECT_EQ(qv_read_jpeg_abbrev(&frame, file), QV_OK);
    std::fclose(file);
    std::remove(path.c_str());
    Image reference;
    ASSERT_EQ(decode(&reference, full), QV_OK);
    // Both files carry the same coded data, so the pixels have to be identical; one wrong table
    // entry would garble them.
    EXPECT_TRUE(imgtest::pixels_of(&frame) == imgtest::pixels_of(&reference));
}

TEST(JpegEncode, BaselineTablesOfTheQuality) {
    Image src(64, 48, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    struct Case {
        int quality;
        // The first six entries in the zigzag order of the file. At quality 70 libjpeg scales its
        // base values by 200 - 2 * 70 = 60 percent: 16 becomes (16 * 60 + 50) / 100 = 10 and 11
        // becomes 7. At quality 100 the scale is 0 and each entry is raised to the minimum of 1.
        std::vector<int> firstLuminance;
    } cases[] = {{70, {10, 7, 7, 8, 7, 6}}, {100, {1, 1, 1, 1, 1, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quality);
        const std::vector<unsigned char> jpeg = encode(&src, c.quality);
        ASSERT_GT(jpeg.size(), 100u);
        bool sof0 = false;
        std::vector<int> luminance;
        std::vector<int> all;
        for (const Segment &s : segments(jpeg)) {
            // The payload of a baseline frame header is one precision byte, two bytes of height,
            // two of width and the component count, hence the indexes 1 to 5.
            if (s.marker == 0xC0) {
                sof0 = true;
                EXPECT_EQ((s.payload[1] << 8) | s.payload[2], 48);
                EXPECT_EQ((s.payload[3] << 8) | s.payload[4], 64);
                EXPECT_EQ(s.payload[5], 3);
            }
            // 0xC2 would mean a progressive file, which the encoder must not produce.
            EXPECT_NE(s.marker, 0xC2);
            if (s.marker == 0xDB)
                for (size_t pos = 0; pos + 65 <= s.payload.size(); pos += 65) {
                    ASSERT_EQ(s.payload[pos] >> 4, 0);  // 8-bit entries
                    // A table takes 65 bytes, one for precision and number and 64 entries, and a
                    // segment may hold several of them, hence the steps of 65. The low four bits
                    // are the number; libjpeg uses table 0 for luminance.
                    if ((s.payload[pos] & 15) == 0) luminance.assign(s.payload.begin() + static_cast<long>(pos + 1),
                                                                     s.payload.begin() + static_cast<long>(pos + 7));
                    all.insert(all.end(), s.payload.begin() + static_cast<long>(pos + 1),
                               s.payload.begin() + static_cast<long>(pos + 65));
                }
        }
        EXPECT_TRUE(sof0);
        EXPECT_EQ(luminance, c.firstLuminance);
        if (c.quality == 100) {
            // Chrominance tables are included here. An empty list would pass as well, but the
            // luminance check above has already ruled that out.
            EXPECT_EQ(all, std::vector<int>(all.size(), 1));
        }
    }
}

TEST(JpegEncode, MatchesCjpegOrComesClose) {
    REQUIRE_TOOL("cjpeg");
    Image src(97, 61, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    const std::string ppm = imgtest::temp_path("scene.ppm");
    ASSERT_TRUE(imgtest::write_file(ppm, imgtest::make_ppm(&src)));
    std::vector<unsigned char> reference;
    ASSERT_TRUE(imgtest::run_capture("cjpeg -quality 70 -baseline '" + ppm + "'", &reference));
    std::remove(ppm.c_str());
    const std::vector<unsigned char> ours = encode(&src, 70);
    // Identical bytes are the best result. Another libjpeg build may round differently, so
    // otherwise both files are decoded and have to agree to at least 30 dB.
    if (ours != reference) {
        Image a;
        Image b;
        ASSERT_EQ(decode(&a, ours), QV_OK);
        ASSERT_EQ(decode(&b, reference), QV_OK);
        EXPECT_GE(imgtest::psnr(imgtest::pixels_of(&a), imgtest::pixels_of(&b)), 30.0);
    }
    // Other models go through an RGB copy.
    Image bgr;
    ASSERT_EQ(bgr.reset(97, 61, QV_COLOR_MODEL_BGR), QV_OK);
    // Fills the BGR image with the colours of src, row by row: 97 pixels, 291 bytes. The
    // destination and its model come first in the call.
    for (int y = 0; y < 61; ++y)
        qv_image_convert_row(qv_image_row_begin(&bgr, y), QV_COLOR_MODEL_BGR, qv_image_row_begin(&src, y),
                             QV_COLOR_MODEL_RGB, 97, 97 * 3);
    // The colours are equal, so the encoded bytes have to be equal too; swapped red and blue would
    // change them.
    EXPECT_EQ(encode(&bgr, 70), ours);
}

TEST(JpegEncode, RefusalsLeaveTheCallersBuffer) {
    Image src(16, 16, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    Image empty;
    // A JPEG frame header stores the width in 16 bits, so 70000 cannot be written at all. The
    // image itself is valid, and it is libjpeg that refuses when compression starts.
    Image wide(70000, 1, QV_COLOR_MODEL_RGB);  // wider than JPEG allows
    struct Case {
        const char *name;
        const QV_Image *img;
        int quality, capacity;
        const char *text;
    } cases[] = {
        {"quality 0", &src.img, 0, 100, "qv_jpeg_store_in_memory: invalid quality setting"},
        {"quality 101", &src.img, 101, 100, "qv_jpeg_store_in_memory: invalid quality setting"},
        {"negative capacity", &src.img, 70, -1, "qv_jpeg_store_in_memory: bad buffer size"},
        {"empty image", &empty.img, 70, 100, "qv_jpeg_store_in_memory: empty image"},
        {"too wide for JPEG", &wide.img, 70, 100, "qv_jpeg_store_in_memory: start_compress failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Allocated with qv_malloc because the encoder may replace the caller's buffer when it
        // grows. After a refusal it still belongs to the caller, who frees it below.
        void *mine = qv_malloc(100);
        void *buffer = mine;
        // A value other than zero, so the check below shows that a refusal really sets the count
        // to 0.
        int bytes = 7;
        int capacity = c.capacity;
        EXPECT_EQ(qv_jpeg_store_in_memory(c.img, &buffer, &bytes, &capacity, c.quality, 0), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.text));
        EXPECT_EQ(buffer, mine);
        EXPECT_EQ(capacity, c.capacity);
        EXPECT_EQ(bytes, 0);
        qv_free(buffer);
    }
}

TEST(JpegEncode, DestinationGrowsByHalfAndKeepsItsTailFree) {
    Image small(16, 16, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&small);
    Image big(400, 300, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&big);
    // Noise compresses badly, which pushes the file past the 4000 bytes checked below and so
    // forces the growth this test is about.
    for (int i = 0; i < 400 * 300 * 3; i += 7) big->data[i] ^= static_cast<unsigned char>(i * 31);  // noise
    const std::vector<unsigned char> bigReference = encode(&big, 95);
    ASSERT_GT(bigReference.size(), 4000u);

    // A picture that fits: the caller's buffer is offered up to its reserved tail.
    auto *mine = static_cast<unsigned char *>(qv_malloc(4000));
    // A known pattern, so that any write into the reserved tail can be found afterwards.
    memset(mine, 0xAA, 4000);
    void *buffer = mine;
    int bytes = 0;
    int capacity = 4000;
    ASSERT_EQ(qv_jpeg_store_in_memory(&small, &buffer, &bytes, &capacity, 70, 100), QV_OK);
    EXPECT_EQ(buffer, mine);
    EXPECT_EQ(capacity, 4000);
    // The reserve of 100 bytes leaves 4000 - 100 = 3900 for the JPEG, and bytes 3900 to 3999 have
    // to keep the pattern.
    EXPECT_LE(bytes, 3900);
    for (int i = 3900; i < 4000; ++i) ASSERT_EQ(mine[i], 0xAA);

    // One that does not: grown by half each time, the same bytes as without a buffer.
    ASSERT_EQ(qv_jpeg_store_in_memory(&big, &buffer, &bytes, &capacity, 95, 100), QV_OK);
    // Repeats the growth rule to find the expected capacity: 4000, 6000, 9000, 13500 and so on,
    // until the size less the tail of 100 holds the picture.
    int expected = 4000;
    while (expected - 100 < bytes) expected += expected / 2;
    EXPECT_EQ(capacity, expected);
    EXPECT_GE(capacity - bytes, 100);
    EXPECT_TRUE(std::vector<unsigned char>(static_cast<unsigned char *>(buffer),
                                           static_cast<unsigned char *>(buffer) + bytes) == bigReference);
    qv_free(buffer);

    // No buffer: the first is the tail plus 20480 bytes. A buffer no larger than its tail grows first.
    for (int start : {0, 50}) {
        SCOPED_TRACE(start);
        // With 50 bytes the tail of 100 leaves no room at all, and growing by half would give just
        // 75. This start therefore ends at the same size as having no buffer.
        buffer = start > 0 ? qv_malloc(static_cast<size_t>(start)) : nullptr;
        capacity = start;
        ASSERT_EQ(qv_jpeg_store_in_memory(&small, &buffer, &bytes, &capacity, 70, 100), QV_OK);
        EXPECT_EQ(capacity, 100 + QV_JPEG_INITIAL_BUFFER);
        EXPECT_GT(bytes, 0);
        Image back;
        EXPECT_EQ(qv_jpeg_read_from_memory(&back, buffer, bytes), QV_OK);
        EXPECT_EQ(qv_image_get_width(&back), 16);
        qv_free(buffer);
    }
}

TEST(JpegFile, WriteThenReadBack) {
    Image src(33, 21, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    const std::string path = imgtest::temp_path("written.jpg");
    ASSERT_EQ(qv_write_jpeg(&src, path.c_str()), QV_OK);
    // Ties the file writer to the memory encoder: the same quality has to give the same bytes.
    EXPECT_TRUE(imgtest::read_file(path) == encode(&src, QV_JPEG_FILE_QUALITY));
    Image back;
    ASSERT_EQ(qv_read_jpeg(&back, path.c_str()), QV_OK);
    Image fromMemory;
    ASSERT_EQ(decode(&fromMemory, imgtest::read_file(path)), QV_OK);
    EXPECT_EQ(qv_image_get_width(&back), 33);
    // Compared with a decode of the same file and not with src, because JPEG is lossy.
    EXPECT_TRUE(imgtest::pixels_of(&back) == imgtest::pixels_of(&fromMemory));
    std::remove(path.c_str());

    LogCapture log;
    EXPECT_EQ(qv_write_jpeg(&src, "/nonexistent/folder/out.jpg"), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("cannot open JPEG file for writing: '/nonexistent/folder/out.jpg'"));
    EXPECT_EQ(qv_write_jpeg(nullptr, path.c_str()), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_write_jpeg: bad parameter"));
}

TEST(JpegCache, EncodesOncePerScaleUntilAPixelWrite) {
    Image img(64, 48, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&img);
    // The returned pointers refer to entries stored in the image, so they are not freed here and
    // their contents change when the image is encoded again.
    QV_JpegImage *first = nullptr;
    ASSERT_EQ(qv_get_image_jpeg_real(3, &img, &first, 80, 1, nullptr, 16), QV_OK);
    ASSERT_GT(first->bytes, 0);
    EXPECT_GE(first->allocated - first->bytes, 16);
    // A copy is needed, since a later call may hand out the very same entry and comparing it with
    // itself would prove nothing.
    const std::vector<unsigned char> before(first->data, first->data + first->bytes);

    // Pixels changed behind the store's back: the stored JPEG is still handed out.
    img->data[0] ^= 0xFF;
    QV_JpegImage *second = nullptr;
    // Asks for quality 10 instead of 80 and still gets the first JPEG: a stored entry is found by
    // its scale, and the quality is not compared.
    ASSERT_EQ(qv_get_image_jpeg_real(3, &img, &second, 10, 1, nullptr, 16), QV_OK);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(std::vector<unsigned char>(second->data, second->data + second->bytes) == before);

    // A pixel write forgets it.
    ASSERT_EQ(qv_image_set_to_color_const(&img, 200, 10, 10), QV_OK);
    ASSERT_EQ(qv_get_image_jpeg_real(3, &img, &second, 80, 1, nullptr, 16), QV_OK);
    Image back;
    ASSERT_EQ(qv_jpeg_read_from_memory(&back, second->data, second->bytes), QV_OK);
    // Channel 0 is red, set to 200 by the colour call. The margin of 3 allows for the loss of
    // encoding and decoding.
    EXPECT_NEAR(qv_image_pixel(&back, 10, 10)[0], 200, 3);

    // So does decoding a new picture into the image.
    const std::vector<unsigned char> scene = encode(&img, 80);
    Image other(64, 48, QV_COLOR_MODEL_RGB);
    ASSERT_EQ(qv_image_set_to_color_const(&other, 10, 10, 200), QV_OK);
    const std::vector<unsigned char> blue = encode(&other, 80);
    ASSERT_EQ(decode(&img, blue), QV_OK);
    ASSERT_EQ(qv_get_image_jpeg_real(3, &img, &second, 80, 1, nullptr, 0), QV_OK);
    ASSERT_EQ(qv_jpeg_read_from_memory(&back, second->data, second->bytes), QV_OK);
    // Channel 2 is blue. A stale entry would still show the reddish picture, with a value near 10
    // here.
    EXPECT_NEAR(qv_image_pixel(&back, 10, 10)[2], 200, 3);

    // Downscaled copies go through work, at their own size.
    Image work;
    ASSERT_EQ(qv_get_image_jpeg_real(3, &img, &second, 80, 4, &work, 0), QV_OK);
    // Scale 4 is kept in slot 2 and scale 1 in slot 0, so each scale has its own entry. The copy
    // in work measures 64 / 4 = 16 by 48 / 4 = 12.
    EXPECT_EQ(second, &img->jpegs[2]);
    EXPECT_EQ(qv_image_get_width(&work), 16);
    ASSERT_EQ(qv_jpeg_read_from_memory(&back, second->data, second->bytes), QV_OK);
    EXPECT_EQ(qv_image_get_width(&back), 16);
    EXPECT_EQ(qv_image_get_height(&back), 12);
    EXPECT_EQ(second->width, 16);

    void *copy = nullptr;
    int bytes = 0;
    // The scale 4 JPEG is already stored by the call above. This call gives the caller a separate
    // copy of its bytes, which the caller frees with qv_free.
    ASSERT_EQ(qv_get_image_jpeg_copy(3, &img, &copy, &bytes, 80, 4, nullptr, 0), QV_OK);
    ASSERT_EQ(bytes, second->bytes);
    EXPECT_NE(copy, second->data);
    EXPECT_EQ(memcmp(copy, second->data, static_cast<size_t>(bytes)), 0);
    qv_free(copy);
}

TEST(JpegCache, ImagesHoldingOnlyAJpeg) {
    Image src(64, 48, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    const std::vector<unsigned char> full = encode(&src, 90);

    // Only a scale-1 JPEG: scale 2 decodes it (into the image) and downsamples.
    {
        Image img;
        // Allocated with qv_malloc because the image takes the buffer over; the test does not free
        // it afterwards.
        void *data = qv_malloc(full.size());
        memcpy(data, full.data(), full.size());
        int allocated = static_cast<int>(full.size());
        int bytes = allocated;
        ASSERT_EQ(qv_image_take_jpeg_buffer(&img, &data, &allocated, &bytes), QV_OK);
        QV_JpegImage *half = nullptr;
        ASSERT_EQ(qv_get_image_jpeg_real(0, &img, &half, 90, 2, nullptr, 0), QV_OK);
        Image back;
        ASSERT_EQ(qv_jpeg_read_from_memory(&back, half->data, half->bytes), QV_OK);
        EXPECT_EQ(qv_image_get_width(&back), 32);
        EXPECT_EQ(qv_image_get_height(&back), 24);
        // Filling the image from its own JPEG keeps that JPEG, whereas decoding a new picture into
        // an image discards what was stored.
        EXPECT_EQ(img->jpegs[0].bytes, static_cast<int>(full.size()));  // the stored JPEG stays
        EXPECT_EQ(qv_image_get_width(&img), 64);
    }
    // Only a scale-2 JPEG: scale 4 is made from it, scale 1 is refused and stays refused.
    {
        Image img;
        Image small;
        ASSERT_EQ(qv_image_downsample_copy(&small, &src, 2), QV_OK);
        const std::vector<unsigned char> halfBytes = encode(&small, 90);
        QV_JpegImage *half = nullptr;
        // Reserves room for the scale 2 entry but does not fill it. The caller copies the data in
        // and sets bytes itself, which is what makes the entry count as a stored JPEG.
        ASSERT_EQ(qv_image_alloc_jpeg(&img, static_cast<int>(halfBytes.size()), 2, &half), QV_OK);
        memcpy(half->data, halfBytes.data(), halfBytes.size());
        half->bytes = static_cast<int>(halfBytes.size());

        QV_JpegImage *quarter = nullptr;
        ASSERT_EQ(qv_get_image_jpeg_real(0, &img, &quarter, 90, 4, nullptr, 0), QV_OK);
        Image back;
        ASSERT_EQ(qv_jpeg_read_from_memory(&back, quarter->data, quarter->bytes), QV_OK);
        // 64 pixels wide at scale 1, 32 in the stored scale 2 JPEG, so making scale 4 means
        // halving once more, to 16.
        EXPECT_EQ(qv_image_get_width(&back), 16);
        EXPECT_EQ(qv_image_get_width(&img), 0);  // the downscaled picture never became the image's
        QV_JpegImage *full1 = nullptr;
        // A full-size JPEG cannot be made from a smaller one. Had the scale 4 request left its
        // decoded picture in the image, this call would encode that as if it were the full size.
        EXPECT_EQ(qv_get_image_jpeg_real(0, &img, &full1, 90, 1, nullptr, 0), QV_BAD_PARAMETER);
    }
    LogCapture log;
    Image nothing;
    QV_JpegImage *none = nullptr;
    EXPECT_EQ(qv_get_image_jpeg_real(0, &nothing, &none, 90, 1, nullptr, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_get_image_jpeg: empty image and no jpegs stored"));
}
