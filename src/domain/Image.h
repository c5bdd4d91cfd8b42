#pragma once
// The image record: 8-bit pixels in one of seven colour models, owned or viewed, with up to three
// planes (planar YCbCr 4:2:0), a source tag and a store of encoded JPEG copies at four scales.
// The pixel accessors are inline; each logs an ERROR naming itself for a null image, missing data
// or an invalid plane and gives null or 0.

#include <cstddef>
#include <cstdint>

#include "domain/ImageSource.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVTypes.h"

struct QV_ImageSize {
    int width;
    int height;
    int nchannels;
    int stride;  // bytes from one row to the next
};

typedef int QV_ImageColorModel;
enum QV_ImageColorModelValue : int {
    QV_COLOR_MODEL_GREY = 1,
    QV_COLOR_MODEL_RGB = 2,         // bytes R, G, B (the JPEG codec's order)
    QV_COLOR_MODEL_BGR = 3,         // bytes B, G, R (the bitmap order)
    QV_COLOR_MODEL_IRG = 4,         // intensity and two chromaticities
    QV_COLOR_MODEL_YCBCR = 5,       // packed Y, Cb, Cr
    QV_COLOR_MODEL_TWO_CHANNEL = 6,
    QV_COLOR_MODEL_YUV420 = 7       // planar Y, Cb, Cr; chroma planes at half width and height
};

#define QV_IMAGE_MAX_PLANES 3
// Largest pixel count an image may have (a hostile JPEG header must never wrap an allocation).
#define QV_IMAGE_MAX_PIXELS (int64_t{1} << 28)

struct QV_ImagePlane {
    unsigned char *data;
    int width;
    int height;
    int stride;
};

// One encoded copy of an image at a scale (1, 2, 4 or 8); bytes 0 means none is stored.
struct QV_JpegImage {
    unsigned char *data;  // owned buffer
    int allocated;        // buffer size
    int bytes;            // length of the encoded JPEG
    int width;            // geometry of the encoded picture
    int height;
    int nchannels;
    int stride;
    int scale;
};

#define QV_IMAGE_NUM_JPEG_SCALES 4

struct QV_Image {
    QV_ImageSource *source;  // owned; null without a tag
    QV_ImageSize size;
    unsigned char *data;     // row 0, or plane 0 for model 7
    QV_ImageColorModel colorModel;
    int ownsData;
    int allocatedBytes;      // size of the owned block
    QV_ImagePlane planes[QV_IMAGE_MAX_PLANES];
    int numPlanes;           // 3 for model 7, else 0
    QV_JpegImage *jpegs;     // owned array of four (scales 1, 2, 4, 8), made on first use
};

// Initialisation and ownership.
// With firstInit set the record's contents are not trusted; otherwise an owned buffer is reused when
// the image already has its JPEG store and the buffer is large enough (the JPEGs stay until a pixel
// write). Without memory, packed images get stride = width * nchannels and model 7 stride = width.
QV_Status qv_image_init_real(QV_Image *img, const QV_ImageSize *size, QV_ImageColorModel colorModel, void *memory,
                             int firstInit);
#define qv_image_init(img, size, colorModel, memory, firstInit) \
    qv_image_init_real((img), (size), (colorModel), (memory), (firstInit))
// Views the rectangle at (x, y) of size `size` inside a block of the srcSize layout; size carries the
// source's stride. Refused when the rectangle leaves the source. Like a first initialisation, it does
// not look at the record's previous contents (finish an image before making it a view).
QV_Status qv_image_init_subimage(QV_Image *img, const QV_ImageSize *size, QV_ImageColorModel colorModel,
                                 void *memory, int x, int y, const QV_ImageSize *srcSize);
QV_Status qv_image_finish(QV_Image *img);
QV_Status qv_image_size_init(QV_ImageSize *size, int width, int height, int nchannels);
QV_Status qv_image_set_colormodel(QV_Image *img, QV_ImageColorModel model);

// Header accessors.
QV_ImageColorModel qv_image_get_colormodel(const QV_Image *img);
const QV_ImageSize *qv_image_get_size(const QV_Image *img);
int qv_image_get_width(const QV_Image *img);
int qv_image_get_height(const QV_Image *img);
int qv_image_get_nchannels(const QV_Image *img);
int qv_image_get_stride(const QV_Image *img);
int qv_image_get_row_size(const QV_Image *img);
int qv_image_get_num_planes(const QV_Image *img);
QV_Bool qv_image_is_planar(const QV_Image *img);
QV_Bool qv_model_is_planar(QV_ImageColorModel model);
// Owned bytes in use (0 when the image owns nothing).
int qv_image_get_data_size(const QV_Image *img);
// width * height * nchannels, or the sum of the planes' width * height.
int qv_image_get_pixel_bytes(const QV_Image *img);
QV_ImageSource *qv_image_get_image_source(const QV_Image *img);
// Replaces the tag with a copy of the given one.
QV_Status qv_image_set_image_source(QV_Image *img, const QV_ImageSource *source);
// Pixel data of at least 1x1, or a stored scale-1 JPEG.
QV_Bool qv_image_has_content(const QV_Image *img);
// Forgets the stored JPEGs (their buffers stay); every pixel write calls it.
void qv_image_invalidate_jpegs(QV_Image *img);
// Bytes of a frame of that geometry: stride * height, times 3/2 for model 7.
int64_t qv_image_size_bytes(const QV_ImageSize *size, QV_ImageColorModel model);

// ---- Inline pixel accessors ----

namespace qv_image_detail {
inline const unsigned char *pixel(const QV_Image *img, int x, int y, const char *name) {
    if (img == nullptr) {
        qv_log(QV_LOG_ERROR, "%s: pImg is NULL", name);
        return nullptr;
    }
    if (img->data == nullptr) {
        qv_log(QV_LOG_ERROR, "%s: pImg->pData is NULL", name);
        return nullptr;
    }
    return img->data + static_cast<ptrdiff_t>(x) * img->size.nchannels + static_cast<ptrdiff_t>(y) * img->size.stride;
}
inline const unsigned char *checked(const QV_Image *img, int x, int y, const char *name) {
    if (qv_image_detail::pixel(img, 0, 0, name) == nullptr) return nullptr;
    if (x < 0 || y < 0 || x >= img->size.width || y >= img->size.height) return nullptr;
    return pixel(img, x, y, name);
}
inline const unsigned char *row_end(const QV_Image *img, int y, const char *name) {
    const unsigned char *p = pixel(img, 0, y, name);
    return p != nullptr ? p + static_cast<ptrdiff_t>(img->size.width) * img->size.nchannels : nullptr;
}
inline const unsigned char *next(const QV_Image *img, const unsigned char *p, const char *name) {
    if (img == nullptr) {
        qv_log(QV_LOG_ERROR, "%s: pImg is NULL", name);
        return nullptr;
    }
    return p != nullptr ? p + img->size.nchannels : nullptr;
}
// The plane record, or null with a message (badPlane for an index outside 0..2, nullPlane without data).
inline const QV_ImagePlane *plane(const QV_Image *img, int plane, const char *name, const char *badPlane,
                                  const char *nullPlane) {
    if (img == nullptr) {
        qv_log(QV_LOG_ERROR, "%s: pImg is NULL", name);
        return nullptr;
    }
    if (plane < 0 || plane >= QV_IMAGE_MAX_PLANES || img->planes[plane].data == nullptr) {
        qv_log(QV_LOG_ERROR, "%s: %s", name, plane < 0 || plane >= QV_IMAGE_MAX_PLANES ? badPlane : nullPlane);
        return nullptr;
    }
    return &img->planes[plane];
}
inline const unsigned char *plane_pixel(const QV_Image *img, int plane, int x, int y, const char *name) {
    const QV_ImagePlane *p = qv_image_detail::plane(img, plane, name, "plane is out of range", "plane is NULL");
    return p != nullptr ? p->data + x + static_cast<ptrdiff_t>(y) * p->stride : nullptr;
}
inline const unsigned char *plane_row(const QV_Image *img, int plane, int y, const char *name) {
    const QV_ImagePlane *p = qv_image_detail::plane(img, plane, name, "invalid plane", "invalid plane");
    return p != nullptr ? p->data + static_cast<ptrdiff_t>(y) * p->stride : nullptr;
}
inline unsigned char *writable(const unsigned char *p) {
    return const_cast<unsigned char *>(p);
}
}  // namespace qv_image_detail

// data + x * nchannels + y * stride.
inline const unsigned char *qv_image_pixel_const(const QV_Image *img, int x, int y) {
    return qv_image_detail::pixel(img, x, y, "qv_image_pixel_const");
}
inline unsigned char *qv_image_pixel(QV_Image *img, int x, int y) {
    return qv_image_detail::writable(qv_image_detail::pixel(img, x, y, "qv_image_pixel"));
}
// As above inside the image, else null without a message.
inline const unsigned char *qv_image_pixel_check_const(const QV_Image *img, int x, int y) {
    return qv_image_detail::checked(img, x, y, "qv_image_pixel_check_const");
}
inline unsigned char *qv_image_pixel_check(QV_Image *img, int x, int y) {
    return qv_image_detail::writable(qv_image_detail::checked(img, x, y, "qv_image_pixel_check"));
}
inline const unsigned char *qv_image_row_begin_const(const QV_Image *img, int y) {
    return qv_image_detail::pixel(img, 0, y, "qv_image_row_begin_const");
}
inline unsigned char *qv_image_row_begin(QV_Image *img, int y) {
    return qv_image_detail::writable(qv_image_detail::pixel(img, 0, y, "qv_image_row_begin"));
}
// The pixel just past the last of row y.
inline const unsigned char *qv_image_row_end_const(const QV_Image *img, int y) {
    return qv_image_detail::row_end(img, y, "qv_image_row_end_const");
}
inline unsigned char *qv_image_row_end(QV_Image *img, int y) {
    return qv_image_detail::writable(qv_image_detail::row_end(img, y, "qv_image_row_end"));
}
inline const unsigned char *qv_image_next_pixel_const(const QV_Image *img, const unsigned char *p) {
    return qv_image_detail::next(img, p, "qv_image_next_pixel_const");
}
inline unsigned char *qv_image_next_pixel(const QV_Image *img, unsigned char *p) {
    return qv_image_detail::writable(qv_image_detail::next(img, p, "qv_image_next_pixel"));
}
// planeData + x + y * planeStride.
inline const unsigned char *qv_image_plane_pixel_const(const QV_Image *img, int plane, int x, int y) {
    return qv_image_detail::plane_pixel(img, plane, x, y, "qv_image_plane_pixel_const");
}
inline unsigned char *qv_image_plane_pixel(QV_Image *img, int plane, int x, int y) {
    return qv_image_detail::writable(qv_image_detail::plane_pixel(img, plane, x, y, "qv_image_plane_pixel"));
}
inline const unsigned char *qv_image_plane_row_begin_const(const QV_Image *img, int plane, int y) {
    return qv_image_detail::plane_row(img, plane, y, "qv_image_plane_row_begin_const");
}
inline unsigned char *qv_image_plane_row_begin(QV_Image *img, int plane, int y) {
    return qv_image_detail::writable(qv_image_detail::plane_row(img, plane, y, "qv_image_plane_row_begin"));
}
// Bytes of a plane: stride * height.
inline int qv_image_get_plane_size(const QV_Image *img, int plane) {
    const QV_ImagePlane *p =
        qv_image_detail::plane(img, plane, "qv_image_get_plane_size", "invalid plane", "invalid plane");
    return p != nullptr ? p->stride * p->height : 0;
}
