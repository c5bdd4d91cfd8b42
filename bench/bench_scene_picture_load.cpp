// The pictures of a 64-camera load through the application's own load path: the main window with its
// pages connects to the test server, runs the load chain and fetches one 1920 x 1080 JPEG picture per
// camera into the scene page's picture cache; then 20 reloads.
// - Memory: resident memory after the first load and after the 20 reloads, against the pixel bytes the
//   cache holds (ratio_to_pixels) and against the process before it connected (goal: at most 450 MB
//   resident, printed).
// - Pace: each reload's time against its floor, the chain's own serial steps timed in the same load (the
//   refresh to the first picture request, and the last request to its stored picture) plus 63 x 50 ms of
//   camera spacing; p50 and p90 over the reloads (goal: p90 at most 1.05x, printed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "BenchSupport.h"
#include "TestServer.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "domain/JpegIO.h"
#include "runtime/QVMalloc.h"
#include "ui/Ui.h"
#include "ui/UiTest.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 64;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kReloads = 20;
constexpr double kSpacingMs = 50.0;
constexpr double kGoalMegabytes = 450.0;
constexpr double kGoalPace = 1.05;
constexpr double kMegabyte = 1000.0 * 1000.0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// Profile, data and state folders of the run's own, removed at its end.
struct PrivateFolders {
    std::string root;
    PrivateFolders() {
        char pattern[] = "/tmp/qvbenchpicturesXXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        root = pattern;
        setenv("QV_PROFILE_FILE", (root + "/profile.ini").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        unsetenv("QV_PASSWORD");
    }
    ~PrivateFolders() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
};

// Log lines are dropped; warnings and errors are counted, the first few kept.
struct QuietLog {
    QV_ErrorLogger logger{};
    std::mutex mutex;
    int faults = 0;
    std::vector<std::string> first;
    QuietLog() {
        logger.userData = this;
        logger.lineCallback = &QuietLog::on_line;
        qv_register_error_logger(&logger);
    }
    ~QuietLog() { qv_register_error_logger(nullptr); }
    static int on_line(void *self, const QV_Time *, const char *line) {
        auto *log = static_cast<QuietLog *>(self);
        if (std::strstr(line, "WARNING") == nullptr && std::strstr(line, "ERROR") == nullptr) return 0;
        std::lock_guard<std::mutex> guard(log->mutex);
        ++log->faults;
        if (log->first.size() < 5) log->first.emplace_back(line);
        return 0;
    }
};

// A camera picture: gradients, a grid and some noise, so that it compresses as a scene does.
std::string camera_jpeg() {
    QV_ImageSize size;
    qv_image_size_init(&size, kWidth, kHeight, 3);
    QV_Image img;
    if (qv_image_init(&img, &size, QV_COLOR_MODEL_RGB, nullptr, 1) != QV_OK) return std::string();
    unsigned seed = 7;
    for (int y = 0; y < kHeight; ++y) {
        unsigned char *row = qv_image_row_begin(&img, y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 24);
            row[3 * x] = static_cast<unsigned char>(x * 200 / kWidth + noise);
            row[3 * x + 1] = static_cast<unsigned char>(y * 200 / kHeight + noise);
            row[3 * x + 2] = static_cast<unsigned char>(((x / 40 + y / 40) % 2) * 120 + noise);
        }
    }
    void *buffer = nullptr;
    int bytes = 0, capacity = 0;
    std::string jpeg;
    if (qv_jpeg_store_in_memory(&img, &buffer, &bytes, &capacity, 85, 0) == QV_OK)
        jpeg.assign(static_cast<const char *>(buffer), static_cast<size_t>(bytes));
    qv_free(buffer);
    qv_image_finish(&img);
    return jpeg;
}

// When the picture requests reached the server.
class Arrivals {
public:
    void add() {
        std::lock_guard<std::mutex> guard(mutex_);
        times_.push_back(Clock::now());
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        times_.clear();
    }
    std::vector<Clock::time_point> list() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return times_;
    }
    size_t count() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return times_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> times_;
};

struct Load {
    double totalMs = 0;
    double floorMs = 0;
};

// Runs one load (a refresh, or the window's own first load) until every camera's picture was answered
// and the pages were released.
bool run_load(CKelvaraApp &app, Arrivals &arrivals, const std::function<bool()> &start, Load *load) {
    arrivals.clear();
    const Clock::time_point begun = Clock::now();
    if (!start()) return false;
    Clock::time_point ended;
    bool answered = UiPumpUntil(
        [&] {
            if (arrivals.count() < static_cast<size_t>(kCameras) || app.m_nImagesAnswered.load() < kCameras)
                return false;
            ended = Clock::now();
            return true;
        },
        60000);
    if (!answered || !UiPumpUntil([&] { return !app.m_bLoading.load(); }, 10000)) return false;
    std::vector<Clock::time_point> times = arrivals.list();
    std::sort(times.begin(), times.end());
    load->totalMs = ms(ended - begun);
    load->floorMs = ms(times.front() - begun) + (kCameras - 1) * kSpacingMs + ms(ended - times.back());
    return true;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void BM_PictureLoad64Cameras1080p(benchmark::State &state) {
    PrivateFolders folders;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!UiEnsureApplication()) {
        state.SkipWithError("no toolkit application");
        return;
    }
    // As the program does first thing.
    qv_malloc_set_picture_policy();
    QuietLog log;
    UiScriptedBoxes boxes(IDOK);

    for (auto _ : state) {
        const std::string jpeg = camera_jpeg();
        if (jpeg.empty()) {
            state.SkipWithError("no camera picture");
            return;
        }
        qvtest::TestServer server;
        apptest::ServerSetup setup;
        setup.streams = kCameras;
        apptest::route_load(server, setup);
        qvtest::HttpReply picture;
        picture.contentType = "image/jpeg";
        picture.body = jpeg;
        server.route("/getImage.xml", picture);
        Arrivals arrivals;
        server.observe([&arrivals](const qvtest::LoggedRequest &request) {
            if (request.path == "/getImage.xml") arrivals.add();
        });

        auto app = std::make_unique<CKelvaraApp>();
        app->m_strHost = "127.0.0.1";
        app->m_nPort = server.port();
        app->m_strUser = "u";
        app->m_strPassword = "p";
        app->InitApp();
        UiPumpFor(100);
        const int64_t base = resident_bytes();

        auto *window = new CKelvaraDlg(app.get());
        app->m_pMainDlg = window;
        app->m_pMainWnd = window;
        app->m_bDlgShown = true;
        Load first;
        bool ok = run_load(*app, arrivals, [&] { return window->Create(IDD_KELVARA_DIALOG, nullptr) != FALSE; }, &first);
        UiPumpFor(300);
        const int64_t afterOne = resident_bytes();
        std::vector<double> pace;
        for (int reload = 0; ok && reload < kReloads; ++reload) {
            Load load;
            ok = run_load(*app, arrivals, [&] { return app->RefreshConfiguration(); }, &load);
            if (ok && load.floorMs > 0) pace.push_back(load.totalMs / load.floorMs);
        }
        UiPumpFor(300);
        const int64_t afterReloads = resident_bytes();
        int stored = 0;
        for (int index = 0; index < kCameras; ++index)
            if (app->GetImage(index) != nullptr && qv_image_get_width(app->GetImage(index)) == kWidth) ++stored;

        window->DestroyWindow();
        delete window;
        app->m_pMainDlg = nullptr;
        app->m_pMainWnd = nullptr;
        app.reset();
        server.observe(nullptr);

        if (!ok || stored != kCameras) {
            std::fprintf(stderr, "picture load: %s, %d of %d pictures cached\n", ok ? "loaded" : "a load did not end",
                         stored, kCameras);
            for (const std::string &line : log.first) std::fprintf(stderr, "  %s\n", line.c_str());
            state.SkipWithError("the loads did not complete");
            return;
        }
        const double pixels = static_cast<double>(kCameras) * kWidth * kHeight * 3;
        const double p50 = percentile(pace, 0.5);
        const double p90 = percentile(pace, 0.9);
        state.counters["base_MB"] = static_cast<double>(base) / kMegabyte;
        state.counters["pixels_MB"] = pixels / kMegabyte;
        state.counters["resident_1_MB"] = static_cast<double>(afterOne) / kMegabyte;
        state.counters["resident_20_MB"] = static_cast<double>(afterReloads) / kMegabyte;
        state.counters["ratio_to_pixels_1"] = static_cast<double>(afterOne) / pixels;
        state.counters["ratio_to_pixels_20"] = static_cast<double>(afterReloads) / pixels;
        state.counters["pace_p50"] = p50;
        state.counters["pace_p90"] = p90;
        std::printf("pictures of %d cameras at %dx%d (%zu-byte JPEG): pixels %.1f MB, process before connecting %.1f MB\n",
                    kCameras, kWidth, kHeight, jpeg.size(), pixels / kMegabyte, static_cast<double>(base) / kMegabyte);
        std::printf("  resident after 1 load  %.1f MB (ratio_to_pixels %.3f, %.1f MB over pixels and base)\n",
                    static_cast<double>(afterOne) / kMegabyte, static_cast<double>(afterOne) / pixels,
                    static_cast<double>(afterOne - base) / kMegabyte - pixels / kMegabyte);
        std::printf("  resident after %d more %.1f MB (ratio_to_pixels %.3f, %.1f MB over pixels and base)\n", kReloads,
                    static_cast<double>(afterReloads) / kMegabyte, static_cast<double>(afterReloads) / pixels,
                    static_cast<double>(afterReloads - base) / kMegabyte - pixels / kMegabyte);
        std::printf("  goal at most %.0f MB resident: %s\n", kGoalMegabytes,
                    static_cast<double>(std::max(afterOne, afterReloads)) / kMegabyte <= kGoalMegabytes ? "met"
                                                                                                       : "NOT met");
        std::printf("load pace over %zu reloads against the floor (serial steps + %d x %.0f ms): p50 %.3fx, p90 %.3fx;"
                    " goal p90 at most %.2fx: %s\n",
                    pace.size(), kCameras - 1, kSpacingMs, p50, p90, kGoalPace, p90 <= kGoalPace ? "met" : "NOT met");
        std::printf("  (first load %.0f ms against its floor %.0f ms; %d warning or error lines logged)\n", first.totalMs,
                    first.floorMs, log.faults);
    }
}

BENCHMARK(BM_PictureLoad64Cameras1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
