// The scene-object view: objects over the picture, hit tests and drags.
#include "scene/SceneObjectDisplay.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"

namespace {

// Squared distance within which a corner is taken.
constexpr int64_t kCornerReach = 25;
// Start value of the nearest-corner search. A corner 100 pixels away or more never replaces it,
// which costs nothing because only a squared distance of 25 or less counts as a hit.
constexpr int64_t kNoCorner = 10000;

// A door object is a line from (left, top) to (right, bottom), so only its corners 0 and 3 can be
// taken.
bool is_door(int objectClass) {
    return objectClass == QV_SCENE_OBJECT_DOOR_THRESHOLD || objectClass == QV_SCENE_OBJECT_DOOR_SPAN;
}

// The differences are widened before the subtraction so that neither they nor their squares are
// computed in int. A corner at (10, 10) and a point at (13, 14) give 9 + 16 = 25, still a hit.
int64_t distance2(int x, int y, CPoint p) {
    const int64_t dx = static_cast<int64_t>(x) - p.x, dy = static_cast<int64_t>(y) - p.y;
    return dx * dx + dy * dy;
}

}  // namespace

COLORREF CSceneObjectDisplay::ClassColor(int objectClass) {
    switch (objectClass) {
    case QV_SCENE_OBJECT_PERSON: return RGB(0, 255, 255);
    case QV_SCENE_OBJECT_CAR: return RGB(255, 0, 250);
    case QV_SCENE_OBJECT_DOOR_THRESHOLD: return RGB(127, 255, 127);
    default: return RGB(0, 0, 255);
    }
}

void CSceneObjectDisplay::SetObjects(std::vector<QV_ConfigSceneObject> objects) {
    m_objects = std::move(objects);
    m_bDoorThreshold = m_bDoorSpan = false;
    for (const QV_ConfigSceneObject &object : m_objects) {
        m_bDoorThreshold = m_bDoorThreshold || object.objectClass == QV_SCENE_OBJECT_DOOR_THRESHOLD;
        m_bDoorSpan = m_bDoorSpan || object.objectClass == QV_SCENE_OBJECT_DOOR_SPAN;
    }
    // An empty list gives -1, which is no selection.
    m_nSelected = static_cast<int>(m_objects.size()) - 1;
    m_nDragged = -1;
    m_nDragCode = -1;
    // A running drag ends here because its index belonged to the list just replaced. This keeps
    // m_nDragged either -1 or a valid index.
    if (GetCapture() == this) ReleaseCapture();
    if (GetSafeHwnd() != nullptr) Refresh();
}

// Asked from the page at each call, so the view keeps no copy of the mode that could go stale.
bool CSceneObjectDisplay::verticalCounting() const {
    return m_pOwner != nullptr && (m_pOwner->GetSceneType() & QV_CONFIG_SCENE_DOOR_COUNTING) != 0;
}

// Two passes: first the nearest corner over all objects, then the bodies. A corner of an object
// further back therefore wins over the body of one drawn on top of it.
int CSceneObjectDisplay::HitTest(CPoint point, int *dragCode) const {
    if (dragCode != nullptr) *dragCode = -1;
    if (m_pOwner == nullptr || m_objects.empty()) return -1;
    int64_t best = kNoCorner;
    int bestObject = -1, bestCorner = -1;
    const auto offer = [&](int object, int corner, int x, int y) {
        const int64_t d = distance2(x, y, point);
        // The strict comparison lets the first corner offered win a tie, so of two objects sharing
        // a corner the earlier one is taken.
        if (d < best) best = d, bestObject = object, bestCorner = corner;
    };
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const QV_ConfigSceneObject &o = m_objects[i];
        const int index = static_cast<int>(i);
        offer(index, 0, o.left, o.top);
        if (!is_door(o.objectClass)) {
            // The nearer of corners 2 and 1; corner 1 when both are as near.
            if (distance2(o.left, o.bottom, point) < distance2(o.right, o.top, point))
                offer(index, 2, o.left, o.bottom);
            else
                offer(index, 1, o.right, o.top);
        }
        offer(index, 3, o.right, o.bottom);
    }
    if (bestObject >= 0 && best <= kCornerReach) {
        if (dragCode != nullptr) *dragCode = bestCorner;
        return bestObject;
    }
    // Backwards, because PaintTo draws later objects on top. The min and max are needed since a
    // door line may run right to left or upwards.
    for (size_t i = m_objects.size(); i-- > 0;) {
        const QV_ConfigSceneObject &o = m_objects[i];
        if (point.x >= std::min(o.left, o.right) && point.x <= std::max(o.left, o.right) &&
            point.y >= std::min(o.top, o.bottom) && point.y <= std::max(o.top, o.bottom))
            return static_cast<int>(i);
    }
    return -1;
}

void CSceneObjectDisplay::PaintTo(CDC *dc) {
    if (dc == nullptr) return;
    CRgn clip;
    clip.CreateRectRgn(0, 0, m_nDisplayWidth, m_nDisplayHeight);
    dc->SelectClipRgn(&clip);
    {
        qv_scene::RasterDC source(Raster());
        if (source.ok()) dc->BitBlt(0, 0, m_nDisplayWidth, m_nDisplayHeight, source.dc(), 0, 0, SRCCOPY);
    }
    if (m_pOwner == nullptr) return;
    // Read once, so that the centre mark and all objects of one paint follow the same mode.
    const bool vertical = verticalCounting();
    CBrush hollow;
    // The null brush keeps Rectangle from filling the centre mark and hiding the picture.
    hollow.CreateNullBrush();
    CBrush *oldBrush = dc->SelectObject(&hollow);
    if (vertical) {
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        CPen *old = dc->SelectObject(&red);
        const int w = m_nDisplayWidth, h = m_nDisplayHeight;
        // The middle quarter of each side: a 320 x 240 display gets the mark from (120, 90) to
        // (200, 150).
        dc->Rectangle(3 * w / 8, 3 * h / 8, 5 * w / 8, 5 * h / 8);
        dc->SelectObject(old);
    }
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const QV_ConfigSceneObject &o = m_objects[i];
        const bool door = is_door(o.objectClass);
        if (vertical && !door) continue;
        const int width = static_cast<int>(i) == m_nSelected ? 2 : 1;
        const COLORREF color = ClassColor(o.objectClass);
        CPen pen(PS_SOLID, width, color);
        CPen *old = dc->SelectObject(&pen);
        std::vector<POINT> handles;
        if (vertical) {
            dc->MoveTo(o.left, o.top);
            dc->LineTo(o.right, o.bottom);
            handles = {{o.left, o.top}, {o.right, o.bottom}};
        } else {
            dc->MoveTo(o.left, o.top);
            dc->LineTo(o.right, o.top);
            dc->LineTo(o.right, o.bottom);
            dc->LineTo(o.left, o.bottom);
            dc->LineTo(o.left, o.top);
            handles = {{o.left, o.top}, {o.right, o.top}, {o.left, o.bottom}, {o.right, o.bottom}};
        }
        // The pen must be out of the DC before it is destroyed at the end of this pass.
        dc->SelectObject(old);
        // Handles grow with the selection: pen width 1 gives squares of 4 pixels, the selected
        // object's width 2 gives 6.
        const int k = width + 1;
        for (const POINT &p : handles) {
            const CRect handle(p.x - k, p.y - k, p.x + k, p.y + k);
            dc->FillSolidRect(&handle, color);
        }
    }
    dc->SelectObject(oldBrush);
}

void CSceneObjectDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CPaintDC dc(this);
    qv_scene_guard("CSceneObjectDisplay::OnPaint", [&] { PaintTo(&dc); });
}

void CSceneObjectDisplay::OnLButtonDown(UINT flags, CPoint point) {
    (void)flags;
    if (!UI_CHECK_GUI_THREAD() || m_pOwner == nullptr || m_nDragged >= 0) return;
    int code = -1;
    const int hit = HitTest(point, &code);
    if (hit < 0) return;
    m_nDragged = m_nSelected = hit;
    m_nDragCode = code;
    m_ptLast = point;
    // With the capture, moves and the release still arrive when the pointer leaves the window;
    // without it the drag could stay open.
    SetCapture();
    Refresh();
}

void CSceneObjectDisplay::dragTo(CPoint point) {
    if (m_nDragged < 0 || m_nDragged >= static_cast<int>(m_objects.size())) return;
    QV_ConfigSceneObject &o = m_objects[static_cast<size_t>(m_nDragged)];
    const int maxX = std::max(m_nDisplayWidth - 1, 0), maxY = std::max(m_nDisplayHeight - 1, 0);
    if (m_nDragCode < 0) {
        // The whole object, held on the picture.
        int64_t dx = static_cast<int64_t>(point.x) - m_ptLast.x, dy = static_cast<int64_t>(point.y) - m_ptLast.y;
        // The step is limited, not the edges, so the size is kept. With 10..50 on a picture 100
        // wide, dx stays within -10..49. The max with 0 keeps the lower limit from passing the
        // upper one, as std::clamp requires, when the object already reaches off the picture.
        dx = std::clamp<int64_t>(dx, -std::max(0, std::min(o.left, o.right)), std::max(0, maxX - std::max(o.left, o.right)));
        dy = std::clamp<int64_t>(dy, -std::max(0, std::min(o.top, o.bottom)), std::max(0, maxY - std::max(o.top, o.bottom)));
        o.left += static_cast<int>(dx), o.right += static_cast<int>(dx);
        o.top += static_cast<int>(dy), o.bottom += static_cast<int>(dy);
    } else {
        // Even codes move the left edge and odd ones the right; codes 0 and 1 move the top, 2 and
        // 3 the bottom. A corner may be pulled past the opposite one; the release sorts that out.
        const int x = std::clamp<int>(point.x, 0, maxX), y = std::clamp<int>(point.y, 0, maxY);
        (m_nDragCode % 2 == 0 ? o.left : o.right) = x;
        (m_nDragCode < 2 ? o.top : o.bottom) = y;
    }
    // The pointer's own position is kept, not the limited one, so an object stopped at the edge
    // moves back as soon as the pointer turns round.
    m_ptLast = point;
}

void CSceneObjectDisplay::OnMouseMove(UINT flags, CPoint point) {
    (void)flags;
    if (!UI_CHECK_GUI_THREAD() || m_nDragged < 0) return;
    dragTo(point);
    Refresh();
}

void CSceneObjectDisplay::OnLButtonUp(UINT flags, CPoint point) {
    (void)flags;
    if (!UI_CHECK_GUI_THREAD() || m_nDragged < 0) return;
    dragTo(point);
    const int index = m_nDragged;
    QV_ConfigSceneObject object = m_objects[static_cast<size_t>(index)];
    // Door lines keep their drawn direction under vertical counting; boxes are normalised.
    if (!(verticalCounting() && is_door(object.objectClass))) {
        // A corner pulled across the box leaves, say, left 80 and right 20; the swap makes it 20
        // and 80 before the object is stored.
        if (object.left > object.right) std::swap(object.left, object.right);
        if (object.top > object.bottom) std::swap(object.top, object.bottom);
        m_objects[static_cast<size_t>(index)] = object;
    }
    // The drag is over before the page is told, so a call back into this view from there meets no
    // running drag. The index and the object were copied for that reason.
    m_nDragged = -1;
    m_nDragCode = -1;
    if (GetCapture() == this) ReleaseCapture();
    if (m_pOwner != nullptr) m_pOwner->SetSceneObject(index, &object);
    Refresh();
}
