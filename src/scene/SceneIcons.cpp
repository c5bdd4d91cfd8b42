// The scene editor's icons, drawn once on the GUI thread and registered with the window layer.
#include <mutex>

#include "scene/SceneInternal.h"
#include "ui/UiApp.h"

namespace {

constexpr UINT kZoomIn = 225;
constexpr UINT kZoomOut = 226;
constexpr UINT kAmber = 252;
constexpr UINT kCheck = 253;
constexpr UINT kGreen = 254;
constexpr UINT kRed = 255;

// A traffic light of 32 x 32: a dark housing, the lit lamp in its colour at its row, the others dim.
HICON traffic_light(int litRow, COLORREF lit) {
    return UiCreateIcon(32, 32, [&](CDC &dc) {
        CBrush housing(RGB(40, 40, 40));
        CPen none(PS_SOLID, 1, RGB(20, 20, 20));
        CPen *oldPen = dc.SelectObject(&none);
        CBrush *oldBrush = dc.SelectObject(&housing);
        dc.Rectangle(9, 0, 23, 32);
        for (int row = 0; row < 3; ++row) {
            CBrush lamp(row == litRow ? lit : RGB(80, 80, 80));
            dc.SelectObject(&lamp);
            dc.Ellipse(11, 1 + row * 10, 21, 11 + row * 10);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    });
}

HICON check_mark() {
    return UiCreateIcon(16, 16, [](CDC &dc) {
        CPen pen(PS_SOLID, 3, RGB(0, 160, 0));
        CPen *old = dc.SelectObject(&pen);
        dc.MoveTo(2, 8);
        dc.LineTo(6, 12);
        dc.LineTo(14, 3);
        dc.SelectObject(old);
    });
}

// A magnifying glass with a plus or a minus.
HICON magnifier(bool plus) {
    return UiCreateIcon(16, 16, [plus](CDC &dc) {
        CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
        CPen *oldPen = dc.SelectObject(&pen);
        CBrush glass;
        glass.CreateNullBrush();
        CBrush *oldBrush = dc.SelectObject(&glass);
        dc.Ellipse(1, 1, 11, 11);
        dc.MoveTo(9, 9);
        dc.LineTo(15, 15);
        CPen thin(PS_SOLID, 1, RGB(0, 0, 0));
        dc.SelectObject(&thin);
        dc.MoveTo(3, 6);
        dc.LineTo(9, 6);
        if (plus) {
            dc.MoveTo(6, 3);
            dc.LineTo(6, 9);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    });
}

}  // namespace

HICON qv_scene_load_icon(UINT id) {
    static std::once_flag drawn;
    if (UiIsGuiThread()) {
        std::call_once(drawn, [] {
            UiRegisterIcon(kZoomIn, magnifier(true));
            UiRegisterIcon(kZoomOut, magnifier(false));
            UiRegisterIcon(kAmber, traffic_light(1, RGB(255, 176, 0)));
            UiRegisterIcon(kCheck, check_mark());
            UiRegisterIcon(kGreen, traffic_light(2, RGB(0, 200, 0)));
            UiRegisterIcon(kRed, traffic_light(0, RGB(230, 0, 0)));
        });
    }
    return UiLoadIcon(id);
}
