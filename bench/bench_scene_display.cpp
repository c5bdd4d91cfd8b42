// A picture view drawing a camera picture: CImageDisplay::DrawQVImage (conversion into the view's DIB,
// then the DIB into the view's raster) at 640 x 480, 1280 x 720 and 1920 x 1080 from BGR and planar
// 4:2:0 pictures, against the bare loop in the same run: the same row converter into a QImage of
// blue-green-red rows, drawn 1:1 onto an RGB32 raster with one drawImage. The ratio is printed
// (goal: at most 1.5, and under 10 ms at 1080p).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "BenchSupport.h"
#include "domain/ImageFunc.h"
#include "scene/ImageDisplay.h"
#include "ui/Ui.h"

namespace {

bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    return made;
}

constexpr UINT kViewId = 1001;

// A dialog holding one picture control of the picture's size, with the view attached.
struct Host {
    UiDlgItem item{};
    UiDialogTemplate tpl{};
    CDialog dialog;
    CImageDisplay view{true};
    Host(int width, int height) : dialog(make(width, height)) {
        dialog.Create(&tpl);
        view.SubclassDlgItem(kViewId, &dialog);
        view.Resize(width, height, false);
    }
    const UiDialogTemplate *make(int width, int height) {
        item.id = kViewId, item.kind = UI_PICTURE, item.cx = width, item.cy = height;
        tpl.items = &item, tpl.count = 1, tpl.absolute = true, tpl.width = width, tpl.height = height;
        return &tpl;
    }
};

struct Picture {
    QV_Image img{};
    Picture(int width, int height, QV_ImageColorModel model) {
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, 3);
        qv_image_init(&img, &size, model, nullptr, 1);
        const int bytes = qv_image_get_pixel_bytes(&img);
        for (int i = 0; i < bytes; ++i) img.data[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    }
    ~Picture() { qv_image_finish(&img); }
};

// The bare loop: rows converted into a QImage, drawn once.
void bareDraw(const QV_Image &img, QImage &rows, QImage &raster) {
    const int w = img.size.width, h = img.size.height;
    if (img.colorModel == QV_COLOR_MODEL_YUV420) {
        const QV_ImagePlane *pl = img.planes;
        for (int y = 0; y < h; y += 2)
            qv_image_convert_rows_yuv420(pl[0].data + y * pl[0].stride, pl[1].data + (y / 2) * pl[1].stride,
                                         pl[2].data + (y / 2) * pl[2].stride, rows.scanLine(y), w, pl[0].stride,
                                         static_cast<int>(rows.bytesPerLine()), QV_COLOR_MODEL_BGR,
                                         QV_COLOR_MODEL_YUV420);
    } else {
        for (int y = 0; y < h; ++y)
            qv_image_convert_row(rows.scanLine(y), QV_COLOR_MODEL_BGR, img.data + y * img.size.stride, img.colorModel,
                                 w, w * 3);
    }
    QPainter p(&raster);
    p.drawImage(0, 0, rows);
}

void BM_DrawQVImage(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto model = static_cast<QV_ImageColorModel>(state.range(2));
    Picture picture(w, h, model);
    Host host(w, h);
    if (!host.view.DrawQVImage(&picture.img, 0, 0, false)) return state.SkipWithError("the view refused the picture");
    QImage rows(w, h, QImage::Format_BGR888), raster(w, h, QImage::Format_RGB32);
    auto library = [&] {
        host.view.DrawQVImage(&picture.img, 0, 0, false);
        benchmark::DoNotOptimize(host.view.GetRasterPixel(w / 2, h / 2));
    };
    auto baseline = [&] {
        bareDraw(picture.img, rows, raster);
        benchmark::DoNotOptimize(raster.pixel(w / 2, h / 2));
    };
    for (auto _ : state) library();
    // The ratio once per size and model (the framework runs this function more than once).
    struct Measure {
        double view, bare, ratio;
    };
    static std::map<int64_t, Measure> measured;
    const int64_t key = static_cast<int64_t>(w) * 100 + model;
    auto found = measured.find(key);
    if (found == measured.end()) {
        const int64_t rounds = qv_bench_brief() ? 2 : 20;
        Measure m{};
        m.ratio = qv_bench_ratio(rounds, library, baseline);
        m.view = qv_bench_seconds(rounds, library) * 1000.0 / static_cast<double>(rounds);
        m.bare = qv_bench_seconds(rounds, baseline) * 1000.0 / static_cast<double>(rounds);
        found = measured.emplace(key, m).first;
        std::printf("DrawQVImage %dx%d %s: view %.2f ms, bare row converter + drawImage %.2f ms, ratio %.2f "
                    "(goal <= 1.5, < 10 ms at 1080p)\n",
                    w, h, model == QV_COLOR_MODEL_YUV420 ? "4:2:0" : "BGR", m.view, m.bare, m.ratio);
    }
    state.counters["view_ms"] = found->second.view;
    state.counters["bare_ms"] = found->second.bare;
    state.counters["ratio"] = found->second.ratio;
}
BENCHMARK(BM_DrawQVImage)
    ->Args({640, 480, QV_COLOR_MODEL_BGR})
    ->Args({1280, 720, QV_COLOR_MODEL_BGR})
    ->Args({1920, 1080, QV_COLOR_MODEL_BGR})
    ->Args({640, 480, QV_COLOR_MODEL_YUV420})
    ->Args({1280, 720, QV_COLOR_MODEL_YUV420})
    ->Args({1920, 1080, QV_COLOR_MODEL_YUV420})
    ->Unit(benchmark::kMillisecond);

}  // namespace
