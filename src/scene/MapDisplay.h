#pragma once
// The site map view of the site map panel: the chosen map picture, zoomed and scrolled, with the icons
// of the zones linked to it. The user drags the selected zone's icon or one of its vertices, pans the
// map, and asks the scene setup page to zoom with a modifier click. A drag changes only the shape's map
// points; the page writes them into the core zone's map link on release. GUI thread only.

#include "scene/ImageDisplay.h"
#include "scene/WndTooltip.h"
#include "scene/ZoneDisplay.h"

class CSettingDlg;
struct _qv_Zone;
namespace nsZone {
class CZone;
}

// How a map picture of w x h sits in a control of cw x ch: one scale for both axes (the smaller fit)
// and the factors that widen the visible source so that the picture keeps its aspect.
struct QV_MapFit {
    float scaleX, scaleY;
    float fillX, fillY;
};
QV_MapFit qv_map_fit(int width, int height, int clientWidth, int clientHeight);

class CMapDisplay : public CZoomableDisplay {
public:
    CMapDisplay();
    ~CMapDisplay() override;

    virtual void InitDisplay();
    void ClampScroll() override;
    void SetOwner(CSettingDlg *owner) { m_pOwner = owner; }
    CSettingDlg *GetOwner() const { return m_pOwner; }

    // Decodes the map picture (JPEG, or a 24-bit uncompressed BMP) and shows it; a picture that cannot be
    // read shows message 318 and keeps the previous one. The answer tells whether it was shown.
    bool LoadMapImage(const char *path);
    // Whether the shape is linked to the map shown (case matters) and the zones panel shows it.
    bool IsVisibleOnMap(nsZone::CZone *shape, bool *isSelected);
    // The hit code at the window point over the visible icons (the selected zone's code wins).
    int HitTestAll(CPoint point, int *vertex);
    int UpdateHover(CPoint point, bool pressing);
    // The zoomed map, then the icons of its zones (the selected one last), clipped to the map.
    void PaintTo(CDC *dc);
    // Map point of a window point: scroll + trunc(window / (zoom x map scale)).
    CPoint WindowToMap(CPoint point) const;
    // Window extent of the map at the current zoom, inside the client area.
    CSize MapWindowExtent() const;

    bool HasMap() const { return m_fMapScaleX > 0.0f && m_fMapScaleY > 0.0f; }
    float GetFillFactorX() const { return m_fFillFactorX; }
    float GetFillFactorY() const { return m_fFillFactorY; }
    float GetMapScaleX() const { return m_fMapScaleX; }
    float GetMapScaleY() const { return m_fMapScaleY; }
    CSize GetMapSize() const { return CSize(m_nMapWidth, m_nMapHeight); }
    bool IsMovingZone() const { return m_bMovingZone; }
    bool IsDraggingVertex() const { return m_bDraggingVertex; }
    bool IsPanning() const { return m_bPanning; }
    HCURSOR GetCurrentCursor() const { return m_hCursor; }
    CWndTimedTooltip &GetTooltip() { return m_tooltip; }
    // Map pictures decoded so far (a map is decoded once per selection, never in a paint).
    long long GetDecodeCount() const { return m_nDecodes; }
    long long GetPaintCount() const { return m_nPaints; }

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd *wnd, UINT hitTest, UINT message) override;

    using Visible = QV_ShownShape;
    // The shapes linked to the map shown and visible, their map view set.
    std::vector<Visible> prepareShapes();
    void setCursor(HCURSOR cursor);
    void mouseMove(UINT flags, CPoint point);
    void dragVertex(CPoint point);
    void moveZone(CPoint point);
    void endDrag();
    void sendToOwner(UINT message);
    // Takes a decoded picture's size and fit; false for a picture the raster cannot hold.
    bool takeMapSize(int width, int height);

    HCURSOR m_hCursor;
    CSettingDlg *m_pOwner = nullptr;
    int m_nDragStartX = -1;
    int m_nDragStartY = -1;
    bool m_bMovingZone = false;
    bool m_bDraggingVertex = false;
    bool m_bPanning = false;
    int m_nVertexIndex = -1;
    float m_fFillFactorX = 1.0f;
    float m_fFillFactorY = 1.0f;
    _qv_Zone *m_pEditZone = nullptr;
    nsZone::CZone *m_pEditShape = nullptr;
    CWndTimedTooltip m_tooltip;
    float m_fMapScaleX = 0.0f;
    float m_fMapScaleY = 0.0f;
    int m_nMapWidth = 0;
    int m_nMapHeight = 0;
    long long m_nDecodes = 0;
    long long m_nPaints = 0;
};
