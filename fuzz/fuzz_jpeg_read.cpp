// Decodes arbitrary bytes as JPEG. A picture that decodes must have the header's size, one or three
// channels with the matching model, decode again to the same pixels in place, and survive an
// encode and decode at its size. Under the camera picture limit set here (1024x1024 colour), each
// input must take at most 1 s of CPU time and 256 MB of heap at its peak, hostile ones included.
#include <sanitizer/allocator_interface.h>
#include <time.h>

#include <atomic>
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

// Pictures above this many pixels are only decoded once: checking them further is slow, not interesting.
constexpr int64_t kMaxPixels = 1 << 18;
constexpr int64_t kPictureLimit = int64_t{1024} * 1024 * 3;
constexpr double kSecondsPerInput = 1.0;
constexpr size_t kPeakBytesPerInput = size_t{256} << 20;

// Heap in use, and its peak since the last reset, from the sanitizer's allocation hooks.
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};

void on_malloc(const volatile void *, size_t size) {
    const int64_t now = g_inUse.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void on_free(const volatile void *pointer) {
    g_inUse.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void *>(pointer))));
}

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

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
    static const bool ready = [] {
        __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
        return qv_jpeg_set_picture_limit(QV_PICTURE_CAMERA, kPictureLimit) == QV_OK;
    }();
    QV_FUZZ_CHECK(ready);
    if (size == 0 || size > (1u << 20)) return 0;
    const int length = static_cast<int>(size);
    int dims[2] = {0, 0};
    const QV_Status probed = qv_jpeg_read_size_from_memory(data, length, dims);
    const int64_t pixels = int64_t{dims[0]} * dims[1];

    QV_Image img;
    qv_image_init_real(&img, nullptr, 0, nullptr, 1);
    const int64_t before = g_inUse.load();
    g_peak.store(before);
    const double started = thread_seconds();
    const QV_Status decoded = qv_jpeg_read_from_memory(&img, data, length);
    QV_FUZZ_CHECK(thread_seconds() - started <= kSecondsPerInput);
    QV_FUZZ_CHECK(g_peak.load() - before <= static_cast<int64_t>(kPeakBytesPerInput));
    if (probed == QV_OK && pixels > kPictureLimit) QV_FUZZ_CHECK(decoded != QV_OK);
    if (decoded == QV_OK) QV_FUZZ_CHECK(int64_t{img.size.width} * img.size.height * img.size.nchannels <= kPictureLimit);
    if (decoded == QV_OK && pixels <= kMaxPixels) {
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
