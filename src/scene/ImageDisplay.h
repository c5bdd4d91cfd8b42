#pragma once
// Picture views: a child static that keeps a raster of its display size, draws core images into it
// through a 24-bit CDib and copies it (or, zoomed, a part of it) to the window when painted.
//   CBaseImageDisplay  layout of a picture inside the display
//   CImageDisplay      the raster, picture drawing, scale factors, drawing operations, mosaic cells
//   CZoomableDisplay   zoom and scroll of the raster, arrow and plus/minus keys
// Image coordinates are pixels of the picture, display coordinates pixels of the raster, window
// coordinates pixels of the client area. Handlers run on the GUI thread only.

#include <memory>

#include "domain/Image.h"
#include "scene/Dib.h"
#include "ui/Ui.h"

// Sent (SendMessage, wParam and lParam 0) by a zoomable display to its parent.
inline constexpr UINT WM_DISPLAY_ZOOMED = WM_USER + 300;
inline constexpr UINT WM_DISPLAY_SCROLLED = WM_USER + 301;

class CBaseImageDisplay : public CStatic {
public:
    CBaseImageDisplay() = default;
    ~CBaseImageDisplay() override = default;

    // Resize to the client rectangle.
    void Initialize();
    virtual void SetImageLayout(int imageWidth, int imageHeight, bool stretch, bool centre);
    // The display (and picture) size; false, and nothing changed, for a size that is not positive or
    // too large for a raster.
    virtual bool Resize(int width, int height, bool stretch);
    // Invalidates the window (painted with the next paint; calls merge).
    virtual void Refresh();
    // Invalidates and paints at once.
    virtual void Repaint();
    virtual void Clear() = 0;
    virtual void SetStretch(bool stretch);

    bool IsInitialised() const { return m_bInitialised; }
    CSize GetImageSize() const { return CSize(m_nImageWidth, m_nImageHeight); }
    CSize GetDisplaySize() const { return CSize(m_nDisplayWidth, m_nDisplayHeight); }
    CPoint GetOffset() const { return CPoint(m_nOffsetX, m_nOffsetY); }
    CSize GetDrawnSize() const { return CSize(m_nDrawnWidth, m_nDrawnHeight); }
    bool IsStretched() const { return m_bStretch; }
    bool IsCentred() const { return m_bCentre; }

protected:
    bool m_bInitialised = false;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    bool m_bStretch = false;
    bool m_bCentre = true;
    int m_nDisplayWidth = 0;
    int m_nDisplayHeight = 0;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nDrawnWidth = 0;
    int m_nDrawnHeight = 0;
};

class CImageDisplay : public CBaseImageDisplay {
public:
    explicit CImageDisplay(bool strict = true);
    ~CImageDisplay() override;

    void SetImageLayout(int imageWidth, int imageHeight, bool stretch, bool centre) override;
    // New raster and DIB (the old ones go), cleared to the background. When memory runs out the view is
    // left empty (no raster, no DIB) and false comes back.
    bool Resize(int width, int height, bool stretch) override;
    void Clear() override;
    // A quarter of a 2x2 mosaic to grey, or nothing when the zoomed view shows another cell.
    virtual void BlankChannel(int cell);
    // Fills the rectangle (display coordinates) or the whole raster; no refresh.
    virtual void Fill(COLORREF color, const RECT *rect = nullptr);

    // Converts the picture into the DIB and draws it at image point (x, y); no refresh. False, with the
    // view left as it was, without window or DIB, without a picture or pixels, or for a picture the DIB
    // refuses (larger than the DIB, odd 4:2:0 sizes, a colour model it cannot convert).
    bool DrawQVImage(const QV_Image *image, int x, int y, bool fillGrey);
    // Draws a DIB at ImageToScreen (x, y), stretched by the scales, then the captions; no refresh.
    bool DrawDib(CDib *dib, int x, int y);
    // An 8-bit grey buffer (width x height, rows of ceil(width / 4) x 4 bytes) drawn at (0, 0).
    bool DrawRaw8(BYTE *pixels, int width, int height);
    void DrawCaptions(CDC *dc);
    void SetCaptions(const char *caption1, const char *caption2);
    CRect GetDisplayRect() const;
    void FreeDib();
    void ClearDib();

    CPoint ImageToScreen(int x, int y) const { return CPoint(ImageToScreenX(x), ImageToScreenY(y)); }
    int ImageToScreenX(int x) const;
    int ImageToScreenY(int y) const;
    // Divides by the scales (the offsets are not taken off).
    CPoint ScreenToImage(int x, int y) const;

    // Drawing in image coordinates into the raster; no refresh.
    void DrawRectangle(int x1, int y1, int x2, int y2, COLORREF color, int label);
    void DrawEllipse(int centreX, int centreY, int radiusX, int radiusY, COLORREF color);
    void DrawTextAt(const char *text, int x, int y);
    void DrawNumber(int number, int x, int y);
    void DrawCross(int x, int y, COLORREF color, int halfSize, int penWidth);
    void DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penWidth);
    void DrawRotatedEllipse(double centreX, double centreY, double radiusX, double radiusY, double angle,
                            COLORREF color, int penWidth, int shiftX, int shiftY);
    // Copies the raster into a 3-byte picture of exactly the view's image size (bytes blue, green, red).
    bool GrabImage(QV_Image *image) const;

    // Mosaic cells: cell 0-3 of a 2x2, 4-19 of a 4x4 picture; a negative cell leaves the cell zoom.
    void ZoomChannel(int cell);
    void InvalidateChannel(int cell);

    double GetScaleX() const { return m_dScaleX; }
    double GetScaleY() const { return m_dScaleY; }
    int GetZoomLevel() const { return m_nZoomLevel; }
    const CDib *GetDib() const { return m_pDib.get(); }
    bool HasRaster() const { return m_pOffscreen != nullptr; }
    // The raster's pixel at display (x, y); CLR_INVALID outside or without raster.
    COLORREF GetRasterPixel(int x, int y) const;
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    bool IsStrict() const { return m_bStrict; }

protected:
    void OnPaint() override;
    // The raster, or null before the first Resize.
    CBitmap *Raster() const { return m_pOffscreen.get(); }
    // Whether the cell of a 2x2 mosaic is in the zoomed view.
    bool CellVisible(int cell) const;

    CString m_strCaption1;
    CString m_strCaption2;
    std::unique_ptr<CBitmap> m_pOffscreen;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    int m_nSavedOffsetX = 0;
    int m_nSavedOffsetY = 0;
    int m_nZoomLevel = 0;
    std::unique_ptr<CDib> m_pDib;
    COLORREF m_crBackground = 0xC0C0C0;
    bool m_bStrict;
};

class CZoomableDisplay : public CImageDisplay {
public:
    CZoomableDisplay() : CImageDisplay(true) {}

    // Zoom in by the step, at most to 16 and to as much as leaves a visible part of 1 pixel; a zoom that
    // cannot grow changes nothing and sends nothing.
    void ZoomIn(int step);
    // Zoom out by the step, not below 1.
    void ZoomOut(int step);
    void ResetZoom();
    bool IsZoomed() const { return m_fZoomX > 1.0f || m_fZoomY > 1.0f; }
    void SetScroll(int x, int y);
    virtual void ClampScroll();
    void ClampScrollFor(double factorX, double factorY);
    // Stretches the visible part of the raster onto the client area.
    void PaintZoomed(CDC *dc, double factorX, double factorY);
    // Arrow keys scroll, plus and minus zoom, Tab and Shift+Tab move the focus; the others are taken.
    BOOL PreTranslateMessage(MSG *msg) override;
    // The pan of the derived views: origin = scroll position, then scroll = origin + delta / zoom.
    void SetPanOrigin();
    void PanBy(int dx, int dy);

    float GetZoomX() const { return m_fZoomX; }
    float GetZoomY() const { return m_fZoomY; }
    CPoint GetScroll() const { return CPoint(m_nScrollX, m_nScrollY); }
    int GetZoomStep() const { return m_nZoomStep; }
    int GetScrollStep() const { return m_nScrollStep; }
    // Display pixels visible at the current zoom (for factors 1).
    CSize GetVisibleSize() const;

    // Largest zoom.
    static constexpr float kMaxZoom = 16.0f;

protected:
    void OnPaint() override;
    void notifyParent(UINT message);
    void handleKey(UINT key);

    int m_nZoomStep = 1;
    int m_nScrollStep = 20;
    float m_fZoomX = 1.0f;
    float m_fZoomY = 1.0f;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    int m_nPanOriginX = 0;
    int m_nPanOriginY = 0;
};
