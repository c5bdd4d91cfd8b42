#pragma once
// Zone shapes: the editor's drawable and hit-testable view of one core zone of the current channel,
// once on the camera picture (image points that follow the core zone's points) and once on the site
// map (map points of its own, kept in the core zone's map link). One class per zone kind, chosen from
// the geometry attributes of the zone's type. A shape never owns the core zone it shows. Drawing
// failures throw nsDrawException::CDrawException. GUI thread only.

#include <memory>
#include <vector>

#include "domain/ZoneBase.h"
#include "scene/DrawingUtilities.h"
#include "scene/GuiZoneType.h"
#include "ui/Ui.h"

namespace nsZone {

// Hit codes: an unselected zone's inside (1) or vertex (2), the selected zone's inside (4) or vertex (240).
inline constexpr int kHitNone = 0;
inline constexpr int kHitInside = 1;
inline constexpr int kHitVertex = 2;
inline constexpr int kHitSelectedInside = 4;
inline constexpr int kHitSelectedVertex = 240;
// A vertex is hit inside the ellipse of its point +-6 pixels; a segment within 4 pixels.
inline constexpr int kVertexRadius = 6;
inline constexpr int kSegmentReach = 4;
// Colours of the kinds' fixed parts.
inline constexpr COLORREF kGreen = 0x00FF00;
inline constexpr COLORREF kRed = 0x0000FF;

// Whether P lies within reach pixels of the segment A-B (the end points count as segments' ends; a
// segment of no length is its point). 64-bit arithmetic.
bool PointNearSegment(POINT p, POINT a, POINT b, int reach = kSegmentReach);

class CZone : public CObject {
public:
    CZone(CZoneType *type, _qv_Zone *zone, int imagePoints, bool variablePoints);
    ~CZone() override;
    CZone(const CZone &) = delete;
    CZone &operator=(const CZone &) = delete;

    // The kind's figure from points in window coordinates.
    virtual void Draw(CDC *dc, bool selected, int count, const POINT *points) = 0;
    virtual void DrawOnImage(CDC *dc, bool selected) = 0;
    virtual void DrawOnMap(CDC *dc, bool selected) = 0;
    // New map points on the quarter grid of the visible part of the map picture.
    virtual void LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX,
                                float mapScaleY, CSize mapSize) = 0;
    // A hit code for the window point; a vertex hit sets *vertex.
    virtual int HitTestImage(CPoint point, int *vertex, bool selected);
    virtual int HitTestMap(CPoint point, int *vertex, bool selected);
    virtual bool PointMenuAllowed(int vertex);
    virtual bool CanAddPoint(int vertex);
    virtual bool CanDeletePoint(int vertex);
    // Follows a change of the core zone's point count (multi-segment shapes).
    virtual void SyncWithCore(_qv_Zone *zone);
    virtual int GetNumMapPoints();

    // " %d: %s": the zone id and the user name of the zone type.
    CString GetLabel() const;
    // Point i of 0..count-1: a bad index throws common message 97.
    void SetImagePoint(int i, int x, int y);
    // (-1, -1) for a bad index.
    CPoint GetImagePoint(int i) const;
    // The first count image points; more than the shape has throws common message 94.
    void SetImagePoints(const POINT *points, int count);
    // Image point i from the core zone's point i; where the zone has fewer points the last one read
    // repeats (the rectangle's fifth). False when nothing could be read.
    bool ReadCorePoints(const _qv_Zone *zone);
    CPoint GetMapPoint(int i) const;
    void SetMapPoint(int i, POINT point);
    void MoveMapPoint(int i, int dx, int dy);
    void ClearMapShape();
    void SetMapShape(int count, const POINT *points);
    // Zoom and scroll position of the zone display (before every drawing and hit test).
    void SetImageView(CPoint offset, float scaleX, float scaleY);
    void SetMapView(CPoint offset, float scaleX, float scaleY);
    // Window pixels per map pixel at zoom 1 (the map view's fit).
    void SetMapIconScale(float scaleX, float scaleY) {
        m_fMapIconScaleX = scaleX;
        m_fMapIconScaleY = scaleY;
    }
    // Window coordinates of the image points: trunc((point - offset) x scale) per axis.
    std::vector<POINT> ImagePointsOnWindow() const;
    // Window coordinates of the map points: trunc((point - offset) x map scale x icon scale).
    std::vector<POINT> MapPointsOnWindow() const;

    _qv_Zone *GetCoreZone() const { return m_pZone; }
    int GetZoneId() const { return m_nZoneId; }
    CZoneType *GetZoneType() const { return m_pZoneType; }
    int GetNumImagePoints() const { return m_nImagePoints; }
    int GetMapPointCount() const { return m_nMapPoints; }
    const CString &GetMapName() const { return m_strMapName; }
    void SetMapName(const char *name) { m_strMapName = name; }
    bool HasVariablePoints() const { return m_bVariablePoints; }
    CPoint GetImageOffset() const { return CPoint(m_nImageOffsetX, m_nImageOffsetY); }
    float GetImageScaleX() const { return m_fImageScaleX; }
    float GetImageScaleY() const { return m_fImageScaleY; }
    float GetMapScaleX() const { return m_fMapScaleX; }
    float GetMapScaleY() const { return m_fMapScaleY; }
    float GetMapIconScaleX() const { return m_fMapIconScaleX; }
    float GetMapIconScaleY() const { return m_fMapIconScaleY; }
    // The shape keeps a core zone it made itself (a shape from a point list without one).
    void AdoptCoreZone(_qv_Zone *zone);

protected:
    // Whether the window point lies inside the kind's figure (polygon kinds: odd-even region).
    virtual bool HitsInside(const std::vector<POINT> &points, CPoint point) const;
    int hitTest(const std::vector<POINT> &points, CPoint point, int *vertex, bool selected) const;
    // A CDraw of the type's colours (or the given line colour) and the global widths.
    nsDrawingUtilities::CDraw makeDraw(CDC *dc, const POINT *points, int count, bool selected) const;
    nsDrawingUtilities::CDraw makeDraw(CDC *dc, const POINT *points, int count, bool selected, COLORREF line) const;
    // Map position of a quarter-grid position (gx, gy) for LayoutMapShape.
    struct MapLayout {
        CSize client;
        float zoomX, zoomY;
        CPoint scroll;
        float mapScaleX, mapScaleY;
        CSize mapSize;
    };
    POINT gridToMap(const MapLayout &layout, int gx, int gy) const;
    // Map count = image count; points from the grid; icon scale = map scale.
    void layoutGrid(const MapLayout &layout, const POINT *grid, int gridCount, int mapCount);
    void resizeImagePoints(int count);
    void setMapPoints(int count);

    _qv_Zone *m_pZone;
    int m_nImagePoints;
    int m_nMapPoints = 0;
    std::vector<POINT> m_pImagePoints;
    std::vector<POINT> m_pMapPoints;
    float m_fImageScaleX = 1.0f, m_fImageScaleY = 1.0f;
    float m_fMapScaleX = 1.0f, m_fMapScaleY = 1.0f;
    float m_fMapIconScaleX = 1.0f, m_fMapIconScaleY = 1.0f;
    int m_nImageOffsetX = 0, m_nImageOffsetY = 0;
    int m_nMapOffsetX = 0, m_nMapOffsetY = 0;
    CString m_strMapName;
    bool m_bVariablePoints;
    CZoneType *m_pZoneType;
    int m_nZoneId;
    CSize m_szArrow;
    _qv_Zone *m_pOwnedZone = nullptr;
};

class CZoneRectangle : public CZone {
public:
    CZoneRectangle(CZoneType *type, _qv_Zone *zone);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
    void LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX, float mapScaleY,
                        CSize mapSize) override;
    // One less than the map point count: the fifth point repeats the first.
    int GetNumMapPoints() override;
};

class CZoneDirectional : public CZone {
public:
    CZoneDirectional(CZoneType *type, _qv_Zone *zone, int imagePoints = 4);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
    void LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX, float mapScaleY,
                        CSize mapSize) override;

protected:
    // Edges 1-2 and 0-3 in the line colour, arrows with tips at 1 and 2 and handles on 0 and 3 in green.
    void drawDirection(CDC *dc, bool selected, const POINT *points, int count);
};

class CZoneBidirectional : public CZoneDirectional {
public:
    CZoneBidirectional(CZoneType *type, _qv_Zone *zone);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
};

class CZoneSterile : public CZoneDirectional {
public:
    CZoneSterile(CZoneType *type, _qv_Zone *zone);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
};

class CZoneUturn : public CZoneDirectional {
public:
    CZoneUturn(CZoneType *type, _qv_Zone *zone);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
    void LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX, float mapScaleY,
                        CSize mapSize) override;
};

class CZoneLine : public CZone {
public:
    CZoneLine(CZoneType *type, _qv_Zone *zone);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
    void LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX, float mapScaleY,
                        CSize mapSize) override;

protected:
    // Within reach of segment 0-1 or of the arrow from the midpoint of 0-1 to point 2.
    bool HitsInside(const std::vector<POINT> &points, CPoint point) const override;
};

class CZoneMultiSegment : public CZone {
public:
    // Points: the core zone's count, or the given count without one.
    CZoneMultiSegment(CZoneType *type, _qv_Zone *zone, int points);
    void Draw(CDC *dc, bool selected, int count, const POINT *points) override;
    void DrawOnImage(CDC *dc, bool selected) override;
    void DrawOnMap(CDC *dc, bool selected) override;
    // Three points on the grid; a point k of 3 and up is point 2 moved right by 8 (k - 2) map pixels,
    // kept on the map (at most six map points, as many as a map link holds).
    void LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX, float mapScaleY,
                        CSize mapSize) override;
    bool PointMenuAllowed(int vertex) override;
    bool CanAddPoint(int vertex) override;
    bool CanDeletePoint(int vertex) override;
    void SyncWithCore(_qv_Zone *zone) override;

protected:
    // Within reach of the arrow from the middle segment's midpoint to point 0, or of the polyline.
    bool HitsInside(const std::vector<POINT> &points, CPoint point) const override;

    int m_nPoints;
};

// The shape of the kind the type's geometry names (rectangle, direction, bi-direction, sterile, U-turn,
// line, multi-segment, tested in that order); null without a type, for a type of none of these kinds,
// or for a core zone with fewer points than its kind needs (with a warning).
std::unique_ptr<CZone> CreateZoneShape(CZoneType *type, _qv_Zone *zone);
// Without core zone (nothing in the editor calls these): a shape of the type's kind, its points from
// the list (at most the kind's count; more throws common message 94). A negative count is the type's
// number of points; a multi-segment shape gets a core zone of its own made from the points (id -1).
std::unique_ptr<CZone> CreateZoneShape(CZoneType *type);
std::unique_ptr<CZone> CreateZoneShape(CZoneType *type, const POINT *points, int count);
// Points a core zone of the type's kind needs (0 for none of the kinds).
int ZoneShapeMinimumPoints(QV_ZoneType coreType);

}  // namespace nsZone
