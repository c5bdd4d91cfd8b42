// The scroll bar model of the platform (page inside the range, request codes, the
// bar that does not move by itself, DISABLENOSCROLL), sliders, up-down buddies and
// the window's own scroll bars.
#include <gtest/gtest.h>

#include <string>

#include "UiTestSupport.h"

namespace {

// One scroll message as the parent received it. The field order matters, because the expected
// lists fill it by position.
struct Request {
    UINT message;
    UINT code;
    UINT pos;
    UINT from;  // control id
    bool operator==(const Request &o) const {
        return message == o.message && code == o.code && pos == o.pos && from == o.from;
    }
};

// Lets a failed comparison print readable requests instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Request &r) {
    return out << (r.message == WM_HSCROLL ? "H" : "V") << " code " << r.code << " pos " << r.pos << " from " << r.from;
}

// Records the scroll messages of both directions in one list, in the order they come. It moves the
// bar itself only when follow is set, so a test can see the bar with and without a parent that
// answers.
class ScrollDialog : public UiNoteDialog {
public:
    using UiNoteDialog::UiNoteDialog;
    std::vector<Request> requests;
    bool follow = false;  // set the position as the request asks
    void OnHScroll(UINT code, UINT pos, CWnd *bar) override { note(WM_HSCROLL, code, pos, bar); }
    void OnVScroll(UINT code, UINT pos, CWnd *bar) override { note(WM_VSCROLL, code, pos, bar); }
    // The request is recorded before anything else, with 0 as the id when there is no bar control,
    // as for the window's own scroll bars. A slider is recorded too but fails the cast to
    // CScrollBar, so it is never moved here.
    void note(UINT message, UINT code, UINT pos, CWnd *bar) {
        requests.push_back({message, code, pos, bar ? static_cast<UINT>(bar->GetDlgCtrlID()) : 0u});
        auto *scroll = dynamic_cast<CScrollBar *>(bar);
        if (!follow || !scroll) return;
        // Line and page requests carry the current position and not the wanted one, so the new one
        // is worked out here. The steps of 1 and 10 are this handler's choice and do not come from
        // the bar's page.
        int p = scroll->GetScrollPos();
        switch (code) {
        case SB_LINEDOWN: p += 1; break;
        case SB_LINEUP: p -= 1; break;
        case SB_PAGEDOWN: p += 10; break;
        case SB_PAGEUP: p -= 10; break;
        case SB_THUMBPOSITION: p = static_cast<int>(pos); break;
        // Thumb tracking, the end code and the jumps to either end leave the bar alone.
        default: return;
        }
        // No limit is applied before this call; the bar clamps the value itself.
        scroll->SetScrollPos(p);
    }
};

CScrollBar *barOf(CDialog &d) { return static_cast<CScrollBar *>(d.GetDlgItem(IDC_T_HSCROLL)); }

TEST(ScrollModel, PositionsStayInsideRangeMinusPage) {
    struct Case {
        int min, max;
        UINT page;
        int pos;
        int expectPos, expectLimit;
    };
    // The limit is max - (page - 1), so range 0 to 99 with page 10 ends at 90, and position 95 is
    // pulled back to it. Pages 0 and 1 both leave 99. A page larger than the range, or a maximum
    // below the minimum, leaves only the lower end.
    const Case cases[] = {
        {0, 99, 10, 95, 90, 90}, {0, 99, 0, 120, 99, 99}, {0, 99, 1, 99, 99, 99},
        {10, 20, 5, 3, 10, 16},  {0, 9, 50, 4, 0, 0},      {5, 2, 0, 4, 5, 5},
    };
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    CScrollBar *bar = barOf(dialog);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " page " + std::to_string(c.page));
        // SIF_ALL replaces range, page and position together, so the cases can share one bar
        // without affecting each other.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, c.min, c.max, c.page, c.pos, 0};
        bar->SetScrollInfo(&info);
        EXPECT_EQ(bar->GetScrollPos(), c.expectPos);
        EXPECT_EQ(bar->GetScrollLimit(), c.expectLimit);
        // The mask is passed in the call, so the structure starts with only its size filled in.
        SCROLLINFO back{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
        bar->GetScrollInfo(&back, SIF_ALL);
        EXPECT_EQ(back.nPos, c.expectPos);
    }
    // Relies on the last case, which left the bar with 5 as its only position: both the old value
    // and the clamped new one are 5.
    EXPECT_EQ(bar->SetScrollPos(-5), 5);  // answers the position before; the new one is clamped
    EXPECT_EQ(bar->GetScrollPos(), 5);
}

TEST(ScrollModel, UserRequestsGoToTheParentAndTheBarWaitsForIt) {
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    dialog.ShowWindow(SW_SHOW);
    CScrollBar *bar = barOf(dialog);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 20, 30, 0};
    bar->SetScrollInfo(&info);
    struct Case {
        UINT code;
        int thumb;
        std::vector<Request> expect;
    };
    const UINT id = IDC_T_HSCROLL;
    // Line, page and end requests name the position before the move, 30, and the closing
    // SB_ENDSCROLL names 0. Only a drag carries the target, 55, first while tracking and then on
    // release.
    const Case cases[] = {
        {SB_LINEDOWN, 0, {{WM_HSCROLL, SB_LINEDOWN, 30, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
        {SB_LINEUP, 0, {{WM_HSCROLL, SB_LINEUP, 30, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
        {SB_PAGEDOWN, 0, {{WM_HSCROLL, SB_PAGEDOWN, 30, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
        {SB_PAGEUP, 0, {{WM_HSCROLL, SB_PAGEUP, 30, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
        {SB_TOP, 0, {{WM_HSCROLL, SB_TOP, 30, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
        {SB_BOTTOM, 0, {{WM_HSCROLL, SB_BOTTOM, 30, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
        {SB_THUMBPOSITION, 55,
         {{WM_HSCROLL, SB_THUMBTRACK, 55, id}, {WM_HSCROLL, SB_THUMBPOSITION, 55, id}, {WM_HSCROLL, SB_ENDSCROLL, 0, id}}},
    };
    // While follow is off nothing moves the bar, so each case starts from 30 again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        dialog.requests.clear();
        UiUserScroll(bar, c.code, c.thumb);
        EXPECT_EQ(dialog.requests, c.expect);
        EXPECT_EQ(bar->GetScrollPos(), 30);  // nobody set it: it stays
    }
    // A handler that sets the position moves the bar.
    dialog.follow = true;
    UiUserScroll(bar, SB_LINEDOWN);
    EXPECT_EQ(bar->GetScrollPos(), 31);
    UiUserScroll(bar, SB_THUMBPOSITION, 70);
    EXPECT_EQ(bar->GetScrollPos(), 70);
    // From 70 the first page leads to 80; the second asks for 90 and is held at the limit.
    UiUserScroll(bar, SB_PAGEDOWN);
    UiUserScroll(bar, SB_PAGEDOWN);
    EXPECT_EQ(bar->GetScrollPos(), 81);  // the limit: 100 - (20 - 1)
}

TEST(ScrollModel, DisableNoScroll) {
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    CScrollBar *bar = barOf(dialog);
    // A page of 100 covers the whole range 0 to 50, so there is nothing to scroll and the flag
    // greys the bar instead of hiding it.
    SCROLLINFO fits{sizeof(SCROLLINFO), SIF_ALL | SIF_DISABLENOSCROLL, 0, 50, 100, 0, 0};
    bar->SetScrollInfo(&fits);
    EXPECT_FALSE(bar->IsWindowEnabled());
    // Now the limit is 500 - 99 = 401, and the same flag has to enable the bar again.
    SCROLLINFO scrolls{sizeof(SCROLLINFO), SIF_ALL | SIF_DISABLENOSCROLL, 0, 500, 100, 0, 0};
    bar->SetScrollInfo(&scrolls);
    EXPECT_TRUE(bar->IsWindowEnabled());
    SCROLLINFO inert{sizeof(SCROLLINFO), SIF_ALL, 0, 50, 100, 0, 0};
    bar->SetScrollInfo(&inert);
    EXPECT_TRUE(bar->IsWindowEnabled());  // without the flag the bar stays enabled, with nothing to scroll
    EXPECT_EQ(bar->GetScrollLimit(), 0);
}

TEST(ScrollModel, SlidersAndUpDownBuddies) {
    ScrollDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    auto *slider = static_cast<CSliderCtrl *>(dialog.GetDlgItem(IDC_T_SLIDER));
    slider->SetRange(1, 100);
    slider->SetPos(50);
    EXPECT_TRUE(dialog.requests.empty());  // the program's own moves send nothing
    // A drag sends three messages, all with the value 64. They arrive as WM_HSCROLL like those of
    // a scroll bar, but with the slider's TB_ codes.
    UiUserSlide(slider, 64);
    const UINT id = IDC_T_SLIDER;
    EXPECT_EQ(dialog.requests, (std::vector<Request>{{WM_HSCROLL, TB_THUMBTRACK, 64, id},
                                                     {WM_HSCROLL, TB_THUMBPOSITION, 64, id},
                                                     {WM_HSCROLL, TB_ENDTRACK, 64, id}}));
    EXPECT_EQ(slider->GetPos(), 64);
    auto *spin = static_cast<CSpinButtonCtrl *>(dialog.GetDlgItem(IDC_T_SPIN));
    spin->SetRange(1, 9);
    // The link works both ways: setting the position writes "7" into the buddy edit, and the
    // number typed there is read back as the position.
    spin->SetPos(7);
    CString text;
    dialog.GetDlgItemText(IDC_T_COUNT, text);
    EXPECT_STREQ(text, "7");
    UiUserType(dialog.GetDlgItem(IDC_T_COUNT), "3");
    EXPECT_EQ(spin->GetPos(), 3);
    // A buddy text that is no whole number reads as the lower end, never as its leading digits.
    for (const char *typed : {"12x", "99999999999", ""}) {
        // The long number does not fit into 32 bits and must not wrap round to some other value;
        // the empty text checks the case of no digits at all.
        UiUserType(dialog.GetDlgItem(IDC_T_COUNT), typed);
        EXPECT_EQ(spin->GetPos(), 1) << typed;
    }
}

TEST(ScrollModel, WindowScrollBarsAndScrollWindow) {
    // With absolute set on the template, row and col are pixel offsets from the top and the left,
    // not grid cells: the button starts at x 30, y 40.
    const UiDlgItem items[] = {{.id = 60, .kind = UI_BUTTON, .text = "b", .row = 40, .col = 30, .cx = 50, .cy = 20}};
    UiDialogTemplate tpl = UiTemplate(2, "absolute", items);
    tpl.absolute = true;
    ScrollDialog dialog(&tpl);
    ASSERT_TRUE(dialog.Create(&tpl));
    dialog.MoveWindow(0, 0, 200, 150);
    dialog.SetScrollRange(SB_HORZ, 0, 300);
    dialog.ShowScrollBar(SB_HORZ, TRUE);
    // The call answers the former position, so each result checks the step before it. No page was
    // set, so the limit is the full maximum and 999 becomes 300.
    EXPECT_EQ(dialog.SetScrollPos(SB_HORZ, 120), 0);
    EXPECT_EQ(dialog.GetScrollPos(SB_HORZ), 120);
    EXPECT_EQ(dialog.SetScrollPos(SB_HORZ, 999), 120);
    EXPECT_EQ(dialog.GetScrollPos(SB_HORZ), 300);
    CRect before, after;
    CWnd *button = dialog.GetDlgItem(60);
    button->GetWindowRect(&before);
    // GetWindowRect gives screen coordinates; they are turned into client ones so that the result
    // does not depend on where the window stands.
    dialog.ScreenToClient(&before);
    EXPECT_EQ(before.left, 30);
    EXPECT_EQ(before.top, 40);
    // Negative amounts move the content left and up and take the child controls along: 30 - 10 =
    // 20 and 40 - 5 = 35.
    dialog.ScrollWindow(-10, -5);
    button->GetWindowRect(&after);
    dialog.ScreenToClient(&after);
    EXPECT_EQ(after.left, 20);
    EXPECT_EQ(after.top, 35);
}

}  // namespace

namespace {

constexpr UINT IDD_T_AREA = 39310;
constexpr UINT IDC_T_AREA = 1;
constexpr UINT IDC_T_INSIDE = 2;
// The last field of the second item names the area as its parent, so its cell 0, 0 is inside the
// area and not in the dialog's own grid. Both stretch, which makes the held frame fill the area
// while it fits.
constexpr UiDlgItem kAreaItems[] = {
    {IDC_T_AREA, UI_SCROLLAREA, nullptr, nullptr, 0, 0, 1, 1, UI_STRETCH_COL | UI_STRETCH_ROW},
    {IDC_T_INSIDE, UI_FRAME, nullptr, nullptr, 0, 0, 1, 1, UI_STRETCH_COL | UI_STRETCH_ROW, IDC_T_AREA},
};
const UiDialogTemplate kAreaTemplate = UiTemplate(IDD_T_AREA, "area", kAreaItems);

// What a scroll area holds fills it while it fits, keeps its minimum size when the area is smaller,
// and the window's own minimum stays what the toolkit gives it.
TEST(ScrollArea, HoldsItsItemsAtTheirMinimumAndScrollsThem) {
    UiNoteDialog dialog(&kAreaTemplate);
    ASSERT_TRUE(dialog.Create(&kAreaTemplate));
    dialog.ShowWindow(SW_SHOW);
    CWnd *inside = dialog.GetDlgItem(IDC_T_INSIDE);
    ASSERT_NE(inside, nullptr);
    dialog.SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    // The layout follows the new size through the event loop, so the rectangles are measured only
    // after it has run.
    UiPumpFor(30);
    CRect area, held;
    dialog.GetDlgItem(IDC_T_AREA)->GetWindowRect(&area);
    inside->GetWindowRect(&held);
    EXPECT_EQ(held.Width(), area.Width());
    EXPECT_EQ(held.Height(), area.Height());

    // Larger than the 400 by 300 window in both directions, so the frame can keep this size only
    // if the area scrolls.
    inside->SetMinimumSize(900, 700);
    EXPECT_EQ(inside->GetMinimumSize().cx, 900);
    EXPECT_EQ(inside->GetMinimumSize().cy, 700);
    UiPumpFor(30);
    inside->GetWindowRect(&held);
    dialog.GetDlgItem(IDC_T_AREA)->GetWindowRect(&area);
    EXPECT_GE(held.Width(), 900);
    EXPECT_GE(held.Height(), 700);
    EXPECT_LT(area.Width(), 900);  // the window did not grow: the area scrolls
    CRect window;
    dialog.GetWindowRect(&window);
    EXPECT_LT(window.Width(), 900);

    // Zero takes the minimum away again and the frame shrinks back. The width is compared with the
    // area as measured in the step before.
    inside->SetMinimumSize(0, 0);
    UiPumpFor(30);
    inside->GetWindowRect(&held);
    EXPECT_EQ(held.Width(), area.Width());
}

}  // namespace
