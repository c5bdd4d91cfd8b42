#pragma once
// Helpers of the scene editor: real numbers to pixels, a memory DC over a raster, its icons and the
// tamper panels' range message.

#include <climits>
#include <cmath>
#include <vector>

#include "runtime/QVTypes.h"
#include "runtime/QVtime.h"
#include "ui/UiGdi.h"
#include "ui/UiString.h"

class CScrollBar;
class CWndTimedTooltip;
struct QV_ShownShape;
namespace nsZone {
class CZone;
}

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

// A time of the record as the date and time controls take it, and back (now when the controls' time is not
// a valid one).
inline CTime to_ctime(const QV_Time &time) {
    return CTime(time.year, time.month, time.day, time.hour, time.minute, time.second);
}
inline QV_Time from_ctime(const CTime &time) {
    QV_Time out;
    if (qv_time_init_full(&out, time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(),
                          time.GetSecond(), 0) != QV_OK)
        qv_time_init_now_local(&out);
    return out;
}

// The position a scroll bar request asks for, clamped to the bar's range: a line is a twentieth of the
// range, a page the range over the zoom, a drag the bar's own track position. False for other requests.
bool scroll_request_position(CScrollBar *bar, UINT code, UINT pos, double zoom, int *next);

// The hit of a point over shown shapes, tested with `test` (the picture's or the map's hit test): the first
// one is kept until a hit on the selected zone replaces it and ends the search.
int first_hit(const std::vector<QV_ShownShape> &shapes, CPoint point, int (nsZone::CZone::*test)(CPoint, int *, bool),
              nsZone::CZone **hitShape, int *vertex);

// The hit shape's label in the display's tooltip; hidden while something is dragged or nothing is hit.
void show_hit_label(CWnd *display, CWndTimedTooltip &tooltip, bool dragging, int code, nsZone::CZone *hitShape);

// The cursor over a hit: the move hand inside the selected zone, the four arrows on its vertex, else the arrow.
HCURSOR hover_cursor(int code, bool pressing);

}  // namespace qv_scene

// Tests: called after each batch of released pictures was freed, on the thread that freed it.
void qv_scene_set_picture_release_observer(void (*observer)(int count));

// Icons of the scene editor's own resources (zoom in 225, zoom out 226, the traffic lights 252, 254, 255 and
// the check mark 253), drawn on first use; the standard ones as the layer has them. GUI thread.
HICON qv_scene_load_icon(UINT id);

// The range message of the tamper panels (catalogue 513) for a value of a parameter of the
// camera-tampered type, shown in a box; always 1.
QV_Status qv_scene_tamper_range_box(int param, int value);
