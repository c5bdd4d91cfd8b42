#pragma once
// Helpers of the scene editor's views: real numbers to pixels, and a memory DC over a raster.

#include <climits>
#include <cmath>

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
