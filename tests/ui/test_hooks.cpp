// Scripted answers for message boxes, file and colour dialogs and popup menus, menus
// changed by id or position while a popup opens, and files handed to the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "LogCapture.h"
#include "UiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Answers queued with Answer are used up first, then the constructor's value serves as the
// fallback. One answer is queued here, so the four boxes return IDYES, IDNO, IDNO and IDNO.
TEST(Hooks, MessageBoxesAreRecordedAndAnswered) {
    UiScriptedBoxes boxes(IDNO);
    boxes.Answer(IDYES);
    EXPECT_EQ(AfxMessageBox("Continuer ?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(AfxMessageBox("Et encore ?", MB_YESNO), IDNO);  // the fallback
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    // The scripted answer is not checked against the buttons shown: IDNO comes back although an
    // OK/Cancel box has no such button.
    EXPECT_EQ(dialog.MessageBox("Texte", "Titre", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2), IDNO);
    int fromWorker = 0;
    // The main thread blocks in join without pumping messages, so a box raised on a worker must be
    // answered without the UI thread's help. The join also makes fromWorker readable afterwards
    // without a race.
    std::thread worker([&]() { fromWorker = AfxMessageBox("depuis un fil", MB_OK); });
    worker.join();
    EXPECT_EQ(fromWorker, IDNO);
    auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_STREQ(calls[0].text, "Continuer ?");
    EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(calls[0].caption.IsEmpty());  // the application's name
    EXPECT_STREQ(calls[2].caption, "Titre");
    // MB_DEFMASK strips the button-set and icon bits, leaving just the default button for the
    // comparison.
    EXPECT_EQ(calls[2].type & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_FALSE(calls[2].fromWorkerThread);
    EXPECT_TRUE(calls[3].fromWorkerThread);
}

// Gives each test a fresh temporary folder holding one file, present.avi, and removes both the
// folder and the installed hooks afterwards.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // rather than a pointer to a literal.
        char pattern[] = "/tmp/qvuifileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the test body runs.
        std::ofstream(dir_ / "present.avi") << "x";
    }
    void TearDown() override {
        // The error_code overload reports failure without throwing, so the hooks below are still
        // cleared when the folder cannot be removed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        // The test bodies install lambdas that capture their locals by reference. Those locals are
        // gone by now, so a hook left in place would refer to dead variables in a later test.
        UiSetFileDialogHook(nullptr);
        UiSetOpenFileHook(nullptr);
    }
    fs::path dir_;
};

TEST_F(FileDialogs, ScriptedChoicesFollowTheDialogFlags) {
    struct Case {
        const char *what;
        BOOL open;
        DWORD flags;
        const char *chosen;  // relative to the folder; null: the hook cancels
        int overwriteAnswer;
        INT_PTR result;
        const char *path;  // relative, when OK
        // Message boxes the dialog raises itself: one for a missing file that must exist, one for
        // an overwrite question, otherwise none.
        size_t boxes;
    };
    const Case cases[] = {
        {"open an existing file", TRUE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "present.avi", 0, IDOK, "present.avi", 0},
        {"open a missing file that must exist", TRUE, OFN_FILEMUSTEXIST, "absent.avi", 0, IDCANCEL, nullptr, 1},
        {"default extension added", TRUE, OFN_FILEMUSTEXIST, "present", 0, IDOK, "present.avi", 0},
        {"save over a file, answered yes", FALSE, OFN_OVERWRITEPROMPT, "present.avi", IDYES, IDOK, "present.avi", 1},
        {"save over a file, answered no", FALSE, OFN_OVERWRITEPROMPT, "present.avi", IDNO, IDCANCEL, nullptr, 1},
        {"save a new file", FALSE, OFN_OVERWRITEPROMPT, "fresh", 0, IDOK, "fresh.avi", 0},
        {"cancelled", TRUE, 0, nullptr, 0, IDCANCEL, nullptr, 0},
    };
    const char *filter = "AVI Files (*.avi)|*.avi|All Files (*.*)|*.*||";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A zero overwriteAnswer marks a row that scripts no particular answer; IDOK then serves
        // for a box such as the missing-file notice.
        UiScriptedBoxes boxes(c.overwriteAnswer ? c.overwriteAnswer : IDOK);
        CString seenFilter, seenExt;
        // The hook plays the user, but its IDOK is not final. DoModal still applies the flags
        // afterwards: for absent.avi the hook accepts, one box appears and the result is IDCANCEL.
        UiSetFileDialogHook([&](CFileDialog &d) -> INT_PTR {
            seenFilter = d.GetFilter();
            seenExt = d.GetDefaultExtension();
            if (!c.chosen) return IDCANCEL;
            d.SetPathName((dir_ / c.chosen).string().c_str());
            return IDOK;
        });
        // The extension is passed with its dot, yet the hook and GetFileExt see "avi". It is added
        // before the existence test, which is why "present" passes OFN_FILEMUSTEXIST as
        // present.avi.
        CFileDialog dialog(c.open, ".avi", nullptr, c.flags, filter);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_STREQ(seenFilter, filter);
        EXPECT_STREQ(seenExt, "avi");
        EXPECT_EQ(boxes.Count(), c.boxes);
        if (c.path) {
            EXPECT_STREQ(dialog.GetPathName(), (dir_ / c.path).string().c_str());
            EXPECT_STREQ(dialog.GetFileName(), c.path);
            EXPECT_STREQ(dialog.GetFileExt(), "avi");
        } else {
            // A refused choice leaves no path behind, even where the hook had set one, as in the
            // overwrite answered no.
            EXPECT_TRUE(dialog.GetPathName().IsEmpty());
        }
    }
}

TEST(Hooks, ColourDialog) {
    CColorDialog picked(RGB(1, 2, 3));
    // Setting a hook returns the previous one, kept here so that the last line can put it back for
    // later tests.
    auto before = UiSetColorDialogHook([](CColorDialog &d) -> INT_PTR {
        EXPECT_EQ(d.GetInitialColor(), RGB(1, 2, 3));
        d.SetColor(RGB(255, 0, 128));
        return IDOK;
    });
    EXPECT_EQ(picked.DoModal(), IDOK);
    EXPECT_EQ(picked.GetColor(), RGB(255, 0, 128));
    // The returned hook is dropped on purpose of scope: it is this test's own first lambda, while
    // the one to restore is already in before.
    UiSetColorDialogHook([](CColorDialog &d) -> INT_PTR {
        // A colour set before cancelling must not survive, so GetColor still gives the initial 4,
        // 5, 6.
        d.SetColor(RGB(9, 9, 9));
        return IDCANCEL;
    });
    CColorDialog cancelled(RGB(4, 5, 6));
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetColor(), RGB(4, 5, 6));
    UiSetColorDialogHook(std::move(before));
}

// Writes menu messages as strings into one list, so a test can compare both their content and
// their order.
class MenuWindow : public UiNoteDialog {
public:
    std::vector<std::string> events;
    bool greyOpen = false;
    CMenu menu;
    void OnMenuSelect(UINT item, UINT flags, CMenu *bar) override {
        events.push_back("select " + std::to_string(item) + ((flags & MF_POPUP) ? " popup" : "") +
                         (bar == &menu ? " of the bar" : ""));
    }
    void OnInitMenuPopup(CMenu *popup, UINT index, BOOL) override {
        events.push_back("init " + std::to_string(index) + " with " + std::to_string(popup->GetMenuItemCount()));
        // The state is set both ways on each opening; otherwise the grey from one opening would
        // last into the next.
        popup->EnableMenuItem(57601, MF_BYCOMMAND | (greyOpen ? MF_GRAYED : MF_ENABLED));
        popup->DeleteMenu(32803, MF_BYCOMMAND);  // removed each time the popup opens
    }
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        // A zero high word and a zero lParam mark a menu command; a control's notification carries
        // its window handle in lParam.
        if (HIWORD(w) == 0 && l == 0) events.push_back("command " + std::to_string(LOWORD(w)));
        return UiNoteDialog::OnCommand(w, l);
    }
};

// The first column is the nesting level: level 0 entries are popups on the bar, level 1 entries
// belong to the popup above them. A null text makes a separator, which counts as an item, so the
// first popup has five.
const UiMenuItem kMenu[] = {
    {0, 0, "&Fichier", MF_POPUP}, {1, 57601, "&Ouvrir..."}, {1, 57603, "&Enregistrer"}, {1, 0, nullptr},
    {1, 32803, "Configuration utilisateur"}, {1, 57616, "Fichier récent"}, {0, 0, "&Aide", MF_POPUP},
    {1, 57664, "À &propos"},
};

TEST(Hooks, MenusByIdAndPosition) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kMenu));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    CMenu *file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemCount(), 5);
    EXPECT_EQ(file->GetMenuItemID(2), 0u);            // separator
    EXPECT_EQ(menu.GetMenuItemID(0), 0xFFFFFFFFu);    // a popup
    // EnableMenuItem returns the state before the change, hence MF_ENABLED although the item is
    // grey afterwards. An unknown id gives 0xFFFFFFFF.
    EXPECT_EQ(menu.EnableMenuItem(57603, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);  // found inside the popup
    EXPECT_EQ(file->GetMenuState(57603, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(menu.EnableMenuItem(4242, MF_BYCOMMAND), 0xFFFFFFFFu);
    // Four items remain at positions 0 to 3, so inserting at position 4 appends 57617. Inserting
    // 57616 before that id then takes position 4 and pushes 57617 to 5.
    EXPECT_TRUE(file->DeleteMenu(57616, MF_BYCOMMAND));
    EXPECT_TRUE(file->InsertMenu(4, MF_BYPOSITION | MF_STRING, 57617, "/tmp/a.xml"));
    EXPECT_TRUE(file->InsertMenu(57617, MF_BYCOMMAND | MF_STRING, 57616, "/tmp/b.xml"));
    EXPECT_EQ(file->GetMenuItemID(4), 57616u);
    EXPECT_EQ(file->GetMenuItemID(5), 57617u);
    CString text;
    EXPECT_EQ(menu.GetMenuString(57617, text, MF_BYCOMMAND), 10);
    EXPECT_STREQ(text, "/tmp/a.xml");
    EXPECT_TRUE(menu.DeleteMenu(1, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_FALSE(menu.DeleteMenu(7, MF_BYPOSITION));
}

TEST(Hooks, OpeningAPopupLetsTheWindowChangeItFirst) {
    MenuWindow window;
    ASSERT_TRUE(window.Create(uiTestSampleTemplate()));
    ASSERT_TRUE(window.menu.LoadMenu(kMenu));
    ASSERT_TRUE(window.SetMenu(&window.menu));
    EXPECT_EQ(window.GetMenu(), &window.menu);
    window.greyOpen = true;
    UiUserMenu(&window, 0, 57601);  // greyed while opening: not chosen
    // Pumping gives a wrongly issued command the chance to arrive and spoil the expected list.
    UiPumpFor(20);
    window.greyOpen = false;
    UiUserMenu(&window, 0, 57601);
    UiPumpUntil([&]() { return window.events.size() >= 5; }, 1000);
    // The count is taken before the handler deletes 32803, so the first opening sees five items
    // and the second four. No command follows the first opening because its item was grey.
    EXPECT_EQ(window.events, (std::vector<std::string>{"select 0 popup of the bar", "init 0 with 5",
                                                       "select 0 popup of the bar", "init 0 with 4", "command 57601"}));
    EXPECT_EQ(window.menu.GetSubMenu(0)->GetMenuState(32803, MF_BYCOMMAND), 0xFFFFFFFFu);
}

TEST(Hooks, PopupMenusAnswerTheChosenCommand) {
    UiNoteDialog window;
    ASSERT_TRUE(window.Create(uiTestSampleTemplate()));
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, 1, "Ajouter");
    popup.AppendMenu(MF_STRING | MF_GRAYED, 2, "Supprimer");
    UINT answer = 1;
    int shown = 0;
    // The hook reads answer by reference, so one installed hook serves all three calls with
    // different choices.
    auto before = UiSetPopupMenuHook([&](const CMenu &m, UINT flags, int x, int y) {
        ++shown;
        EXPECT_EQ(m.GetMenuItemCount(), 2);
        EXPECT_EQ(flags & TPM_CENTERALIGN, TPM_CENTERALIGN);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 50);
        return answer;
    });
    EXPECT_EQ(popup.TrackPopupMenu(TPM_CENTERALIGN | TPM_RETURNCMD, 100, 50, &window), 1);
    answer = 2;  // greyed: nothing chosen
    EXPECT_EQ(popup.TrackPopupMenu(TPM_CENTERALIGN | TPM_RETURNCMD, 100, 50, &window), 0);
    answer = 1;  // without TPM_RETURNCMD the command is posted to the window
    EXPECT_TRUE(popup.TrackPopupMenu(TPM_CENTERALIGN, 100, 50, &window));
    UiPumpUntil([&]() { return !window.codes(1).empty(); }, 1000);
    // A menu command is recorded with code 0. A single entry also shows that the earlier call with
    // TPM_RETURNCMD posted nothing.
    EXPECT_EQ(window.codes(1), std::vector<UINT>{0});
    EXPECT_EQ(shown, 3);
    UiSetPopupMenuHook(std::move(before));
}

// Only an existing file reaches the desktop, by its absolute path as it stands; without a hook nothing
// is started on this unattended platform.
TEST_F(FileDialogs, FilesHandedToTheDesktop) {
    // The name contains a space and characters a shell would interpret; the hook has to receive
    // them unchanged.
    const fs::path named = dir_ / "guide $(touch x); `id`.pdf";
    std::ofstream(named) << "x";
    std::vector<std::string> opened;
    int answer = 0;
    UiSetOpenFileHook([&](const CString &path) {
        opened.emplace_back(path.GetString());
        return answer;
    });
    struct Case {
        std::string path;
        int hookAnswer;
        int expected;
        bool reachesHook;
    };
    // An empty path, a missing file and a directory are all turned down before the hook is asked.
    // The last row inserts a "." folder step.
    const Case cases[] = {
        {"", 0, UI_OPEN_NOT_FOUND, false},
        {(dir_ / "missing.pdf").string(), 0, UI_OPEN_NOT_FOUND, false},
        {dir_.string(), 0, UI_OPEN_NOT_FOUND, false},
        {named.string(), 0, 0, true},
        {(dir_ / "." / named.filename()).string(), UI_OPEN_NO_HANDLER, UI_OPEN_NO_HANDLER, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        opened.clear();
        answer = c.hookAnswer;
        EXPECT_EQ(UiOpenFile(c.path.c_str()), c.expected);
        // The expected path is the same for both accepted rows, so the "." step must have been
        // dropped before the hook saw it.
        EXPECT_EQ(opened, c.reachesHook ? std::vector<std::string>{named.string()} : std::vector<std::string>{});
    }
    // The returned hook is the one installed above; from here on none is set.
    EXPECT_NE(UiSetOpenFileHook(nullptr), nullptr);
    LogCapture log;
    EXPECT_EQ(UiOpenFile(named.string().c_str()), UI_OPEN_NO_HANDLER);
    EXPECT_TRUE(log.contains("file not opened on an unattended platform"));
}

}  // namespace
