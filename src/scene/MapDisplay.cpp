// The site map view: map pictures, icons, hit tests, drags and pans.
#include "scene/MapDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/AppInternal.h"
#include "domain/JpegIO.h"
#include "runtime/QVFile.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneDisplay.h"
#include "scene/ZoneShapes.h"

using nsZone::CZone;

namespace {

// Masks the mouse flags down to the buttons, so a held Shift or Ctrl does not spoil the comparison
// with MK_LBUTTON in mouseMove.
constexpr UINT kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
constexpr QV_GuiMessage kMapNotDrawn = 318;
// A map file read whole: a 24-bit map of the largest raster, with room for its headers.
constexpr size_t kMapFileLimit = static_cast<size_t>(qv_scene::kMaxViewPixels) * 3 + 65536;

}  // namespace

// Takes the smaller of the two ratios so the whole map fits without distortion; the fill factors
// say how much longer the client is than the scaled map on each axis. An 800x600 map in a 400x400
// client gets scale 0.5, fillX 1 and fillY 400 / 300 = 1.33. A size that is not positive returns
// the initial values before any division.
QV_MapFit qv_map_fit(int width, int height, int clientWidth, int clientHeight) {
    QV_MapFit fit{0.0f, 0.0f, 1.0f, 1.0f};
    if (width <= 0 || height <= 0 || clientWidth <= 0 || clientHeight <= 0) return fit;
    const double sx = static_cast<double>(clientWidth) / width, sy = static_cast<double>(clientHeight) / height;
    const double scale = std::min(sx, sy);
    fit.scaleX = fit.scaleY = static_cast<float>(scale);
    fit.fillX = static_cast<float>(clientWidth / (width * scale));
    fit.fillY = static_cast<float>(clientHeight / (height * scale));
    return fit;
}

CMapDisplay::CMapDisplay() : m_hCursor(UiLoadCursor(IDC_ARROW)) {}

CMapDisplay::~CMapDisplay() = default;

void CMapDisplay::InitDisplay() { Initialize(); }

void CMapDisplay::ClampScroll() { ClampScrollFor(m_fFillFactorX, m_fFillFactorY); }

// Undoes zoom and map scale, then adds the scroll position. With scroll 100, zoom 4 and scale 0.5,
// window x 30 becomes 100 + 30 / 2 = 115.
CPoint CMapDisplay::WindowToMap(CPoint point) const {
    const double kx = static_cast<double>(m_fZoomX) * m_fMapScaleX, ky = static_cast<double>(m_fZoomY) * m_fMapScaleY;
    // A zero scale would divide by zero below, so the scroll position is the answer instead.
    if (kx <= 0.0 || ky <= 0.0) return CPoint(m_nScrollX, m_nScrollY);
    return CPoint(qv_scene::saturate(m_nScrollX + std::trunc(point.x / kx)),
                  qv_scene::saturate(m_nScrollY + std::trunc(point.y / ky)));
}

// The window area the map picture can cover: per axis the smaller of the client and the scaled
// map. An 800x600 map at scale 0.5 and zoom 1 in a 400x400 client gives 400x300.
CSize CMapDisplay::MapWindowExtent() const {
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd() != nullptr) GetClientRect(&client);
    const double w = static_cast<double>(m_fZoomX) * m_fMapScaleX * m_nMapWidth;
    const double h = static_cast<double>(m_fZoomY) * m_fMapScaleY * m_nMapHeight;
    return CSize(qv_scene::truncate(std::min<double>(client.Width(), w)),
                 qv_scene::truncate(std::min<double>(client.Height(), h)));
}

// Makes the raster fit before any map field changes, so a refused size leaves the old map size and
// scales in place. Must run before the picture is drawn, because drawing goes into that raster.
bool CMapDisplay::takeMapSize(int width, int height) {
    if (!qv_scene::view_size_ok(width, height)) return false;
    // A map of the size shown reuses the raster: the new picture covers all of it.
    const bool same = HasRaster() && m_pDib != nullptr && qv_scene::is_size(GetDisplaySize(), width, height) &&
                      qv_scene::is_size(GetImageSize(), width, height);
    if (!same && !Resize(width, height, false)) return false;
    CRect client;
    GetClientRect(&client);
    const QV_MapFit fit = qv_map_fit(width, height, client.Width(), client.Height());
    m_nMapWidth = width;
    m_nMapHeight = height;
    m_fMapScaleX = fit.scaleX;
    m_fMapScaleY = fit.scaleY;
    m_fFillFactorX = fit.fillX;
    m_fFillFactorY = fit.fillY;
    // All shapes of the owner get the new scale here, including those that belong to other maps.
    if (m_pOwner != nullptr)
        for (CZone *shape : m_pOwner->GetZoneShapes())
            if (shape != nullptr) shape->SetMapIconScale(m_fMapScaleX, m_fMapScaleY);
    return true;
}

// Chooses the decoder by content, not by file extension: data starting with "BM" is read as a
// bitmap, anything else goes to the JPEG reader. Every failure after the first check ends in one
// log entry, a message box and false.
bool CMapDisplay::LoadMapImage(const char *path) {
    if (!UI_CHECK_GUI_THREAD() || GetSafeHwnd() == nullptr) return false;
    // Counts attempts, so loads that fail later are included.
    ++m_nDecodes;
    bool shown = false;
    try {
        std::string content;
        const QV_FileReadStatus read =
            path != nullptr && *path != '\0' ? qv_file_read_all(path, false, kMapFileLimit, &content) : QV_FILE_READ_MISSING;
        if (read == QV_FILE_READ_DONE && content.size() >= 2 && content[0] == 'B' && content[1] == 'M') {
            // A bitmap: 24 bits uncompressed only, checked before it is read (so without the DIB's boxes).
            CDib dib;
            if (CDib::CheckFile(content.data(), content.size()) == 0 && dib.Read(content.data(), content.size()) &&
                dib.GetBitCount() == 24 && dib.GetInfo() != nullptr && dib.GetInfo()->bmiHeader.biCompression == BI_RGB) {
                const int width = dib.GetInfo()->bmiHeader.biWidth;
                // A bitmap stored top row first has a negative height.
                const int height = std::abs(dib.GetInfo()->bmiHeader.biHeight);
                shown = takeMapSize(width, height) && DrawDib(&dib, 0, 0);
            }
        } else if (read == QV_FILE_READ_DONE && content.size() <= static_cast<size_t>(INT32_MAX)) {
            QV_Image picture;
            qv_image_init_real(&picture, nullptr, static_cast<QV_ImageColorModel>(0), nullptr, 1);
            if (qv_jpeg_read_picture_from_memory(&picture, content.data(), static_cast<int>(content.size()),
                                                 QV_PICTURE_MAP, path) == QV_OK) {
                const int width = qv_image_get_width(&picture), height = qv_image_get_height(&picture);
                shown = width > 0 && height > 0 && takeMapSize(width, height) && DrawQVImage(&picture, 0, 0, false);
            }
            qv_image_finish(&picture);
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported like an unreadable map instead of leaving the handler
        // as an exception.
        shown = false;
    }
    if (!shown) {
        qv_log(QV_LOG_ERROR, "CMapDisplay::LoadMapImage: the map %s could not be drawn", path != nullptr ? path : "");
        AfxMessageBox(qv_app_message_index(kMapNotDrawn, {qv_arg_text("imagePath", path != nullptr ? path : "")}),
                      MB_ICONINFORMATION);
        return false;
    }
    // The picture has only been drawn into the raster so far; this brings it to the window.
    Invalidate(TRUE);
    return true;
}

// Needs an exact, case-sensitive match with the owner's current map name, then leaves the decision
// to the owner. The selected flag is cleared first, so the early returns report false.
bool CMapDisplay::IsVisibleOnMap(CZone *shape, bool *isSelected) {
    if (isSelected != nullptr) *isSelected = false;
    if (shape == nullptr || m_pOwner == nullptr) return false;
    const CString map = m_pOwner->GetCurrentMapName();
    if (map.IsEmpty() || std::strcmp(shape->GetMapName().GetString(), map.GetString()) != 0) return false;
    return m_pOwner->IsZoneVisible(shape, isSelected);
}

// Hands the current scroll, zoom and scale to each shape it returns, so drawing and hit testing
// work with the same view. Call it again after any of these change. The shape pointers belong to
// others and are meant for immediate use.
std::vector<CMapDisplay::Visible> CMapDisplay::prepareShapes() {
    std::vector<Visible> out;
    if (m_pOwner == nullptr || !HasMap()) return out;
    for (CZone *shape : m_pOwner->GetZoneShapes()) {
        if (shape == nullptr || shape->GetMapPointCount() == 0) continue;
        bool selected = false;
        if (!IsVisibleOnMap(shape, &selected)) continue;
        shape->SetMapView(CPoint(m_nScrollX, m_nScrollY), m_fZoomX, m_fZoomY);
        shape->SetMapIconScale(m_fMapScaleX, m_fMapScaleY);
        out.push_back({shape, selected});
    }
    return out;
}

// Paints the raster first, then the unselected shapes, and the selected one last so that it lies
// on top. The clip region is still selected in the DC on return.
void CMapDisplay::PaintTo(CDC *dc) {
    if (dc == nullptr) return;
    PaintZoomed(dc, m_fFillFactorX, m_fFillFactorY);
    if (m_pOwner == nullptr) return;
    // The icons only over the map picture.
    const CSize extent = MapWindowExtent();
    CRgn clip;
    clip.CreateRectRgn(0, 0, extent.cx, extent.cy);
    dc->SelectClipRgn(&clip);
    // Catching per shape keeps one zone that cannot be drawn from stopping the rest.
    const auto draw = [dc](CZone *shape, bool selected) {
        try {
            shape->DrawOnMap(dc, selected);
        } catch (const nsException::CExceptionEx &e) {
            qv_log(QV_LOG_ERROR, "CMapDisplay::OnPaint: zone %d not drawn: %s", shape->GetZoneId(), e.GetMessage());
        }
    };
    CZone *selectedShape = nullptr;
    for (const Visible &v : prepareShapes()) {
        // Only the first selected shape is held back; a further one would be drawn as unselected.
        if (v.selected && selectedShape == nullptr) {
            selectedShape = v.shape;
            continue;
        }
        draw(v.shape, false);
    }
    if (selectedShape != nullptr) draw(selectedShape, true);
}

void CMapDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    // Constructed outside the guard: it validates the update region even when painting throws,
    // otherwise Windows would keep sending paint messages.
    CPaintDC dc(this);
    ++m_nPaints;
    qv_scene_guard("CMapDisplay::OnPaint", [&] { PaintTo(&dc); });
}

int CMapDisplay::HitTestAll(CPoint point, int *vertex) {
    CZone *labelled = nullptr;
    const int code = qv_scene::first_hit(prepareShapes(), point, &CZone::HitTestMap, &labelled, vertex);
    qv_scene::show_hit_label(this, m_tooltip, m_bMovingZone || m_bDraggingVertex || m_bPanning, code, labelled);
    return code;
}

// Remembers the cursor because OnSetCursor has to set it again on each WM_SETCURSOR.
void CMapDisplay::setCursor(HCURSOR cursor) {
    m_hCursor = cursor;
    SetCursor(cursor);
}

int CMapDisplay::UpdateHover(CPoint point, bool pressing) {
    int vertex = -1;
    const int code = HitTestAll(point, &vertex);
    // Kept unchanged for other hits, since dragVertex later uses the index found at the press.
    if (code == nsZone::kHitSelectedVertex) m_nVertexIndex = vertex;
    setCursor(qv_scene::hover_cursor(code, pressing));
    return code;
}

BOOL CMapDisplay::OnSetCursor(CWnd *wnd, UINT hitTest, UINT message) {
    (void)wnd, (void)hitTest, (void)message;
    SetCursor(m_hCursor);
    // TRUE ends the processing, so the default handler does not put the class cursor back.
    return TRUE;
}

void CMapDisplay::sendToOwner(UINT message) {
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr) m_pOwner->SendMessage(message, 0, 0);
}

// Clears the whole drag state, so callers that still need the edited shape must copy the pointer
// first. Capture is released only if this window holds it.
void CMapDisplay::endDrag() {
    m_bMovingZone = m_bDraggingVertex = m_bPanning = false;
    m_pEditZone = nullptr;
    m_pEditShape = nullptr;
    m_nDragStartX = m_nDragStartY = -1;
    if (GetCapture() == this) ReleaseCapture();
}

// A press on the selected shape starts moving it or one of its vertices; a press on another shape
// only selects it. A press elsewhere does nothing yet, and the pan begins with the next mouse
// move.
void CMapDisplay::OnLButtonDown(UINT flags, CPoint point) {
    (void)flags;
    if (!UI_CHECK_GUI_THREAD()) return;
    // Nothing to press on before a map is shown.
    if (m_bMovingZone || m_bDraggingVertex || m_bPanning || !HasMap()) return;
    qv_scene_guard("CMapDisplay::OnLButtonDown", [&] {
        const int code = UpdateHover(point, true);
        m_bMovingZone = (code & nsZone::kHitSelectedInside) != 0;
        m_bDraggingVertex = (code & 0xF0) != 0;
        if (m_bMovingZone || m_bDraggingVertex) {
            m_pEditShape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
            m_pEditZone = m_pOwner != nullptr ? m_pOwner->GetSelectedZone() : nullptr;
            // Without both a shape and a zone the flags just set are taken back, so no drag runs
            // on null pointers.
            if (m_pEditShape == nullptr || m_pEditZone == nullptr) {
                endDrag();
                return;
            }
            m_nDragStartX = point.x;
            m_nDragStartY = point.y;
            // Keeps moves and the release coming here when the pointer leaves the window.
            SetCapture();
            return;
        }
        if ((code & (nsZone::kHitInside | nsZone::kHitVertex)) == 0 || m_pOwner == nullptr) return;
        for (const Visible &v : prepareShapes()) {
            if (v.selected) continue;
            int vertex = -1;
            if (v.shape->HitTestMap(point, &vertex, false) == nsZone::kHitNone) continue;
            m_pOwner->SelectZoneShape(v.shape);
            // The selection has changed what the same point hits, so cursor and hit code are
            // worked out again.
            UpdateHover(point, true);
            Refresh();
            m_pOwner->UpdateChannel();
            break;
        }
    });
}

// Holds the vertex on the visible map by limiting the window point before converting it. With an
// extent of 400 at scale 0.5, zoom 1 and no scroll, x 450 becomes 400 and then map x 800.
void CMapDisplay::dragVertex(CPoint point) {
    const CSize limit = MapWindowExtent();
    int u = std::max<int>(point.x, 0), v = std::max<int>(point.y, 0);
    if (u >= limit.cx) u = limit.cx;
    if (v >= limit.cy) v = limit.cy;
    if (m_nVertexIndex < 0 || m_nVertexIndex >= m_pEditShape->GetMapPointCount()) return;
    m_pEditShape->SetMapPoint(m_nVertexIndex, WindowToMap(CPoint(u, v)));
}

void CMapDisplay::moveZone(CPoint point) {
    const double kx = static_cast<double>(m_fZoomX) * m_fMapScaleX, ky = static_cast<double>(m_fZoomY) * m_fMapScaleY;
    // Truncates both positions, not their difference, so small steps add up. At kx 2, moving 10 to
    // 11 to 12 gives 5, 5, 6, a move of 1 in total; truncating each half step would give 0.
    int64_t dx = static_cast<int64_t>(std::trunc(point.x / kx)) - static_cast<int64_t>(std::trunc(m_nDragStartX / kx));
    int64_t dy = static_cast<int64_t>(std::trunc(point.y / ky)) - static_cast<int64_t>(std::trunc(m_nDragStartY / ky));
    const int count = m_pEditShape->GetMapPointCount();
    // The icon stays on the map: an axis whose move would take a point off it does not move.
    for (int i = 0; i < count; ++i) {
        const CPoint p = m_pEditShape->GetMapPoint(i);
        // The sign test lets a point that is already outside move back. A refused step is dropped
        // whole: a point at 3 with dx -5 stays at 3. All points are checked before any moves, so
        // the shape keeps its form.
        if (p.x + dx < 0 && dx < 0) dx = 0;
        if (p.y + dy < 0 && dy < 0) dy = 0;
        if (p.x + dx > m_nMapWidth && dx > 0) dx = 0;
        if (p.y + dy > m_nMapHeight && dy > 0) dy = 0;
    }
    for (int i = 0; i < count; ++i) m_pEditShape->MoveMapPoint(i, static_cast<int>(dx), static_cast<int>(dy));
    m_nDragStartX = point.x;
    m_nDragStartY = point.y;
}

void CMapDisplay::OnMouseMove(UINT flags, CPoint point) {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_scene_guard("CMapDisplay::OnMouseMove", [&] { mouseMove(flags, point); });
}

void CMapDisplay::mouseMove(UINT flags, CPoint point) {
    // Key messages go to the focus window, and the arrow and zoom keys are handled here.
    if (GetFocus() != this) SetFocus();
    const bool leftAlone = (flags & kButtons) == MK_LBUTTON;
    if (!m_bMovingZone && !m_bDraggingVertex && !leftAlone) {
        UpdateHover(point, false);
        return;
    }
    if (m_tooltip.IsCreated()) m_tooltip.Hide();
    // Drags and pans divide by the map scale: nothing before a map is shown.
    if (!HasMap()) return;
    if (m_pEditZone != nullptr && m_pEditShape != nullptr) {
        if (m_bDraggingVertex)
            dragVertex(point);
        else if (m_bMovingZone)
            moveZone(point);
        Refresh();
        return;
    }
    if (!leftAlone) return;
    // The first move with the left button alone only records the start; scrolling begins with the
    // next one.
    if (!m_bPanning) {
        m_bPanning = true;
        setCursor(qv_zone_cursor(IDC_ZONE_MOVE_PRESSED));
        m_nDragStartX = point.x;
        m_nDragStartY = point.y;
        SetPanOrigin();
        SetCapture();
        return;
    }
    // The distance is taken from the start of the pan, not from the last move, because PanBy adds
    // it to the saved origin. From x 200 to 150 at scale 0.5 is 100, which zoom 2 turns into a
    // scroll of 50.
    PanBy(qv_scene::truncate((m_nDragStartX - point.x) / static_cast<double>(m_fMapScaleX)),
          qv_scene::truncate((m_nDragStartY - point.y) / static_cast<double>(m_fMapScaleY)));
    ClampScroll();
}

void CMapDisplay::OnLButtonUp(UINT flags, CPoint point) {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_scene_guard("CMapDisplay::OnLButtonUp", [&] {
        if (m_bMovingZone || m_bDraggingVertex || m_bPanning) {
            UpdateHover(point, false);
            // Copied because endDrag clears the member.
            CZone *edited = m_pEditShape;
            endDrag();
            // The map link is written once, on release.
            if (edited != nullptr && m_pOwner != nullptr) m_pOwner->UpdateMapLinkage(edited);
            return;
        }
        // The released button is not in the flags, so this is nonzero only while another button,
        // Shift or Ctrl is held.
        if (flags != 0) sendToOwner(WM_ZOOM_IN_REQUEST);
    });
}

void CMapDisplay::OnRButtonUp(UINT flags, CPoint point) {
    (void)point;
    if (!UI_CHECK_GUI_THREAD()) return;
    if (flags != 0) sendToOwner(WM_ZOOM_OUT_REQUEST);
}
