#pragma once
// The zone display: the zones panel's picture view. It draws the current channel's zone shapes over the
// camera picture (the selected one last, with its halo and handles), and lets the user select a zone,
// drag a vertex of the selected zone or move it whole, add or delete points of multi-segment zones
// through a context menu, pan the zoomed picture, and ask the scene setup page to zoom. Every edit goes
// at once into the core zone of the configuration record; the paints coalesce. GUI thread only.

#include "scene/ImageDisplay.h"
#include "scene/WndTooltip.h"
#include "ui/Ui.h"

class CSettingDlg;
struct _qv_Zone;
namespace nsZone {
class CZone;
}

// Sent (SendMessage, wParam and lParam 0) by the zone and map displays to the scene setup page.
inline constexpr UINT WM_ZOOM_IN_REQUEST = WM_APP + 100;
inline constexpr UINT WM_ZOOM_OUT_REQUEST = WM_APP + 101;

// Cursor resources of the move: pressing on the selected zone, and over it.
inline constexpr UINT IDC_ZONE_MOVE_PRESSED = 203;
inline constexpr UINT IDC_ZONE_MOVE = 206;
// The cursor of a resource id of the zone display (the two move cursors, or a standard one).
HCURSOR qv_zone_cursor(UINT id);

// A shape shown on a zone or map display and whether it is the selected one.
struct QV_ShownShape {
    nsZone::CZone *shape;
    bool selected;
};

// Items of the point menu.
inline constexpr UINT ID_ZONE_POINT_ADD = 1;
inline constexpr UINT ID_ZONE_POINT_DELETE = 2;

class CZoneDisplay : public CZoomableDisplay {
public:
    CZoneDisplay();
    ~CZoneDisplay() override;

    // Sizes the display to its client area.
    virtual void InitDisplay();
    void SetOwner(CSettingDlg *owner) { m_pOwner = owner; }
    CSettingDlg *GetOwner() const { return m_pOwner; }

    // The hit code of the visible shapes at the window point (the selected zone's code wins); the
    // tooltip takes the label of the shape hit.
    int HitTestAll(CPoint point, int *vertex);
    // HitTestAll, then the cursor of the code.
    int UpdateHover(CPoint point, bool pressing);
    // What the window shows, into the DC: the zoomed picture, then the zones (the selected one last).
    void PaintTo(CDC *dc);
    // Image point of a window point: scroll + trunc(window / zoom) per axis.
    CPoint WindowToImage(CPoint point) const;

    HCURSOR GetCurrentCursor() const { return m_hCursor; }
    bool IsMovingZone() const { return m_bMovingZone; }
    bool IsDraggingVertex() const { return m_bDraggingVertex; }
    bool IsPanning() const { return m_bPanning; }
    int GetVertexIndex() const { return m_nVertexIndex; }
    CPoint GetDragStart() const { return CPoint(m_nDragStartX, m_nDragStartY); }
    CWndTimedTooltip &GetTooltip() { return m_tooltip; }
    // Paints so far (for tests and benchmarks).
    long long GetPaintCount() const { return m_nPaints; }

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd *wnd, UINT hitTest, UINT message) override;

    // The shapes, their points refreshed from their core zones and their view set, with whether each
    // is shown and selected.
    using Visible = QV_ShownShape;
    std::vector<Visible> prepareShapes(bool visibleOnly);
    void paintZones(CDC *dc);
    void setCursor(HCURSOR cursor);
    void mouseMove(UINT flags, CPoint point);
    void moveZone(CPoint point);
    void dragVertex(CPoint point);
    void pointMenu(CPoint point);
    void endDrag();
    void sendToOwner(UINT message);
    // The image point of a window point, inside the picture.
    CPoint clampedImagePoint(CPoint point) const;
    // The window rectangle a zone's figure covers (halo, arrow heads and handles included).
    CRect zoneWindowRect(const _qv_Zone *zone) const;

    HCURSOR m_hCursor;
    CSettingDlg *m_pOwner = nullptr;
    int m_nDragStartX = -1;
    int m_nDragStartY = -1;
    bool m_bMovingZone = false;
    bool m_bDraggingVertex = false;
    bool m_bPanning = false;
    int m_nVertexIndex = -1;
    _qv_Zone *m_pEditZone = nullptr;
    nsZone::CZone *m_pEditShape = nullptr;
    CWndTimedTooltip m_tooltip;
    long long m_nPaints = 0;
};
