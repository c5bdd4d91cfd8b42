/*
 * Turns GDI drawing calls into plain Qt values and draws them again with QPainter. CaptureDC
 * appends one Primitive per drawing call, copying points and colours at that moment, so a later
 * change of pen or brush does not alter it. paintBare then walks the finished list in order, over
 * a scaled part of a picture, without needing the DC.
 */
#pragma once
// The bare-QPainter baseline of the scene benchmarks: a recording DC captures what a display's paint draws,
// and the baseline replays the same figures with QPainter over the same picture.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <vector>

#include "ui/Ui.h"
#include "ui/UiTest.h"

namespace scenebench {

// The primitives a paint draws, as the baseline replays them.
struct Primitive {
    // Line holds two points, Polyline and Polygon hold the whole run, and Rect leaves points empty
    // and keeps its fill colour in pen, not in brush.
    enum Kind { Line, Polyline, Polygon, Rect } kind;
    std::vector<QPoint> points;
    QRect rect;
    QColor pen, brush;
    int width = 1;
    // Other values index patterns in paintBare, so they must lie in 0 to 5.
    int hatch = -1;  // -1 solid
};

inline QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class CaptureDC : public CRecordingDC {
public:
    std::vector<Primitive> figures;
    BOOL LineTo(int x, int y) override {
        // Read before the base LineTo runs, which by GDI's rule moves the current position to x,
        // y.
        const CPoint from = GetCurrentPosition();
        figures.push_back({Primitive::Line, {QPoint(from.x, from.y), QPoint(x, y)}, {}, qcolor(pen().color()), {},
                           pen().width(), -1});
        return CRecordingDC::LineTo(x, y);
    }
    BOOL Polyline(const POINT *points, int count) override {
        figures.push_back({Primitive::Polyline, qpoints(points, count), {}, qcolor(pen().color()), {}, pen().width(), -1});
        return TRUE;
    }
    BOOL Polygon(const POINT *points, int count) override {
        figures.push_back({Primitive::Polygon, qpoints(points, count), {}, qcolor(pen().color()), qcolor(brush().color()),
                           pen().width(), brush().kind() == CBrush::Hatch ? brush().hatch() : -1});
        return TRUE;
    }
    void FillSolidRect(const RECT *rect, COLORREF color) override {
        // The right and bottom edges are exclusive: left 10 and right 18 give width 8, pixels 10
        // to 17.
        figures.push_back({Primitive::Rect, {}, QRect(rect->left, rect->top, rect->right - rect->left,
                                                      rect->bottom - rect->top),
                           qcolor(color), {}, 0, -1});
    }

private:
    static std::vector<QPoint> qpoints(const POINT *points, int count) {
        std::vector<QPoint> out;
        for (int i = 0; i < count; ++i) out.emplace_back(points[i].x, points[i].y);
        return out;
    }
};

inline QPen qpen(const QColor &color, int width) {
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
    if (width <= 1) return QPen(color, 0);
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

inline void paintBare(QImage &target, const QImage &picture, QRect visible, const std::vector<Primitive> &figures) {
    // Follows the numeric order of GDI's hatch constants, from HS_HORIZONTAL (0) to HS_DIAGCROSS
    // (5).
    static const Qt::BrushStyle patterns[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    QPainter p(&target);
    p.drawImage(target.rect(), picture, visible);
    p.setBackgroundMode(Qt::TransparentMode);
    for (const Primitive &f : figures) {
        switch (f.kind) {
        case Primitive::Line:
            p.setPen(qpen(f.pen, f.width));
            p.drawLine(f.points[0], f.points[1]);
            break;
        case Primitive::Polyline:
            p.setPen(qpen(f.pen, f.width));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(f.points.data(), static_cast<int>(f.points.size()));
            break;
        case Primitive::Polygon:
            p.setPen(qpen(f.pen, f.width));
            p.setBrush(f.hatch >= 0 ? QBrush(f.brush, patterns[f.hatch]) : QBrush(f.brush));
            // Odd-even is the counterpart of ALTERNATE, GDI's default polygon fill mode.
            p.drawPolygon(f.points.data(), static_cast<int>(f.points.size()), Qt::OddEvenFill);
            break;
        case Primitive::Rect: p.fillRect(f.rect, f.pen); break;
        }
    }
}

}  // namespace scenebench
