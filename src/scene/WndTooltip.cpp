// Tooltips next to the cursor, and the one that waits for the cursor to rest.
#include "scene/WndTooltip.h"

#include "scene/SceneExceptions.h"

namespace {
// Places a one-line box beside the cursor inside its parent, either at once or after the cursor
// has rested. ShowNear takes the parent's client area, ShowAt measures the text and asks PlaceBox
// for a free side, and the window is then moved before it is shown. The timed form records the
// last cursor position in SetTipText; its timer compares that with the current one and hides or
// shows the box. Both need Create first, and the offsets are shared by all tooltips.
bool same_point(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
}  // namespace

CPoint CWndTooltip::s_ptRightBelow(0, 0);
CPoint CWndTooltip::s_ptLeftAbove(0, 0);

CWndTooltip::~CWndTooltip() = default;

void CWndTooltip::SetOffsets(POINT leftAbove, POINT rightBelow) {
    s_ptLeftAbove = leftAbove;
    s_ptRightBelow = rightBelow;
}

bool CWndTooltip::Create(CWnd *parent, UINT id) {
    if (parent == nullptr) return false;
    const CRect rect(0, 0, 1, 1);
    // Created without WS_VISIBLE and one pixel in size; ShowAt gives it its real place and size
    // before showing it.
    m_bCreated = CStatic::Create("QV_Tooltip", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | SS_CENTER, rect, parent, id) != 0;
    // The layer's children do not notify their parents of their creation: nothing to take off.
    return m_bCreated;
}

int CWndTooltip::OnCreate() {
    if (CStatic::OnCreate() == -1) return -1;
    // The toolkit's default face stands for the status bar's font of the platform's metrics.
    m_font.CreatePointFont(90, "");
    SetFont(&m_font, TRUE);
    m_brush.CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    // The colour request: transparent text over the info background.
    SetColors(m_brush.color(), GetSysColor(COLOR_INFOTEXT));
    return 0;
}

void CWndTooltip::OnDestroy() {
    m_bCreated = false;
    CStatic::OnDestroy();
}

bool CWndTooltip::SetTipText(const char *text) {
    if (!m_bCreated) return false;
    SetWindowText(text);
    return true;
}

bool CWndTooltip::IsShown() const { return m_bCreated && (GetStyle() & WS_VISIBLE) != 0; }

void CWndTooltip::Hide() {
    if (IsShown()) ShowWindow(SW_HIDE);
}

// The window's own font must be selected before measuring, or the extent would be that of the DC's
// default font. The previous font goes back before the DC is released.
CSize CWndTooltip::GetTextSize() {
    CString text;
    GetWindowText(text);
    CClientDC dc(this);
    CFont *before = dc.SelectObject(&m_font);
    const CSize extent = dc.GetTextExtent(text);
    dc.SelectObject(before);
    return CSize(extent.cx + 5, extent.cy);
}

// A candidate fits when cutting it to bounds leaves it unchanged. With zero offsets, bounds 0 to
// 100, a 40 by 10 box and the point (80, 50), the first would end at x = 120 and fails; the second
// spans 40 to 80 and wins as placement 1.
bool CWndTooltip::PlaceBox(SIZE box, POINT p, RECT &bounds, bool strict, int *placement) {
    const int w = box.cx, h = box.cy;
    const int ax = s_ptRightBelow.x, ay = s_ptRightBelow.y, bx = s_ptLeftAbove.x, by = s_ptLeftAbove.y;
    const CRect candidates[4] = {
        CRect(p.x + ax, p.y + ay, p.x + ax + w, p.y + ay + h),
        CRect(p.x - bx - w, p.y + ay, p.x - bx, p.y + ay + h),
        CRect(p.x + ax, p.y - by - h, p.x + ax + w, p.y - by),
        CRect(p.x - bx - w, p.y - by - h, p.x - bx, p.y - by),
    };
    for (int i = 0; i < 4; ++i) {
        CRect inside;
        inside.IntersectRect(candidates[i], bounds);
        if (inside.EqualRect(candidates[i])) {
            if (placement != nullptr) *placement = i;
            bounds = candidates[i];
            return true;
        }
    }
    if (strict) return false;
    if (placement != nullptr) *placement = 0;
    bounds = candidates[0];
    return true;
}

bool CWndTooltip::PlaceNear(POINT cursor, RECT &bounds, bool strict) {
    return PlaceBox(GetTextSize(), cursor, bounds, strict, &m_nPlacement);
}

void CWndTooltip::ShowAt(const RECT &bounds, POINT cursor, bool strict) {
    // Works on a copy because PlaceNear replaces the bounds with the box.
    RECT box = bounds;
    if (!PlaceNear(cursor, box, strict)) return;
    MoveWindow(&box, TRUE);
    if (!IsShown()) ShowWindow(SW_SHOWNA);
}

void CWndTooltip::ShowNear(POINT cursor, bool strict) {
    CWnd *parent = GetSafeHwnd() != nullptr ? GetParent() : nullptr;
    if (parent == nullptr || !parent->IsWindow()) throw nsException::CExceptionEx(QV_CM_BAD_PARAMETERS);
    CRect bounds;
    parent->GetClientRect(&bounds);
    ShowAt(bounds, cursor, strict);
}

// ---- CWndTimedTooltip ----

CWndTimedTooltip::~CWndTimedTooltip() = default;

int CWndTimedTooltip::OnCreate() {
    if (CWndTooltip::OnCreate() == -1) return -1;
    // Creation counts as a move, so the first tip also waits the full rest time.
    m_dwLastMove = GetTickCount();
    SetTimer(kTimerId, kTimerPeriod);
    return 0;
}

void CWndTimedTooltip::OnDestroy() {
    // The timer goes with the window.
    KillTimer(kTimerId);
    CWndTooltip::OnDestroy();
}

CPoint CWndTimedTooltip::GetCursorInParent() const {
    CWnd *parent = GetSafeHwnd() != nullptr ? GetParent() : nullptr;
    if (parent == nullptr || !parent->IsWindow()) throw nsException::CExceptionEx(QV_CM_BAD_PARAMETERS);
    POINT p;
    if (!GetCursorPos(&p)) return CPoint(0, 0);
    parent->ScreenToClient(&p);
    return CPoint(p);
}

bool CWndTimedTooltip::SetTipText(const char *text) {
    if (!m_bCreated) return false;
    const CPoint cursor = GetCursorInParent();
    // Only a changed position restarts the rest time; setting the text again with the cursor still
    // does not delay the tip.
    if (!same_point(cursor, m_ptLastCursor)) {
        m_ptLastCursor = cursor;
        m_dwLastMove = GetTickCount();
    }
    return CWndTooltip::SetTipText(text);
}

void CWndTimedTooltip::Tick() {
    // Unsigned: the tick count may wrap between the move and now.
    if (GetTickCount() - m_dwLastMove < kRestTime) {
        Hide();
        return;
    }
    CWnd *parent = GetSafeHwnd() != nullptr ? GetParent() : nullptr;
    if (parent == nullptr || !parent->IsWindow()) return;
    CRect bounds;
    parent->GetClientRect(&bounds);
    // The cursor may have moved since the last SetTipText, and then the tip would describe another
    // point. Strict placement leaves it hidden when no side has room.
    if (same_point(GetCursorInParent(), m_ptLastCursor)) ShowAt(bounds, m_ptLastCursor, true);
}

void CWndTimedTooltip::OnTimer(UINT_PTR id) {
    if (!UI_CHECK_GUI_THREAD()) return;
    // Tick can throw through GetCursorInParent when the parent goes away, so it runs inside the
    // guard.
    if (id == kTimerId) qv_scene_guard("CWndTimedTooltip::OnTimer", [&] { Tick(); });
    Default();
}
