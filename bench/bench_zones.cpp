// Zone geometry on a 1920x1080 picture: point-in-zone tests over 64 zones, and
// validated point moves on 64 polylines of 50 points.
// Baselines: the same inside test written as a bare loop over plain records,
// and the same geometry update (segment normals) without registry or validation.
// Each benchmark reports the ratio library / baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "domain/ZoneBase.h"
#include "runtime/QVNumeric.h"

namespace {

// Times zone geometry calls against plain loops doing the same arithmetic and reports each pair as
// a ratio. One scene lays 64 zones out in a grid, copies their computed normals into plain records
// and runs both inside tests over the same 1024 points, so the hit totals must agree before timing
// starts. The other keeps its polylines both in library zones and in parallel coordinate arrays,
// and derives the same moves for both from a step number. Each scene owns its zones from
// construction to destruction.
constexpr int kWidth = 1920, kHeight = 1080, kZones = 64, kPolylinePoints = 50;

// ---- Inside tests ----

// A plain copy of what the inside test reads.
struct PlainZone {
    bool triangle;
    int xs[4], ys[4];
    int midOffset, midNx, midNy;
    // In a quadrilateral, normal j belongs to the edge at vertex (midOffset + j) % 4, not at
    // vertex j.
    int nx[4], ny[4];
};

// A dot product of 0, a point exactly on an edge line, counts as outside. Coordinate differences
// are widened to 64 bits before they are multiplied.
int plain_inside(const PlainZone &z, int x, int y) {
    if (z.triangle) {
        for (int j = 0; j < 3; ++j)
            if (int64_t{x - z.xs[j]} * z.nx[j] + int64_t{y - z.ys[j]} * z.ny[j] < 1) return 0;
        return 1;
    }
    const int m = z.midOffset;
    // The side of the diagonal decides which two edges can still exclude the point, so at most
    // three products are needed. With m = 1 and a value below 1, from is 2 and the loop tests
    // vertices 3 and 0 with normals 2 and 3.
    const int from = int64_t{x - z.xs[m]} * z.midNx + int64_t{y - z.ys[m]} * z.midNy < 1 ? 2 : 0;
    for (int j = from; j < from + 2; ++j) {
        const int v = (m + j) % 4;
        if (int64_t{x - z.xs[v]} * z.nx[j] + int64_t{y - z.ys[v]} * z.ny[j] < 1) return 0;
    }
    return 1;
}

struct InsideScene {
    std::vector<QV_Zone *> zones;
    std::vector<PlainZone> plain;
    std::vector<int> px, py;
    InsideScene() {
        const QV_ZoneType types[] = {QV_ZONE_RESTRICTED, QV_ZONE_DIRECTION, QV_ZONE_STERILE, QV_ZONE_TRESPASS};
        for (int z = 0; z < kZones; ++z) {
            // Cells are 240 by 135, eight to a row, and skew runs from -20 to 19 to vary the
            // shapes. Zone 9 gets centre (360, 202) and skew 63 % 40 - 20 = 3.
            const int cx = 120 + (z % 8) * 240, cy = 67 + (z / 8) * 135, skew = (z * 7) % 40 - 20;
            const int xs[4] = {cx - 100, cx + 100 + skew, cx + 90, cx - 110 - skew};
            const int ys[4] = {cy - 60 + skew, cy - 50, cy + 60 - skew, cy + 55};
            const QV_ZoneType type = types[z % 4];
            QV_Zone *zone = nullptr;
            if (qv_zone_init(&zone, type, z + 1, xs, ys, 4) != QV_OK) std::abort();
            zones.push_back(zone);
            PlainZone p{};
            p.triangle = type == QV_ZONE_TRESPASS;
            for (int i = 0; i < 4; ++i) {
                // The modulus keeps the index within the points the zone holds: with three of
                // them, i = 3 repeats point 0.
                p.xs[i] = zone->xs[i % zone->numPoints];
                p.ys[i] = zone->ys[i % zone->numPoints];
                p.nx[i] = zone->nx[i];
                p.ny[i] = zone->ny[i];
            }
            p.midOffset = zone->midOffset;
            p.midNx = zone->midNx;
            p.midNy = zone->midNy;
            plain.push_back(p);
        }
        for (int i = 0; i < 1024; ++i) {  // a scattered sample of the picture
            px.push_back(static_cast<int>((i * 7919u) % kWidth));
            py.push_back(static_cast<int>((i * 104729u) % kHeight));
        }
    }
    ~InsideScene() {
        for (QV_Zone *zone : zones) qv_zone_finish(&zone);
    }
    int library() const {
        int hits = 0;
        for (size_t i = 0; i < px.size(); ++i)
            for (const QV_Zone *zone : zones) hits += qv_zone_point_inside(zone, px[i], py[i]);
        return hits;
    }
    int baseline() const {
        int hits = 0;
        for (size_t i = 0; i < px.size(); ++i)
            for (const PlainZone &zone : plain) hits += plain_inside(zone, px[i], py[i]);
        return hits;
    }
};

void BM_ZonePointInside(benchmark::State &state) {
    qv_zone_type_list_restore_builtin();
    InsideScene scene;
    // Compares total hits over all points and zones. SkipWithError does not leave the function,
    // hence the return.
    if (scene.library() != scene.baseline()) {
        state.SkipWithError("library and baseline disagree");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(scene.library());
    state.SetItemsProcessed(state.iterations() * kZones * static_cast<int64_t>(scene.px.size()));
    const int64_t rounds = qv_bench_brief() ? 3 : 200;
    int sink = 0;
    // Both sides add to sink, which is handed to DoNotOptimize afterwards so that the calls cannot
    // be dropped as unused.
    const double ratio = qv_bench_ratio(rounds, [&] { sink += scene.library(); }, [&] { sink += scene.baseline(); });
    benchmark::DoNotOptimize(sink);
    state.counters["ratio_vs_bare_loop"] = ratio;
}
BENCHMARK(BM_ZonePointInside);

// ---- Validated point moves ----

struct PolylineScene {
    std::vector<QV_Zone *> zones;
    std::vector<std::vector<int>> xs, ys, segNx, segNy, segLength;
    PolylineScene() {
        for (int z = 0; z < kZones; ++z) {
            std::vector<int> x(kPolylinePoints), y(kPolylinePoints);
            // Points 1 to 49 zigzag 30 across and 40 up or down. The largest values, x = 320 +
            // 1470 = 1790 and y = 1018 + 45 = 1063, leave room on the picture for a one pixel
            // move.
            const int x0 = 20 + (z % 4) * 100, y0 = 10 + z * 16;
            x[0] = x0 + 700;  // the side marker
            y[0] = y0 + 45;
            for (int i = 1; i < kPolylinePoints; ++i) {
                x[i] = x0 + i * 30;
                y[i] = y0 + (i % 2) * 40;
            }
            QV_Zone *zone = nullptr;
            if (qv_zone_init(&zone, QV_ZONE_COUNTING_LINE, z + 1, x.data(), y.data(), kPolylinePoints) != QV_OK)
                std::abort();
            zones.push_back(zone);
            xs.push_back(x);
            ys.push_back(y);
            segNx.emplace_back(kPolylinePoints);
            segNy.emplace_back(kPolylinePoints);
            segLength.emplace_back(kPolylinePoints);
        }
    }
    ~PolylineScene() {
        for (QV_Zone *zone : zones) qv_zone_finish(&zone);
    }
    // Moves point (step mod 48) + 1 of zone (step mod 64) one pixel down or back up.
    static void pick(int64_t step, int *zone, int *index, int *dy) {
        *zone = static_cast<int>(step % kZones);
        *index = static_cast<int>((step / kZones) % (kPolylinePoints - 1)) + 1;
        *dy = ((step / (kZones * (kPolylinePoints - 1))) % 2) == 0 ? 1 : -1;
    }
    // Step 0 moves point 1 of zone 0 down, step 64 moves its point 2, and step 3136 = 64 * 49
    // begins the way back up. Moves build on the zone's current coordinates, and point 0 is never
    // picked.
    int library(int64_t step) {
        int zone, index, dy;
        pick(step, &zone, &index, &dy);
        QV_Zone *z = zones[static_cast<size_t>(zone)];
        return qv_zone_set_point(z, index, z->xs[index], z->ys[index] + dy, 1);
    }
    // The same move and segment normals, written plainly.
    int baseline(int64_t step) {
        int zone, index, dy;
        pick(step, &zone, &index, &dy);
        const size_t z = static_cast<size_t>(zone);
        int *x = xs[z].data(), *y = ys[z].data();
        y[index] += dy;
        for (int i = 1; i < kPolylinePoints - 1; ++i) {
            // The normal is (dy, -dx), so ny feeds segNx and nx feeds segNy. For a segment going
            // 30 right and 40 up, ny = -40, nx = -30 and length = 50, stored as -204 and -153
            // because the division truncates.
            const int64_t ny = y[i + 1] - y[i], nx = x[i] - x[i + 1];
            const int length = static_cast<int>(qv_isqrt64(nx * nx + ny * ny));
            segLength[z][static_cast<size_t>(i)] = length;
            // Two coinciding points give length 0; the normal is then stored as zero instead of
            // dividing by it.
            segNx[z][static_cast<size_t>(i)] = length > 0 ? static_cast<int>(ny * 256 / length) : 0;
            segNy[z][static_cast<size_t>(i)] = length > 0 ? static_cast<int>(nx * 256 / length) : 0;
        }
        return 0;
    }
};

void BM_ZoneSetPointValidated(benchmark::State &state) {
    qv_zone_type_list_restore_builtin();
    PolylineScene scene;
    int64_t step = 0;
    for (auto _ : state) {
        if (scene.library(step++) != QV_OK) {
            state.SkipWithError("a move was refused");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    const int64_t rounds = qv_bench_brief() ? 2000 : 200000;
    // An even number of full sweeps leaves every point where it started.
    const int64_t sweep = 2 * kZones * (kPolylinePoints - 1);
    // Rounds up to whole sweeps of 6272 steps: 2000 becomes 6272 and 200000 becomes 200704.
    const int64_t count = (rounds + sweep - 1) / sweep * sweep;
    // Separate counters let each side walk the same sequence of moves from step 0, however the
    // calls are interleaved.
    int64_t baseStep = 0, libStep = 0;
    int sink = 0;
    const double ratio = qv_bench_ratio(
        count, [&] { sink += scene.library(libStep++); }, [&] { sink += scene.baseline(baseStep++); });
    benchmark::DoNotOptimize(sink);
    state.counters["ratio_vs_plain_update"] = ratio;
}
BENCHMARK(BM_ZoneSetPointValidated);

}  // namespace
