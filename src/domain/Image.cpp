// The image record: initialisation, sub-images, finishing and the header accessors.
#include "domain/Image.h"

#include <climits>
#include <cstring>
#include <type_traits>

#include "domain/ImageFunc.h"
#include "runtime/QVMalloc.h"

// Holders embed the record and initialise it in place; it must stay plain data.
static_assert(std::is_trivial_v<QV_Image>);
// qv_image_finish hands the array of these to qv_free, which runs no destructors, so a member that
// needs one would leak.
static_assert(std::is_trivial_v<QV_JpegImage>);

namespace {

// Plane records of model 7 laid out one after the other from base, for a block of the given
// stride and height (plane 0 full size, planes 1 and 2 at half width, height and stride).
void lay_out_planes(QV_ImagePlane planes[QV_IMAGE_MAX_PLANES], unsigned char *base, int width, int height,
                    int stride, int blockHeight) {
    // The chroma planes start after stride * blockHeight bytes, not stride * height, so a view
    // shorter than its source still finds them below the rows it does not cover. For stride 640
    // and blockHeight 480, plane 1 starts at byte 307200 and plane 2 at 307200 + 320 * 240 =
    // 384000.
    planes[0] = {base, width, height, stride};
    unsigned char *chroma = base + static_cast<ptrdiff_t>(stride) * blockHeight;
    const ptrdiff_t chromaBytes = static_cast<ptrdiff_t>(stride / 2) * (blockHeight / 2);
    planes[1] = {chroma, width / 2, height / 2, stride / 2};
    planes[2] = {chroma + chromaBytes, width / 2, height / 2, stride / 2};
}

// Bytes of a block of that layout, or -1 when a dimension is negative, the rows would overlap or
// it passes INT_MAX.
int64_t block_bytes(const QV_ImageSize &size, bool planar) {
    // The products are taken in 64 bits so that four int dimensions cannot wrap before the
    // comparison with INT_MAX. A planar block of stride 640 and height 480 needs 307200 + 2 * 320
    // * 240 = 460800 bytes; odd values round the chroma halves down, as lay_out_planes does.
    if (size.width < 0 || size.height < 0 || size.nchannels < 0 || size.stride < 0) return -1;
    const int64_t stride = size.stride;
    const int64_t row = planar ? size.width : static_cast<int64_t>(size.width) * size.nchannels;
    if (size.height > 0 && stride < row) return -1;
    const int64_t bytes = planar ? stride * size.height + 2 * (stride / 2) * (size.height / 2) : stride * size.height;
    return bytes > INT_MAX ? -1 : bytes;
}

// Frees the block only when the record owns it; memory passed in by a caller is merely forgotten.
// The size, planes and JPEG store stay as they are, so callers reset those themselves.
void release_data(QV_Image *img) {
    if (img->ownsData && img->data != nullptr) qv_free(img->data);
    img->data = nullptr;
    img->ownsData = 0;
    img->allocatedBytes = 0;
}

}  // namespace

// Clears or reuses the old contents, validates the geometry, then settles who owns the pixels: the
// caller's memory, the block already held, or a new one. The image source tag does not survive a
// call with a valid image.
QV_Status qv_image_init_real(QV_Image *img, const QV_ImageSize *size, QV_ImageColorModel colorModel, void *memory,
                             int firstInit) {
    if (img == nullptr) {
        QV_ERROR_AT("qv_image_init: pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    // On a first initialisation the pointers may hold garbage, so they are overwritten and never
    // freed. Passing firstInit for a record that already owns a block therefore loses that block.
    if (firstInit) {
        img->source = nullptr;
        img->jpegs = nullptr;
        img->data = nullptr;
        img->ownsData = 0;
        img->allocatedBytes = 0;
    } else {
        qv_image_source_free(&img->source);
    }
    const bool planar = qv_model_is_planar(colorModel);
    // Reuse depends on the JPEG store being present; an owned block without one is released below
    // even if it is large enough.
    const bool reusable = !firstInit && img->ownsData && img->data != nullptr && img->jpegs != nullptr;
    if (!firstInit && !reusable) release_data(img);

    // A null size gives an image of zero size, which ends with no data and QV_OK.
    img->size = size != nullptr ? *size : QV_ImageSize{0, 0, 0, 0};
    img->numPlanes = planar ? QV_IMAGE_MAX_PLANES : 0;
    memset(img->planes, 0, sizeof img->planes);
    img->colorModel = colorModel;

    if (memory == nullptr) {
        // An owned block is laid out tightly.
        img->size.stride = planar ? img->size.width : img->size.width * img->size.nchannels;
        // A stride of -1 carries an unusable row to block_bytes, which refuses negative values, so
        // the error is handled in one place.
        if (img->size.width < 0 || img->size.nchannels < 0 ||
            static_cast<int64_t>(img->size.width) * img->size.nchannels > INT_MAX)
            img->size.stride = -1;
    }
    // For caller memory this also checks the stride it came with: rows that would overlap are
    // refused before the pointer is stored.
    const int64_t needed = block_bytes(img->size, planar);
    if (needed < 0) {
        release_data(img);
        img->size = QV_ImageSize{0, 0, 0, 0};
        QV_ERROR_AT("qv_image_init: invalid image size");
        return QV_BAD_PARAMETER;
    }

    if (memory != nullptr) {
        release_data(img);
        img->data = static_cast<unsigned char *>(memory);
    } else if (needed == 0) {
        // Zero bytes are a valid request: nothing is allocated and data stays null.
        release_data(img);
    } else if (!reusable || img->allocatedBytes < needed) {
        // The old block goes before the new one is requested, so growing an image does not keep
        // its pixels. A smaller request keeps the block, and allocatedBytes goes on recording its
        // full size.
        release_data(img);
        img->data = static_cast<unsigned char *>(qv_malloc(static_cast<size_t>(needed)));
        if (img->data == nullptr) {
            img->size = QV_ImageSize{0, 0, 0, 0};
            return QV_OUT_OF_MEMORY;
        }
        img->ownsData = 1;
        img->allocatedBytes = static_cast<int>(needed);
    }
    if (planar && img->data != nullptr)
        lay_out_planes(img->planes, img->data, img->size.width, img->size.height, img->size.stride, img->size.height);
    return QV_OK;
}

// Runs a first initialisation to set the header, then moves the data pointers to the rectangle's
// corner. The memory stays the caller's and must outlive the view.
QV_Status qv_image_init_subimage(QV_Image *img, const QV_ImageSize *size, QV_ImageColorModel colorModel,
                                 void *memory, int x, int y, const QV_ImageSize *srcSize) {
    if (img == nullptr) {
        QV_ERROR_AT("qv_image_init_subimage: pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    if (size == nullptr) {
        QV_ERROR_AT("qv_image_init_subimage: pSize is NULL");
        return QV_BAD_PARAMETER;
    }
    if (memory == nullptr) {
        QV_ERROR_AT("qv_image_init_subimage: pMemory is NULL");
        return QV_BAD_PARAMETER;
    }
    if (srcSize == nullptr) {
        QV_ERROR_AT("qv_image_init_subimage: pSrcSize is NULL");
        return QV_BAD_PARAMETER;
    }
    // The sums are taken in 64 bits, so a large x or y cannot wrap round and pass. A rectangle
    // that touches the right or bottom edge is accepted.
    if (x < 0 || y < 0 || size->width < 0 || size->height < 0 ||
        static_cast<int64_t>(x) + size->width > srcSize->width ||
        static_cast<int64_t>(y) + size->height > srcSize->height) {
        QV_ERROR_AT("qv_image_init_subimage: rectangle outside the source image");
        return QV_BAD_PARAMETER;
    }
    // A view owns nothing: the record's previous contents are not looked at.
    QV_Status status = qv_image_init_real(img, size, colorModel, memory, 1);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    auto *base = static_cast<unsigned char *>(memory);
    const ptrdiff_t srcStride = srcSize->stride;
    if (qv_model_is_planar(colorModel)) {
        // The initialisation placed the planes by the view's own height; they are laid out again
        // by the source's height, or chroma would be read out of the luma rows.
        lay_out_planes(img->planes, base, size->width, size->height, srcSize->stride, srcSize->height);
        img->planes[0].data += x + y * srcStride;
        // Chroma is halved both ways, so x and y are halved and rounded down. With stride 640,
        // (10, 6) moves luma by 10 + 6 * 640 = 3850 bytes and each chroma plane by 5 + 3 * 320 =
        // 965.
        const ptrdiff_t chromaOffset = x / 2 + static_cast<ptrdiff_t>(y / 2) * (srcStride / 2);
        img->planes[1].data += chromaOffset;
        img->planes[2].data += chromaOffset;
        img->data = img->planes[0].data;
    } else {
        img->data = base + static_cast<ptrdiff_t>(x) * srcSize->nchannels + y * srcStride;
    }
    return QV_OK;
}

QV_Status qv_image_finish(QV_Image *img) {
    if (img == nullptr) return QV_OK;
    qv_image_source_free(&img->source);
    release_data(img);
    // Each scale owns its buffer, so the four buffers are freed before the array that holds their
    // pointers.
    if (img->jpegs != nullptr) {
        for (int i = 0; i < QV_IMAGE_NUM_JPEG_SCALES; ++i) qv_free(img->jpegs[i].data);
        qv_free(img->jpegs);
        img->jpegs = nullptr;
    }
    img->size = QV_ImageSize{0, 0, 0, 0};
    img->numPlanes = 0;
    memset(img->planes, 0, sizeof img->planes);
    return QV_OK;
}

// Stores the values unchecked, with a stride for rows without padding; qv_image_init_real does the
// range checks.
QV_Status qv_image_size_init(QV_ImageSize *size, int width, int height, int nchannels) {
    if (size == nullptr) {
        QV_ERROR_AT("qv_image_size_init: pSize is NULL");
        return QV_BAD_PARAMETER;
    }
    size->width = width;
    size->height = height;
    size->nchannels = nchannels;
    size->stride = width * nchannels;
    return QV_OK;
}

// Changes only how the bytes are labelled; no pixel is converted. The plane test is needed too,
// since a channel count alone does not tell a packed layout from a planar one.
QV_Status qv_image_set_colormodel(QV_Image *img, QV_ImageColorModel model) {
    if (img == nullptr) {
        QV_ERROR_AT("pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    if (qv_colormodel_num_channels(model) != img->size.nchannels) {
        QV_ERROR_AT("New color model not compatible with num. color channels");
        return QV_BAD_PARAMETER;
    }
    if ((qv_model_is_planar(model) ? QV_IMAGE_MAX_PLANES : 0) != img->numPlanes) {
        QV_ERROR_AT("New color model not compatible with num. planes");
        return QV_BAD_PARAMETER;
    }
    img->colorModel = model;
    return QV_OK;
}

// ---- Header accessors ----

#define QV_IMAGE_GETTER(type, name, fallback, expression)   \
    type name(const QV_Image *img) {                        \
        if (img == nullptr) {                               \
            qv_error_print(#name ": pImg is NULL");         \
            return fallback;                                \
        }                                                   \
        return expression;                                  \
    }

// The expression may use img freely because the null test comes first. The size and image source
// getters return pointers into the record's own state, which a later initialisation or
// qv_image_finish changes or frees.
QV_IMAGE_GETTER(QV_ImageColorModel, qv_image_get_colormodel, 0, img->colorModel)
QV_IMAGE_GETTER(const QV_ImageSize *, qv_image_get_size, nullptr, &img->size)
QV_IMAGE_GETTER(int, qv_image_get_width, 0, img->size.width)
QV_IMAGE_GETTER(int, qv_image_get_height, 0, img->size.height)
QV_IMAGE_GETTER(int, qv_image_get_nchannels, 0, img->size.nchannels)
QV_IMAGE_GETTER(int, qv_image_get_stride, 0, img->size.stride)
QV_IMAGE_GETTER(int, qv_image_get_row_size, 0, img->size.width * img->size.nchannels)
QV_IMAGE_GETTER(int, qv_image_get_num_planes, 0, img->numPlanes)
QV_IMAGE_GETTER(QV_Bool, qv_image_is_planar, QV_FALSE, qv_model_is_planar(img->colorModel))
QV_IMAGE_GETTER(QV_ImageSource *, qv_image_get_image_source, nullptr, img->source)

#undef QV_IMAGE_GETTER

QV_Bool qv_model_is_planar(QV_ImageColorModel model) {
    return model == QV_COLOR_MODEL_YUV420;
}

int qv_image_get_data_size(const QV_Image *img) {
    if (img == nullptr) {
        qv_error_print("qv_image_get_data_size: pImg is NULL");
        return 0;
    }
    // Views report 0. After a block has been reused for a smaller picture the result is less than
    // allocatedBytes, since it counts the current geometry.
    if (!img->ownsData || img->data == nullptr) return 0;
    if (img->numPlanes == 0) return img->size.stride * img->size.height;
    int bytes = 0;
    for (int p = 0; p < img->numPlanes; ++p) bytes += img->planes[p].stride * img->planes[p].height;
    return bytes;
}

int qv_image_get_pixel_bytes(const QV_Image *img) {
    if (img == nullptr) {
        qv_error_print("qv_image_get_pixel_bytes: pImg is NULL");
        return 0;
    }
    // Row padding and ownership play no part here, unlike in qv_image_get_data_size, so views are
    // counted too. A 640 by 480 image of model 7 gives 307200 + 2 * 76800 = 460800.
    if (img->numPlanes == 0) return img->size.width * img->size.height * img->size.nchannels;
    int bytes = 0;
    for (int p = 0; p < img->numPlanes; ++p) bytes += img->planes[p].width * img->planes[p].height;
    return bytes;
}

QV_Status qv_image_set_image_source(QV_Image *img, const QV_ImageSource *source) {
    if (img == nullptr) {
        QV_ERROR_AT("qv_image_set_image_source: pImg is NULL");
        return QV_BAD_PARAMETER;
    }
    if (source == nullptr) {
        QV_ERROR_AT("qv_image_set_image_source: pImgSrc is NULL");
        return QV_BAD_PARAMETER;
    }
    // The copy is made before the old tag is freed: a failed copy leaves the image unchanged, and
    // the source may be the image's own tag.
    QV_ImageSource *copy = qv_image_source_copy(source);
    if (copy == nullptr) return QV_OUT_OF_MEMORY;
    qv_image_source_free(&img->source);
    img->source = copy;
    return QV_OK;
}

QV_Bool qv_image_has_content(const QV_Image *img) {
    if (img == nullptr) return QV_FALSE;
    if (img->data != nullptr && img->size.width >= 1 && img->size.height >= 1) return QV_TRUE;
    // An image without pixels still counts when its first JPEG entry, scale 1, holds encoded
    // bytes.
    return img->jpegs != nullptr && img->jpegs[0].bytes > 0 && img->jpegs[0].data != nullptr;
}

void qv_image_invalidate_jpegs(QV_Image *img) {
    if (img == nullptr || img->jpegs == nullptr) return;
    // A length of 0 marks a copy as absent while its buffer and allocated size remain for the next
    // encoding.
    for (int i = 0; i < QV_IMAGE_NUM_JPEG_SCALES; ++i) img->jpegs[i].bytes = 0;
}

int64_t qv_image_size_bytes(const QV_ImageSize *size, QV_ImageColorModel model) {
    if (size == nullptr) return 0;
    const int64_t bytes = static_cast<int64_t>(size->stride) * size->height;
    // Equals the size of an owned block when stride and height are even; for odd values it can be
    // larger, as 5 by 5 gives 37 here and 33 in block_bytes.
    return qv_model_is_planar(model) ? bytes * 3 / 2 : bytes;
}
