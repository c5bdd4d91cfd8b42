// The program's own pictures: a camera lens on the tool's blue, with the name beside it on the logo.
#include "app/AppResources.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "app/KelvaraDlg.h"

namespace {

// Draws the logo and the main icon in code, both built on draw_lens and these three colours. Each
// kPictures row ties a type and id to a size and a drawing function. qv_app_find_picture looks a
// row up, and qv_app_register_resources has the icon's row drawn into an icon handle for the
// window layer.
constexpr COLORREF kNavy = RGB(16, 42, 74);
constexpr COLORREF kTeal = RGB(0, 160, 164);
constexpr COLORREF kWhite = RGB(240, 244, 248);

// A lens of radius r centred at (x, y): a white ring, a teal iris and a dark pupil with a highlight.
void draw_lens(CDC &dc, int x, int y, int r) {
    CPen none(PS_NULL, 0, 0);
    CBrush ring(kWhite), iris(kTeal), pupil(kNavy);
    CPen *oldPen = dc.SelectObject(&none);
    CBrush *oldBrush = dc.SelectObject(&ring);
    // The box runs from x - r to x + r + 1, so it is 2r + 1 wide and centred on pixel x.
    dc.Ellipse(x - r, y - r, x + r + 1, y + r + 1);
    dc.SelectObject(&iris);
    int ri = r * 3 / 4;
    dc.Ellipse(x - ri, y - ri, x + ri + 1, y + ri + 1);
    dc.SelectObject(&pupil);
    int rp = r * 3 / 8;
    dc.Ellipse(x - rp, y - rp, x + rp + 1, y + rp + 1);
    dc.SelectObject(&ring);
    // At the logo's r = 30 the iris is 22, the pupil 11 and the highlight 5; a radius below 6
    // would divide to 0, hence the minimum of 1.
    int rh = std::max(1, r / 6);
    dc.Ellipse(x - rp / 2 - rh, y - rp / 2 - rh, x - rp / 2 + rh + 1, y - rp / 2 + rh + 1);
    // The old objects go back before the local pen and brushes are destroyed, as GDI must not be
    // left with a deleted object selected.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void draw_logo(CDC &dc, int width, int height) {
    CRect all(0, 0, width, height);
    dc.FillSolidRect(&all, kNavy);
    const int r = height * 3 / 8;
    draw_lens(dc, height / 2, height / 2, r);
    // At 240 by 80 the lens fills the left 80 pixels, and this band spans x 80 to 230 and y 70 to
    // 73. The name's rectangle ends at y 70, just above it.
    CRect band(height, height - height / 8, width - height / 8, height - height / 8 + 3);
    dc.FillSolidRect(&band, kTeal);
    CFont font;
    font.CreatePointFont(200, "Sans");
    font.SetBold(true);
    CFont *oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kWhite);
    CRect text(height, 0, width, height - height / 8);
    dc.DrawText("Kelvara", &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(oldFont);
}

void draw_icon(CDC &dc, int width, int height) {
    CPen none(PS_NULL, 0, 0);
    CBrush ground(kNavy);
    CPen *oldPen = dc.SelectObject(&none);
    CBrush *oldBrush = dc.SelectObject(&ground);
    dc.Rectangle(0, 0, width + 1, height + 1);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    draw_lens(dc, width / 2, height / 2, width * 3 / 8);
}

constexpr CAppPicture kPictures[] = {
    {IDR_LOGO, "PNG", 240, 80, draw_logo},
    {IDR_MAIN_ICON, "ICON", 32, 32, draw_icon},
};

}  // namespace

const CAppPicture *qv_app_find_picture(const char *type, UINT id) {
    if (type == nullptr) return nullptr;
    for (const CAppPicture &picture : kPictures)
        if (picture.id == id && std::strcmp(picture.type, type) == 0) return &picture;
    return nullptr;
}

void qv_app_register_resources() {
    static std::atomic<bool> registered{false};
    // The thread test comes first, so a call from another thread does not use up the one
    // registration.
    if (!UiIsGuiThread() || registered.exchange(true)) return;
    const CAppPicture *icon = qv_app_find_picture("ICON", IDR_MAIN_ICON);
    HICON made = UiCreateIcon(icon->width, icon->height, [icon](CDC &dc) { icon->draw(dc, icon->width, icon->height); });
    if (made != nullptr) UiRegisterIcon(IDR_MAIN_ICON, made);
}
