#pragma once
// Shared by the scene editor's view tests: a host dialog with a picture control of 320 x 240, an edit
// and a combo, which writes down the display messages it receives and counts its paints; pictures
// with a known gradient; one place for the recorded drawing calls.

#include <cstring>
#include <string>
#include <vector>

#include "domain/Image.h"
#include "domain/ImageFunc.h"
#include "scene/ImageDisplay.h"
#include "ui/Ui.h"
#include "ui/UiTest.h"

namespace scenetest {

enum : UINT {
    IDD_SCENE_HOST = 9301,
    IDC_SCENE_VIEW = 9302,
    IDC_SCENE_EDIT = 9303,
    IDC_SCENE_COMBO = 9304,
};

inline const UiDialogTemplate *hostTemplate() {
    static const UiDlgItem items[] = {
        {IDC_SCENE_VIEW, UI_PICTURE, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 320, 240},
        {IDC_SCENE_EDIT, UI_EDIT, nullptr, nullptr, 250, 0, 1, 1, WS_TABSTOP, 0, 100, 24},
        {IDC_SCENE_COMBO, UI_COMBO, nullptr, nullptr, 250, 120, 1, 1, WS_TABSTOP, 0, 120, 24},
    };
    static const UiDialogTemplate tpl = [] {
        UiDialogTemplate t = UiTemplate(IDD_SCENE_HOST, "Scene", items);
        t.absolute = true;
        t.width = 340;
        t.height = 290;
        return t;
    }();
    return &tpl;
}

// The parent of a display: the display messages in their order, and its paints.
class SpyHost : public CDialog {
public:
    SpyHost() : CDialog(hostTemplate()) {
        MapMessage(WM_DISPLAY_ZOOMED, &SpyHost::onZoomed);
        MapMessage(WM_DISPLAY_SCROLLED, &SpyHost::onScrolled);
    }
    std::vector<UINT> messages;
    int paints = 0;
    // Called inside the message (the display's state at that moment).
    std::vector<CPoint> scrollAtZoomed;
    CZoomableDisplay *watched = nullptr;

    size_t count(UINT message) const {
        size_t n = 0;
        for (UINT m : messages) n += m == message ? 1 : 0;
        return n;
    }

protected:
    void OnPaint() override {
        ++paints;
        CDialog::OnPaint();
    }

private:
    LRESULT onZoomed(WPARAM, LPARAM) {
        messages.push_back(WM_DISPLAY_ZOOMED);
        if (watched != nullptr) scrollAtZoomed.push_back(watched->GetScroll());
        return 0;
    }
    LRESULT onScrolled(WPARAM, LPARAM) {
        messages.push_back(WM_DISPLAY_SCROLLED);
        return 0;
    }
};

// An owned core image.
class Picture {
public:
    Picture(int width, int height, QV_ImageColorModel model) {
        std::memset(&img_, 0, sizeof img_);
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, model == QV_COLOR_MODEL_GREY ? 1 : 3);
        ok_ = qv_image_init(&img_, &size, model, nullptr, 1) == QV_OK;
    }
    ~Picture() { qv_image_finish(&img_); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    QV_Image *get() { return &img_; }
    QV_Image *operator->() { return &img_; }
    bool ok() const { return ok_; }

private:
    QV_Image img_;
    bool ok_ = false;
};

// The gradient of the pictures: colour of picture pixel (x, y).
inline COLORREF gradient(int x, int y) {
    return RGB(static_cast<BYTE>((x * 7 + y * 13) & 0xFF), static_cast<BYTE>(y & 0xFF), static_cast<BYTE>(x & 0xFF));
}

// A BGR picture of the gradient.
inline void fillGradient(QV_Image *img) {
    for (int y = 0; y < img->size.height; ++y) {
        unsigned char *row = img->data + static_cast<ptrdiff_t>(y) * img->size.stride;
        for (int x = 0; x < img->size.width; ++x) {
            const COLORREF c = gradient(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
}

inline std::vector<std::string> recorded(const CRecordingDC &dc) {
    std::vector<std::string> out;
    for (const CString &line : dc.Ops()) out.emplace_back(line.GetString());
    return out;
}

}  // namespace scenetest
