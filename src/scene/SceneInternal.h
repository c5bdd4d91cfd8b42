#pragma once
// Helpers of the scene editor: real numbers to pixels, a memory DC over a raster, its icons and the
// tamper panels' range message.

#include <climits>
#include <cmath>

#include "runtime/QVTypes.h"
#include "ui/UiGdi.h"

namespace qv_scene {

// Largest side and pixel count of a view's raster.
inline constexpr int kMaxViewSide = 32767;
inline constexpr long long kMaxViewPixels = 1LL << 26;

inline int saturate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}
// floor(v + 0.5), kept inside the int range.
inline int round_half_up(double value) { return saturate(std::floor(value + 0.5)); }
// Truncation toward zero, kept inside the int range.
inline int truncate(double value) { return saturate(std::trunc(value)); }

// Whether a size is width x height (CSize's own == is ambiguous to C++20's reversed comparisons).
inline bool is_size(const SIZE &size, int width, int height) { return size.cx == width && size.cy == height; }

inline bool view_size_ok(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxViewSide && height <= kMaxViewSide &&
           static_cast<long long>(width) * height <= kMaxViewPixels;
}

// A memory DC with a raster selected for its life.
class RasterDC {
public:
    explicit RasterDC(CBitmap *raster) {
        if (raster == nullptr || raster->GetSafeHandle() == nullptr) return;
        dc_.CreateCompatibleDC(nullptr);
        before_ = dc_.SelectObject(raster);
        ok_ = dc_.IsDrawable();
    }
    ~RasterDC() {
        if (ok_) dc_.SelectObject(before_);
    }
    RasterDC(const RasterDC &) = delete;
    RasterDC &operator=(const RasterDC &) = delete;
    bool ok() const { return ok_; }
    CDC *dc() { return &dc_; }

private:
    CDC dc_;
    CBitmap *before_ = nullptr;
    bool ok_ = false;
};

}  // namespace qv_scene

// Tests: called after each batch of released pictures was freed, on the thread that freed it.
void qv_scene_set_picture_release_observer(void (*observer)(int count));

// Icons of the scene editor's own resources (zoom in 225, zoom out 226, the traffic lights 252, 254, 255 and
// the check mark 253), drawn on first use; the standard ones as the layer has them. GUI thread.
HICON qv_scene_load_icon(UINT id);

// The range message of the tamper panels (catalogue 513) for a value of a parameter of the
// camera-tampered type, shown in a box; always 1.
QV_Status qv_scene_tamper_range_box(int param, int value);
