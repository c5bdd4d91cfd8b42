// Notifications as the controls they stand for send them: the user-only ones stay
// silent on the program's own changes; EN_CHANGE, LVN_ITEMCHANGED and
// TVN_SELCHANGED come for both.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UiTestSupport.h"

namespace {

// One row of the table test. Both actions run on the same dialog, the program's first, and each
// list holds the exact codes the control id must send during its action, in order and with
// repeats. An empty list demands silence; it does not switch the check off.
struct NotifyCase {
    const char *what;
    UINT id;
    std::function<void(UiNoteDialog &)> byProgram;
    std::function<void(UiNoteDialog &)> byUser;
    std::vector<UINT> programCodes;
    std::vector<UINT> userCodes;
};

// The cast is unchecked, so T has to be the class that the template gives to the control with this
// id.
template <class T>
T *item(CDialog &d, UINT id) {
    return static_cast<T *>(d.GetDlgItem(static_cast<int>(id)));
}

// Gives the controls enough entries for both halves of a case: the program picks index 1 in the
// combo and the lists and the user then picks index 2, so three entries are needed. It finds the
// controls by id, so it must run after Create.
void fill(UiNoteDialog &d) {
    for (const char *t : {"a", "b", "c"}) item<CComboBox>(d, IDC_T_COMBO)->AddString(t);
    for (const char *t : {"a", "b", "c"}) item<CListBox>(d, IDC_T_LIST)->AddString(t);
    auto *tabs = item<CTabCtrl>(d, IDC_T_TABS);
    tabs->InsertItem(0, "un");
    tabs->InsertItem(1, "deux");
    auto *report = item<CListCtrl>(d, IDC_T_REPORT);
    report->InsertColumn(0, "Nom", LVCFMT_LEFT, 80);
    for (int i = 0; i < 3; ++i) report->InsertItem(i, "ligne");
    auto *tree = item<CTreeCtrl>(d, IDC_T_TREE);
    tree->InsertItem("un");
    tree->InsertItem("deux");
}

TEST(Notifications, ProgramChangesAndUserActions) {
    // The user's choice always differs from what the program has just set, since picking the
    // current entry again would be no change. The report row expects LVN_ITEMCHANGED twice for the
    // user because row 1 is still selected from the program's half: one message deselects row 1,
    // the other selects row 2.
    const NotifyCase cases[] = {
        {"combo", IDC_T_COMBO, [](UiNoteDialog &d) { item<CComboBox>(d, IDC_T_COMBO)->SetCurSel(1); },
         [](UiNoteDialog &d) { UiUserSelect(item<CComboBox>(d, IDC_T_COMBO), 2); }, {}, {CBN_SELCHANGE}},
        {"editable combo text", IDC_T_COMBOEDIT, [](UiNoteDialog &d) { d.SetDlgItemText(IDC_T_COMBOEDIT, "x"); },
         [](UiNoteDialog &d) { UiUserType(d.GetDlgItem(IDC_T_COMBOEDIT), "y"); }, {}, {CBN_EDITCHANGE}},
        {"list box", IDC_T_LIST, [](UiNoteDialog &d) { item<CListBox>(d, IDC_T_LIST)->SetCurSel(1); },
         [](UiNoteDialog &d) { UiUserSelect(item<CListBox>(d, IDC_T_LIST), 2); }, {}, {LBN_SELCHANGE}},
        {"check box", IDC_T_ENABLE, [](UiNoteDialog &d) { d.CheckDlgButton(IDC_T_ENABLE, BST_CHECKED); },
         [](UiNoteDialog &d) { UiUserClick(d.GetDlgItem(IDC_T_ENABLE)); }, {}, {BN_CLICKED}},
        {"radio", IDC_T_RADIO2, [](UiNoteDialog &d) { d.CheckDlgButton(IDC_T_RADIO2, BST_CHECKED); },
         [](UiNoteDialog &d) { UiUserClick(d.GetDlgItem(IDC_T_RADIO2)); }, {}, {BN_CLICKED}},
        {"tab", IDC_T_TABS, [](UiNoteDialog &d) { item<CTabCtrl>(d, IDC_T_TABS)->SetCurSel(1); },
         [](UiNoteDialog &d) { UiUserSelectTab(item<CTabCtrl>(d, IDC_T_TABS), 0); }, {},
         {TCN_SELCHANGING, TCN_SELCHANGE}},
        {"edit", IDC_T_NAME, [](UiNoteDialog &d) { d.SetDlgItemText(IDC_T_NAME, "x"); },
         [](UiNoteDialog &d) { UiUserType(d.GetDlgItem(IDC_T_NAME), "y"); }, {EN_CHANGE}, {EN_CHANGE}},
        {"report row", IDC_T_REPORT,
         [](UiNoteDialog &d) { item<CListCtrl>(d, IDC_T_REPORT)->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED); },
         [](UiNoteDialog &d) { UiUserSelectRow(item<CListCtrl>(d, IDC_T_REPORT), 2); }, {LVN_ITEMCHANGED},
         {LVN_ITEMCHANGED, LVN_ITEMCHANGED}},
        {"tree", IDC_T_TREE,
         [](UiNoteDialog &d) {
             auto *t = item<CTreeCtrl>(d, IDC_T_TREE);
             t->SelectItem(t->GetRootItem());
         },
         [](UiNoteDialog &d) {
             // The program's half left the first root item selected, so its sibling is taken to
             // make a real change.
             auto *t = item<CTreeCtrl>(d, IDC_T_TREE);
             UiUserSelect(t, t->GetNextSiblingItem(t->GetRootItem()));
         },
         {TVN_SELCHANGED}, {TVN_SELCHANGED}},
    };
    for (const NotifyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case keeps selections and texts of one case out of the next.
        UiNoteDialog dialog;
        ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
        dialog.ShowWindow(SW_SHOW);
        fill(dialog);
        // Filling the controls may already have sent notifications; they must not count as the
        // program's change.
        dialog.notes.clear();
        c.byProgram(dialog);
        EXPECT_EQ(dialog.codes(c.id), c.programCodes) << "program";
        // Only the record is emptied here. The control keeps the state the program gave it, and
        // the user's action starts from there.
        dialog.notes.clear();
        c.byUser(dialog);
        EXPECT_EQ(dialog.codes(c.id), c.userCodes) << "user";
    }
}

// A page that refuses to be left, as the video setup page with unsent changes.
class VetoDialog : public UiNoteDialog {
public:
    bool refuse = true;
    // Starts at a value that is neither a tab index nor the -1 for no selection, so a handler that
    // never ran cannot pass for one that saw tab 0.
    int selectionSeen = -2;
    VetoDialog() {
        MapNotify(TCN_SELCHANGING, IDC_T_TABS, &VetoDialog::OnChanging);
        MapNotify(TCN_SELCHANGE, IDC_T_TABS, &VetoDialog::OnChanged);
    }
    // The answer goes back through result: TRUE keeps the old tab and no TCN_SELCHANGE follows,
    // FALSE lets the change go on to OnChanged.
    void OnChanging(NMHDR *, LRESULT *result) {
        selectionSeen = static_cast<CTabCtrl *>(GetDlgItem(IDC_T_TABS))->GetCurSel();
        *result = refuse ? TRUE : FALSE;
    }
    // Counts completed changes only, so it stays 0 after a refusal.
    int changed = 0;
    void OnChanged(NMHDR *, LRESULT *) { ++changed; }
};

TEST(Notifications, TabChangeCanBeRefused) {
    VetoDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    fill(dialog);
    auto *tabs = static_cast<CTabCtrl *>(dialog.GetDlgItem(IDC_T_TABS));
    ASSERT_EQ(tabs->GetCurSel(), 0);
    UiUserSelectTab(tabs, 1);
    EXPECT_EQ(dialog.selectionSeen, 0);  // still the old tab while asking
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(dialog.changed, 0);
    // The same click is repeated with only the answer changed, which ties the different outcome to
    // the handler's result.
    dialog.refuse = false;
    UiUserSelectTab(tabs, 1);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(dialog.changed, 1);
}

// Writes each item change as the row number and a sign: "2+" for row 2 becoming selected, "2-" for
// losing the selection.
class RowDialog : public UiNoteDialog {
public:
    std::vector<std::string> changes;
    RowDialog() { MapNotify(LVN_ITEMCHANGED, IDC_T_REPORT, &RowDialog::OnRow); }
    void OnRow(NMHDR *header, LRESULT *) {
        auto *nm = reinterpret_cast<NMLISTVIEW *>(header);
        // Both states are compared because LVN_ITEMCHANGED also reports changes other than
        // selection. With the selected bit equal in both, the entry ends in "=", and the test's
        // exact list would fail on it.
        bool now = (nm->uNewState & LVIS_SELECTED) != 0, before = (nm->uOldState & LVIS_SELECTED) != 0;
        changes.push_back(std::to_string(nm->iItem) + (now && !before ? "+" : !now && before ? "-" : "="));
    }
};

TEST(Notifications, ListSelectionChangesComeDeselectFirstAndNotForDeletions) {
    RowDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    dialog.ShowWindow(SW_SHOW);
    fill(dialog);
    auto *report = static_cast<CListCtrl *>(dialog.GetDlgItem(IDC_T_REPORT));
    // This gives "0+". The click on row 2 then has to give "0-" before "2+", so a handler sees a
    // moment with no row selected.
    report->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    UiUserSelectRow(report, 2);
    EXPECT_EQ(dialog.changes, (std::vector<std::string>{"0+", "0-", "2+"}));
    EXPECT_EQ(report->GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(report->GetSelectedCount(), 1u);
    dialog.changes.clear();
    // Row 2 is the selected one, yet no "2-" comes. Code that follows the selection through these
    // messages has to reset its own state when it deletes rows.
    report->DeleteItem(2);
    report->DeleteAllItems();
    EXPECT_TRUE(dialog.changes.empty());
}

// A report list with virtual rows reads its texts and colours from callbacks and keeps
// its selection over a change of the row count.
TEST(Notifications, VirtualRowsAskTheirTexts) {
    // LVS_OWNERDATA makes the rows virtual: the list knows how many there are, and their contents
    // come from the callbacks set below.
    const UiDlgItem items[] = {{.id = 50, .kind = UI_LISTCTRL, .style = LVS_OWNERDATA | LVS_SINGLESEL}};
    const UiDialogTemplate tpl = UiTemplate(1, "virtual", items);
    UiNoteDialog dialog(&tpl);
    ASSERT_TRUE(dialog.Create(&tpl));
    auto *list = static_cast<CListCtrl *>(dialog.GetDlgItem(50));
    list->InsertColumn(0, "Type", LVCFMT_CENTER, 140);
    list->InsertColumn(1, "Niveau", LVCFMT_CENTER, 55);
    int asked = 0;
    // The text is built from the indexes, so row 3, column 1 must read "3/1"; swapped arguments
    // would show as "1/3". The counter proves that the list really asked.
    list->SetTextCallback([&asked](int row, int column) {
        ++asked;
        CString t;
        t.Format("%d/%d", row, column);
        return t;
    });
    list->SetRowColorCallback([](int row) { return row == 1 ? RGB(150, 150, 150) : RGB(0, 0, 0); });
    list->SetItemCount(5);
    EXPECT_EQ(list->GetItemCount(), 5);
    EXPECT_STREQ(list->GetItemText(3, 1), "3/1");
    EXPECT_EQ(list->InsertItem(0, "refused"), -1);  // virtual rows have no stored items
    list->SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
    // Growing from 5 to 6 rows keeps row 4 selected. Shrinking to 3 leaves rows 0 to 2, so the
    // selection has no row to stay on and the search answers -1.
    list->SetItemCount(6);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 4);
    list->SetItemCount(3);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), -1);
    EXPECT_GT(asked, 0);
}

// The report list's activation: one click with one-click activation, the second
// click on a selected row with two-click activation, a double click in any case.
TEST(Notifications, ListActivation) {
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    dialog.ShowWindow(SW_SHOW);
    fill(dialog);
    auto *report = static_cast<CListCtrl *>(dialog.GetDlgItem(IDC_T_REPORT));
    // Counts the activations recorded since notes was last cleared. There is no clearing between
    // the two clicks of the two-click part, so its second result is a total: 0 after the first
    // click, 1 after the second.
    auto activations = [&]() {
        int n = 0;
        for (UINT code : dialog.codes(IDC_T_REPORT)) n += code == LVN_ITEMACTIVATE ? 1 : 0;
        return n;
    };
    report->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_TWOCLICKACTIVATE);
    dialog.notes.clear();
    UiUserSelectRow(report, 1);
    EXPECT_EQ(activations(), 0);
    UiUserSelectRow(report, 1);
    EXPECT_EQ(activations(), 1);
    report->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    dialog.notes.clear();
    // Row 0 is not the selected row here, so the activation comes from the first click on it.
    UiUserSelectRow(report, 0);
    EXPECT_EQ(activations(), 1);
    dialog.notes.clear();
    UiUserDoubleClickRow(report, 2);
    // Looks for the code anywhere in the record, so other notifications from the same double click
    // do not matter.
    auto codes = dialog.codes(IDC_T_REPORT);
    EXPECT_NE(std::find(codes.begin(), codes.end(), NM_DBLCLK), codes.end());
}

// An activation tells which keys were held at the click.
TEST(Notifications, ListActivationCarriesTheKeysHeld) {
    // Overrides OnNotify to read the full structure before any mapped handler, then passes every
    // notification on so that the base class still records and dispatches it.
    class KeyDialog : public UiNoteDialog {
    public:
        std::vector<UINT> keys;
        BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override {
            auto *header = reinterpret_cast<NMHDR *>(lParam);
            // The code has to be checked before the cast: only some notifications carry an
            // NMITEMACTIVATE behind their header.
            if (header->code == LVN_ITEMACTIVATE) keys.push_back(reinterpret_cast<NMITEMACTIVATE *>(header)->uKeyFlags);
            return UiNoteDialog::OnNotify(wParam, lParam, result);
        }
    } dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    dialog.ShowWindow(SW_SHOW);
    fill(dialog);
    auto *report = static_cast<CListCtrl *>(dialog.GetDlgItem(IDC_T_REPORT));
    report->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    // Each click activates at once in this mode, giving one entry per click. The mouse flags must
    // be translated and not copied: MK_CONTROL is 8 while LVKF_CONTROL is 2.
    UiUserSelectRow(report, 0);
    UiUserSelectRow(report, 1, MK_CONTROL);
    UiUserSelectRow(report, 2, MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(dialog.keys, (std::vector<UINT>{0u, LVKF_CONTROL, LVKF_CONTROL | LVKF_SHIFT}));
}

// Focus changes: EN_KILLFOCUS of edits, NM_KILLFOCUS of pickers.
TEST(Notifications, FocusLeavingControls) {
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    dialog.ShowWindow(SW_SHOW);
    UiUserFocus(dialog.GetDlgItem(IDC_T_NAME));
    UiUserFocus(dialog.GetDlgItem(IDC_T_TIME));
    // The picker already has the focus, so its record from here on holds only the loss. The edit
    // gains and loses the focus after this point and therefore shows both codes.
    dialog.notes.clear();
    UiUserFocus(dialog.GetDlgItem(IDC_T_COUNT));
    EXPECT_EQ(dialog.codes(IDC_T_TIME), std::vector<UINT>{NM_KILLFOCUS});
    UiUserFocus(dialog.GetDlgItem(IDC_T_NAME));
    EXPECT_EQ(dialog.codes(IDC_T_COUNT), (std::vector<UINT>{EN_SETFOCUS, EN_KILLFOCUS}));
}

// Command-UI updates: the dialog's own handlers first, then the target's; buttons
// without any handler are disabled on request.
class UpdateDialog : public UiNoteDialog {
public:
    bool applyOn = false;
    // IDOK gets a click handler but no update handler. That alone has to keep it enabled when
    // unhandled buttons are disabled.
    UpdateDialog() {
        MapUpdateUI(IDC_T_APPLY, &UpdateDialog::OnUpdateApply);
        MapClicked(IDOK, &UpdateDialog::OnOkClicked);
    }
    void OnUpdateApply(CCmdUI *ui) {
        ui->Enable(applyOn);
        ui->SetText(applyOn ? "Envoyer" : "Attendre");
    }
    void OnOkClicked() {}
};

// Stands for a second command target. It handles an id that the dialog has no update handler for,
// so the check mark can only come from here.
class UpdateTarget : public CCmdTarget {
public:
    UpdateTarget() { MapUpdateUI(IDC_T_ENABLE, &UpdateTarget::OnUpdateEnable); }
    void OnUpdateEnable(CCmdUI *ui) { ui->SetCheck(1); }
};

TEST(Notifications, CommandUiUpdates) {
    UpdateDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    UpdateTarget target;
    // TRUE asks for buttons without a handler to be disabled: IDOK keeps its state through its
    // click handler, IDCANCEL has none in either object and goes grey.
    dialog.UpdateDialogControls(&target, TRUE);
    CWnd *apply = dialog.GetDlgItem(IDC_T_APPLY);
    CString text;
    apply->GetWindowText(text);
    EXPECT_FALSE(apply->IsWindowEnabled());
    EXPECT_STREQ(text, "Attendre");
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_T_ENABLE), 1u);
    EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());         // has a handler
    EXPECT_FALSE(dialog.GetDlgItem(IDCANCEL)->IsWindowEnabled());    // none anywhere
    dialog.applyOn = true;
    // With FALSE nothing is disabled for lack of a handler; the button comes back because its own
    // update handler enables it.
    dialog.UpdateDialogControls(&target, FALSE);
    apply->GetWindowText(text);
    EXPECT_TRUE(apply->IsWindowEnabled());
    EXPECT_STREQ(text, "Envoyer");
}

}  // namespace
