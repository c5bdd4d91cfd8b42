// The per-image JPEG cache.
#include "domain/ImageJpeg.h"

#include <cstring>

#include "domain/ImageFunc.h"
#include "domain/JpegIO.h"
#include "runtime/QVMalloc.h"

namespace {

// False for an image that holds nothing but stored JPEGs; qv_get_image_jpeg_real then has to
// decode one of those first.
bool has_pixels(const QV_Image *img) {
    return img->data != nullptr && img->size.width >= 1 && img->size.height >= 1;
}

// Decodes a stored JPEG of img into target; when target is img itself, its JPEG store and source
// tag are kept (the decoder makes no store of its own).
QV_Status decode_stored(QV_Image *img, const QV_JpegImage *stored, QV_Image *target) {
    if (target != img) return qv_jpeg_read_from_memory(target, stored->data, stored->bytes);
    // The decoder invalidates the JPEG store of its target and may finish the image, and stored
    // itself lies in that store. Detaching the store and the tag keeps the input bytes alive
    // during the decode.
    QV_JpegImage *jpegs = img->jpegs;
    QV_ImageSource *source = img->source;
    img->jpegs = nullptr;
    img->source = nullptr;
    QV_Status status = qv_jpeg_read_from_memory(img, stored->data, stored->bytes);
    // Drops a tag the decode may have left before the old one goes back; the old store and tag
    // return after a failed decode too.
    qv_image_source_free(&img->source);
    img->jpegs = jpegs;
    img->source = source;
    return status;
}

}  // namespace

QV_Status qv_get_image_jpeg_real(int channel, QV_Image *img, QV_JpegImage **out, int quality, int scale,
                                 QV_Image *work, int padEndSize) {
    QV_JpegImage *record = nullptr;
    // Size 0 asks for the record alone; the encoder allocates or grows the buffer itself.
    QV_Status status = qv_image_alloc_jpeg(img, 0, scale, &record);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (out != nullptr) *out = record;
    // A stored JPEG ends the call before the pixels or work are touched.
    if (record->bytes > 0) return QV_OK;

    QV_Image decoded;
    QV_Image small;
    qv_image_init_real(&decoded, nullptr, 0, nullptr, 1);
    qv_image_init_real(&small, nullptr, 0, nullptr, 1);
    const QV_Image *source = img;
    // The downsampling still to do, which shrinks when the pixels come from an already reduced
    // JPEG.
    int remaining = scale;
    if (!has_pixels(img)) {
        const QV_JpegImage *first = qv_image_first_jpeg(img);
        if (first == nullptr) {
            QV_ERROR_AT("qv_get_image_jpeg: empty image and no jpegs stored");
            return QV_BAD_PARAMETER;
        }
        // A reduced JPEG cannot give a larger picture: with scale 4 stored, a request for 2 is
        // refused. With scale 2 stored, a request for 8 leaves remaining at 4.
        if (scale < first->scale) return QV_BAD_PARAMETER;
        remaining = scale / first->scale;
        // A downscaled picture never replaces the image's own pixels.
        QV_Image *target = first->scale == 1 ? img : &decoded;
        status = decode_stored(img, first, target);
        source = target;
    }
    const QV_Image *encoded = source;
    if (status == QV_OK && remaining > 1) {
        QV_Image *target = work != nullptr ? work : &small;
        status = qv_image_downsample_copy(target, source, remaining);
        encoded = target;
    }
    if (status == QV_OK) {
        // The encoder may replace the buffer even when it fails, so the pointer is stored back
        // whatever the status.
        void *buffer = record->data;
        status = qv_jpeg_store_in_memory(encoded, &buffer, &record->bytes, &record->allocated, quality, padEndSize);
        record->data = static_cast<unsigned char *>(buffer);
    }
    if (status == QV_OK) {
        record->width = encoded->size.width;
        record->height = encoded->size.height;
        record->nchannels = source->size.nchannels;
        record->stride = source->size.stride;
        // The tail of padEndSize bytes must fit behind the JPEG: 1000 allocated and 950 used leave
        // 50, too few for 64. Zeroing bytes keeps the record from passing as a stored JPEG on the
        // next call.
        if (record->allocated - record->bytes < padEndSize) {
            QV_ERROR_AT("qv_get_image_jpeg: bufferSize %d too small for padEndSize %d + imageBytes %d.  Channel %d scale %d.",
                        record->allocated, padEndSize, record->bytes, channel, scale);
            record->bytes = 0;
            status = QV_BAD_PARAMETER;
        }
    }
    qv_image_finish(&decoded);
    qv_image_finish(&small);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_get_image_jpeg_copy(int channel, QV_Image *img, void **buffer, int *bytes, int quality, int scale,
                                 QV_Image *work, int padEndSize) {
    if (buffer == nullptr || bytes == nullptr) {
        QV_ERROR_AT("qv_get_image_jpeg_copy: bad parameter");
        return QV_BAD_PARAMETER;
    }
    QV_JpegImage *record = nullptr;
    QV_Status status = qv_get_image_jpeg_real(channel, img, &record, quality, scale, work, padEndSize);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // Guards the allocation and copy below against a record without bytes.
    if (record->bytes <= 0) {
        QV_ERROR_AT(": out of memory");
        return QV_OUT_OF_MEMORY;
    }
    // The record stays with the image, and a later pixel write may invalidate it, so the caller
    // gets bytes of its own.
    void *copy = qv_malloc(static_cast<size_t>(record->bytes));
    if (copy == nullptr) return QV_OUT_OF_MEMORY;
    memcpy(copy, record->data, static_cast<size_t>(record->bytes));
    *buffer = copy;
    *bytes = record->bytes;
    return QV_OK;
}
