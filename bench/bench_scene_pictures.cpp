// The scene setup page's picture cache: CSettingDlg::StoreMultiInputImages of a 1920 x 1080 picture as
// one cell and as sixteen cells (its lock, the cell views and the copies into the slots' records),
// against bare qv_image_copy of the same cells into records of their size, in the same run; the ratio is
// printed (goal: at most 1.1). Then the peak resident memory after 64 cached 1080p pictures is printed
// beside the bytes of their pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "domain/ImageFunc.h"
#include "scene/SettingDlg.h"
#include "ui/Ui.h"

namespace {

bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    return made;
}

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Picture {
    QV_Image img{};
    Picture(int width, int height) {
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, 3);
        qv_image_init(&img, &size, QV_COLOR_MODEL_BGR, nullptr, 1);
        const int bytes = qv_image_get_pixel_bytes(&img);
        for (int i = 0; i < bytes; ++i) img.data[i] = static_cast<unsigned char>((i * 13) ^ (i >> 11));
    }
    ~Picture() { qv_image_finish(&img); }
};

// The cells of a picture of 1 or 16 cells as views, and records of their size to copy them into.
struct BareCells {
    std::vector<QV_Image> views;
    std::vector<QV_Image> copies;
    BareCells(const QV_Image &source, int cells) {
        const int perRow = cells == 16 ? 4 : 1;
        QV_ImageSize cell = source.size;
        cell.width = source.size.width / perRow;
        cell.height = source.size.height / perRow;
        views.resize(static_cast<size_t>(cells));
        copies.resize(static_cast<size_t>(cells));
        for (int i = 0; i < cells; ++i) {
            qv_image_init_subimage(&views[static_cast<size_t>(i)], &cell, source.colorModel, source.data,
                                   (i % perRow) * cell.width, (i / perRow) * cell.height, &source.size);
            QV_ImageSize owned;
            qv_image_size_init(&owned, cell.width, cell.height, 3);
            qv_image_init(&copies[static_cast<size_t>(i)], &owned, source.colorModel, nullptr, 1);
        }
    }
    ~BareCells() {
        for (QV_Image &image : views) qv_image_finish(&image);
        for (QV_Image &image : copies) qv_image_finish(&image);
    }
    void copy() {
        for (size_t i = 0; i < views.size(); ++i) qv_image_copy(&copies[i], &views[i]);
    }
};

// Resident memory at its peak so far (kB), from the process's status; -1 when unknown.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void BM_StoreMultiInputImages(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    const int cells = static_cast<int>(state.range(0));
    Picture picture(kWidth, kHeight);
    CSettingDlg page(nullptr);
    BareCells bare(picture.img, cells);
    auto library = [&] {
        page.StoreMultiInputImages(0, cells, 0xFFFF, &picture.img);
        benchmark::DoNotOptimize(page.GetImage(cells - 1));
    };
    auto baseline = [&] {
        bare.copy();
        benchmark::DoNotOptimize(bare.copies.back().data);
    };
    library();  // the slots' records made once, as the baseline's are
    for (auto _ : state) library();
    struct Measure {
        double library, bare, ratio;
    };
    static std::map<int, Measure> measured;
    auto found = measured.find(cells);
    if (found == measured.end()) {
        const int64_t rounds = qv_bench_brief() ? 2 : 40;
        Measure m{};
        m.ratio = qv_bench_ratio(rounds, library, baseline);
        m.library = qv_bench_seconds(rounds, library) * 1000.0 / static_cast<double>(rounds);
        m.bare = qv_bench_seconds(rounds, baseline) * 1000.0 / static_cast<double>(rounds);
        found = measured.emplace(cells, m).first;
        std::printf("StoreMultiInputImages 1920x1080 as %d cell%s: %.2f ms, bare qv_image_copy of the cells %.2f ms, "
                    "ratio %.2f (goal <= 1.1)\n",
                    cells, cells == 1 ? "" : "s", m.library, m.bare, m.ratio);
    }
    state.counters["store_ms"] = found->second.library;
    state.counters["bare_ms"] = found->second.bare;
    state.counters["ratio"] = found->second.ratio;
}
BENCHMARK(BM_StoreMultiInputImages)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SixtyFourCachedPictures(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    Picture picture(kWidth, kHeight);
    const long before = peak_resident_kb();
    for (auto _ : state) {
        CSettingDlg page(nullptr);
        for (int slot = 0; slot < QV_SETTING_MAX_CAMERAS; ++slot) page.StoreMultiInputImages(slot, 1, 1, &picture.img);
        benchmark::DoNotOptimize(page.GetImage(63));
        state.PauseTiming();
        const long peak = peak_resident_kb();
        const double pixels = 64.0 * kWidth * kHeight * 3 / (1024.0 * 1024.0);
        static bool printed = false;
        if (!printed) {
            printed = true;
            std::printf("64 cached 1920x1080 pictures: peak resident %.1f MB (%.1f MB before), their pixels %.1f MB\n",
                        peak / 1024.0, before / 1024.0, pixels);
        }
        state.counters["peak_mb"] = peak / 1024.0;
        state.counters["pixels_mb"] = pixels;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SixtyFourCachedPictures)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
