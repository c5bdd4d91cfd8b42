// Dialogs from layout tables, data exchange with its range checks, modal runs with
// Enter, Esc and the frame, child pages, and the order of destruction.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "UiTestSupport.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Tests dialogs built from layout tables: finding controls, moving data both ways with range
// checks, modal runs, child pages in a tab control and rows that collapse. The sample dialog fills
// its lists in OnInitDialog, and the base call then copies the members to the controls;
// UpdateData(TRUE) brings the user's changes back. The fixture records message boxes, so a refusal
// can be counted and its text read. A modal case installs a script before DoModal, and the script
// acts on the dialog while it is open.
class SampleDialog : public UiNoteDialog {
public:
    CString name = "Entrée";
    // The starting numbers lie inside the ranges checked in DoDataExchange: 5 in 0 to 100, and 1.5
    // in 0.5 to 10.
    int count = 5;
    float ratio = 1.5f;
    int enable = 1;
    // A position within the radio group, not a control id: 0 is the first button, 1 is
    // IDC_T_RADIO2, and -1 means that none is set.
    int radio = 1;
    // Counts in the sorted list, so 1 is Beta although Beta is added last.
    int comboIndex = 1;
    CString comboText = "libre";
    int listIndex = 2;
    CTime time{2020, 1, 3, 14, 30, 0};
    int slider = 30;
    CString password = "secret";
    CComboBox m_combo;

    void DoDataExchange(CDataExchange *dx) override {
        // Attaches m_combo to the control that the layout table made. From then on GetDlgItem
        // returns this member for the id.
        DDX_Control(dx, IDC_T_COMBO, m_combo);
        DDX_Text(dx, IDC_T_NAME, name);
        DDX_Text(dx, IDC_T_COUNT, count);
        // A range check follows directly after the exchange of its own member, because it judges
        // the value just read and a refusal concerns the control just handled.
        DDV_MinMaxInt(dx, count, 0, 100);
        DDX_Text(dx, IDC_T_RATIO, ratio);
        DDV_MinMaxFloat(dx, ratio, 0.5f, 10.0f);
        DDX_Check(dx, IDC_T_ENABLE, enable);
        DDX_Radio(dx, IDC_T_RADIO1, radio);
        DDX_CBIndex(dx, IDC_T_COMBO, comboIndex);
        DDX_CBString(dx, IDC_T_COMBOEDIT, comboText);
        DDX_LBIndex(dx, IDC_T_LIST, listIndex);
        DDX_DateTimeCtrl(dx, IDC_T_TIME, time);
        DDX_Slider(dx, IDC_T_SLIDER, slider);
        DDX_Text(dx, IDC_T_PASSWORD, password);
    }
    // The order matters: entries and the slider range are set before the base call, which runs the
    // exchange. An index can be selected only once its entry exists. The combo box is reached by
    // id because m_combo is not attached until that exchange.
    BOOL OnInitDialog() override {
        auto *combo = static_cast<CComboBox *>(GetDlgItem(IDC_T_COMBO));
        for (const char *t : {"Gamma", "alpha", "Beta"}) combo->AddString(t);
        auto *list = static_cast<CListBox *>(GetDlgItem(IDC_T_LIST));
        for (const char *t : {"zéro", "un", "deux", "trois"}) list->AddString(t);
        static_cast<CSliderCtrl *>(GetDlgItem(IDC_T_SLIDER))->SetRange(0, 100);
        return CDialog::OnInitDialog();
    }
};

class DialogTest : public ::testing::Test {
protected:
    // Lives as long as the test and collects its message boxes; a count of zero shows that nothing
    // was refused.
    UiScriptedBoxes boxes;
};

CString textOf(CWnd *dialog, UINT id) {
    CString t;
    dialog->GetDlgItemText(static_cast<int>(id), t);
    return t;
}

TEST_F(DialogTest, LayoutTableMakesControlsFoundById) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    // The cast gives null both for a missing control and for one of another class, so each of
    // these lines checks the id and the kind together.
    EXPECT_NE(dynamic_cast<CEdit *>(dialog.GetDlgItem(IDC_T_NAME)), nullptr);
    EXPECT_NE(dynamic_cast<CComboBox *>(dialog.GetDlgItem(IDC_T_COMBOEDIT)), nullptr);
    EXPECT_NE(dynamic_cast<CListCtrl *>(dialog.GetDlgItem(IDC_T_REPORT)), nullptr);
    EXPECT_NE(dynamic_cast<CTabCtrl *>(dialog.GetDlgItem(IDC_T_TABS)), nullptr);
    EXPECT_NE(dynamic_cast<CScrollBar *>(dialog.GetDlgItem(IDC_T_HSCROLL)), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
    // The object attached by DDX_Control is the one GetDlgItem gives.
    EXPECT_EQ(dialog.GetDlgItem(IDC_T_COMBO), &dialog.m_combo);
    // Texts from catalogue codes, in the catalogue's language.
    EXPECT_STREQ(textOf(&dialog, IDC_T_LABEL), qv_get_gui_text_by_code(qv_gui_get_lang(), "KTRGU0110", 1));
    EXPECT_STREQ(textOf(&dialog, IDC_T_GROUP), qv_get_gui_text_by_code(qv_gui_get_lang(), "KTRGU0059", 1));
    // An item of a group belongs to the dialog for messages and to the group on screen.
    CWnd *inside = dialog.GetDlgItem(IDC_T_INGROUP);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->GetParent(), &dialog);
    EXPECT_TRUE(dialog.GetDlgItem(IDC_T_GROUP)->IsChild(inside));
    EXPECT_EQ(boxes.Count(), 0u);
}

// The dialog is laid out before OnInitDialog, which may measure its controls.
class MeasuringDialog : public SampleDialog {
public:
    CRect name, client;
    // Measures before the base call, so the sizes come from the layout alone, before any member
    // value reaches a control.
    BOOL OnInitDialog() override {
        GetDlgItem(IDC_T_NAME)->GetWindowRect(&name);
        // GetWindowRect gives screen coordinates; they are converted so that name and client can
        // be compared.
        ScreenToClient(&name);
        GetClientRect(&client);
        return SampleDialog::OnInitDialog();
    }
};

TEST_F(DialogTest, ControlsHaveTheirPlacesInOnInitDialog) {
    MeasuringDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    EXPECT_GT(dialog.name.Width(), 20);
    EXPECT_GT(dialog.name.Height(), 10);
    EXPECT_GT(dialog.name.left, 0);
    CRect both;
    // IntersectRect returns TRUE only for an overlap that is not empty, so the edit must lie at
    // least partly inside the client area.
    EXPECT_TRUE(both.IntersectRect(dialog.client, dialog.name)) << dialog.client.right << "x" << dialog.client.bottom << " name " << dialog.name.left << "," << dialog.name.top;
}

TEST_F(DialogTest, DataExchangeRoundTrip) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    // Members to controls (OnInitDialog did it).
    EXPECT_STREQ(textOf(&dialog, IDC_T_NAME), "Entrée");
    EXPECT_STREQ(textOf(&dialog, IDC_T_COUNT), "5");
    EXPECT_STREQ(textOf(&dialog, IDC_T_RATIO), "1.5");
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_T_ENABLE), 1u);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_T_RADIO2), 1u);
    EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_T_RADIO1), 0u);
    CString selected;
    dialog.m_combo.GetLBText(dialog.m_combo.GetCurSel(), selected);
    EXPECT_STREQ(selected, "Beta");  // sorted without regard to case: alpha, Beta, Gamma
    EXPECT_STREQ(textOf(&dialog, IDC_T_COMBOEDIT), "libre");
    EXPECT_EQ(static_cast<CListBox *>(dialog.GetDlgItem(IDC_T_LIST))->GetCurSel(), 2);
    EXPECT_EQ(static_cast<CSliderCtrl *>(dialog.GetDlgItem(IDC_T_SLIDER))->GetPos(), 30);
    CTime shown;
    static_cast<CDateTimeCtrl *>(dialog.GetDlgItem(IDC_T_TIME))->GetTime(shown);
    EXPECT_EQ(shown.GetHour(), 14);
    EXPECT_EQ(shown.GetMinute(), 30);

    // Controls changed as by the user, then back into the members.
    UiUserType(dialog.GetDlgItem(IDC_T_NAME), "Caméra 3");
    UiUserType(dialog.GetDlgItem(IDC_T_COUNT), "42");
    UiUserType(dialog.GetDlgItem(IDC_T_RATIO), "2.25");
    // The box started checked from enable = 1, so one click clears it and 0 is read back. The
    // third radio button on the next line reads back as position 2.
    UiUserClick(dialog.GetDlgItem(IDC_T_ENABLE));
    UiUserClick(dialog.GetDlgItem(IDC_T_RADIO3));
    UiUserSelect(&dialog.m_combo, 0);
    UiUserType(dialog.GetDlgItem(IDC_T_COMBOEDIT), "tapé");
    UiUserSelect(static_cast<CListBox *>(dialog.GetDlgItem(IDC_T_LIST)), 3);
    UiUserSlide(static_cast<CSliderCtrl *>(dialog.GetDlgItem(IDC_T_SLIDER)), 77);
    UiUserSetTime(static_cast<CDateTimeCtrl *>(dialog.GetDlgItem(IDC_T_TIME)), CTime(2020, 1, 3, 8, 5, 0));
    // User changes reach only the controls; until this call the members keep their first values.
    ASSERT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_STREQ(dialog.name, "Caméra 3");
    EXPECT_EQ(dialog.count, 42);
    EXPECT_FLOAT_EQ(dialog.ratio, 2.25f);
    EXPECT_EQ(dialog.enable, 0);
    EXPECT_EQ(dialog.radio, 2);
    EXPECT_EQ(dialog.comboIndex, 0);
    EXPECT_STREQ(dialog.comboText, "tapé");
    EXPECT_EQ(dialog.listIndex, 3);
    EXPECT_EQ(dialog.slider, 77);
    EXPECT_EQ(dialog.time.GetHour(), 8);
    EXPECT_EQ(dialog.time.GetMinute(), 5);
    EXPECT_EQ(boxes.Count(), 0u);

    // A radio value of -1 clears the whole group.
    dialog.radio = -1;
    dialog.UpdateData(FALSE);
    for (UINT id : {IDC_T_RADIO1, IDC_T_RADIO2, IDC_T_RADIO3}) EXPECT_EQ(dialog.IsDlgButtonChecked(id), 0u);
}

// One text typed into one field. An accepted case is compared with value, a refused one with
// message, which is null for accepted cases and so is read only after a refusal.
struct NumberCase {
    UINT id;
    const char *typed;
    bool accepted;
    double value;          // when accepted
    const char *message;   // start of the refusal message
};

TEST_F(DialogTest, NumbersAreReadWithoutLocaleAndRangesRefused) {
    // Blanks around a number are accepted, blanks inside it are not. 2147483648 is one above the
    // largest int and is refused as a number instead of wrapping. 101 and -1 are read correctly
    // and then fail the range check, which has its own message. 1e1 is 10, the upper limit itself,
    // and passes.
    const NumberCase cases[] = {
        {IDC_T_COUNT, "42", true, 42, nullptr},
        {IDC_T_COUNT, " 7 ", true, 7, nullptr},
        {IDC_T_COUNT, "+3", true, 3, nullptr},
        {IDC_T_COUNT, "0", true, 0, nullptr},
        {IDC_T_COUNT, "abc", false, 0, "Entrez un nombre entier"},
        {IDC_T_COUNT, "", false, 0, "Entrez un nombre entier"},
        {IDC_T_COUNT, "2147483648", false, 0, "Entrez un nombre entier"},
        {IDC_T_COUNT, "99999999999", false, 0, "Entrez un nombre entier"},
        {IDC_T_COUNT, "12x", false, 0, "Entrez un nombre entier"},
        {IDC_T_COUNT, "1 2", false, 0, "Entrez un nombre entier"},
        {IDC_T_COUNT, "101", false, 0, "Entrez un entier compris entre 0 et 100"},
        {IDC_T_COUNT, "-1", false, 0, "Entrez un entier compris entre 0 et 100"},
        {IDC_T_RATIO, "1.25", true, 1.25, nullptr},
        {IDC_T_RATIO, "1e1", true, 10, nullptr},
        {IDC_T_RATIO, "1,25", false, 0, "Entrez un nombre."},
        {IDC_T_RATIO, "0.25", false, 0, "Entrez un nombre compris entre 0.5 et 10"},
    };
    // A process locale with a decimal comma must change nothing.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Systems list the locale under either spelling. If neither is installed, the locale stays as
    // it was, comma is false and the cases still run.
    bool comma = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "fr_FR.utf8") != nullptr;
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.id));
        // A new dialog for each case keeps a refused text from affecting the next one.
        SampleDialog dialog;
        ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
        boxes.Clear();
        UiUserType(dialog.GetDlgItem(c.id), c.typed);
        BOOL ok = dialog.UpdateData(TRUE);
        EXPECT_EQ(ok != FALSE, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(boxes.Count(), 0u);
            // EXPECT_DOUBLE_EQ suits the float member because the accepted ratios, 1.25 and 10,
            // are exact in binary.
            double got = c.id == IDC_T_COUNT ? dialog.count : dialog.ratio;
            EXPECT_DOUBLE_EQ(got, c.value);
        } else {
            ASSERT_EQ(boxes.Count(), 1u);
            // Compares only as many characters as the table gives, so an entry may stop before the
            // end of the message.
            EXPECT_EQ(std::strncmp(boxes.Calls()[0].text, c.message, std::strlen(c.message)), 0) << boxes.Calls()[0].text;
            EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
        }
    }
    {
        SampleDialog dialog;
        // Tests the other direction: the value is set before Create, whose initial exchange writes
        // it as text, with a point whatever the locale.
        dialog.ratio = 0.75f;
        ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
        EXPECT_STREQ(textOf(&dialog, IDC_T_RATIO), "0.75") << (comma ? "with a decimal-comma locale" : "");
    }
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_F(DialogTest, DialogItemNumbersGoThroughTheCheckedReader) {
    struct ItemCase {
        const char *typed;
        BOOL isSigned;
        bool translated;
        UINT value;
    };
    // The value is unsigned in both modes, so a signed -3 comes back as the same bits and needs
    // the cast. 4294967295 is the largest 32-bit value and passes; one more is refused, and so is
    // a minus sign in unsigned mode. A refusal gives 0 and clears the flag.
    const ItemCase cases[] = {
        {" 42 ", TRUE, true, 42},           {"-3", TRUE, true, static_cast<UINT>(-3)},
        {"12x", TRUE, false, 0},            {"99999999999", TRUE, false, 0},
        {"", TRUE, false, 0},               {"4294967295", FALSE, true, 4294967295u},
        {"4294967296", FALSE, false, 0},    {"-1", FALSE, false, 0},
    };
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    for (const ItemCase &c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.SetDlgItemText(IDC_T_COUNT, c.typed);
        // Starts as the opposite of the expected answer, so a call that left the flag untouched
        // would fail the check.
        BOOL translated = !c.translated;
        EXPECT_EQ(dialog.GetDlgItemInt(IDC_T_COUNT, &translated, c.isSigned), c.value);
        EXPECT_EQ(translated != FALSE, c.translated);
    }
}

TEST_F(DialogTest, RangeRefusalKeepsModalDialogOpen) {
    SampleDialog dialog;
    bool stayedOpen = false;
    // Runs while DoModal is active. The first OK is refused because 500 is above 100, and the
    // dialog stays open; after 50 is typed the second OK ends the run. One message box must
    // therefore remain on record.
    UiScriptedDialogs script([&](CDialog &d) {
        UiUserType(d.GetDlgItem(IDC_T_COUNT), "500");
        UiUserClick(d.GetDlgItem(IDOK));
        stayedOpen = !d.IsEnded();
        UiUserType(d.GetDlgItem(IDC_T_COUNT), "50");
        UiUserClick(d.GetDlgItem(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialog.count, 50);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_STREQ(boxes.Calls()[0].text, "Entrez un entier compris entre 0 et 100.");
    EXPECT_FALSE(dialog.IsWindow());  // the window ends with the run
}

// A page that, like the main window and the setup pages, ignores Enter and Esc.
class QuietPage : public SampleDialog {
public:
    int closes = 0;
    void OnOK() override {}
    void OnCancel() override {}
    // Leaves out the base handler, so closing the frame is counted but does not end the run.
    void OnClose() override { ++closes; }
};

TEST_F(DialogTest, EnterEscAndFrameClose) {
    struct Case {
        const char *what;
        std::function<void(CDialog &)> act;
        int result;
    };
    // The last case does nothing: when a script returns with the dialog still open, the run ends
    // with IDCANCEL and does not wait for a user.
    const Case cases[] = {
        {"Enter in an edit", [](CDialog &d) {
             UiUserFocus(d.GetDlgItem(IDC_T_NAME));
             // With no target given, the key goes to the control that has the focus.
             UiUserKey(nullptr, VK_RETURN);
         }, IDOK},
        {"Esc", [](CDialog &d) { UiUserKey(d.GetDlgItem(IDC_T_NAME), VK_ESCAPE); }, IDCANCEL},
        {"frame close", [](CDialog &d) { UiUserClose(&d); }, IDCANCEL},
        {"no action", [](CDialog &) {}, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SampleDialog dialog;
        UiScriptedDialogs script(c.act);
        EXPECT_EQ(dialog.DoModal(), c.result);
    }
    // Enter on a focused push button clicks that button, not OK.
    SampleDialog dialog;
    UiScriptedDialogs script([](CDialog &d) {
        UiUserFocus(d.GetDlgItem(IDC_T_APPLY));
        UiUserKey(nullptr, VK_RETURN);
    });
    // Enter went to the Apply button, which does not end the dialog, so the run closes as in the
    // case without action.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.codes(IDC_T_APPLY), std::vector<UINT>{BN_CLICKED});

    QuietPage page;
    UiScriptedDialogs quiet([](CDialog &d) {
        UiUserKey(d.GetDlgItem(IDC_T_NAME), VK_RETURN);
        UiUserKey(d.GetDlgItem(IDC_T_NAME), VK_ESCAPE);
        UiUserClose(&d);
        EXPECT_FALSE(d.IsEnded());
    });
    // Enter, Esc and the frame leave this page open, so DoModal returns because the script is
    // over.
    page.DoModal();
    EXPECT_EQ(page.closes, 1);
}

// Uses no fixture and installs no script, so the answers seen here are the runtime's own when
// nobody can reply.
TEST(DialogUnattended, ModalsWithoutHookAnswerAtOnceOnOffscreen) {
    ASSERT_TRUE(UiIsUnattended());
    SampleDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.IsWindow());
    // For these four types the answer is Cancel where that button exists, otherwise No, and OK
    // when it is the only choice.
    const std::pair<UINT, int> boxes[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO},
                                          {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL}};
    for (const auto &[type, answer] : boxes) EXPECT_EQ(AfxMessageBox("question", type), answer);
}

// Windows log their WM_DESTROY in a shared list.
std::vector<std::string> g_destroyed;

class Page : public CDialog {
public:
    explicit Page(const char *name) : CDialog(uiTestSampleTemplate()), name_(name) {}
    void OnDestroy() override { g_destroyed.push_back(name_); }

private:
    std::string name_;
};

class Owner : public SampleDialog {
public:
    void OnDestroy() override { g_destroyed.push_back("owner"); }
};

TEST_F(DialogTest, ChildPagesLiveInTheTabAreaAndDieAfterTheirOwner) {
    g_destroyed.clear();
    auto *owner = new Owner;
    ASSERT_TRUE(owner->Create(uiTestSampleTemplate()));
    CWnd *tabs = owner->GetDlgItem(IDC_T_TABS);
    // The page objects are locals and outlive their windows, so they can still be asked about
    // their state after the owner's window is gone.
    Page first("first"), second("second");
    ASSERT_TRUE(first.Create(uiTestSampleTemplate(), tabs));
    ASSERT_TRUE(second.Create(uiTestSampleTemplate(), tabs));
    EXPECT_EQ(first.GetParent(), tabs);
    EXPECT_FALSE(first.IsWindowVisible());  // pages start hidden
    owner->ShowWindow(SW_SHOW);
    first.ShowWindow(SW_SHOW);
    EXPECT_TRUE(first.IsWindowVisible());
    EXPECT_FALSE(second.IsWindowVisible());
    owner->DestroyWindow();
    // The owner is told first, then the pages in the order of their creation. A page's OnDestroy
    // therefore runs after its owner's has finished.
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"owner", "first", "second"}));
    EXPECT_FALSE(first.IsWindow());
    EXPECT_EQ(first.GetSafeHwnd(), nullptr);
    // DestroyWindow ended the window but not the C++ object, which the test still owns.
    delete owner;
}

const UiDlgItem kSmallPageItems[] = {
    {.id = 0xFFFF, .kind = UI_STATIC, .text = "page", .row = 0, .col = 0},
};
const UiDialogTemplate kSmallPage = UiTemplate(9002, "page", kSmallPageItems);

// Shows the page of the chosen tab, as the main window does.
class TabOwner : public SampleDialog {
public:
    CDialog first{&kSmallPage}, second{&kSmallPage};
    CDialog *pages[2] = {&first, &second};
    // Binds the handler to the tab control's id before any window exists, so it is in place for
    // the first click.
    TabOwner() { MapNotify(TCN_SELCHANGE, IDC_T_TABS, &TabOwner::OnChanged); }
    void OnChanged(NMHDR *, LRESULT *) {
        int shown = static_cast<CTabCtrl *>(GetDlgItem(IDC_T_TABS))->GetCurSel();
        // Goes over both pages, so the old one is hidden as the new one appears. With no tab
        // selected the index is -1 and both are hidden.
        for (int i = 0; i < 2; ++i) pages[i]->ShowWindow(i == shown ? SW_SHOW : SW_HIDE);
    }
};

TEST_F(DialogTest, TabStripLiesAbovePagesAndSwitchesThemOnClick) {
    TabOwner owner;
    ASSERT_TRUE(owner.Create(uiTestSampleTemplate()));
    auto *tabs = static_cast<CTabCtrl *>(owner.GetDlgItem(IDC_T_TABS));
    tabs->InsertItem(0, "un");
    tabs->InsertItem(1, "deux");
    CDialog &first = owner.first, &second = owner.second;
    ASSERT_TRUE(first.Create(&kSmallPage, tabs));
    ASSERT_TRUE(second.Create(&kSmallPage, tabs));
    owner.ShowWindow(SW_SHOW);
    first.ShowWindow(SW_SHOW);

    // AdjustRect with FALSE reduces the tab control's client area to the part left for pages,
    // without the captions.
    auto pageArea = [&] {
        CRect area;
        tabs->GetClientRect(&area);
        tabs->AdjustRect(FALSE, &area);
        return area;
    };
    // Gives the page's rectangle in the tab control's client coordinates, the same system as
    // pageArea uses.
    auto placeOf = [&](CWnd *page) {
        CRect r;
        page->GetWindowRect(&r);
        tabs->ScreenToClient(&r);
        return r;
    };
    // The shown page covers the page area and nothing of the strip (once the layouts have settled).
    auto coversArea = [&](CWnd *page) {
        // Layout may settle only after pending events are handled, so this pumps until the
        // rectangles agree or the limit is reached. The checks below then run in either case and
        // report a page that is still out of place.
        UiPumpUntil([&] { return placeOf(page).EqualRect(pageArea()); }, 2000);
        CRect area = pageArea(), inner;
        EXPECT_EQ(placeOf(page), area);
        page->GetClientRect(&inner);
        EXPECT_EQ(inner.Size(), area.Size());
    };
    coversArea(&first);
    CRect client, area = pageArea();
    tabs->GetClientRect(&client);
    EXPECT_GE(area.top, 12) << "no room for the captions above the pages";
    EXPECT_LT(area.top, client.bottom);
    CRect back = area;
    // TRUE goes the opposite way, from page area to whole control, so the round trip must give the
    // client rectangle again.
    tabs->AdjustRect(TRUE, &back);
    EXPECT_EQ(back, client);

    // The click causes the selection notice, and OnChanged switches the pages; the test itself
    // shows and hides nothing here.
    UiUserSelectTab(tabs, 1);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(second.IsWindowVisible());
    EXPECT_FALSE(first.IsWindowVisible());
    coversArea(&second);
    UiUserSelectTab(tabs, 0);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(first.IsWindowVisible());
    EXPECT_FALSE(second.IsWindowVisible());
    // Ends the windows while owner and its two page members are still complete objects.
    owner.DestroyWindow();
}

TEST_F(DialogTest, RegisteredTemplatesAreFoundById) {
    // Static, so the registration object lives until the process ends and not just for this test.
    static UiTemplateRegistration registration(uiTestSampleTemplate());
    EXPECT_EQ(UiFindDialogTemplate(IDD_T_SAMPLE), uiTestSampleTemplate());
    CDialog dialog(IDD_T_SAMPLE);
    EXPECT_TRUE(dialog.Create(IDD_T_SAMPLE));
    // No template is registered under this id: Create fails, and DoModal returns -1 without a run.
    CDialog missing(4711u);
    EXPECT_FALSE(missing.Create(4711u));
    EXPECT_EQ(missing.DoModal(), -1);
}

}  // namespace

namespace {

// Three rows of edits; the middle row collapses, or keeps its room, when the dialog hides it.
constexpr UINT IDC_C_TOP = 3001, IDC_C_MIDDLE = 3002, IDC_C_KEPT = 3003, IDC_C_BOTTOM = 3004;
// The rows differ only in id, row number and the UI_COLLAPSE flag on IDC_C_MIDDLE, so a difference
// in height between the runs comes from that flag.
constexpr UiDlgItem kCollapseItems[] = {
    {IDC_C_TOP, UI_EDIT, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 0, 60},
    {IDC_C_MIDDLE, UI_EDIT, nullptr, nullptr, 1, 0, 1, 1, UI_COLLAPSE, 0, 0, 60},
    {IDC_C_KEPT, UI_EDIT, nullptr, nullptr, 2, 0, 1, 1, 0, 0, 0, 60},
    {IDC_C_BOTTOM, UI_EDIT, nullptr, nullptr, 3, 0, 1, 1, 0, 0, 0, 60},
};
const UiDialogTemplate kCollapseTemplate = UiTemplate(3000, "collapse", kCollapseItems);

class HidingDialog : public CDialog {
public:
    explicit HidingDialog(UINT hide) : CDialog(&kCollapseTemplate), hide_(hide) {}
    BOOL OnInitDialog() override {
        // An id of 0 hides nothing and gives the full height for comparison. Hiding comes before
        // the base call, while the dialog is still being initialised.
        if (hide_ != 0) GetDlgItem(hide_)->ShowWindow(SW_HIDE);
        return CDialog::OnInitDialog();
    }

private:
    UINT hide_;
};

// Runs the dialog modally with one control hidden and measures it inside the script, because the
// window no longer exists once DoModal returns. The result is the client height; the top of the
// last row goes out through bottomTop, which must not be null.
int modal_height(UINT hide, int *bottomTop) {
    HidingDialog dialog(hide);
    int height = 0;
    UiScriptedDialogs script([&](CDialog &d) {
        CRect client, bottom;
        d.GetClientRect(&client);
        d.GetDlgItem(IDC_C_BOTTOM)->GetWindowRect(&bottom);
        d.ScreenToClient(&bottom);
        height = client.Height();
        *bottomTop = bottom.top;
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
    return height;
}

}  // namespace

// Hidden controls keep their place, unless they collapse: then the rows below move up and the modal
// dialog shrinks to what it shows.
TEST_F(DialogTest, CollapsingControlsHiddenAtInitialisationTakeNoRoom) {
    int fullBottom = 0, collapsedBottom = 0, keptBottom = 0;
    const int full = modal_height(0, &fullBottom);
    const int collapsed = modal_height(IDC_C_MIDDLE, &collapsedBottom);
    const int kept = modal_height(IDC_C_KEPT, &keptBottom);
    // IDC_C_KEPT is hidden too but lacks the flag, so neither the height nor the last row may
    // change.
    EXPECT_EQ(kept, full);
    EXPECT_EQ(keptBottom, fullBottom);
    // At least the 60 given for the row must disappear; the inequality leaves room for spacing
    // that goes with it.
    EXPECT_LE(collapsed, full - 60);
    EXPECT_LE(collapsedBottom, fullBottom - 60);
}
