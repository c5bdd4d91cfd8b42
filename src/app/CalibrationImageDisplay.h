#pragma once
// The two picture views of the multiview calibration page. A view shows one camera picture stretched
// to fit its window (the same factor both ways), the points of the pair being edited as crosshairs in
// their pair colours, and the active point (the one being placed or the selected pair) in a larger
// crosshair that the page flashes. Points are image coordinates. GUI thread only.

#include <vector>

#include "domain/Image.h"
#include "scene/ImageDisplay.h"

// A point of a view with its pair index.
class CCalibrationPoint {
public:
    CCalibrationPoint() = default;
    CCalibrationPoint(CPoint point, int index) : m_point(point), m_nIndex(index) {}
    // Window to image coordinates: each coordinate becomes (int)(coordinate / factor + 0.5).
    void AdjustPoint(double factor);
    CPoint GetPoint() const { return m_point; }
    void SetPoint(CPoint point) { m_point = point; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    // A point with a coordinate of -1 is not set.
    bool IsSet() const { return m_point.x != -1 && m_point.y != -1; }

private:
    CPoint m_point{-1, -1};
    int m_nIndex = -1;
};

// A view of one channel's picture with its size; its DIB takes any picture it was resized for.
class CCalibrationDisplayBase : public CImageDisplay {
public:
    CCalibrationDisplayBase() : CImageDisplay(false) {}
    ~CCalibrationDisplayBase() override = default;

    void SetImageSize(CSize size);
    CSize GetPictureSize() const { return CSize(m_nPictureWidth, m_nPictureHeight); }
    void SetChannelId(int channelId) { m_nChannelId = channelId; }
    int GetChannelId() const { return m_nChannelId; }
    // The smaller of client width / picture width and client height / picture height, each 1.0 when
    // that picture dimension is 0.
    float GetStretchFactor() const;

protected:
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    int m_nChannelId = -1;
};

class CCalibrationImageDisplay : public CCalibrationDisplayBase {
public:
    // Half sizes of the crosshairs of the points and of the active point.
    static constexpr int kPointHalfSize = 8;
    static constexpr int kActiveHalfSize = 12;

    CCalibrationImageDisplay() = default;
    ~CCalibrationImageDisplay() override = default;

    // The channel's picture: the view takes the picture's size (a new raster and DIB), draws it and
    // repaints. False, with the view left empty, for a picture it cannot show.
    bool ShowImage(int channelId, const QV_Image *picture);
    // No picture, no points, no active point, no channel.
    void Reset();
    // The active point becomes the list's point of that index (-1 clears it).
    void SetActivePoint(int index);
    int GetActivePointIndex() const { return m_nActivePointIndex; }
    void ClearActivePoint();
    // The points of this view's camera, in pair order.
    void UpdatePoints(const std::vector<CPoint> &points);
    const std::vector<CPoint> &GetPoints() const { return m_points; }
    void SetActiveColor(COLORREF color) { m_crActive = color; }
    COLORREF GetActiveColor() const { return m_crActive; }
    bool HasActivePoint() const { return m_activePoint.IsSet(); }
    CPoint GetLastPoint() const { return m_activePoint.GetPoint(); }
    void SetLastPoint(CPoint point) { m_activePoint.SetPoint(point); }
    // The page's flags (false without the page as parent).
    bool GetAddMode() const;
    bool IsModifyingPoint() const;
    // The active point (when there is one) in the colour, its crosshair repainted.
    void Flash(COLORREF color);
    // The crosshair square of a point in window coordinates: the point times the factor, rounded, and
    // half size on each side; empty for a point that is not set.
    void GetCrosshairRectangle(CRect *rect, CPoint point, int halfSize) const;
    // The crosshairs of the points and of the active point.
    void DrawPoints(CDC *dc) const;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

private:
    void invalidatePoint(CPoint point, int halfSize);

    CCalibrationPoint m_activePoint;
    int m_nActivePointIndex = -1;
    COLORREF m_crActive = 0;
    std::vector<CPoint> m_points;
};
