// JPEG decode and encode through the image functions against a bare libjpeg-turbo loop
// (jpeg_mem_src / jpeg_mem_dest, default options, one malloc'd buffer), both run in every
// iteration on the same picture. Counters: bare_ms (the baseline) and ratio (ours / bare; the goal
// is at most 1.05). The cache benchmark times a second request at a stored scale against one encode.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "BenchSupport.h"
#include "domain/Image.h"
#include "domain/ImageFunc.h"
#include "domain/ImageJpeg.h"
#include "domain/JpegIO.h"
#include "runtime/QVMalloc.h"

namespace {

// A camera-like picture: smooth light, texture and edges.
void make_picture(QV_Image *img, int width, int height) {
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, 3);
    qv_image_init_real(img, &size, QV_COLOR_MODEL_RGB, nullptr, 1);
    // The seed is fixed, so each run builds the same picture and times from different runs can be
    // compared. Unsigned arithmetic wraps, which the generator relies on.
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        unsigned char *row = qv_image_row_begin(img, y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Four bits from the upper half of the seed give 0..15, shifted here to -8..7. The low
            // bits of such a generator repeat after short periods and would show as a pattern.
            const int noise = static_cast<int>((seed >> 16) & 15) - 8;
            const double light = 0.5 + 0.5 * std::sin(x * 0.01) * std::cos(y * 0.013);
            // Blocks of 64 x 48 pixels are brightened along diagonals: the block at column 0, row
            // 0 is one, the next in that row starts at x = 448 (448 / 64 = 7).
            const bool edge = ((x / 64) + (y / 48)) % 7 == 0;
            for (int c = 0; c < 3; ++c) {
                // Before clamping, the sum can leave the byte range: in the third channel full
                // light gives 200, plus 7 of noise and 60 of edge makes 267, stored as 255. Light
                // 0 with noise -8 is stored as 0.
                int v = static_cast<int>(light * (120 + 40 * c)) + noise + (edge ? 60 : 0);
                row[3 * x + c] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
}

// ---- The bare libjpeg loops ----

void bare_decode(const std::vector<unsigned char> &jpeg, unsigned char *pixels) {
    // Decodes into tightly packed rows. The caller must supply at least width x components x
    // height bytes, since no size is passed. The standard error manager ends the process on a
    // fatal error, hence no status to return.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size and component count are set by jpeg_start_decompress, so the stride can't be
    // worked out earlier. A 640 pixel wide RGB picture gives 1920 bytes.
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out afresh
    // before each call. All rows must be read before jpeg_finish_decompress, which otherwise
    // raises an error.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// Compresses an RGB picture and returns the JPEG's byte count. With *buffer null and *capacity 0,
// jpeg_mem_dest allocates with malloc and the caller releases the result with free. A buffer
// passed in is written from its start, so a later call overwrites the earlier JPEG.
size_t bare_encode(const QV_Image *img, int quality, unsigned char **buffer, unsigned long *capacity) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // libjpeg takes the buffer's size through this variable and leaves the JPEG's length in it at
    // the end. A local copy keeps *capacity from shrinking to the length of the last JPEG.
    unsigned long size = *capacity;
    jpeg_mem_dest(&cinfo, buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(img->size.width);
    cinfo.image_height = static_cast<JDIMENSION>(img->size.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so the four input fields come first. The
    // quality comes after, because jpeg_set_defaults sets one of its own.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = img->data + static_cast<size_t>(cinfo.next_scanline) * img->size.stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // A result longer than the old capacity means libjpeg moved to a larger buffer, so the known
    // capacity is raised to the bytes written there. It never goes down.
    if (size > *capacity) *capacity = size;
    return size;
}

struct Fixture {
    QV_Image picture;
    std::vector<unsigned char> jpeg;
};

// The picture of the width and its JPEG (quality 85), made once per size.
const Fixture &fixture(int width) {
    // Both sizes are function statics shared by the three benchmarks, which get them as const and
    // must not alter them. An empty jpeg marks a size that isn't made yet.
    static Fixture small;
    static Fixture large;
    // Widths from 1920 up select 1920 x 1080 and smaller ones 640 x 480, whatever the exact
    // argument.
    Fixture &f = width >= 1920 ? large : small;
    if (f.jpeg.empty()) {
        const int height = width >= 1920 ? 1080 : 480;
        make_picture(&f.picture, width >= 1920 ? 1920 : 640, height);
        unsigned char *buffer = nullptr;
        unsigned long capacity = 0;
        const size_t bytes = bare_encode(&f.picture, 85, &buffer, &capacity);
        f.jpeg.assign(buffer, buffer + bytes);
        free(buffer);
    }
    return f;
}

// Runs both decoders on the same JPEG in each iteration, but hands the framework the library's
// seconds alone, as UseManualTime expects. The bare time shows up in the counters.
void BM_JpegDecode(benchmark::State &state) {
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    QV_Image img;
    qv_image_init_real(&img, nullptr, 0, nullptr, 1);
    std::vector<unsigned char> pixels(static_cast<size_t>(f.picture.size.stride) * f.picture.size.height);
    // Warm-up: both targets are allocated and touched before the timing.
    qv_jpeg_read_from_memory(&img, f.jpeg.data(), static_cast<int>(f.jpeg.size()));
    bare_decode(f.jpeg, pixels.data());
    double ours = 0.0;
    double bare = 0.0;
    for (auto _ : state) {
        QV_Status status = QV_OK;
        const double mine = qv_bench_seconds(
            1, [&] { status = qv_jpeg_read_from_memory(&img, f.jpeg.data(), static_cast<int>(f.jpeg.size())); });
        if (status != QV_OK) state.SkipWithError("decode failed");
        bare += qv_bench_seconds(1, [&] { bare_decode(f.jpeg, pixels.data()); });
        ours += mine;
        state.SetIterationTime(mine);
    }
    // Both sums cover the same number of iterations, so ours / bare needs no division by n. As an
    // example, 12 ms against 10 ms gives a ratio of 1.2.
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0.0;
    qv_image_finish(&img);
}
BENCHMARK(BM_JpegDecode)->Arg(640)->Arg(1920)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State &state) {
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    void *buffer = nullptr;
    int capacity = 0;
    int bytes = 0;
    // Twice the size of the quality 85 JPEG leaves ample room for the quality 70 one, so the bare
    // side writes into this one buffer throughout.
    unsigned char *bareBuffer = static_cast<unsigned char *>(malloc(f.jpeg.size() * 2));
    unsigned long bareCapacity = f.jpeg.size() * 2;
    // One untimed encode per side first. The library's call starts from a null buffer and capacity
    // 0, and the timed calls pass the same variables again.
    qv_jpeg_store_in_memory(&f.picture, &buffer, &bytes, &capacity, 70, 0);
    bare_encode(&f.picture, 70, &bareBuffer, &bareCapacity);
    double ours = 0.0;
    double bare = 0.0;
    for (auto _ : state) {
        QV_Status status = QV_OK;
        const double mine =
            qv_bench_seconds(1, [&] { status = qv_jpeg_store_in_memory(&f.picture, &buffer, &bytes, &capacity, 70, 0); });
        if (status != QV_OK) state.SkipWithError("encode failed");
        bare += qv_bench_seconds(
            1, [&] { benchmark::DoNotOptimize(bare_encode(&f.picture, 70, &bareBuffer, &bareCapacity)); });
        ours += mine;
        state.SetIterationTime(mine);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0.0;
    // Each buffer goes back to the allocator it came from: qv_free for the library's, free for the
    // malloc'd one.
    qv_free(buffer);
    free(bareBuffer);
}
BENCHMARK(BM_JpegEncode)->Arg(640)->Arg(1920)->UseManualTime()->Unit(benchmark::kMillisecond);

// A second request at a stored scale hands back the stored JPEG: ratio is its cost over one encode.
void BM_JpegCacheSecondRequest(benchmark::State &state) {
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    QV_Image img;
    qv_image_init_real(&img, nullptr, 0, nullptr, 1);
    // Works on a copy because the request takes a changeable image, while the fixture is shared
    // with the other benchmarks.
    qv_image_copy(&img, &f.picture);
    QV_JpegImage *jpeg = nullptr;
    // The first request is timed once, outside the loop, and serves as the divisor below. Inside
    // the loop it would be averaged into the repeats.
    const double first = qv_bench_seconds(1, [&] { qv_get_image_jpeg_real(0, &img, &jpeg, 70, 2, nullptr, 0); });
    double again = 0.0;
    for (auto _ : state) {
        again += qv_bench_seconds(
            1, [&] { benchmark::DoNotOptimize(qv_get_image_jpeg_real(0, &img, &jpeg, 70, 2, nullptr, 0)); });
    }
    state.counters["first_ms"] = first * 1e3;
    // Mean time of a repeated request over the first one: 0.02 ms against 20 ms gives 0.001.
    state.counters["ratio"] = again / static_cast<double>(state.iterations()) / first;
    qv_image_finish(&img);
}
BENCHMARK(BM_JpegCacheSecondRequest)->Arg(1920);

}  // namespace
