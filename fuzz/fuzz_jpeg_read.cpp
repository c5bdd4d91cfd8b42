// Decodes arbitrary bytes as JPEG. A picture that decodes must have the header's size, one or three
// channels with the matching model, decode again to the same pixels in place, and survive an
// encode and decode at its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "domain/Image.h"
#include "domain/ImageFunc.h"
#include "domain/JpegIO.h"
#include "runtime/QVMalloc.h"

namespace {

// Pictures above this many pixels (and within the image limit) are only probed: decoding them is
// slow, not interesting.
constexpr int64_t kMaxPixels = 1 << 18;

std::vector<unsigned char> rows_of(const QV_Image *img) {
    std::vector<unsigned char> out;
    const int row = img->size.width * img->size.nchannels;
    for (int y = 0; y < img->size.height; ++y) {
        const unsigned char *p = img->data + static_cast<ptrdiff_t>(y) * img->size.stride;
        out.insert(out.end(), p, p + row);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size == 0 || size > (1u << 20)) return 0;
    const int length = static_cast<int>(size);
    int dims[2] = {0, 0};
    const QV_Status probed = qv_jpeg_read_size_from_memory(data, length, dims);
    const int64_t pixels = int64_t{dims[0]} * dims[1];
    if (probed == QV_OK && pixels > kMaxPixels && pixels <= QV_IMAGE_MAX_PIXELS) return 0;

    QV_Image img;
    qv_image_init_real(&img, nullptr, 0, nullptr, 1);
    const QV_Status decoded = qv_jpeg_read_from_memory(&img, data, length);
    if (probed == QV_OK && pixels > QV_IMAGE_MAX_PIXELS) QV_FUZZ_CHECK(decoded != QV_OK);
    if (decoded == QV_OK) {
        QV_FUZZ_CHECK(probed == QV_OK);
        QV_FUZZ_CHECK(img.size.width == dims[0] && img.size.height == dims[1]);
        QV_FUZZ_CHECK(img.size.nchannels == 1 || img.size.nchannels == 3);
        // The model follows the channels.
        QV_FUZZ_CHECK(img.colorModel == (img.size.nchannels == 1 ? QV_COLOR_MODEL_GREY : QV_COLOR_MODEL_RGB));
        const std::vector<unsigned char> first = rows_of(&img);
        unsigned char *buffer = img.data;
        // A second decode reuses the image and gives the same pixels.
        QV_FUZZ_CHECK(qv_jpeg_read_from_memory(&img, data, length) == QV_OK);
        QV_FUZZ_CHECK(img.data == buffer);
        QV_FUZZ_CHECK(rows_of(&img) == first);

        void *jpeg = nullptr;
        int bytes = 0;
        int capacity = 0;
        QV_FUZZ_CHECK(qv_jpeg_store_in_memory(&img, &jpeg, &bytes, &capacity, 75, 16) == QV_OK);
        QV_FUZZ_CHECK(bytes > 0 && capacity - bytes >= 16);  // the tail stays free
        QV_Image back;
        qv_image_init_real(&back, nullptr, 0, nullptr, 1);
        QV_FUZZ_CHECK(qv_jpeg_read_from_memory(&back, jpeg, bytes) == QV_OK);
        QV_FUZZ_CHECK(back.size.width == img.size.width && back.size.height == img.size.height);
        qv_image_finish(&back);
        qv_free(jpeg);
    }
    qv_image_finish(&img);
    return 0;
}
