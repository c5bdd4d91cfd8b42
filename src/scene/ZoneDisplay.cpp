// The zone display: zones over the picture, hit tests, cursors, drags, pans and the point menu.
#include "scene/ZoneDisplay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "domain/ZoneBase.h"
#include "scene/DrawingUtilities.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneShapes.h"

using nsZone::CZone;

namespace {

constexpr int kRestartKind = 2;
// Masks a mouse message's flags down to the buttons, so a Ctrl or Shift held during a left drag
// still counts as the left button alone.
constexpr UINT kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;
constexpr QV_GuiMessage kMenuAdd = 588;
constexpr QV_GuiMessage kMenuDelete = 589;

// Limits a move d of one axis so that no coordinate leaves 0..size-1 (one already outside is not
// pushed further out).
int64_t limit_move(int64_t d, int64_t coordinate, int64_t size) {
    // With size 100, a point at 95 asked to move by 10 gets 4 and ends on 99. One already at 105
    // gets 0, yet may still move back by -10.
    if (d > 0) return std::min(d, std::max<int64_t>(0, size - 1 - coordinate));
    if (d < 0) return std::max(d, -std::max<int64_t>(0, coordinate));
    return 0;
}

}  // namespace

HCURSOR qv_zone_cursor(UINT id) {
    switch (id) {
    case IDC_ZONE_MOVE_PRESSED: return UiLoadCursor(UI_CURSOR_GRAB);
    case IDC_ZONE_MOVE: return UiLoadCursor(UI_CURSOR_OPEN_HAND);
    default: return UiLoadCursor(id);
    }
}

// The arrow is set here so that OnSetCursor has a cursor to show before the first hover test.
CZoneDisplay::CZoneDisplay() : m_hCursor(UiLoadCursor(IDC_ARROW)) {}

CZoneDisplay::~CZoneDisplay() = default;

void CZoneDisplay::InitDisplay() { Initialize(); }

// The scroll position counts picture pixels, so the window offset is divided by the zoom and
// truncated before the scroll is added. At scroll 100 and zoom 2, window x 51 becomes 100 + 25 =
// 125. The result may lie outside the picture; edits go through clampedImagePoint instead.
CPoint CZoneDisplay::WindowToImage(CPoint point) const {
    return CPoint(qv_scene::saturate(m_nScrollX + std::trunc(point.x / static_cast<double>(m_fZoomX))),
                  qv_scene::saturate(m_nScrollY + std::trunc(point.y / static_cast<double>(m_fZoomY))));
}

CPoint CZoneDisplay::clampedImagePoint(CPoint point) const {
    CPoint image = WindowToImage(point);
    // An axis without a size is left unclamped, since std::clamp needs its upper bound not to be
    // below its lower one and a width of 0 would give -1.
    if (m_nImageWidth > 0) image.x = std::clamp(image.x, 0, m_nImageWidth - 1);
    if (m_nImageHeight > 0) image.y = std::clamp(image.y, 0, m_nImageHeight - 1);
    return image;
}

// Bounding box of the zone's points in window pixels, widened for what is drawn around them.
// mouseMove invalidates it before and after an edit, so a margin too small here would leave traces
// of the old outline on screen.
CRect CZoneDisplay::zoneWindowRect(const _qv_Zone *zone) const {
    using nsDrawingUtilities::CDraw;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    const int count = zone != nullptr ? qv_zone_get_num_points(zone) : 0;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0;
        if (qv_zone_get_point(zone, i, &x, &y) != QV_OK) continue;
        const auto wx = static_cast<int64_t>(std::trunc((static_cast<double>(x) - m_nScrollX) * m_fZoomX));
        const auto wy = static_cast<int64_t>(std::trunc((static_cast<double>(y) - m_nScrollY) * m_fZoomY));
        left = std::min(left, wx), right = std::max(right, wx), top = std::min(top, wy), bottom = std::max(bottom, wy);
    }
    // The limits are still crossed only when no point could be read; the empty rectangle then adds
    // nothing to a union.
    if (left > right) return CRect(0, 0, 0, 0);
    const int64_t arrow = std::max<int64_t>(CDraw::m_szDefaultZoneArrow.cx, CDraw::m_szDefaultZoneArrow.cy);
    // Room for half of both pens plus 2, and for the larger of a handle and two arrow lengths. For
    // example, pens of 2 and 4, a handle of 8 and an arrow of 10 by 6 would give 3 + 2 + 20 = 25
    // pixels on each side.
    const int64_t margin = (CDraw::m_iDefaultPenWidthForeground + CDraw::m_iDefaultPenWidthBackground) / 2 + 2 +
                           std::max<int64_t>(CDraw::m_iDefaultHandleWidth, 2 * arrow);
    // Far-off points at high zoom are brought into a bounded range before the narrowing to int.
    // The extra 1 at right and bottom is there because a CRect excludes those edges.
    auto fit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -qv_scene::kMaxViewSide, 2 * qv_scene::kMaxViewSide)); };
    return CRect(fit(left - margin), fit(top - margin), fit(right + margin + 1), fit(bottom + margin + 1));
}

// Brings the owner's shapes up to date with the core points, scroll and zoom, and returns them in
// the owner's order. Painting and hit tests both start here, so they work on the same geometry.
// The pointers are borrowed from the owner and are meant for use within the current call.
std::vector<CZoneDisplay::Visible> CZoneDisplay::prepareShapes(bool visibleOnly) {
    std::vector<Visible> out;
    if (m_pOwner == nullptr) return out;
    const std::vector<CZone *> shapes = m_pOwner->GetZoneShapes();
    if (shapes.empty()) return out;
    // The channel's zones indexed once; a zone the index lacks is asked for by id.
    std::unordered_map<int, _qv_Zone *> byId;
    const int zones = m_pOwner->GetNumZones();
    byId.reserve(static_cast<size_t>(std::max(zones, 0)));
    for (int i = 0; i < zones; ++i)
        if (_qv_Zone *zone = m_pOwner->GetZoneAt(i)) byId.emplace(qv_zone_get_id(zone), zone);
    out.reserve(shapes.size());
    for (CZone *shape : shapes) {
        if (shape == nullptr) continue;
        const auto found = byId.find(shape->GetZoneId());
        _qv_Zone *zone = found != byId.end() ? found->second : m_pOwner->FindZoneById(shape->GetZoneId());
        // A shape whose zone is gone shows nothing.
        if (zone == nullptr || !shape->ReadCorePoints(zone)) continue;
        // Done before the visibility test, so shapes the filter hides get the current view too.
        shape->SetImageView(CPoint(m_nScrollX, m_nScrollY), m_fZoomX, m_fZoomY);
        bool selected = false;
        const bool visible = m_pOwner->IsZoneVisible(shape, &selected);
        if (visibleOnly && !visible) continue;
        out.push_back({shape, selected});
    }
    return out;
}

void CZoneDisplay::paintZones(CDC *dc) {
    const auto draw = [dc](CZone *shape, bool selected) {
        // A shape that cannot be drawn (too few points, a bad point) is left out of this paint.
        try {
            shape->DrawOnImage(dc, selected);
        } catch (const nsException::CExceptionEx &e) {
            qv_log(QV_LOG_ERROR, "CZoneDisplay::OnPaint: zone %d not drawn: %s", shape->GetZoneId(), e.GetMessage());
        }
    };
    CZone *selectedShape = nullptr;
    // Only the first selected shape is held back; a further one marked as selected would be drawn
    // in its turn.
    for (const Visible &v : prepareShapes(true)) {
        if (v.selected && selectedShape == nullptr) {
            selectedShape = v.shape;
            continue;
        }
        draw(v.shape, v.selected);
    }
    // Last, so that its halo and handles lie on top.
    if (selectedShape != nullptr) draw(selectedShape, true);
}

void CZoneDisplay::PaintTo(CDC *dc) {
    if (dc == nullptr) return;
    PaintZoomed(dc, 1.0, 1.0);
    // Over the picture on the window, not into the picture's raster.
    paintZones(dc);
}

void CZoneDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CPaintDC dc(this);
    ++m_nPaints;
    // The paint DC lives outside the guard, so it outlasts a failing PaintTo and its destructor
    // still ends the paint.
    qv_scene_guard("CZoneDisplay::OnPaint", [&] { PaintTo(&dc); });
}

namespace qv_scene {

// Runs the given test over the shapes in order. The first hit is kept, but the search goes on,
// because a later hit on the selected zone (a bit of 0xF4) replaces it and ends the loop. So where
// an unselected zone overlaps the selected one, the selected one wins whatever their order. On a
// miss hitShape is left untouched, so callers set it beforehand; vertex may be null.
int first_hit(const std::vector<QV_ShownShape> &shapes, CPoint point, int (nsZone::CZone::*test)(CPoint, int *, bool),
              nsZone::CZone **hitShape, int *vertex) {
    int code = nsZone::kHitNone;
    for (const QV_ShownShape &v : shapes) {
        int hitVertex = -1;
        const int hit = (v.shape->*test)(point, &hitVertex, v.selected);
        if (hit == nsZone::kHitNone) continue;
        const bool onSelected = (hit & 0xF4) != 0;
        if (code == nsZone::kHitNone || onSelected) {
            code = hit;
            *hitShape = v.shape;
            if (vertex != nullptr) *vertex = hitVertex;
        }
        if (onSelected) break;
    }
    return code;
}

void show_hit_label(CWnd *display, CWndTimedTooltip &tooltip, bool dragging, int code, nsZone::CZone *hitShape) {
    if (display->GetSafeHwnd() == nullptr) return;
    // The tooltip needs the display's window, so it is created on the first hit test that finds
    // one.
    if (!tooltip.IsCreated()) tooltip.Create(display, 1);
    if (!dragging && code != nsZone::kHitNone && hitShape != nullptr)
        tooltip.SetTipText(hitShape->GetLabel());
    else
        tooltip.Hide();
}

HCURSOR hover_cursor(int code, bool pressing) {
    if (code == nsZone::kHitSelectedInside) return qv_zone_cursor(pressing ? IDC_ZONE_MOVE_PRESSED : IDC_ZONE_MOVE);
    return UiLoadCursor(code == nsZone::kHitSelectedVertex ? IDC_SIZEALL : IDC_ARROW);
}

}  // namespace qv_scene

// More than a query: it also refreshes the shapes and shows or hides the hit zone's label, which
// stays hidden during a drag or pan.
int CZoneDisplay::HitTestAll(CPoint point, int *vertex) {
    CZone *labelled = nullptr;
    const int code = qv_scene::first_hit(prepareShapes(true), point, &CZone::HitTestImage, &labelled, vertex);
    qv_scene::show_hit_label(this, m_tooltip, m_bMovingZone || m_bDraggingVertex || m_bPanning, code, labelled);
    return code;
}

// The cursor is remembered as well as set, because Windows asks for it again through OnSetCursor
// as the mouse moves.
void CZoneDisplay::setCursor(HCURSOR cursor) {
    m_hCursor = cursor;
    SetCursor(cursor);
}

int CZoneDisplay::UpdateHover(CPoint point, bool pressing) {
    int vertex = -1;
    const int code = HitTestAll(point, &vertex);
    // dragVertex later moves the point with this index. Other hits leave it alone, and mouseMove
    // does no hover test during a drag, so the index holds until the drag ends.
    if (code == nsZone::kHitSelectedVertex) m_nVertexIndex = vertex;
    setCursor(qv_scene::hover_cursor(code, pressing));
    return code;
}

BOOL CZoneDisplay::OnSetCursor(CWnd *wnd, UINT hitTest, UINT message) {
    (void)wnd, (void)hitTest, (void)message;
    SetCursor(m_hCursor);
    // TRUE ends the handling of the message, so the window class's cursor does not replace this
    // one.
    return TRUE;
}

void CZoneDisplay::sendToOwner(UINT message) {
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != nullptr) m_pOwner->SendMessage(message, 0, 0);
}

// Resets the state shared by zone moves, vertex drags and pans. The flags are already clear when
// ReleaseCapture sends its capture-changed message, and a capture held by another window is left
// alone.
void CZoneDisplay::endDrag() {
    m_bMovingZone = m_bDraggingVertex = m_bPanning = false;
    m_pEditZone = nullptr;
    m_pEditShape = nullptr;
    m_nDragStartX = m_nDragStartY = -1;
    if (GetCapture() == this) ReleaseCapture();
}

void CZoneDisplay::OnLButtonDown(UINT flags, CPoint point) {
    (void)flags;
    if (!UI_CHECK_GUI_THREAD()) return;
    // A drag begun from the point menu runs with no button down. The press that finishes it is
    // ignored here, and its release ends the drag.
    if (m_bMovingZone || m_bDraggingVertex || m_bPanning) return;
    qv_scene_guard("CZoneDisplay::OnLButtonDown", [&] {
        const int code = UpdateHover(point, true);
        m_bMovingZone = (code & nsZone::kHitSelectedInside) != 0;
        m_bDraggingVertex = (code & 0xF0) != 0;
        if (m_bMovingZone || m_bDraggingVertex) {
            m_pEditShape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
            m_pEditZone = m_pOwner != nullptr ? m_pOwner->GetSelectedZone() : nullptr;
            // Without both the shape and its core zone there is nothing to edit, so the flags set
            // just above are taken back.
            if (m_pEditShape == nullptr || m_pEditZone == nullptr) {
                endDrag();
                return;
            }
            m_nDragStartX = point.x;
            m_nDragStartY = point.y;
            SetCapture();
            return;
        }
        if ((code & (nsZone::kHitInside | nsZone::kHitVertex)) == 0) return;
        // A click on a zone that is not selected selects it, moving nothing.
        for (const Visible &v : prepareShapes(true)) {
            // Shapes are tried in the same order as in first_hit. The loop body needs no owner
            // check, since prepareShapes returns an empty list without an owner.
            if (v.selected) continue;
            int vertex = -1;
            if (v.shape->HitTestImage(point, &vertex, false) == nsZone::kHitNone) continue;
            m_pOwner->SelectZoneShape(v.shape);
            // Tested again because the zone is now the selected one and gets another cursor. The
            // move flag stays off, so dragging on with the same press pans the picture.
            UpdateHover(point, true);
            Refresh();
            m_pOwner->UpdateChannel();
            break;
        }
    });
}

void CZoneDisplay::dragVertex(CPoint point) {
    const CPoint image = clampedImagePoint(point);
    // A multi-segment zone may refuse the position; the point then stays.
    (void)qv_zone_set_point(m_pEditZone, m_nVertexIndex, image.x, image.y, 1);
}

// Moves the zone by the mouse's travel in picture pixels. Each position is truncated before
// subtracting, so slow moves add up: at zoom 4, going from 10 to 11 to 12 gives 2, 2, 3, a step of
// 0 and then 1. Truncating each difference would give 0 every time.
void CZoneDisplay::moveZone(CPoint point) {
    const double zx = m_fZoomX, zy = m_fZoomY;
    int64_t dx = static_cast<int64_t>(std::trunc(point.x / zx)) - static_cast<int64_t>(std::trunc(m_nDragStartX / zx));
    int64_t dy = static_cast<int64_t>(std::trunc(point.y / zy)) - static_cast<int64_t>(std::trunc(m_nDragStartY / zy));
    const int count = qv_zone_get_num_points(m_pEditZone);
    // The move shrinks from point to point, so the point nearest the edge decides for all and the
    // zone keeps its form.
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0;
        if (qv_zone_get_point(m_pEditZone, i, &x, &y) != QV_OK) continue;
        // No point is pushed off the picture.
        if (m_nImageWidth > 0) dx = limit_move(dx, x, m_nImageWidth);
        if (m_nImageHeight > 0) dy = limit_move(dy, y, m_nImageHeight);
    }
    // The start follows the mouse even when the move was cut short, so after overshooting the edge
    // the zone turns back as soon as the mouse does.
    m_nDragStartX = point.x;
    m_nDragStartY = point.y;
    if (dx == 0 && dy == 0) return;
    // All points in one step: moved one at a time, a long move could pass through a shape the
    // geometry refuses and leave the zone bent.
    (void)qv_zone_translate(m_pEditZone, static_cast<int>(dx), static_cast<int>(dy));
}

void CZoneDisplay::OnMouseMove(UINT flags, CPoint point) {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_scene_guard("CZoneDisplay::OnMouseMove", [&] { mouseMove(flags, point); });
}

void CZoneDisplay::mouseMove(UINT flags, CPoint point) {
    // The arrow and zoom keys then act on this view.
    if (GetFocus() != this) SetFocus();
    const bool leftAlone = (flags & kButtons) == MK_LBUTTON;
    // A running move or vertex drag continues whatever buttons are down, which the drag begun from
    // the point menu relies on.
    if (!m_bMovingZone && !m_bDraggingVertex && !leftAlone) {
        UpdateHover(point, false);
        return;
    }
    if (m_tooltip.IsCreated()) m_tooltip.Hide();
    if (m_pEditZone != nullptr && m_pEditShape != nullptr) {
        // Must be read before the edit, which overwrites the old position in the core zone.
        const CRect before = zoneWindowRect(m_pEditZone);
        if (m_bDraggingVertex)
            dragVertex(point);
        else if (m_bMovingZone)
            moveZone(point);
        // Also when the edit was refused.
        if (m_pOwner != nullptr) m_pOwner->SetChannelModified(kRestartKind);
        // Only where the zone was and is now.
        CRect dirty;
        dirty.UnionRect(before, zoneWindowRect(m_pEditZone));
        InvalidateRect(&dirty, FALSE);
        return;
    }
    if (!leftAlone) return;
    // The pan starts with the first move, not with the press, so a click without movement never
    // counts as a pan.
    if (!m_bPanning) {
        m_bPanning = true;
        setCursor(qv_zone_cursor(IDC_ZONE_MOVE_PRESSED));
        m_nDragStartX = point.x;
        m_nDragStartY = point.y;
        SetPanOrigin();
        SetCapture();
        return;
    }
    // The start point stays fixed during a pan, so this is the whole distance since SetPanOrigin,
    // not the step since the last move. From 200 to 170 it is 30.
    PanBy(m_nDragStartX - point.x, m_nDragStartY - point.y);
    ClampScroll();
}

void CZoneDisplay::OnLButtonUp(UINT flags, CPoint point) {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_scene_guard("CZoneDisplay::OnLButtonUp", [&] {
        if (m_bMovingZone || m_bDraggingVertex || m_bPanning) {
            // Runs while the drag flags are still set, so the zone's label stays hidden on
            // release.
            UpdateHover(point, false);
            endDrag();
            return;
        }
        // The flags of a release name the keys and buttons still held; a plain click has none. A
        // Ctrl+click that started no drag thus asks for a zoom in.
        if (flags != 0) sendToOwner(WM_ZOOM_IN_REQUEST);
    });
}

void CZoneDisplay::OnRButtonUp(UINT flags, CPoint point) {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_scene_guard("CZoneDisplay::OnRButtonUp", [&] {
        // Tested before the drag flags, so a right click with the left button held zooms out even
        // during a drag.
        if (flags != 0) {
            sendToOwner(WM_ZOOM_OUT_REQUEST);
            return;
        }
        if (m_bMovingZone || m_bDraggingVertex) return;
        pointMenu(point);
    });
}

void CZoneDisplay::pointMenu(CPoint point) {
    int vertex = -1;
    if (HitTestAll(point, &vertex) != nsZone::kHitSelectedVertex || m_pOwner == nullptr) return;
    CZone *shape = m_pOwner->GetSelectedZoneShape();
    _qv_Zone *zone = m_pOwner->GetSelectedZone();
    if (shape == nullptr || zone == nullptr || !shape->PointMenuAllowed(vertex)) return;
    CMenu menu;
    menu.CreatePopupMenu();
    if (shape->CanAddPoint(vertex)) menu.AppendMenu(MF_STRING, ID_ZONE_POINT_ADD, qv_get_gui_message(kMenuAdd, 1));
    if (shape->CanDeletePoint(vertex))
        menu.AppendMenu(MF_STRING, ID_ZONE_POINT_DELETE, qv_get_gui_message(kMenuDelete, 1));
    // Neither action may be allowed for this point, and then no empty menu pops up.
    if (menu.GetMenuItemCount() == 0) return;
    CPoint screen = point;
    ClientToScreen(&screen);
    // Returns the chosen command directly, or 0 when the menu is dismissed, which matches neither
    // branch. The client position in point is kept for placing the new point.
    const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_CENTERALIGN | TPM_RETURNCMD, screen.x, screen.y, this));
    if (chosen == ID_ZONE_POINT_ADD) {
        const CPoint image = clampedImagePoint(point);
        // Before the first polyline point, after any other.
        if (qv_zone_add_point(zone, vertex, image.x, image.y, vertex != 1 ? 1 : 0) != QV_OK) return;
        m_bDraggingVertex = true;
        m_pEditShape = shape;
        m_pEditZone = zone;
        // Index of the point just added: at vertex 1 it goes in front and takes index 1, while at
        // vertex 3 it follows and becomes 4.
        m_nVertexIndex = vertex == 1 ? 1 : vertex + 1;
        m_nDragStartX = point.x;
        m_nDragStartY = point.y;
        shape->SyncWithCore(zone);
        // The new point follows the mouse until the next left release, wherever it happens.
        SetCapture();
        m_pOwner->SetChannelModified(kRestartKind);
        Refresh();
    } else if (chosen == ID_ZONE_POINT_DELETE) {
        // A refused deletion leaves the shape unsynchronised and the channel unmarked, as nothing
        // has changed.
        if (qv_zone_delete_point(zone, vertex) != QV_OK) return;
        shape->SyncWithCore(zone);
        m_pOwner->SetChannelModified(kRestartKind);
        Refresh();
    }
}
