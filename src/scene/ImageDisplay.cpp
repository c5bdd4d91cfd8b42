// Picture views: layout, the raster and its DIB, drawing, mosaic cells, zoom and scroll.
#include "scene/ImageDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"

using qv_scene::RasterDC;
using qv_scene::round_half_up;
using qv_scene::truncate;

namespace {

// 0xC0 is 192, the level that DrawQVImage and ClearDib hand to FillBits.
constexpr COLORREF kGrey = 0xC0C0C0;
constexpr COLORREF kWhite = 0xFFFFFF;

// Callers add in 64 bits and narrow here, so a sum beyond the int range stops at its end instead
// of overflowing: INT32_MAX + 1 gives INT32_MAX.
int clamp_to_int(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- CBaseImageDisplay ----

void CBaseImageDisplay::Initialize() {
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    CRect client;
    GetClientRect(&client);
    Resize(client.right, client.bottom, false);
}

void CBaseImageDisplay::SetImageLayout(int imageWidth, int imageHeight, bool stretch, bool centre) {
    // A size of zero or less keeps the previous layout, so the image size never becomes a zero
    // divisor for the scales.
    if (imageWidth <= 0 || imageHeight <= 0) return;
    m_nImageWidth = imageWidth;
    m_nImageHeight = imageHeight;
    m_bStretch = stretch;
    m_bCentre = centre;
    if (stretch) {
        m_nOffsetX = m_nOffsetY = 0;
        m_nDrawnWidth = m_nDisplayWidth;
        m_nDrawnHeight = m_nDisplayHeight;
    } else if (centre) {
        // Each axis is centred by itself. In a view 800 wide, a picture 600 wide gets offset 100
        // and drawn width 600; one 1000 wide gets offset 0 and drawn width 800.
        if (imageWidth < m_nDisplayWidth) {
            m_nOffsetX = (m_nDisplayWidth - imageWidth) / 2;
            m_nDrawnWidth = imageWidth;
        } else {
            m_nOffsetX = 0;
            m_nDrawnWidth = m_nDisplayWidth;
        }
        if (imageHeight < m_nDisplayHeight) {
            m_nOffsetY = (m_nDisplayHeight - imageHeight) / 2;
            m_nDrawnHeight = imageHeight;
        } else {
            m_nOffsetY = 0;
            m_nDrawnHeight = m_nDisplayHeight;
        }
    } else {
        m_nOffsetX = m_nOffsetY = 0;
    }
}

bool CBaseImageDisplay::Resize(int width, int height, bool stretch) {
    if (!qv_scene::view_size_ok(width, height)) return false;
    m_nDisplayWidth = width;
    m_nDisplayHeight = height;
    // Until a picture brings its own layout, the image size is taken to be the view size, which
    // gives zero offsets.
    SetImageLayout(width, height, stretch, true);
    m_bInitialised = true;
    return true;
}

// FALSE leaves out the background erase, which would flicker before the paint covers the client
// area.
void CBaseImageDisplay::Refresh() { Invalidate(FALSE); }

// Unlike Refresh, this paints before it returns instead of waiting for the next paint message.
void CBaseImageDisplay::Repaint() {
    Invalidate(FALSE);
    UpdateWindow();
}

void CBaseImageDisplay::SetStretch(bool stretch) {
    if (stretch == m_bStretch) return;
    // Clearing comes before the new layout because a centred picture may leave margins that the
    // stretched one had covered.
    Clear();
    Refresh();
    SetImageLayout(m_nImageWidth, m_nImageHeight, stretch, m_bCentre);
    Refresh();
}

// ---- CImageDisplay ----

CImageDisplay::CImageDisplay(bool strict) : m_bStrict(strict) {}

CImageDisplay::~CImageDisplay() = default;

void CImageDisplay::SetImageLayout(int imageWidth, int imageHeight, bool stretch, bool centre) {
    if (imageWidth <= 0 || imageHeight <= 0) return;
    CBaseImageDisplay::SetImageLayout(imageWidth, imageHeight, stretch, centre);
    const double dw = m_nDisplayWidth, dh = m_nDisplayHeight;
    // The axes scale independently, so the aspect ratio is not kept. In a view 800 wide, a picture
    // 1600 wide gets 0.5; one 400 wide gets 2.0 when stretched and 1.0 otherwise.
    m_dScaleX = (stretch || imageWidth > m_nDisplayWidth) ? dw / imageWidth : 1.0;
    m_dScaleY = (stretch || imageHeight > m_nDisplayHeight) ? dh / imageHeight : 1.0;
    // The scales were just computed afresh, so the level must return to 0; otherwise ZoomChannel
    // would later halve scales that had never been doubled.
    m_nZoomLevel = 0;
}

bool CImageDisplay::Resize(int width, int height, bool stretch) {
    if (!qv_scene::view_size_ok(width, height)) return false;
    // The old raster goes before the new one is made, so the two never have to fit in memory
    // together.
    m_pOffscreen.reset();
    // This must precede the creation of the DIB below, which takes its size from the image size
    // set here.
    CBaseImageDisplay::Resize(width, height, stretch);
    bool made = false;
    try {
        auto raster = std::make_unique<CBitmap>();
        if (raster->CreateCompatibleBitmap(nullptr, width, height)) m_pOffscreen = std::move(raster);
        m_nZoomLevel = 0;
        Clear();
        m_pDib.reset();
        auto dib = std::make_unique<CDib>(m_nImageWidth, m_nImageHeight, 24, m_bStrict);
        // The view ends up with both raster and DIB or with neither; a failure of one drops the
        // other too.
        made = m_pOffscreen != nullptr && dib->GetBits() != nullptr;
        if (made) m_pDib = std::move(dib);
    } catch (const std::bad_alloc &) {
        made = false;
    }
    if (!made) {
        qv_log(QV_LOG_WARNING, "CImageDisplay::Resize: no memory for a %dx%d view, it stays empty", width, height);
        m_pOffscreen.reset();
        m_pDib.reset();
        Refresh();
    }
    return made;
}

// The fill goes to the raster, not the window, and the refresh carries it to the screen. Without a
// raster only the repaint is requested.
void CImageDisplay::Clear() {
    Fill(m_crBackground, nullptr);
    Refresh();
}

// The rectangle is in view pixels and is not mapped through the image scale; null means the whole
// view.
void CImageDisplay::Fill(COLORREF color, const RECT *rect) {
    RasterDC target(Raster());
    if (!target.ok()) return;
    const RECT all{0, 0, m_nDisplayWidth, m_nDisplayHeight};
    target.dc()->FillSolidRect(rect != nullptr ? rect : &all, color);
}

// Cells are numbered row by row: 0 and 1 on top, 2 and 3 below. At offset 0 the view starts at the
// left or top cell, so a view zoomed on cell 0 rules out 1, 2 and 3.
bool CImageDisplay::CellVisible(int cell) const {
    if (m_nOffsetX == 0 && cell % 2 == 1) return false;
    if (m_nOffsetY == 0 && cell >= 2) return false;
    return true;
}

void CImageDisplay::BlankChannel(int cell) {
    if (cell < 0 || cell > 3) return;
    if (m_nZoomLevel == 0) {
        // The right and bottom cells take the odd pixel: a width of 801 splits into 0 to 400 and
        // 400 to 801, leaving no uncovered column.
        const int halfW = m_nDisplayWidth / 2, halfH = m_nDisplayHeight / 2;
        const RECT quarter{cell % 2 == 1 ? halfW : 0, cell >= 2 ? halfH : 0, cell % 2 == 1 ? m_nDisplayWidth : halfW,
                           cell >= 2 ? m_nDisplayHeight : halfH};
        Fill(kGrey, &quarter);
        return;
    }
    // A zoomed cell fills the view, so the whole raster is cleared, to the background colour
    // rather than the grey of a blanked quarter.
    if (CellVisible(cell)) Clear();
}

bool CImageDisplay::DrawQVImage(const QV_Image *image, int x, int y, bool fillGrey) {
    if (!m_pDib || GetSafeHwnd() == nullptr) return false;
    // Without a picture nothing is drawn; the DIB stays for the next one.
    if (image == nullptr || image->data == nullptr) return false;
    // The check comes before the grey fill so that a refused picture does not wipe what the DIB
    // holds.
    if (!m_pDib->Accepts(image)) return false;
    if (fillGrey) m_pDib->FillBits(192);
    if (!m_pDib->SetImage(image)) return false;
    return DrawDib(m_pDib.get(), x, y);
}

// Draws into the raster and does not invalidate the window, so the caller has to refresh before
// the result is seen. The position gets scale and offset, the size just the scale.
bool CImageDisplay::DrawDib(CDib *dib, int x, int y) {
    if (dib == nullptr || GetSafeHwnd() == nullptr) return false;
    RasterDC target(Raster());
    if (!target.ok()) return false;
    const CSize size = dib->GetSize();
    const CPoint at = ImageToScreen(x, y);
    const bool drawn = dib->Draw(target.dc(), at.x, at.y, round_half_up(size.cx * m_dScaleX),
                                 round_half_up(size.cy * m_dScaleY));
    // Captions come after the picture, which would otherwise paint over them.
    DrawCaptions(target.dc());
    return drawn;
}

bool CImageDisplay::DrawRaw8(BYTE *pixels, int width, int height) {
    if (pixels == nullptr) return false;
    CDib wrapper(width, height, 8, true);
    if (wrapper.GetInfo() == nullptr) return false;
    wrapper.SetBits(pixels);
    // Drawing at the image origin applies the current layout, so a buffer of the laid-out image
    // size fills the picture's area.
    return DrawDib(&wrapper, 0, 0);
}

void CImageDisplay::DrawCaptions(CDC *dc) {
    // The first caption decides: when it is empty, the second is not drawn either.
    if (dc == nullptr || m_strCaption1.IsEmpty()) return;
    // Saving and restoring the DC keeps the white colour and transparent mode from leaking into
    // later drawing.
    const int saved = dc->SaveDC();
    dc->SetTextColor(kWhite);
    dc->SetBkMode(TRANSPARENT);
    const CSize first = dc->GetTextExtent(m_strCaption1);
    const CSize second = m_strCaption2.IsEmpty() ? CSize(0, 0) : dc->GetTextExtent(m_strCaption2);
    const int lineHeight = std::max(first.cy, second.cy);
    const int blockHeight = m_strCaption2.IsEmpty() ? lineHeight : 2 * lineHeight;
    CRect client;
    GetClientRect(&client);
    // The block is centred in client pixels, independent of zoom. With a client 480 high and two
    // lines of 16, the block is 32 high, the first line starts at 224 and the second at 224 + 16 +
    // 2 = 242.
    const int top = client.Height() / 2 - blockHeight / 2;
    dc->TextOut((client.Width() - first.cx) / 2, top, m_strCaption1);
    if (!m_strCaption2.IsEmpty()) dc->TextOut((client.Width() - second.cx) / 2, top + first.cy + 2, m_strCaption2);
    dc->RestoreDC(saved);
}

// The texts are just stored; they show up with the next DrawDib.
void CImageDisplay::SetCaptions(const char *caption1, const char *caption2) {
    m_strCaption1 = caption1;
    m_strCaption2 = caption2;
}

CRect CImageDisplay::GetDisplayRect() const {
    CRect client;
    GetClientRect(&client);
    return client;
}

// From here on DrawQVImage returns false until Resize makes another DIB.
void CImageDisplay::FreeDib() { m_pDib.reset(); }

// Greys the DIB's own pixels; raster and window keep what they show.
void CImageDisplay::ClearDib() {
    if (m_pDib) m_pDib->FillBits(192);
}

// Scale first, then offset, added in 64 bits: at scale 0.5 and offset 100, image x 300 lands on
// 250.
int CImageDisplay::ImageToScreenX(int x) const {
    return clamp_to_int(static_cast<int64_t>(round_half_up(x * m_dScaleX)) + m_nOffsetX);
}

int CImageDisplay::ImageToScreenY(int y) const {
    return clamp_to_int(static_cast<int64_t>(round_half_up(y * m_dScaleY)) + m_nOffsetY);
}

CPoint CImageDisplay::ScreenToImage(int x, int y) const {
    return CPoint(round_half_up(x / m_dScaleX), round_half_up(y / m_dScaleY));
}

// Takes view coordinates and reads the raster, so windows lying over the view do not affect the
// result. Without a raster the answer is CLR_INVALID.
COLORREF CImageDisplay::GetRasterPixel(int x, int y) const {
    return m_pOffscreen ? m_pOffscreen->GetPixel(x, y) : CLR_INVALID;
}

void CImageDisplay::DrawRectangle(int x1, int y1, int x2, int y2, COLORREF color, int label) {
    RasterDC target(Raster());
    if (!target.ok()) return;
    CDC *dc = target.dc();
    // Polyline does not close a figure, so the first corner is repeated as the fifth point.
    const POINT corners[5] = {ImageToScreen(x1, y1), ImageToScreen(x2, y1), ImageToScreen(x2, y2),
                              ImageToScreen(x1, y2), ImageToScreen(x1, y1)};
    CPen pen(PS_SOLID, 1, color);
    CPen *before = dc->SelectObject(&pen);
    dc->Polyline(corners, 5);
    // The former pen goes back before the local one is destroyed, since a GDI object must not be
    // deleted while selected. The other pen-drawing methods follow the same order.
    dc->SelectObject(before);
    // Label 0 is drawn; a negative one means no label.
    if (label >= 0) {
        CString text;
        text.Format("%d", label);
        dc->SetTextColor(color);
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(corners[0].x, corners[0].y, text);
    }
}

void CImageDisplay::DrawEllipse(int centreX, int centreY, int radiusX, int radiusY, COLORREF color) {
    RasterDC target(Raster());
    if (!target.ok()) return;
    CDC *dc = target.dc();
    const CPoint topLeft = ImageToScreen(centreX - radiusX, centreY - radiusY);
    const CPoint bottomRight = ImageToScreen(centreX + radiusX, centreY + radiusY);
    CPen pen(PS_SOLID, 1, color);
    CPen *before = dc->SelectObject(&pen);
    // Equal start and end points make Arc trace the full ellipse, and unlike Ellipse it does not
    // fill the inside, so the picture stays visible.
    dc->Arc(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y, topLeft.x, topLeft.y, topLeft.x, topLeft.y);
    dc->SelectObject(before);
}

// The anchor point follows zoom and offset, but the font is not scaled, so the text keeps its
// size.
void CImageDisplay::DrawTextAt(const char *text, int x, int y) {
    RasterDC target(Raster());
    if (!target.ok() || text == nullptr) return;
    CDC *dc = target.dc();
    dc->SetTextColor(0);
    dc->SetBkMode(TRANSPARENT);
    const CPoint at = ImageToScreen(x, y);
    dc->TextOut(at.x, at.y, text);
}

void CImageDisplay::DrawNumber(int number, int x, int y) {
    CString text;
    text.Format("%d", number);
    DrawTextAt(text, x, y);
}

void CImageDisplay::DrawCross(int x, int y, COLORREF color, int halfSize, int penWidth) {
    RasterDC target(Raster());
    if (!target.ok()) return;
    CDC *dc = target.dc();
    const CPoint at = ImageToScreen(x, y);
    CPen pen(PS_SOLID, penWidth, color);
    CPen *before = dc->SelectObject(&pen);
    // The arms are measured in view pixels after the mapping, so the cross keeps its size at every
    // zoom level.
    dc->MoveTo(at.x - halfSize, at.y);
    dc->LineTo(at.x + halfSize, at.y);
    dc->MoveTo(at.x, at.y - halfSize);
    dc->LineTo(at.x, at.y + halfSize);
    dc->SelectObject(before);
}

void CImageDisplay::DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int penWidth) {
    RasterDC target(Raster());
    if (!target.ok()) return;
    CDC *dc = target.dc();
    // The end points are image coordinates, while the pen width is in view pixels and does not
    // grow with the zoom.
    CPen pen(PS_SOLID, penWidth, color);
    CPen *before = dc->SelectObject(&pen);
    dc->MoveTo(ImageToScreen(x1, y1));
    dc->LineTo(ImageToScreen(x2, y2));
    dc->SelectObject(before);
}

void CImageDisplay::DrawRotatedEllipse(double centreX, double centreY, double radiusX, double radiusY, double angle,
                                       COLORREF color, int penWidth, int shiftX, int shiftY) {
    RasterDC target(Raster());
    if (!target.ok()) return;
    CDC *dc = target.dc();
    // Eight cubic arcs, anchors every pi/4, control points at the tangent distance k times the radius.
    const double pi = 3.14159265358979323846;
    // For an arc of pi/4 this gives k of about 0.2652; another number of arcs would need another
    // angle here.
    const double k = (4.0 / 3.0) * (1.0 - std::cos(pi / 8)) / std::sin(pi / 8);
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double cx = centreX + shiftX, cy = centreY + shiftY;
    // Rotates a point about the ellipse's own centre and then moves it. The shift is already in
    // the centre, so it is not rotated. The angle is in radians, and as y grows downwards a
    // positive one turns clockwise.
    auto place = [&](double ux, double uy) {
        const double x = cx + ux * ca - uy * sa, y = cy + ux * sa + uy * ca;
        return ImageToScreen(round_half_up(x), round_half_up(y));
    };
    // One starting point plus three for each of the 8 arcs makes 25. The end of one arc, index 3 *
    // i + 3, is also the start of the next.
    POINT path[25];
    for (int i = 0; i < 8; ++i) {
        const double t0 = i * pi / 4, t1 = (i + 1) * pi / 4;
        const double x0 = radiusX * std::cos(t0), y0 = radiusY * std::sin(t0);
        const double x1 = radiusX * std::cos(t1), y1 = radiusY * std::sin(t1);
        // Tangents of the ellipse at both anchors.
        const double dx0 = -radiusX * std::sin(t0), dy0 = radiusY * std::cos(t0);
        const double dx1 = -radiusX * std::sin(t1), dy1 = radiusY * std::cos(t1);
        if (i == 0) path[0] = place(x0, y0);
        // Control points lie ahead of the first anchor and behind the second along the tangents,
        // so neighbouring arcs join without a corner.
        path[3 * i + 1] = place(x0 + k * dx0, y0 + k * dy0);
        path[3 * i + 2] = place(x1 - k * dx1, y1 - k * dy1);
        path[3 * i + 3] = place(x1, y1);
    }
    CPen pen(PS_SOLID, penWidth, color);
    CPen *before = dc->SelectObject(&pen);
    dc->PolyBezier(path, 25);
    dc->SelectObject(before);
}

bool CImageDisplay::GrabImage(QV_Image *image) const {
    // The caller supplies the buffer: three channels, no separate planes and exactly the laid-out
    // image size. Nothing is scaled or allocated here.
    if (image == nullptr || image->data == nullptr || image->numPlanes != 0 || image->size.nchannels != 3) return false;
    if (image->size.width != m_nImageWidth || image->size.height != m_nImageHeight || !m_pOffscreen) return false;
    // The copy comes from the raster, so captions and shapes drawn over the picture are included.
    if (!m_pOffscreen->CopyToBgr24(image->data, image->size.width, image->size.height, image->size.stride))
        return false;
    // JPEG data kept with the image would no longer match the new pixels.
    qv_image_invalidate_jpegs(image);
    return true;
}

void CImageDisplay::ZoomChannel(int cell) {
    Clear();
    Refresh();
    // A negative cell means level 0, the full mosaic; 0 to 3 mean level 1 at twice the scale; 4
    // and up mean level 2 at four times the scale.
    const int target = cell < 0 ? 0 : cell <= 3 ? 1 : 2;
    // The offsets are saved just when leaving level 0. Going from level 1 to 2 must not overwrite
    // them with zoom offsets, or the centring would be lost on the way back.
    if (target > 0 && m_nZoomLevel == 0) {
        m_nSavedOffsetX = m_nOffsetX;
        m_nSavedOffsetY = m_nOffsetY;
    } else if (cell < 0 && m_nZoomLevel > 0) {
        m_nOffsetX = m_nSavedOffsetX;
        m_nOffsetY = m_nSavedOffsetY;
    }
    // Doubling and halving a double is exact in the normal range, so returning to level 0 restores
    // the very scale it had.
    for (; m_nZoomLevel < target; ++m_nZoomLevel) m_dScaleX *= 2, m_dScaleY *= 2;
    for (; m_nZoomLevel > target; --m_nZoomLevel) m_dScaleX /= 2, m_dScaleY /= 2;
    if (cell >= 0 && cell <= 3) {
        // The offset moves the chosen cell to the view's origin: cell 3 is shifted left by one
        // view width and up by one view height.
        m_nOffsetX = cell % 2 == 1 ? -m_nDisplayWidth : 0;
        m_nOffsetY = cell >= 2 ? -m_nDisplayHeight : 0;
    } else if (cell >= 4) {
        // q picks the quarter and r the cell inside it. Cell 10 gives c = 6, q = 1 and r = 2: two
        // view widths left for the quarter and one view height up for the lower cell.
        const int c = cell - 4, q = c / 4, r = c % 4;
        m_nOffsetX = (q % 2 == 1 ? -2 * m_nDisplayWidth : 0) + (r % 2 == 1 ? -m_nDisplayWidth : 0);
        m_nOffsetY = (q >= 2 ? -2 * m_nDisplayHeight : 0) + (r >= 2 ? -m_nDisplayHeight : 0);
    }
    Refresh();
}

void CImageDisplay::InvalidateChannel(int cell) {
    if (cell < 0 || cell > 3) return;
    if (m_nZoomLevel > 0) {
        // A cell scrolled out by the zoom costs no repaint.
        if (CellVisible(cell)) Refresh();
        return;
    }
    CRect client;
    GetClientRect(&client);
    // The quarter is computed from the client area with the same split as in BlankChannel. Just
    // that part is invalidated, and it is painted at once.
    const int halfW = client.Width() / 2, halfH = client.Height() / 2;
    const RECT quarter{cell % 2 == 1 ? halfW : 0, cell >= 2 ? halfH : 0, cell % 2 == 1 ? client.Width() : halfW,
                       cell >= 2 ? client.Height() : halfH};
    InvalidateRect(&quarter, FALSE);
    UpdateWindow();
}

void CImageDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    // The paint DC is created outside the guarded part, so the update region is validated even
    // when there is no raster to copy; otherwise Windows would keep sending paint messages.
    CPaintDC dc(this);
    qv_scene_guard("CImageDisplay::OnPaint", [&] {
        RasterDC source(Raster());
        if (source.ok()) dc.BitBlt(0, 0, m_nDisplayWidth, m_nDisplayHeight, source.dc(), 0, 0, SRCCOPY);
    });
}

// ---- CZoomableDisplay ----

void CZoomableDisplay::notifyParent(UINT message) {
    // SendMessage returns after the parent has handled the message, so the parent's handler runs
    // in the middle of the calling method.
    if (CWnd *parent = GetParent()) parent->SendMessage(message, 0, 0);
}

// The size is in raster pixels: a view 800 wide at zoom 2 shows 400 of them.
CSize CZoomableDisplay::GetVisibleSize() const {
    return CSize(truncate(m_nDisplayWidth / static_cast<double>(m_fZoomX)),
                 truncate(m_nDisplayHeight / static_cast<double>(m_fZoomY)));
}

void CZoomableDisplay::ZoomIn(int step) {
    if (step <= 0) return;
    // Beyond 16, or once the visible part would be less than a pixel, the zoom stays.
    const float limit = std::min({kMaxZoom, static_cast<float>(m_nDisplayWidth), static_cast<float>(m_nDisplayHeight)});
    // The old factors are kept because the scroll correction below needs the visible size before
    // the change.
    const float oldX = m_fZoomX, oldY = m_fZoomY;
    const float newX = std::min(oldX + static_cast<float>(step), limit);
    const float newY = std::min(oldY + static_cast<float>(step), limit);
    if (newX <= oldX && newY <= oldY) return;
    // If the view has shrunk, the limit can lie below the current factor; the maximum keeps
    // zooming in from reducing it.
    m_fZoomX = std::max(newX, oldX);
    m_fZoomY = std::max(newY, oldY);
    // At this point the parent sees the new zoom with the old scroll position; the corrected
    // position is announced by ClampScroll.
    notifyParent(WM_DISPLAY_ZOOMED);
    const double dw = m_nDisplayWidth, dh = m_nDisplayHeight;
    // Keeps the middle of the visible part in place. With width 800 and zoom from 1 to 2, half the
    // visible width drops from 400 to 200, so scroll 0 becomes 200 and the centre stays at 400.
    m_nScrollX = clamp_to_int(static_cast<int64_t>(m_nScrollX) + truncate(dw / oldX / 2) - truncate(dw / (2.0 * m_fZoomX)));
    m_nScrollY = clamp_to_int(static_cast<int64_t>(m_nScrollY) + truncate(dh / oldY / 2) - truncate(dh / (2.0 * m_fZoomY)));
    ClampScroll();
}

void CZoomableDisplay::ZoomOut(int step) {
    const double dw = m_nDisplayWidth, dh = m_nDisplayHeight;
    // Half the visible size before the change, the counterpart of the old factors in ZoomIn.
    const int a = truncate(dw / m_fZoomX / 2), b = truncate(dh / m_fZoomY / 2);
    // The factors stop at 1. When nothing changes, the messages are still sent and the scroll is
    // clamped again.
    if (m_fZoomX > 1.0f && m_fZoomY > 1.0f && step > 0) {
        m_fZoomX = std::max(m_fZoomX - static_cast<float>(step), 1.0f);
        m_fZoomY = std::max(m_fZoomY - static_cast<float>(step), 1.0f);
    }
    notifyParent(WM_DISPLAY_ZOOMED);
    // The reverse of ZoomIn: width 800, zoom 2 and scroll 200 go to zoom 1 as 200 + 200 - 400 = 0.
    m_nScrollX = clamp_to_int(static_cast<int64_t>(m_nScrollX) + a - truncate(dw / (2.0 * m_fZoomX)));
    m_nScrollY = clamp_to_int(static_cast<int64_t>(m_nScrollY) + b - truncate(dh / (2.0 * m_fZoomY)));
    ClampScroll();
}

void CZoomableDisplay::ResetZoom() {
    m_fZoomX = m_fZoomY = 1.0f;
    m_nScrollX = m_nScrollY = 0;
    notifyParent(WM_DISPLAY_ZOOMED);
    // Zero is already in range; the call is there for its scroll message and refresh.
    ClampScroll();
}

// Takes the position unclamped and sends no WM_DISPLAY_SCROLLED, so a parent calling this from its
// scroll handler is not called back.
void CZoomableDisplay::SetScroll(int x, int y) {
    m_nScrollX = x;
    m_nScrollY = y;
    Refresh();
}

void CZoomableDisplay::ClampScroll() { ClampScrollFor(1.0, 1.0); }

void CZoomableDisplay::ClampScrollFor(double factorX, double factorY) {
    // The furthest position at which the visible part still ends at the raster's edge: width 800
    // at zoom 4 shows 200, so the maximum is 600. A factor above 1 enlarges the visible part and
    // can make the maximum negative.
    const int maxX = m_nDisplayWidth - truncate(m_nDisplayWidth / static_cast<double>(m_fZoomX) * factorX);
    const int maxY = m_nDisplayHeight - truncate(m_nDisplayHeight / static_cast<double>(m_fZoomY) * factorY);
    m_nScrollX = std::min(m_nScrollX, maxX);
    // The lower bound is applied last, so a negative maximum ends as 0.
    if (m_nScrollX <= 0) m_nScrollX = 0;
    m_nScrollY = std::min(m_nScrollY, maxY);
    if (m_nScrollY <= 0) m_nScrollY = 0;
    notifyParent(WM_DISPLAY_SCROLLED);
    Refresh();
}

void CZoomableDisplay::PaintZoomed(CDC *dc, double factorX, double factorY) {
    if (dc == nullptr) return;
    CRect client;
    GetClientRect(&client);
    CRgn clip;
    clip.CreateRectRgnIndirect(&client);
    dc->SelectClipRgn(&clip);
    RasterDC source(Raster());
    if (!source.ok()) return;
    // The same expression as in ClampScrollFor. Both must stay equal, or the clamped end position
    // would no longer match the raster's edge.
    const int width = truncate(m_nDisplayWidth / static_cast<double>(m_fZoomX) * factorX);
    const int height = truncate(m_nDisplayHeight / static_cast<double>(m_fZoomY) * factorY);
    // A part of the source outside the raster shows the view's background.
    dc->SetBkColor(m_crBackground);
    // The visible part is stretched over the whole client area, which produces the zoom; the
    // raster itself stays unzoomed.
    dc->StretchBlt(client.left, client.top, client.Width(), client.Height(), source.dc(), m_nScrollX, m_nScrollY,
                   width, height, SRCCOPY);
}

void CZoomableDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CPaintDC dc(this);
    qv_scene_guard("CZoomableDisplay::OnPaint", [&] { PaintZoomed(&dc, 1.0, 1.0); });
}

// Called at the start of a drag: PanBy measures from this position, not from the current one.
void CZoomableDisplay::SetPanOrigin() {
    m_nPanOriginX = m_nScrollX;
    m_nPanOriginY = m_nScrollY;
}

// Takes the whole distance since SetPanOrigin, in view pixels, so rounding does not add up over
// many moves. At zoom 4, 40 pixels move the scroll by 10. It neither clamps nor refreshes, which
// is left to the caller.
void CZoomableDisplay::PanBy(int dx, int dy) {
    m_nScrollX = truncate(dx / static_cast<double>(m_fZoomX) + m_nPanOriginX);
    m_nScrollY = truncate(dy / static_cast<double>(m_fZoomY) + m_nPanOriginY);
}

void CZoomableDisplay::handleKey(UINT key) {
    // Dividing by the zoom keeps the movement on screen about equal at every factor. A step of 32
    // is 8 raster pixels at zoom 4; the floor of 2 keeps the keys working with small steps.
    const int stepX = std::max(truncate(m_nScrollStep / static_cast<double>(m_fZoomX)), 2);
    const int stepY = std::max(truncate(m_nScrollStep / static_cast<double>(m_fZoomY)), 2);
    switch (key) {
    case VK_LEFT:
        m_nScrollX = clamp_to_int(static_cast<int64_t>(m_nScrollX) - stepX);
        ClampScroll();
        break;
    case VK_RIGHT:
        m_nScrollX = clamp_to_int(static_cast<int64_t>(m_nScrollX) + stepX);
        ClampScroll();
        break;
    case VK_UP:
        m_nScrollY = clamp_to_int(static_cast<int64_t>(m_nScrollY) - stepY);
        ClampScroll();
        break;
    case VK_DOWN:
        m_nScrollY = clamp_to_int(static_cast<int64_t>(m_nScrollY) + stepY);
        ClampScroll();
        break;
    case VK_ADD:
    case VK_OEM_PLUS: ZoomIn(m_nZoomStep); break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: ZoomOut(m_nZoomStep); break;
    default: break;
    }
}

BOOL CZoomableDisplay::PreTranslateMessage(MSG *msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return CImageDisplay::PreTranslateMessage(msg);
    if (!UI_CHECK_GUI_THREAD()) return FALSE;
    const UINT key = static_cast<UINT>(msg->wParam);
    // Any key but Tab is consumed here, even one that handleKey ignores, so it does not reach the
    // normal dispatch.
    if (key != VK_TAB) qv_scene_guard("CZoomableDisplay::PreTranslateMessage", [&] { handleKey(key); });
    if (CWnd *parent = GetParent()) parent->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // Tab and Shift+Tab go on to move the focus.
    return key == VK_TAB ? FALSE : TRUE;
}

// Works out a position without moving the bar. On true, *next lies in the bar's range; for codes
// not handled, such as SB_ENDSCROLL, it returns false and leaves *next alone.
bool qv_scene::scroll_request_position(CScrollBar *bar, UINT code, UINT pos, double zoom, int *next) {
    int minimum = 0, maximum = 0;
    bar->GetScrollRange(&minimum, &maximum);
    const int current = bar->GetScrollPos();
    int wanted = current;
    switch (code) {
    case SB_LINEUP: wanted = current - maximum / 20; break;
    case SB_LINEDOWN: wanted = current + maximum / 20; break;
    // A page shrinks as the zoom grows: with a maximum of 600 and zoom 4 it is 150.
    case SB_PAGEUP: wanted = current - truncate(maximum / zoom); break;
    case SB_PAGEDOWN: wanted = current + truncate(maximum / zoom); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The bar's own track position: the message's 16 bits cannot hold every position.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        // If the bar cannot be asked, the low 16 bits of the message's position have to do.
        wanted = bar->GetScrollInfo(&info, SIF_TRACKPOS) ? info.nTrackPos : static_cast<int>(pos & 0xFFFF);
        break;
    }
    case SB_TOP: wanted = minimum; break;
    case SB_BOTTOM: wanted = maximum; break;
    default: return false;
    }
    *next = std::clamp(wanted, minimum, std::max(minimum, maximum));
    return true;
}
