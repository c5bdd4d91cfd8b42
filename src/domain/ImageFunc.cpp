// Operations on whole images: JPEG store, copies, fills, colour conversion and downsampling.
#include "domain/ImageFunc.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "runtime/QVMalloc.h"

namespace {

// ---- Colour tables (JFIF, full range; every product truncated towards zero) ----

struct ColourTables {
    // RGB to Y: 0.299 R, 0.587 G, 0.114 B.
    short yR[256], yG[256], yB[256];
    // 0.564 (B - Y) and 0.713 (R - Y), indexed by the difference + 255.
    short cbDiff[511], crDiff[511];
    // YCbCr to RGB over the unbiased value: 1.402 Cr, 0.34414 Cb, 0.71414 Cr, 1.772 Cb.
    short rCr[256], gCb[256], gCr[256], bCb[256];
    // Clamping to 0..255 of -kClampOffset..kClampOffset*2-1.
    unsigned char clamp[768];
};

constexpr int kClampOffset = 256;
// Constant terms of YCbCr to RGB: the coefficients times 128.
constexpr int kROffset = 180;
constexpr int kGOffset = 135;
constexpr int kBOffset = 227;

// Runs at compile time for kTables, so the tables exist before any code uses them and need no
// initialisation call. Each product is truncated on its own, not the sum, which loses a little:
// white gives 76 + 149 + 29 = 254 for Y, not 255.
constexpr ColourTables build_tables() {
    ColourTables t{};
    for (int v = 0; v < 256; ++v) {
        t.yR[v] = static_cast<short>(299 * v / 1000);
        t.yG[v] = static_cast<short>(587 * v / 1000);
        t.yB[v] = static_cast<short>(114 * v / 1000);
        t.rCr[v] = static_cast<short>(1402 * v / 1000);
        t.gCb[v] = static_cast<short>(34414 * v / 100000);
        t.gCr[v] = static_cast<short>(71414 * v / 100000);
        t.bCb[v] = static_cast<short>(1772 * v / 1000);
    }
    // Integer division truncates negative differences towards zero too, so the tables are
    // symmetric: 564 * -76 / 1000 is -42, the negative of the entry for 76.
    for (int d = -255; d <= 255; ++d) {
        t.cbDiff[d + 255] = static_cast<short>(564 * d / 1000);
        t.crDiff[d + 255] = static_cast<short>(713 * d / 1000);
    }
    for (int i = 0; i < 768; ++i) {
        const int v = i - kClampOffset;
        t.clamp[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
}

constexpr ColourTables kTables = build_tables();

// There is no range check: v must lie in -256..511, or the lookup leaves the table. The sums
// formed in this namespace and in the conversions below keep to that range for byte inputs.
inline unsigned char clamp_byte(int v) {
    return kTables.clamp[v + kClampOffset];
}

// Arguments index the tables directly, so each must be 0..255. The result lies in 0..254, which
// keeps B - Y and R - Y within the -255..255 that the difference tables accept.
inline int luma(int r, int g, int b) {
    return kTables.yR[r] + kTables.yG[g] + kTables.yB[b];
}

// Takes chroma as stored, with the 128 bias still in it; the constant terms remove the bias after
// the lookup. Since table entries are truncated and constants rounded, Y 100 with Cb and Cr 128
// gives 99, 100, 99: red is 100 + 179 - 180, green 100 - 44 - 91 + 135, blue 100 + 226 - 227.
inline void ycbcr_to_rgb(int y, int cb, int cr, unsigned char *r, unsigned char *g, unsigned char *b) {
    *r = clamp_byte(y + kTables.rCr[cr] - kROffset);
    *g = clamp_byte(y - kTables.gCb[cb] - kTables.gCr[cr] + kGOffset);
    *b = clamp_byte(y + kTables.bCb[cb] - kBOffset);
}

bool is_rgb_or_bgr(QV_ImageColorModel model) {
    return model == QV_COLOR_MODEL_RGB || model == QV_COLOR_MODEL_BGR;
}

// Byte positions of red and blue in a packed RGB or BGR pixel.
inline int red_index(QV_ImageColorModel model) {
    return model == QV_COLOR_MODEL_BGR ? 2 : 0;
}

// Looks at the main data pointer and the full-size dimensions, also for planar images, so a planar
// image without a main pointer counts as empty whatever its plane pointers hold.
bool has_pixels(const QV_Image *img) {
    return img->data != nullptr && img->size.width >= 1 && img->size.height >= 1;
}

// Copies rows of rowBytes from one strided block to another, in one piece when both are tight.
void copy_rows(unsigned char *dst, int dstStride, const unsigned char *src, int srcStride, int rowBytes, int rows,
               bool allowBlock) {
    if (rowBytes <= 0 || rows <= 0) return;
    // With both strides equal to the row length there is no padding, so the rows form one
    // contiguous block. Otherwise copying goes row by row and leaves the destination's padding
    // bytes as they were.
    if (allowBlock && dstStride == rowBytes && srcStride == rowBytes) {
        memcpy(dst, src, static_cast<size_t>(rowBytes) * rows);
        return;
    }
    for (int y = 0; y < rows; ++y)
        memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
               static_cast<size_t>(rowBytes));
}

// Gives dst the geometry and colour model, keeping its buffer when its layout fits (packed: the
// same row length and height; planar: the same width and height); an empty source only clears
// dst's size. *empty tells which.
QV_Status reshape(QV_Image *dst, const QV_Image *src, int width, int height, int nchannels,
                  QV_ImageColorModel model, bool *empty) {
    *empty = !has_pixels(src) || width < 1 || height < 1;
    // The destination keeps its buffer and its colour model here; a zero size alone marks it as
    // empty. Callers must test *empty before touching pixels, because the return value is QV_OK in
    // this case as well.
    if (*empty) {
        dst->size = QV_ImageSize{0, 0, 0, 0};
        return QV_OK;
    }
    // The packed test compares bytes per row, not width, so a 300-wide one-channel buffer can be
    // reused for 100 pixels of three channels. The product is taken in 64 bits so that it cannot
    // overflow. Ownership plays no part in the test: a destination that borrows fitting memory is
    // written in place.
    const bool planar = qv_model_is_planar(model);
    bool fits = dst->data != nullptr && dst->size.height == height;
    if (planar)
        fits = fits && dst->numPlanes == QV_IMAGE_MAX_PLANES && dst->size.width == width;
    else
        fits = fits && dst->numPlanes == 0 &&
               static_cast<int64_t>(dst->size.width) * dst->size.nchannels == static_cast<int64_t>(width) * nchannels;
    if (fits) {
        dst->size.width = width;
        dst->size.nchannels = nchannels;
    } else {
        // The old contents are released before the new buffer is made, so a failure here loses the
        // destination's former pixels. It would also destroy the source if both were one image,
        // which is why every caller deals with dst == src before getting here.
        qv_image_finish(dst);
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, nchannels);
        QV_Status status = qv_image_init_real(dst, &size, model, nullptr, 0);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    // Needed for a reused buffer, which may still carry another model of the same layout, such as
    // BGR where RGB is now wanted.
    QV_Status status = qv_image_set_colormodel(dst, model);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// The source tag and the JPEG store follow every copy.
QV_Status copy_extras(QV_Image *dst, const QV_Image *src) {
    // A source without a tag does not clear the one in dst, whereas the JPEG store is replaced in
    // either case, because qv_image_copy_jpegs first invalidates what dst holds.
    if (src->source != nullptr) qv_image_source_assign(&dst->source, src->source);
    QV_Status status = qv_image_copy_jpegs(dst, src);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Both images must be different and src planar; the public wrappers check this. An empty source
// skips the pixel loop but still passes on its tag and JPEGs.
QV_Status copy_planes(QV_Image *dst, const QV_Image *src, bool allowBlock) {
    bool empty = false;
    QV_Status status = reshape(dst, src, src->size.width, src->size.height, src->size.nchannels, src->colorModel, &empty);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (!empty) {
        for (int p = 0; p < QV_IMAGE_MAX_PLANES; ++p) {
            const QV_ImagePlane &from = src->planes[p];
            const QV_ImagePlane &to = dst->planes[p];
            // Each plane is copied with its own width, height and strides, so the smaller chroma
            // planes need no special case. A plane missing on either side is skipped without an
            // error.
            if (from.data == nullptr || to.data == nullptr) continue;
            copy_rows(to.data, to.stride, from.data, from.stride, from.width, from.height, allowBlock);
        }
    }
    return copy_extras(dst, src);
}

// Whole-record exchange.
void swap_records(QV_Image *a, QV_Image *b) {
    // Exchanges pointers, sizes and ownership flags without copying pixels, so each buffer stays
    // with the flag that says who owns it. Swapping an image with itself changes nothing.
    QV_Image t = *a;
    *a = *b;
    *b = t;
}

}  // namespace

// ---- Colour models ----

int qv_colormodel_num_channels(QV_ImageColorModel model) {
    // Counts channels per model, not per packed pixel: YUV420 gives 3 although its samples sit in
    // separate planes. An unknown model gives 0, which callers can treat as a mismatch.
    switch (model) {
        case QV_COLOR_MODEL_GREY:
            return 1;
        case QV_COLOR_MODEL_RGB:
        case QV_COLOR_MODEL_BGR:
        case QV_COLOR_MODEL_IRG:
        case QV_COLOR_MODEL_YCBCR:
        case QV_COLOR_MODEL_YUV420:
            return 3;
        case QV_COLOR_MODEL_TWO_CHANNEL:
            return 2;
        default:
            return 0;
    }
}

// The factor is 2 for planes 1 and 2 of a planar model and 1 otherwise, including plane numbers
// out of range, so dividing by the result cannot fail.
int qv_image_plane_subsampling(QV_ImageColorModel model, int plane) {
    return qv_model_is_planar(model) && (plane == 1 || plane == 2) ? 2 : 1;
}

// The vertical factor equals the horizontal one. Note that the parameters come in the opposite
// order to qv_image_plane_subsampling.
int qv_image_plane_subsampling_y(int plane, QV_ImageColorModel model) {
    return qv_image_plane_subsampling(model, plane);
}

// Lists the models that qv_image_copy_to_rgb accepts as a source. A model added here also needs a
// branch in qv_image_convert_row or, if planar, in qv_image_convert_rows_yuv420.
QV_Bool qv_colormodel_is_convertible(QV_ImageColorModel model) {
    return model == QV_COLOR_MODEL_GREY || model == QV_COLOR_MODEL_RGB || model == QV_COLOR_MODEL_BGR ||
           model == QV_COLOR_MODEL_YCBCR || model == QV_COLOR_MODEL_YUV420;
}

// ---- JPEG store ----

int qv_image_scale_to_index(int scale) {
    // The index is the base-2 logarithm of the scale and selects the slot in the jpegs table;
    // callers must test for -1 before indexing with it.
    switch (scale) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        default:
            QV_ERROR_AT("qv_image_scale_to_index: Invalid scale %d", scale);
            return -1;
    }
}

// Prepares the record for one scale and makes sure its buffer holds at least size bytes. A large
// enough buffer is kept together with its bytes value, so the caller must set bytes after writing.
// With size 0 no buffer is allocated and the record's data may be null.
QV_Status qv_image_alloc_jpeg(QV_Image *img, int size, int scale, QV_JpegImage **out) {
    if (img == nullptr) {
        QV_ERROR_AT("qv_image_alloc_jpeg: pImg is null");
        return QV_BAD_PARAMETER;
    }
    const int index = qv_image_scale_to_index(scale);
    if (index < 0) {
        QV_ERROR_AT("qv_image_alloc_jpeg: Invalid scale");
        return QV_BAD_PARAMETER;
    }
    // The table for all scales is created on first use. Its records are read below without being
    // set first, so the allocation has to come back zeroed.
    if (img->jpegs == nullptr) {
        img->jpegs = static_cast<QV_JpegImage *>(qv_calloc(sizeof(QV_JpegImage) * QV_IMAGE_NUM_JPEG_SCALES));
        if (img->jpegs == nullptr) return QV_OUT_OF_MEMORY;
    }
    QV_JpegImage *record = &img->jpegs[index];
    // The geometry follows the image's present size with truncating division, so a width of 641 at
    // scale 2 is recorded as 320. The stride is taken over undivided.
    record->scale = scale;
    record->width = img->size.width / scale;
    record->height = img->size.height / scale;
    record->nchannels = img->size.nchannels;
    record->stride = img->size.stride;
    // A buffer that is too small is dropped rather than grown, since its contents are about to be
    // replaced. Clearing the fields before the new allocation leaves a consistent empty record if
    // that allocation fails.
    if (record->data != nullptr && record->allocated < size) {
        qv_free(record->data);
        record->data = nullptr;
        record->allocated = 0;
        record->bytes = 0;
    }
    if (size > 0 && record->data == nullptr) {
        record->data = static_cast<unsigned char *>(qv_calloc(static_cast<size_t>(size)));
        if (record->data == nullptr) return QV_OUT_OF_MEMORY;
        record->allocated = size;
        record->bytes = 0;
    }
    if (out != nullptr) *out = record;
    return QV_OK;
}

QV_Status qv_image_copy_jpegs(QV_Image *dst, const QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_copy_jpegs: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Must precede the invalidation, which would otherwise discard the very JPEGs that are to be
    // copied.
    if (dst == src) return QV_OK;
    qv_image_invalidate_jpegs(dst);
    if (src->jpegs == nullptr) return QV_OK;
    for (int i = 0; i < QV_IMAGE_NUM_JPEG_SCALES; ++i) {
        const QV_JpegImage &from = src->jpegs[i];
        // Empty slots are skipped, so dst gets buffers just for the scales that src really holds.
        // If a later allocation fails, the scales copied so far remain in dst.
        if (from.bytes <= 0 || from.data == nullptr) continue;
        QV_JpegImage *to = nullptr;
        QV_Status status = qv_image_alloc_jpeg(dst, from.bytes, from.scale, &to);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        memcpy(to->data, from.data, static_cast<size_t>(from.bytes));
        to->bytes = from.bytes;
        // Replaces the geometry that qv_image_alloc_jpeg derived from dst's own size, which need
        // not match the size the JPEG was made from.
        to->width = from.width;
        to->height = from.height;
        to->nchannels = from.nchannels;
        to->stride = from.stride;
    }
    return QV_OK;
}

// Trades buffers with the caller instead of copying: the caller's block becomes the scale 1
// record, and the record's former block, possibly null, comes back through the same pointers. The
// image then owns the block it was given and may pass it to qv_free, so it must come from the
// matching allocator.
QV_Status qv_image_take_jpeg_buffer(QV_Image *img, void **data, int *allocated, int *bytes) {
    if (img == nullptr || data == nullptr || allocated == nullptr || bytes == nullptr) {
        QV_ERROR_AT("qv_image_take_jpeg_buffer: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    qv_image_invalidate_jpegs(img);
    QV_JpegImage *record = nullptr;
    // Size 0 sets up the record without allocating, because the buffer is supplied by the caller.
    QV_Status status = qv_image_alloc_jpeg(img, 0, 1, &record);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // Exchanged by hand because the two pointers have different types. The allocated and bytes
    // values must move along with the data, or a later size check would judge the wrong block.
    void *buffer = record->data;
    record->data = static_cast<unsigned char *>(*data);
    *data = buffer;
    std::swap(record->allocated, *allocated);
    std::swap(record->bytes, *bytes);
    return QV_OK;
}

QV_Status qv_image_swap_jpegs(QV_Image *a, QV_Image *b) {
    if (a == nullptr || b == nullptr) {
        QV_ERROR_AT("qv_image_swap_jpegs: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Swaps whole tables, then marks the reduced scales in a as empty while keeping their buffers
    // for reuse. The result is not symmetric: b receives a's former table with all scales intact.
    std::swap(a->jpegs, b->jpegs);
    if (a->jpegs != nullptr)
        for (int i = 1; i < QV_IMAGE_NUM_JPEG_SCALES; ++i) a->jpegs[i].bytes = 0;
    return QV_OK;
}

// Searches from scale 1 upwards, so the largest stored version wins. The returned record still
// belongs to the image and becomes stale once its store is swapped, replaced or released.
QV_JpegImage *qv_image_first_jpeg(const QV_Image *img) {
    if (img == nullptr || img->jpegs == nullptr) return nullptr;
    for (int i = 0; i < QV_IMAGE_NUM_JPEG_SCALES; ++i)
        if (img->jpegs[i].bytes > 0 && img->jpegs[i].data != nullptr) return &img->jpegs[i];
    return nullptr;
}

// ---- Copies ----

QV_Status qv_image_copy(QV_Image *dst, const QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_copy: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = qv_model_is_planar(src->colorModel) ? qv_image_copy_planar(dst, src)
                                                            : qv_image_copy_interleave(dst, src);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_image_copy_interleave(QV_Image *dst, const QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_copy_interleave: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Both the model and the plane count must say packed, because the copy below treats the data
    // as a single block of width * nchannels bytes per row.
    if (qv_model_is_planar(src->colorModel) || src->numPlanes != 0) {
        QV_ERROR_AT("qv_image_copy_interleave: Wrong image format");
        return QV_BAD_PARAMETER;
    }
    if (dst == src) return QV_OK;
    bool empty = false;
    QV_Status status = reshape(dst, src, src->size.width, src->size.height, src->size.nchannels, src->colorModel, &empty);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (!empty)
        copy_rows(dst->data, dst->size.stride, src->data, src->size.stride, src->size.width * src->size.nchannels,
                  src->size.height, true);
    return copy_extras(dst, src);
}

QV_Status qv_image_copy_planar(QV_Image *dst, const QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_copy_planar: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (!qv_model_is_planar(src->colorModel)) {
        QV_ERROR_AT("qv_image_copy_planar: Wrong image format");
        return QV_BAD_PARAMETER;
    }
    if (dst == src) return QV_OK;
    return copy_planes(dst, src, true);
}

// Differs from qv_image_copy_planar in one point: planes are copied row by row even where strides
// are tight. The resulting pixels are the same.
QV_Status qv_image_copy_planar_rows(QV_Image *dst, const QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_copy_planar_rows: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (!qv_model_is_planar(src->colorModel)) {
        QV_ERROR_AT("qv_image_copy_planar_rows: Wrong image format");
        return QV_BAD_PARAMETER;
    }
    if (dst == src) return QV_OK;
    return copy_planes(dst, src, false);
}

QV_Status qv_image_copy_or_swap(QV_Image *dst, QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_copy_or_swap: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Swapping avoids the pixel copy but leaves dst's old contents in src, so callers must not
    // rely on src afterwards. If either side borrows its memory, a real copy is made, so that dst
    // does not end up pointing at memory that src merely borrows.
    if (dst->ownsData && src->ownsData && dst->data != nullptr) {
        swap_records(dst, src);
        return QV_OK;
    }
    QV_Status status = qv_image_copy(dst, src);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_image_swap(QV_Image *a, QV_Image *b) {
    if (a == nullptr || b == nullptr) {
        QV_ERROR_AT("NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Unlike qv_image_copy_or_swap this does not look at ownership: a borrowed buffer changes
    // sides along with its flag.
    swap_records(a, b);
    return QV_OK;
}

// Hands buffer, JPEG store and tag to dst. Afterwards src still has its data pointer and size and
// can be read as a view, but just as long as dst keeps the buffer alive. If src did not own the
// data, this is merely logged and dst becomes a borrower too.
QV_Status qv_image_transfer_data(QV_Image *dst, QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_transfer_data: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (dst == src) return QV_OK;
    if (!src->ownsData) QV_LOG_AT(QV_LOG_INFO, "qv_image_transfer_data: image data not owned by pSrc");
    qv_image_finish(dst);
    *dst = *src;
    // The record was copied pointer by pointer, so src has to give up ownership, JPEG store and
    // tag; otherwise both images would release the same memory.
    src->ownsData = 0;
    src->allocatedBytes = 0;
    src->jpegs = nullptr;
    src->source = nullptr;
    return QV_OK;
}

QV_Status qv_image_copy_to_rgb(QV_Image *dst, const QV_Image *src) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("NULL parameter to color conversion image copy");
        return QV_BAD_PARAMETER;
    }
    const QV_ImageColorModel model = src->colorModel;
    // An RGB source is copied with its JPEGs, and here dst may equal src. The conversions further
    // down leave dst without JPEGs and reject a shared image, since reshaping could release the
    // source's pixels.
    if (model == QV_COLOR_MODEL_RGB) {
        QV_Status status = qv_image_copy(dst, src);
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    }
    // The row converters step through the source by the channel count its model implies, so a
    // differing nchannels would make them misread the row.
    if (!qv_colormodel_is_convertible(model) || src->size.nchannels != qv_colormodel_num_channels(model)) {
        QV_ERROR_AT("Color conversion: mismatched color models");
        return QV_BAD_PARAMETER;
    }
    if (dst == src) {
        QV_ERROR_AT("Color conversion: source and destination are one image");
        return QV_BAD_PARAMETER;
    }
    const int width = src->size.width;
    const int height = src->size.height;
    const bool planar = qv_model_is_planar(model);
    // Conversion takes rows in pairs with one chroma sample per 2x2 block, so an odd size would
    // leave a block incomplete. Empty images skip this test and yield an empty result.
    if (planar && has_pixels(src) && (width % 2 != 0 || height % 2 != 0)) {
        QV_ERROR_AT("Invalid size parameter in color conversion");
        return QV_BAD_PARAMETER;
    }
    qv_image_invalidate_jpegs(dst);
    bool empty = false;
    QV_Status status = reshape(dst, src, width, height, 3, QV_COLOR_MODEL_RGB, &empty);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (src->source != nullptr) qv_image_source_assign(&dst->source, src->source);
    if (empty) return QV_OK;
    if (planar) {
        // Each step covers two luma rows and one chroma row: y = 6 converts luma rows 6 and 7 with
        // chroma row 3.
        for (int y = 0; y < height; y += 2) {
            status = qv_image_convert_rows_yuv420(
                src->planes[0].data + static_cast<ptrdiff_t>(y) * src->planes[0].stride,
                src->planes[1].data + static_cast<ptrdiff_t>(y / 2) * src->planes[1].stride,
                src->planes[2].data + static_cast<ptrdiff_t>(y / 2) * src->planes[2].stride,
                dst->data + static_cast<ptrdiff_t>(y) * dst->size.stride, width, src->planes[0].stride,
                dst->size.stride, QV_COLOR_MODEL_RGB, model);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                return status;
            }
        }
        return QV_OK;
    }
    for (int y = 0; y < height; ++y) {
        status = qv_image_convert_row(dst->data + static_cast<ptrdiff_t>(y) * dst->size.stride, QV_COLOR_MODEL_RGB,
                                      src->data + static_cast<ptrdiff_t>(y) * src->size.stride, model, width,
                                      width * src->size.nchannels);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    return QV_OK;
}

// ---- Fills ----

QV_Status qv_image_set_to_grey_const(QV_Image *img, int value) {
    if (img == nullptr) {
        QV_ERROR_AT("pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    if (img->data == nullptr) {
        QV_ERROR_AT("Invalid image data pointer");
        return QV_BAD_PARAMETER;
    }
    if (img->size.nchannels != 1 || img->numPlanes != 0) {
        QV_ERROR_AT("Wrong image format: grayscale required");
        return QV_BAD_PARAMETER;
    }
    // The value is cut to its low 8 bits, not clamped, so 300 fills with 44. Filling row by row
    // leaves the padding alone.
    qv_image_invalidate_jpegs(img);
    for (int y = 0; y < img->size.height; ++y)
        memset(img->data + static_cast<ptrdiff_t>(y) * img->size.stride, value & 0xFF,
               static_cast<size_t>(img->size.width));
    return QV_OK;
}

QV_Status qv_image_set_to_color_const(QV_Image *img, int c0, int c1, int c2) {
    if (img == nullptr) {
        QV_ERROR_AT("pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    if (img->data == nullptr) {
        QV_ERROR_AT("Invalid image data pointer");
        return QV_BAD_PARAMETER;
    }
    if (img->size.nchannels != 3) {
        QV_ERROR_AT("Wrong image format: color required");
        return QV_BAD_PARAMETER;
    }
    qv_image_invalidate_jpegs(img);
    // The constants are written in the image's own channel or plane order with no RGB/BGR
    // reordering: in a BGR image c0 is blue. Values outside 0..255 wrap modulo 256.
    const unsigned char colour[3] = {static_cast<unsigned char>(c0), static_cast<unsigned char>(c1),
                                     static_cast<unsigned char>(c2)};
    if (img->numPlanes == QV_IMAGE_MAX_PLANES) {
        for (int p = 0; p < QV_IMAGE_MAX_PLANES; ++p) {
            // Uses the plane's own height and width, as the chroma planes are smaller than the
            // image.
            for (int y = 0; y < img->planes[p].height; ++y) {
                unsigned char *row = qv_image_plane_row_begin(img, p, y);
                if (row == nullptr) {
                    QV_ERROR_AT("qv_image_set_to_color_const: null qv_image_plane_row_begin pointer");
                    return QV_BAD_PARAMETER;
                }
                memset(row, colour[p], static_cast<size_t>(img->planes[p].width));
            }
        }
        return QV_OK;
    }
    for (int y = 0; y < img->size.height; ++y) {
        unsigned char *p = img->data + static_cast<ptrdiff_t>(y) * img->size.stride;
        for (int x = 0; x < img->size.width; ++x, p += 3) {
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    }
    return QV_OK;
}

QV_Status qv_image_make_grey(QV_Image *img) {
    if (img == nullptr) {
        QV_ERROR_AT("pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    // A packed one-channel image is already grey and returns with its JPEGs intact, since no pixel
    // changes.
    if (img->size.nchannels == 1 && img->numPlanes == 0) return QV_OK;
    if (img->size.nchannels != 3 || img->numPlanes != 0) {
        QV_ERROR_AT("Wrong image format: only 3-band color images supported");
        return QV_BAD_PARAMETER;
    }
    if (img->data == nullptr) {
        QV_ERROR_AT("Invalid image data pointer");
        return QV_BAD_PARAMETER;
    }
    qv_image_invalidate_jpegs(img);
    for (int y = 0; y < img->size.height; ++y) {
        unsigned char *p = img->data + static_cast<ptrdiff_t>(y) * img->size.stride;
        for (int x = 0; x < img->size.width; ++x, p += 3) {
            // The plain average does not depend on channel order, so RGB and BGR need no separate
            // handling: 10, 20, 40 gives 70 / 3 = 23. The image keeps its three channels.
            const unsigned char grey = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
            p[0] = p[1] = p[2] = grey;
        }
    }
    return QV_OK;
}

// ---- Conversion ----

void qv_rgb_to_ycbcr(int r, int g, int b, int *y, int *cb, int *cr) {
    r &= 0xFF;
    g &= 0xFF;
    b &= 0xFF;
    // Pure red (255, 0, 0) gives Y 76, Cb 128 - 42 = 86 and Cr 128 + 127 = 255. The masking above
    // keeps the table indexes in range for any int; outputs passed as null are skipped.
    const int l = luma(r, g, b);
    if (y != nullptr) *y = l;
    if (cb != nullptr) *cb = clamp_byte(128 + kTables.cbDiff[b - l + 255]);
    if (cr != nullptr) *cr = clamp_byte(128 + kTables.crDiff[r - l + 255]);
}

QV_Status qv_image_convert_row(void *dst, QV_ImageColorModel dstModel, const void *src, QV_ImageColorModel srcModel,
                               int pixels, int bytes) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("NULL image pointer in color conversion");
        return QV_BAD_PARAMETER;
    }
    if (pixels < 1 || bytes < 1) {
        QV_ERROR_AT("Invalid size parameter in color conversion");
        return QV_BAD_PARAMETER;
    }
    auto *out = static_cast<unsigned char *>(dst);
    const auto *in = static_cast<const unsigned char *>(src);
    // The one case that uses bytes as a length; the others count pixels. Using memmove permits
    // overlapping rows.
    if (dstModel == srcModel) {
        memmove(out, in, static_cast<size_t>(bytes));
        return QV_OK;
    }
    if (is_rgb_or_bgr(dstModel) && is_rgb_or_bgr(srcModel)) {
        for (int i = 0; i < pixels; ++i, in += 3, out += 3) {
            // All three bytes are read before any is written, so the conversion also works with
            // dst and src being the same row.
            const unsigned char first = in[0];
            const unsigned char middle = in[1];
            out[0] = in[2];
            out[1] = middle;
            out[2] = first;
        }
        return QV_OK;
    }
    if (dstModel == QV_COLOR_MODEL_IRG && is_rgb_or_bgr(srcModel)) {
        const int ri = red_index(srcModel);
        for (int i = 0; i < pixels; ++i, in += 3, out += 3) {
            const int r = in[ri];
            const int g = in[1];
            const int b = in[2 - ri];
            // Writes the mean, then the shares of red and green in the sum. Adding 1 and 3 keeps
            // the divisor above zero and gives black the same shares as any other grey, 255 / 3 =
            // 85. For 100, 50, 30 the result is 60, 255 * 101 / 183 = 140 and 255 * 51 / 183 = 71.
            const int sum = r + g + b;
            out[0] = static_cast<unsigned char>(sum / 3);
            out[1] = static_cast<unsigned char>(255 * (r + 1) / (sum + 3));
            out[2] = static_cast<unsigned char>(255 * (g + 1) / (sum + 3));
        }
        return QV_OK;
    }
    if (is_rgb_or_bgr(dstModel) && srcModel == QV_COLOR_MODEL_GREY) {
        // The output grows three times as fast as the input, so the two must not be the same row:
        // the first pixel would already overwrite the next two inputs.
        for (int i = 0; i < pixels; ++i, ++in, out += 3) out[0] = out[1] = out[2] = in[0];
        return QV_OK;
    }
    if (is_rgb_or_bgr(dstModel) && srcModel == QV_COLOR_MODEL_YCBCR) {
        const int ri = red_index(dstModel);
        for (int i = 0; i < pixels; ++i, in += 3, out += 3) {
            unsigned char r, g, b;
            ycbcr_to_rgb(in[0], in[1], in[2], &r, &g, &b);
            out[ri] = r;
            out[1] = g;
            out[2 - ri] = b;
        }
        return QV_OK;
    }
    QV_ERROR_AT("Unimplemented color conversion");
    return QV_BAD_PARAMETER;
}

// Converts two rows at once, in either direction: the models decide whether the planes or the
// packed rows are written. The strides reach the second luma and packed row; chroma needs none,
// because two rows share a single chroma row. The caller must provide both rows.
QV_Status qv_image_convert_rows_yuv420(unsigned char *y, unsigned char *cb, unsigned char *cr, unsigned char *packed,
                                       int pixels, int yStride, int packedStride, QV_ImageColorModel dstModel,
                                       QV_ImageColorModel srcModel) {
    if (y == nullptr || cb == nullptr || cr == nullptr || packed == nullptr) {
        QV_ERROR_AT("NULL image pointer in color conversion");
        return QV_BAD_PARAMETER;
    }
    if (pixels < 2 || pixels % 2 != 0) {
        QV_ERROR_AT("Invalid size parameter in color conversion");
        return QV_BAD_PARAMETER;
    }
    unsigned char *yRows[2] = {y, y + yStride};
    unsigned char *packedRows[2] = {packed, packed + packedStride};
    const int blocks = pixels / 2;
    if (dstModel == QV_COLOR_MODEL_YUV420 && (is_rgb_or_bgr(srcModel) || srcModel == QV_COLOR_MODEL_YCBCR)) {
        const bool fromYcbcr = srcModel == QV_COLOR_MODEL_YCBCR;
        const int ri = red_index(srcModel);
        for (int bx = 0; bx < blocks; ++bx) {
            int cbSum = 0;
            int crSum = 0;
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 2; ++col) {
                    const int x = 2 * bx + col;
                    const unsigned char *p = packedRows[row] + 3 * x;
                    if (fromYcbcr) {
                        yRows[row][x] = p[0];
                        cbSum += p[1];
                        crSum += p[2];
                        continue;
                    }
                    const int r = p[ri];
                    const int b = p[2 - ri];
                    const int l = luma(r, p[1], b);
                    yRows[row][x] = static_cast<unsigned char>(l);
                    cbSum += clamp_byte(128 + kTables.cbDiff[b - l + 255]);
                    crSum += clamp_byte(128 + kTables.crDiff[r - l + 255]);
                }
            }
            // Chroma is computed for each of the four pixels and then averaged with truncation:
            // 100, 101, 101, 101 sums to 403 and gives 100. A YCbCr source contributes its stored
            // samples unchanged.
            cb[bx] = static_cast<unsigned char>(cbSum >> 2);
            cr[bx] = static_cast<unsigned char>(crSum >> 2);
        }
        return QV_OK;
    }
    if (srcModel == QV_COLOR_MODEL_YUV420 && is_rgb_or_bgr(dstModel)) {
        const int ri = red_index(dstModel);
        for (int row = 0; row < 2; ++row) {
            unsigned char *out = packedRows[row];
            const unsigned char *in = yRows[row];
            for (int x = 0; x < pixels; ++x, out += 3) {
                unsigned char r, g, b;
                // Each chroma sample is repeated over its 2x2 block without interpolation: columns
                // 4 and 5 of both rows use cb[2] and cr[2].
                ycbcr_to_rgb(in[x], cb[x / 2], cr[x / 2], &r, &g, &b);
                out[ri] = r;
                out[1] = g;
                out[2 - ri] = b;
            }
        }
        return QV_OK;
    }
    QV_ERROR_AT("Invalid image format");
    return QV_BAD_PARAMETER;
}

// ---- Downsampling ----

QV_Status qv_image_downsample_copy(QV_Image *dst, const QV_Image *src, int scale) {
    if (dst == nullptr || src == nullptr) {
        QV_ERROR_AT("qv_image_downsample_copy: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (scale < 1 || dst == src) {
        QV_ERROR_AT("qv_image_downsample_copy: invalid scale %d or destination", scale);
        return QV_BAD_PARAMETER;
    }
    qv_image_invalidate_jpegs(dst);
    bool empty = false;
    // Sizes are truncated, so width 7 at scale 2 becomes 3 and reads columns 0, 2 and 4. A scale
    // larger than either dimension gives an empty dst, still with QV_OK.
    QV_Status status = reshape(dst, src, src->size.width / scale, src->size.height / scale, src->size.nchannels,
                               src->colorModel, &empty);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (src->source != nullptr) qv_image_source_assign(&dst->source, src->source);
    if (empty) return QV_OK;
    if (dst->numPlanes == QV_IMAGE_MAX_PLANES) {
        for (int p = 0; p < QV_IMAGE_MAX_PLANES; ++p) {
            const QV_ImagePlane &from = src->planes[p];
            const QV_ImagePlane &to = dst->planes[p];
            for (int y = 0; y < to.height; ++y) {
                // Takes the top-left sample of each scale x scale cell with no averaging. The
                // plane's own strides apply, and the offset is computed in ptrdiff_t to avoid int
                // overflow on large images.
                const unsigned char *in = from.data + static_cast<ptrdiff_t>(y) * scale * from.stride;
                unsigned char *out = to.data + static_cast<ptrdiff_t>(y) * to.stride;
                for (int x = 0; x < to.width; ++x) out[x] = in[static_cast<ptrdiff_t>(x) * scale];
            }
        }
        return QV_OK;
    }
    const int channels = dst->size.nchannels;
    const ptrdiff_t step = static_cast<ptrdiff_t>(scale) * channels;
    for (int y = 0; y < dst->size.height; ++y) {
        const unsigned char *in = src->data + static_cast<ptrdiff_t>(y) * scale * src->size.stride;
        unsigned char *out = dst->data + static_cast<ptrdiff_t>(y) * dst->size.stride;
        if (channels == 3) {
            for (int x = 0; x < dst->size.width; ++x, in += step, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        } else {
            for (int x = 0; x < dst->size.width; ++x, in += step, out += channels) memcpy(out, in, channels);
        }
    }
    return QV_OK;
}

namespace {

// The weights add up to 256, which is the divisor wherever all five taps lie inside the image.
constexpr int kGaussTaps[5] = {13, 64, 102, 64, 13};

// One tap sum at centre c over count samples spaced step apart; the taps that fall outside are
// dropped and the sum divided by the weights that remain.
template <typename Sample>
int gauss_at(const Sample *samples, int count, ptrdiff_t step, int c) {
    // The centre c must lie in 0..count-1, so its own tap is present and weight is at least 102,
    // never zero. At c = 0 the weights are 102 + 64 + 13 = 179; samples 10, 20, 30 give 2690 / 179
    // = 15. For byte-range samples the result stays in byte range.
    int sum = 0;
    int weight = 0;
    for (int k = -2; k <= 2; ++k) {
        const int i = c + k;
        if (i < 0 || i >= count) continue;
        sum += kGaussTaps[k + 2] * samples[i * step];
        weight += kGaussTaps[k + 2];
    }
    return sum / weight;
}

}  // namespace

QV_Status qv_image_downsample_copy_gaussian(QV_Image *dst, const QV_Image *src, int scale) {
    if (dst == nullptr || src == nullptr || dst == src) {
        QV_ERROR_AT("qv_image_downsample_copy_gaussian: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (scale != 2) {
        QV_ERROR_AT("qv_image_downsample_copy_gaussian: sorry, downscale must be 2");
        return QV_BAD_PARAMETER;
    }
    if (qv_model_is_planar(src->colorModel) || src->numPlanes != 0) {
        QV_ERROR_AT("qv_image_downsample_copy_gaussian: only works for packed images");
        return QV_BAD_PARAMETER;
    }
    // The intermediate vector may throw; this turns that into a status code. By then dst has
    // already been reshaped and has lost its JPEGs, so after a failure its pixels do not hold a
    // usable result.
    try {
        qv_image_invalidate_jpegs(dst);
        bool empty = false;
        QV_Status status = reshape(dst, src, src->size.width / 2, src->size.height / 2, src->size.nchannels,
                                   src->colorModel, &empty);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        if (src->source != nullptr) qv_image_source_assign(&dst->source, src->source);
        if (empty) return QV_OK;
        const int channels = src->size.nchannels;
        const int srcWidth = src->size.width;
        const int srcHeight = src->size.height;
        const int outWidth = dst->size.width;
        const int rowValues = outWidth * channels;
        // Horizontal pass over every source row, at every second column.
        std::vector<int> across(static_cast<size_t>(rowValues) * srcHeight);
        // Every source row is filtered, including those no output row is centred on, because the
        // vertical pass reads up to two neighbours on each side. Starting at row + c with a step
        // of channels keeps the channels apart, and 2 * x stays below srcWidth because outWidth is
        // half of it, rounded down.
        for (int y = 0; y < srcHeight; ++y) {
            const unsigned char *row = src->data + static_cast<ptrdiff_t>(y) * src->size.stride;
            int *out = &across[static_cast<size_t>(y) * rowValues];
            for (int x = 0; x < outWidth; ++x)
                for (int c = 0; c < channels; ++c)
                    out[x * channels + c] = gauss_at(row + c, srcWidth, channels, 2 * x);
        }
        // Vertical pass at every second row.
        for (int y = 0; y < dst->size.height; ++y) {
            unsigned char *out = dst->data + static_cast<ptrdiff_t>(y) * dst->size.stride;
            for (int i = 0; i < rowValues; ++i)
                out[i] = static_cast<unsigned char>(gauss_at(&across[static_cast<size_t>(i)], srcHeight, rowValues, 2 * y));
        }
        return QV_OK;
    } catch (const std::bad_alloc &) {
        QV_ERROR_AT("qv_image_downsample_copy_gaussian: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}
