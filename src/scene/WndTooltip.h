#pragma once
// Tooltips of the scene editor's displays: a bordered child static with one line of text placed next
// to the cursor inside its parent, and the timed form that shows itself only once the cursor rests.
// Handlers run on the GUI thread only.

#include "ui/Ui.h"

class CWndTooltip : public CStatic {
public:
    CWndTooltip() = default;
    ~CWndTooltip() override;

    // A hidden child of the parent with the text "QV_Tooltip"; false without a parent.
    bool Create(CWnd *parent, UINT id);
    // Sets the text when created (false before).
    bool SetTipText(const char *text);
    void Hide();
    // The text's extent on the tooltip's DC, 5 pixels wider.
    CSize GetTextSize();
    // Places a box of the text's size at the cursor point inside bounds (see PlaceBox); on success
    // bounds becomes the box.
    bool PlaceNear(POINT cursor, RECT &bounds, bool strict);
    // Moves the window to the placed box and shows it; nothing when it cannot be placed.
    void ShowAt(const RECT &bounds, POINT cursor, bool strict);
    // ShowAt in the parent's client area; throws CExceptionEx (105) without a parent.
    void ShowNear(POINT cursor, bool strict);
    static void SetOffsets(POINT leftAbove, POINT rightBelow);

    // The placement rule: right and below, left and below, right and above, left and above the point,
    // the first wholly inside bounds (touching an edge counts as inside); none: false with strict,
    // otherwise the first. placement gets the candidate's index, bounds the box.
    static bool PlaceBox(SIZE box, POINT cursor, RECT &bounds, bool strict, int *placement);

    bool IsCreated() const { return m_bCreated; }
    int GetPlacement() const { return m_nPlacement; }
    bool IsShown() const;

protected:
    int OnCreate() override;
    void OnDestroy() override;

    CFont m_font;
    CBrush m_brush;
    bool m_bCreated = false;
    int m_nPlacement = 0;

    static CPoint s_ptRightBelow;
    static CPoint s_ptLeftAbove;
};

class CWndTimedTooltip : public CWndTooltip {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerPeriod = 75;
    static constexpr DWORD kRestTime = 751;

    CWndTimedTooltip() = default;
    ~CWndTimedTooltip() override;

    // Notes a new cursor position with the time, then sets the text (false before Create).
    bool SetTipText(const char *text);
    // The cursor in the parent's client coordinates, (0, 0) when it cannot be read; throws CExceptionEx
    // (105) when the parent is missing or gone.
    CPoint GetCursorInParent() const;

    CPoint GetLastCursor() const { return m_ptLastCursor; }
    DWORD GetLastMoveTime() const { return m_dwLastMove; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    // One tick: hidden until the cursor rested 751 ms, then shown at the rest point; nothing without parent.
    void Tick();

    CPoint m_ptLastCursor;
    DWORD m_dwLastMove = 0;
};
