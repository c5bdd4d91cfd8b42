// Input of the picture views (mouse with its flags, wheel, capture, cursor, keys
// through PreTranslateMessage), window sizes and placement, status bars, combo
// contents, picker formats and command ranges.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "UiTestSupport.h"

namespace {

// Records its input as strings in arrival order. The values returned by its overrides decide
// whether a message goes further, which the tests read off the same list.
class View : public CStatic {
public:
    std::vector<std::string> seen;
    // Kept as a member so a test can compare it with the cursor that is really in force.
    HCURSOR cursor = UiLoadCursor(IDC_CROSS);
    void note(const char *what, UINT flags, CPoint p) {
        seen.push_back(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    void OnLButtonDown(UINT flags, CPoint p) override { note("ldown", flags, p); }
    void OnLButtonUp(UINT flags, CPoint p) override { note("lup", flags, p); }
    void OnRButtonUp(UINT flags, CPoint p) override { note("rup", flags, p); }
    void OnMouseMove(UINT flags, CPoint p) override { note("move", flags, p); }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint) override {
        seen.push_back("wheel " + std::to_string(flags) + " " + std::to_string(delta));
        return TRUE;
    }
    BOOL OnSetCursor(CWnd *, UINT, UINT message) override {
        ::SetCursor(cursor);
        seen.push_back("cursor " + std::to_string(message));
        // TRUE marks the cursor as settled, so default handling does not replace it.
        return TRUE;
    }
    // The zoomable views take every key that reaches them.
    BOOL PreTranslateMessage(MSG *msg) override {
        // Messages other than key presses pass untouched. TRUE swallows a key before it is
        // dispatched, so 'A' is the one key that goes on to OnKeyDown.
        if (msg->message != WM_KEYDOWN) return FALSE;
        seen.push_back("key " + std::to_string(msg->wParam));
        return msg->wParam != 'A';
    }
    void OnKeyDown(UINT key, UINT, UINT) override { seen.push_back("keydown " + std::to_string(key)); }
};

// Dialog that owns the view and logs sizes and show changes in one shared list, so their relative
// order can be checked.
class Host : public UiNoteDialog {
public:
    View view;
    std::vector<std::string> sizes;
    std::vector<UINT> recent;
    // Both ends belong to the range, and the handler receives the id that fired: 57631 would
    // arrive, 57632 does not.
    Host() { MapCommandRange(57616, 57631, &Host::OnRecent); }
    void OnRecent(UINT id) { recent.push_back(id); }
    BOOL OnInitDialog() override {
        // Attaches the view to the picture control created from the template, so the control's
        // messages reach the overrides above.
        view.SubclassDlgItem(IDC_T_PICTURE, this);
        return UiNoteDialog::OnInitDialog();
    }
    void OnSize(UINT type, int cx, int cy) override {
        sizes.push_back(std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnShowWindow(BOOL show, UINT) override { sizes.push_back(show ? "shown" : "hidden"); }
};

// The border takes one pixel on each side, so the 66 by 50 picture has a 64 by 48 client area.
const UiDlgItem kViewItems[] = {
    {.id = IDC_T_PICTURE, .kind = UI_PICTURE, .row = 10, .col = 10, .style = WS_BORDER, .cx = 66, .cy = 50},
    {.id = IDC_T_NAME, .kind = UI_EDIT, .row = 70, .col = 10, .cx = 80, .cy = 22},
};

UiDialogTemplate viewTemplate() {
    UiDialogTemplate t = UiTemplate(3, "vue", kViewItems);
    t.absolute = true;
    return t;
}

TEST(Input, MouseMessagesCarryTheirFlagsAndPoints) {
    // Declared before the host, so the template outlives the dialog that was given its address.
    const UiDialogTemplate tpl = viewTemplate();
    Host host;
    ASSERT_TRUE(host.Create(&tpl));
    host.ShowWindow(SW_SHOW);
    View &v = host.view;
    CRect client;
    v.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 64, 48));  // the border lies outside the client area
    // No flags are passed, yet the view sees 1, MK_LBUTTON: a press reports its own button as
    // down. The release below carries just MK_SHIFT, which is 4.
    UiUserMouse(&v, WM_LBUTTONDOWN, CPoint(10, 12));
    UiUserMouse(&v, WM_MOUSEMOVE, CPoint(11, 13), MK_LBUTTON);
    UiUserMouse(&v, WM_LBUTTONUP, CPoint(11, 13), MK_SHIFT);
    UiUserMouse(&v, WM_RBUTTONUP, CPoint(4, 5), MK_CONTROL);
    UiUserMouse(&v, WM_MOUSEWHEEL, CPoint(4, 5), 0, -120);
    const std::string down = std::to_string(WM_LBUTTONDOWN), move = std::to_string(WM_MOUSEMOVE);
    // A cursor request comes ahead of the press and the move, but not ahead of the releases or the
    // wheel. Its number is the mouse message that caused it.
    EXPECT_EQ(v.seen, (std::vector<std::string>{"cursor " + down, "ldown 1 10,12", "cursor " + move, "move 1 11,13",
                                                "lup 4 11,13", "rup 8 4,5", "wheel 0 -120"}));
    // SetCursor returns the cursor it replaces, so clearing it also reveals what the view had set.
    EXPECT_EQ(::SetCursor(nullptr), v.cursor);  // the cursor the view set
    // SetCapture returns the previous holder of the capture, null here since nothing had it.
    EXPECT_EQ(v.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &v);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(Input, KeysReachTheFocusedViewFirst) {
    const UiDialogTemplate tpl = viewTemplate();
    Host host;
    ASSERT_TRUE(host.Create(&tpl));
    host.ShowWindow(SW_SHOW);
    host.view.SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), &host.view);
    // No window is named, so the keys go to whichever has the focus; hence the SetFocus and its
    // check above.
    for (UINT key : {VK_LEFT, VK_DOWN, VK_ADD, VK_OEM_PLUS, VK_SUBTRACT, VK_OEM_MINUS, UINT('A')}) UiUserKey(nullptr, key);
    // The first six keys stop in PreTranslateMessage. 'A', code 65, appears twice because it is
    // let through to OnKeyDown.
    EXPECT_EQ(host.view.seen,
              (std::vector<std::string>{"key 37", "key 40", "key 107", "key 187", "key 109", "key 189", "key 65",
                                        "keydown 65"}));
}

TEST(Windows, SizeShowAndPlacement) {
    Host host;
    ASSERT_TRUE(host.Create(uiTestSampleTemplate()));
    host.ShowWindow(SW_SHOW);
    host.ShowWindow(SW_SHOW);  // already shown: no second message
    host.MoveWindow(50, 40, 700, 600);
    ASSERT_FALSE(host.sizes.empty());
    // The first entry is the show message, so creating the dialog has logged no size before it.
    EXPECT_EQ(host.sizes.front(), "shown");
    CRect client;
    host.GetClientRect(&client);
    // MoveWindow takes the outer size, 700 by 600, while OnSize reports the client area, so the
    // expected text is built from GetClientRect. The leading 0 is the type for an ordinary,
    // restored size.
    EXPECT_EQ(host.sizes.back(), "0 " + std::to_string(client.Width()) + "x" + std::to_string(client.Height()));
    WINDOWPLACEMENT place{};
    // Win32 requires length to be filled in before the structure is passed to SetWindowPlacement.
    place.length = sizeof place;
    place.showCmd = SW_SHOWNORMAL;
    place.rcNormalPosition = CRect(100, 80, 700, 680);
    ASSERT_TRUE(host.SetWindowPlacement(&place));
    WINDOWPLACEMENT back{};
    ASSERT_TRUE(host.GetWindowPlacement(&back));
    EXPECT_EQ(back.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(CRect(back.rcNormalPosition), CRect(100, 80, 700, 680));
    // Sent, not posted, so the maximized state can be read on the next line without pumping.
    host.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    ASSERT_TRUE(host.GetWindowPlacement(&back));
    EXPECT_EQ(back.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(host.IsZoomed());
    host.ShowWindow(SW_HIDE);
    EXPECT_EQ(host.sizes.back(), "hidden");
}

TEST(Windows, CommandRangesAndPostedCommands) {
    Host host;
    ASSERT_TRUE(host.Create(uiTestSampleTemplate()));
    // Posted messages wait in the queue: recent stays empty until the pump below runs, and then
    // fills in posting order, not in id order.
    host.PostMessage(WM_COMMAND, 57618);
    host.PostMessage(WM_COMMAND, 57616);
    host.PostMessage(WM_COMMAND, 57632);  // outside the range
    UiPumpUntil([&]() { return host.recent.size() == 2; }, 1000);
    EXPECT_EQ(host.recent, (std::vector<UINT>{57618, 57616}));
}

TEST(Controls, StatusBarPanes) {
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&dialog, WS_CHILD | WS_VISIBLE, 0xE801));
    const UINT ids[] = {55116, 55117};
    ASSERT_TRUE(bar.SetIndicators(ids, 2));
    // Panes are addressed by position, and this call gives each its id, style and width. With two
    // panes, index 2 is out of range: setting its text fails and its rectangle comes back empty.
    bar.SetPaneInfo(0, 55116, SBPS_STRETCH, 400);
    bar.SetPaneInfo(1, 55117, SBPS_NORMAL, 200);
    EXPECT_EQ(bar.GetCount(), 2);
    EXPECT_TRUE(bar.SetPaneText(1, "Non connecté"));
    EXPECT_STREQ(bar.GetPaneText(1), "Non connecté");
    EXPECT_FALSE(bar.SetPaneText(2, "x"));
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, 55117u);
    EXPECT_EQ(width, 200);
    // Where the panes lie: the fixed one its width, the stretching one at least its own.
    CRect fixed, stretching, none;
    bar.GetItemRect(1, &fixed);
    bar.GetItemRect(0, &stretching);
    bar.GetItemRect(2, &none);
    EXPECT_EQ(fixed.Width(), 200);
    // A lower bound, since a stretching pane also takes up the width left over in the bar.
    EXPECT_GE(stretching.Width(), 400);
    EXPECT_TRUE(none.IsRectEmpty());
    // The main thread is blocked in join, so SetPaneText must return on the worker without waiting
    // for the UI thread. The text may therefore show up later, which is why the test pumps before
    // reading it.
    std::thread worker([&]() { bar.SetPaneText(0, "Connexion à serveur..."); });
    worker.join();
    UiPumpUntil([&]() { return bar.GetPaneText(0) == "Connexion à serveur..."; }, 1000);
    EXPECT_STREQ(bar.GetPaneText(0), "Connexion à serveur...");
    EXPECT_EQ(bar.GetParent(), &dialog);
}

// Sorted lists and combos: ASCII letters without case, and names equal but for case stay in the order
// they came, each after its equals.
TEST(Controls, SortedListsKeepEqualNamesInTheirOrder) {
    static const UiDlgItem items[] = {
        {.id = 101, .kind = UI_LISTBOX, .row = 0, .col = 0, .style = LBS_SORT, .cy = 80},
        {.id = 102, .kind = UI_COMBO, .row = 0, .col = 1, .style = CBS_SORT},
    };
    static const UiDialogTemplate tpl = UiTemplate(9001, "Tri", items);
    UiNoteDialog dialog(&tpl);
    ASSERT_TRUE(dialog.Create(&tpl));
    auto *list = static_cast<CListBox *>(dialog.GetDlgItem(101));
    auto *combo = static_cast<CComboBox *>(dialog.GetDlgItem(102));
    const char *names[] = {"zone B", "Alpha", "Zone b", "ZONE B", "beta"};
    std::vector<int> listAt, comboAt;
    // AddString returns the position at the moment of insertion; later additions can shift the
    // entry.
    for (const char *n : names) listAt.push_back(list->AddString(n)), comboAt.push_back(combo->AddString(n));
    // "zone B" goes to 0, then "Alpha" takes 0 and moves it to 1. "Zone b" and "ZONE B" equal it
    // without case, so they land behind it at 2 and 3. "beta" finally enters at 1, after "Alpha".
    EXPECT_EQ(listAt, (std::vector<int>{0, 0, 2, 3, 1}));
    EXPECT_EQ(comboAt, listAt);
    const char *sorted[] = {"Alpha", "beta", "zone B", "Zone b", "ZONE B"};
    for (int i = 0; i < 5; ++i) {
        CString inList, inCombo;
        list->GetText(i, inList);
        combo->GetLBText(i, inCombo);
        EXPECT_STREQ(inList, sorted[i]);
        EXPECT_STREQ(inCombo, sorted[i]);
    }
}

TEST(Controls, ComboContentsDataAndSearch) {
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    auto *sorted = static_cast<CComboBox *>(dialog.GetDlgItem(IDC_T_COMBO));
    const char *names[] = {"Quai", "entrée", "Parking", "Entrée B"};
    // The data is attached at the index just returned and must travel with its entry. "Quai" is
    // added first at 0 and ends at 3, where its pointer is looked up below.
    for (const char *n : names) sorted->SetItemData(sorted->AddString(n), reinterpret_cast<DWORD_PTR>(n));
    CString first;
    sorted->GetLBText(0, first);
    EXPECT_STREQ(first, "entrée");  // ASCII letters without case
    EXPECT_EQ(sorted->FindStringExact(-1, "PARKING"), 2);
    // The search begins after index 2, tries 3, then wraps to 0. The sorted order is entrée,
    // Entrée B, Parking, Quai.
    EXPECT_EQ(sorted->FindStringExact(2, "entrée"), 0);  // the search wraps after the start
    EXPECT_EQ(sorted->FindStringExact(-1, "absent"), CB_ERR);
    EXPECT_EQ(sorted->GetItemData(3), reinterpret_cast<DWORD_PTR>(names[0]));
    // A bad index gives CB_ERR, which is -1, cast to the unsigned data type, so real data of that
    // value could not be told apart.
    EXPECT_EQ(sorted->GetItemData(9), static_cast<DWORD_PTR>(CB_ERR));
    EXPECT_EQ(sorted->GetCurSel(), CB_ERR);  // adding selects nothing
    // SelectString matches a beginning without regard to case, so "par" finds "Parking", whereas
    // FindStringExact needs the whole text.
    EXPECT_EQ(sorted->SelectString(-1, "par"), 2);
    // The result is the number of entries left, not an index.
    EXPECT_EQ(sorted->DeleteString(2), 3);
    EXPECT_EQ(sorted->GetCurSel(), CB_ERR);  // the selected entry went
    EXPECT_EQ(sorted->SetCurSel(7), CB_ERR);
    auto *plain = static_cast<CComboBox *>(dialog.GetDlgItem(IDC_T_COMBOEDIT));
    plain->AddString("b");
    plain->AddString("a");
    // Inserting at 0 gives z, b, a, so "a" is found at index 2.
    EXPECT_EQ(plain->InsertString(0, "z"), 0);
    CString last;
    plain->GetLBText(2, last);
    EXPECT_STREQ(last, "a");  // unsorted: in insertion order
    // Changes made by the program, selection included, must not reach the dialog as notifications
    // from the combo.
    EXPECT_TRUE(dialog.notes.empty() || dialog.codes(IDC_T_COMBO).empty());
}

TEST(Controls, PickerFormatsOfThePlatform) {
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    auto *picker = static_cast<CDateTimeCtrl *>(dialog.GetDlgItem(IDC_T_TIME));
    picker->SetTime(CTime(1970, 1, 3, 14, 30, 0));
    // Two notations are accepted. In the picture form, quotes mark literal text, so 'h' is a
    // letter and not an hour field; in the % form, the h after %H is literal. %R is short for
    // %H:%M.
    const std::pair<const char *, const char *> formats[] = {
        {"HH':'mm", "14:30"}, {"HH'h'mm", "14h30"}, {"H:mm", "14:30"}, {"%H:%M:%S", "14:30:00"}, {"%Hh%M", "14h30"},
        {"%R", "14:30"}};
    for (const auto &[format, shown] : formats) {
        ASSERT_TRUE(picker->SetFormat(format));
        CString text;
        picker->GetWindowText(text);
        // The format is added to the failure message because the loop has no other trace of which
        // row it is on.
        EXPECT_STREQ(text, shown) << format;
    }
    CTime back;
    // The time is read back from the control's value, so changing the display format six times has
    // not altered the hour.
    EXPECT_EQ(picker->GetTime(back), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(back.GetHour(), 14);
}

}  // namespace
