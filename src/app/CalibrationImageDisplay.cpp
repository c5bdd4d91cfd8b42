// The calibration page's picture views: stretch factor, pictures, points and crosshairs, clicks.
#include "app/CalibrationImageDisplay.h"

#include <algorithm>

#include "app/CalibrationData.h"
#include "app/DlgMultiviewCalibration.h"
#include "runtime/ErrorHandler.h"
#include "scene/DrawingUtilities.h"
#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"

using qv_scene::RasterDC;
using qv_scene::round_half_up;

// ---- CCalibrationPoint ----

void CCalibrationPoint::AdjustPoint(double factor) {
    // A factor of 0 or less cannot be divided by, so the point then keeps its window coordinates.
    if (factor <= 0.0) return;
    // With factor 0.5 a click at x = 101 gives 101 / 0.5 + 0.5 = 202.5, cut to 202. The cast drops
    // the fraction, so adding 0.5 first rounds coordinates that are not negative to the nearest
    // pixel.
    m_point.x = static_cast<int>(m_point.x / factor + 0.5);
    m_point.y = static_cast<int>(m_point.y / factor + 0.5);
}

// ---- CCalibrationDisplayBase ----

void CCalibrationDisplayBase::SetImageSize(CSize size) {
    // A negative side becomes 0, which means no picture to the rest of the view: OnPaint skips the
    // stretch and OnLButtonDown ignores clicks.
    m_nPictureWidth = size.cx > 0 ? size.cx : 0;
    m_nPictureHeight = size.cy > 0 ? size.cy : 0;
}

float CCalibrationDisplayBase::GetStretchFactor() const {
    CRect client;
    if (GetSafeHwnd() != nullptr) GetClientRect(&client);
    const float x = m_nPictureWidth != 0 ? static_cast<float>(client.Width()) / static_cast<float>(m_nPictureWidth) : 1.0f;
    const float y =
        m_nPictureHeight != 0 ? static_cast<float>(client.Height()) / static_cast<float>(m_nPictureHeight) : 1.0f;
    // The smaller ratio keeps the whole picture inside the window: 640 x 480 in a client of 800 x
    // 480 gives 1.25 and 1.0, so 1.0 is used and the right 160 pixels stay background.
    return std::min(x, y);
}

// ---- CCalibrationImageDisplay ----

bool CCalibrationImageDisplay::ShowImage(int channelId, const QV_Image *picture) {
    m_nChannelId = channelId;
    const int width = picture != nullptr ? qv_image_get_width(picture) : 0;
    const int height = picture != nullptr ? qv_image_get_height(picture) : 0;
    // A raster and DIB of the picture's own size, so that any picture fits.
    bool shown = picture != nullptr && picture->data != nullptr && Resize(width, height, false);
    // The size changes only after Resize succeeded, so the stretch factor matches the raster that
    // DrawQVImage fills. A failure of either step ends in the empty state below.
    if (shown) {
        SetImageSize(CSize(width, height));
        shown = DrawQVImage(picture, 0, 0, false);
    }
    if (!shown) {
        qv_log(QV_LOG_WARNING, "Calibration view: no picture to show for channel %d", channelId);
        SetImageSize(CSize(0, 0));
        Clear();
    }
    Invalidate(FALSE);
    return shown;
}

void CCalibrationImageDisplay::Reset() {
    m_crActive = 0;
    m_activePoint = CCalibrationPoint();
    m_nActivePointIndex = -1;
    m_points.clear();
    m_nChannelId = -1;
    // Size 0 x 0 also switches off the stretch in OnPaint and the clicks in OnLButtonDown, until
    // ShowImage sets a size again.
    SetImageSize(CSize(0, 0));
    Clear();
    Invalidate(FALSE);
}

void CCalibrationImageDisplay::SetActivePoint(int index) {
    // The index is stored before the range check, so one beyond the list is remembered while the
    // active point stays as it was. OnLButtonDown therefore checks the range again before it
    // writes to the list.
    m_nActivePointIndex = index;
    if (index == -1) {
        ClearActivePoint();
        return;
    }
    if (index >= 0 && index < static_cast<int>(m_points.size())) {
        // Two repaints are needed: this one covers the old crosshair while m_activePoint still has
        // its position, the second covers the new place. Without the first the old crosshair would
        // stay on the screen.
        invalidatePoint(m_activePoint.GetPoint(), kActiveHalfSize);
        m_activePoint = CCalibrationPoint(m_points[static_cast<size_t>(index)], index);
        invalidatePoint(m_activePoint.GetPoint(), kActiveHalfSize);
    }
}

void CCalibrationImageDisplay::ClearActivePoint() {
    // This has to come before the reset, because invalidatePoint does nothing for a point that is
    // not set.
    invalidatePoint(m_activePoint.GetPoint(), kActiveHalfSize);
    m_activePoint = CCalibrationPoint();
    m_nActivePointIndex = -1;
}

void CCalibrationImageDisplay::UpdatePoints(const std::vector<CPoint> &points) {
    // Only the list changes here. The active point is a separate copy and keeps its coordinates
    // until it is set again.
    m_points = points;
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

bool CCalibrationImageDisplay::GetAddMode() const {
    // The cast gives null for a missing parent or a parent of another type; the view then counts
    // as not in add mode and ignores clicks.
    const auto *page = dynamic_cast<const CDlgMultiviewCalibration *>(GetParent());
    return page != nullptr && page->GetAddMode();
}

bool CCalibrationImageDisplay::IsModifyingPoint() const {
    const auto *page = dynamic_cast<const CDlgMultiviewCalibration *>(GetParent());
    return page != nullptr && page->IsModifyingPoint();
}

void CCalibrationImageDisplay::Flash(COLORREF color) {
    if (!HasActivePoint()) return;
    // The colour takes effect in DrawPoints at the next paint and stays until it is set again.
    m_crActive = color;
    invalidatePoint(m_activePoint.GetPoint(), kActiveHalfSize);
}

void CCalibrationImageDisplay::GetCrosshairRectangle(CRect *rect, CPoint point, int halfSize) const {
    if (rect == nullptr) return;
    if (point.x == -1 || point.y == -1) {
        rect->SetRectEmpty();
        return;
    }
    const double factor = GetStretchFactor();
    // Point (100, 50) at factor 0.5 with half size 8 gives the centre (50, 25) and the square from
    // (42, 17) to (58, 33).
    const int x = round_half_up(point.x * factor);
    const int y = round_half_up(point.y * factor);
    rect->SetRect(x - halfSize, y - halfSize, x + halfSize, y + halfSize);
}

void CCalibrationImageDisplay::invalidatePoint(CPoint point, int halfSize) {
    if (GetSafeHwnd() == nullptr) return;
    CRect rect;
    GetCrosshairRectangle(&rect, point, halfSize);
    // The test must precede InflateRect, which would turn the empty rectangle of an unset point
    // into a 6 x 6 square around the window's origin.
    if (rect.IsRectEmpty()) return;
    // The white under-stroke reaches past the square.
    rect.InflateRect(3, 3);
    InvalidateRect(&rect, FALSE);
}

void CCalibrationImageDisplay::DrawPoints(CDC *dc) const {
    if (dc == nullptr) return;
    nsDrawingUtilities::CDraw draw(dc, nsDrawingUtilities::CDraw::m_iDefaultPenWidthBackground);
    for (size_t i = 0; i < m_points.size(); ++i) {
        CRect rect;
        GetCrosshairRectangle(&rect, m_points[i], kPointHalfSize);
        // The colour follows the position in the list. An unset point is not drawn but still takes
        // its index, so the colours of the later points do not shift.
        if (!rect.IsRectEmpty()) draw.DrawCrosshair(rect, CalibrationColor::GetColorFromIndex(static_cast<int>(i)));
    }
    // Drawn last, so that it lies over the crosshairs of the list.
    if (HasActivePoint()) {
        CRect rect;
        GetCrosshairRectangle(&rect, m_activePoint.GetPoint(), kActiveHalfSize);
        draw.DrawCrosshair(rect, m_crActive);
    }
}

void CCalibrationImageDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CPaintDC dc(this);
    qv_scene_guard("CCalibrationImageDisplay::OnPaint", [&] {
        CRect client;
        GetClientRect(&client);
        // The picture covers only part of the window when the two ratios differ, so the background
        // is filled first.
        dc.FillSolidRect(&client, m_crBackground);
        const double factor = GetStretchFactor();
        RasterDC source(Raster());
        if (source.ok() && m_nPictureWidth > 0 && m_nPictureHeight > 0)
            dc.StretchBlt(0, 0, round_half_up(m_nPictureWidth * factor), round_half_up(m_nPictureHeight * factor),
                          source.dc(), 0, 0, m_nPictureWidth, m_nPictureHeight, SRCCOPY);
        DrawPoints(&dc);
    });
}

void CCalibrationImageDisplay::OnLButtonDown(UINT flags, CPoint point) {
    (void)flags;
    if (!UI_CHECK_GUI_THREAD() || !GetAddMode()) return;
    if (m_nPictureWidth <= 0 || m_nPictureHeight <= 0) return;
    const double factor = GetStretchFactor();
    // A click outside the drawn picture places nothing.
    if (point.x < 0 || point.y < 0 || point.x >= round_half_up(m_nPictureWidth * factor) ||
        point.y >= round_half_up(m_nPictureHeight * factor)) {
        qv_log(QV_LOG_INFO, "Calibration view: click at (%d, %d) outside the picture ignored", point.x, point.y);
        return;
    }
    invalidatePoint(m_activePoint.GetPoint(), kActiveHalfSize);
    CCalibrationPoint placed(point, m_nActivePointIndex);
    placed.AdjustPoint(factor);
    CPoint at = placed.GetPoint();
    // Rounding can carry a click in the last window pixel past the picture: at width 100 and
    // factor 2, x = 199 gives 99.5 + 0.5 = 100, which is cut back to 99.
    at.x = std::min(at.x, m_nPictureWidth - 1);
    at.y = std::min(at.y, m_nPictureHeight - 1);
    m_activePoint.SetPoint(at);
    invalidatePoint(at, kActiveHalfSize);
    // While a point is being modified the click also rewrites its list entry, and the whole view
    // is repainted because the smaller crosshair moves too. Otherwise only the active point
    // changes, which GetLastPoint returns.
    if (IsModifyingPoint() && m_nActivePointIndex >= 0 && m_nActivePointIndex < static_cast<int>(m_points.size())) {
        m_points[static_cast<size_t>(m_nActivePointIndex)] = at;
        Invalidate(FALSE);
    }
}

void CCalibrationImageDisplay::OnMouseMove(UINT flags, CPoint point) {
    (void)flags, (void)point;
    if (GetAddMode()) SetCursor(UiLoadCursor(IDC_CROSS));
}
