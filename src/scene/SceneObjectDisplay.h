#pragma once
// The scene-object view of the scene objects panel: the camera picture with the channel's scene objects
// over it (person and car examples as boxes, the door threshold and span as lines while vertical
// counting is set). The user drags an object whole or by a corner; the release stores it through the
// scene setup page. Moves and corners stay on the picture. GUI thread only.

#include <vector>

#include "config/ConfigChannelContents.h"
#include "scene/ImageDisplay.h"

class CSettingDlg;

class CSceneObjectDisplay : public CImageDisplay {
public:
    CSceneObjectDisplay() = default;
    ~CSceneObjectDisplay() override = default;

    void SetOwner(CSettingDlg *owner) { m_pOwner = owner; }
    // Copies of the channel's objects; the last one selected, no drag.
    void SetObjects(std::vector<QV_ConfigSceneObject> objects);
    const std::vector<QV_ConfigSceneObject> &GetObjects() const { return m_objects; }
    // The object at the window point (a corner within 5 pixels, else the last box holding it), or -1;
    // *dragCode the corner 0-3, or -1 to move the whole object.
    int HitTest(CPoint point, int *dragCode) const;
    // The picture, the centre mark of vertical counting and the objects, into the DC.
    void PaintTo(CDC *dc);

    int GetSelected() const { return m_nSelected; }
    int GetDragged() const { return m_nDragged; }
    int GetDragCode() const { return m_nDragCode; }
    bool HasDoorThreshold() const { return m_bDoorThreshold; }
    bool HasDoorSpan() const { return m_bDoorSpan; }

    // Outline colours by object class.
    static COLORREF ClassColor(int objectClass);

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    bool verticalCounting() const;
    void dragTo(CPoint point);

    CSettingDlg *m_pOwner = nullptr;
    int m_nSelected = -1;
    int m_nDragged = -1;
    int m_nDragCode = -1;
    CPoint m_ptLast{-1, -1};
    std::vector<QV_ConfigSceneObject> m_objects;
    bool m_bDoorThreshold = false;
    bool m_bDoorSpan = false;
};
