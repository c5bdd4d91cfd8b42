// The application object: command-line tokens, the profile over the core store, the
// recent-file list, accelerators; events, ticks, texts and times.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <string>
#include <thread>

#include "UiTestSupport.h"
#include "runtime/QVProfile.h"

namespace {

// Runs the application object and its neighbours through small cases: command-line tokens, profile
// values and recent files, accelerators, events, ticks, cursor, strings and times. One subclass
// tries an accelerator table before the base message filter; another records the parsed tokens in
// order. Profile data written through one application object is read back through a second. Cases
// that replace the tick source, the cursor source or the numeric locale put it back before they
// end, so that later cases see the real one.
class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("QVUiTest") {}
    UiAccelTable table{{{FVIRTKEY | FCONTROL | FSHIFT, 'C', 32799}, {FVIRTKEY | FALT, 'L', 32771}}};
    BOOL ProcessMessageFilter(int code, MSG *msg) override {
        // The table is tried only while a main window is set. TRUE ends the filter here, so a
        // translated key does not go on to the base class.
        if (m_pMainWnd && TranslateAccelerator(m_pMainWnd->GetSafeHwnd(), &table, msg)) return TRUE;
        return CWinApp::ProcessMessageFilter(code, msg);
    }
};

class Tokens : public CCommandLineInfo {
public:
    std::vector<std::string> seen;
    void ParseParam(const char *param, BOOL flag, BOOL last) override {
        seen.push_back(std::string(flag ? "flag " : "value ") + param + (last ? " (last)" : ""));
    }
};

TEST(App, CommandLineTokens) {
    TestApp app;
    char *argv[] = {const_cast<char *>("QVConfig"), const_cast<char *>("/server"), const_cast<char *>("host1"),
                    const_cast<char *>("-PORT"),    const_cast<char *>("0"),       const_cast<char *>("stray"),
                    const_cast<char *>("/user"),    const_cast<char *>("/password"), const_cast<char *>("x")};
    app.setArguments(9, argv);
    Tokens tokens;
    app.ParseCommandLine(tokens);
    // A leading / or - marks a flag and is stripped, while letter case is kept: -PORT arrives as
    // PORT. The count of 9 includes the program name, so eight tokens are reported.
    EXPECT_EQ(tokens.seen, (std::vector<std::string>{"flag server", "value host1", "flag PORT", "value 0", "value stray",
                                                     "flag user", "flag password", "value x (last)"}));
}

TEST(App, ProfileAndRecentFilesOverTheCoreStore) {
    {
        // This object ends with the inner block, so what the second one finds must come from the
        // store.
        TestApp app;
        app.SetRegistryKey("Sentrova");
        EXPECT_STREQ(app.GetProfileRoot(), "Software\\Sentrova\\QVUiTest");
        EXPECT_TRUE(app.WriteProfileInt("FrameConfig", "Top", 12));
        // GetProfileInt returns an unsigned value; the casts to int below turn the bits back into
        // -3.
        EXPECT_TRUE(app.WriteProfileInt("FrameConfig", "Left", -3));
        EXPECT_EQ(app.GetProfileInt("FrameConfig", "Top", -1), 12u);
        EXPECT_EQ(static_cast<int>(app.GetProfileInt("frameconfig", "LEFT", -1)), -3);  // names without case
        EXPECT_EQ(static_cast<int>(app.GetProfileInt("FrameConfig", "Bottom", -1)), -1);
        EXPECT_TRUE(app.WriteProfileString("Login", "Hôte", "serveur:8080"));
        EXPECT_STREQ(app.GetProfileString("Login", "Hôte"), "serveur:8080");
        EXPECT_STREQ(app.GetProfileString("Login", "absent", "défaut"), "défaut");
        uint32_t raw = 0;
        EXPECT_EQ(qv_profile_get_dword_at("Software\\Sentrova\\QVUiTest", "FrameConfig", "Top", &raw), 0);
        EXPECT_EQ(raw, 12u);

        app.LoadStdProfileSettings(5);
        ASSERT_NE(app.m_pRecentFileList, nullptr);
        // Six names go into a list of five, newest first, so /a.xml falls off the end.
        for (const char *f : {"/a.xml", "/b.xml", "/c.xml", "/d.xml", "/e.xml", "/f.xml"}) app.AddToRecentFileList(f);
        // A name already in the list moves to the front instead of appearing twice: f, e, d, c, b
        // becomes c, f, e, d, b.
        app.AddToRecentFileList("/c.xml");
        const char *expect[] = {"/c.xml", "/f.xml", "/e.xml", "/d.xml", "/b.xml"};
        for (int i = 0; i < 5; ++i) EXPECT_STREQ((*app.m_pRecentFileList)[i], expect[i]);
        EXPECT_TRUE((*app.m_pRecentFileList)[5].IsEmpty());
    }
    TestApp again;  // a new run reads the same list back
    again.SetRegistryKey("Sentrova");
    again.LoadStdProfileSettings(5);
    EXPECT_STREQ((*again.m_pRecentFileList)[0], "/c.xml");
    EXPECT_STREQ((*again.m_pRecentFileList)[4], "/b.xml");
    EXPECT_STREQ(again.GetProfileString("Recent File List", "File2"), "/f.xml");
}

TEST(App, AcceleratorsTranslateKeysIntoCommands) {
    TestApp app;
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    dialog.ShowWindow(SW_SHOW);
    app.m_pMainWnd = &dialog;
    CWnd *edit = dialog.GetDlgItem(IDC_T_NAME);
    UiUserFocus(edit);
    // Ctrl+Shift+C matches the first table entry. Ctrl+C without Shift matches none, so the next
    // key must add no second command.
    UiUserKey(edit, 'C', MK_CONTROL | MK_SHIFT);
    UiUserKey(edit, 'C', MK_CONTROL);
    EXPECT_EQ(dialog.codes(32799), std::vector<UINT>{1});  // once, as an accelerator
    UiUserKey(edit, 'C');
    CString text;
    edit->GetWindowText(text);
    EXPECT_STREQ(text, "c");  // plain keys reach the control
    // The dialog was declared after app and is destroyed first, so the pointer is cleared while
    // both exist.
    app.m_pMainWnd = nullptr;
}

TEST(Events, ManualAndAutoResetWaits) {
    // The second argument selects manual reset: done and cancel stay set until reset, while once
    // is cleared by the wait it satisfies.
    CEvent done(FALSE, TRUE), cancel(FALSE, TRUE), once(FALSE, FALSE);
    CEvent *both[] = {&done, &cancel};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20), WAIT_TIMEOUT);
    std::thread setter([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel.SetEvent();
    });
    // The result carries the index of the event that was set, and cancel is at index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    setter.join();
    EXPECT_TRUE(cancel.IsSignaled());  // manual reset: stays set
    // With TRUE both events must be set together; cancel alone is not enough.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    done.SetEvent();
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_OBJECT_0);
    cancel.ResetEvent();
    EXPECT_FALSE(cancel.Lock(5));
    once.SetEvent();
    EXPECT_TRUE(once.Lock(0));
    EXPECT_FALSE(once.Lock(5));  // consumed
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
}

DWORD fakeTicks() { return 4294967290u; }

TEST(Ticks, InjectableMonotonicClock) {
    DWORD a = GetTickCount();
    Sleep(15);
    // Unsigned subtraction gives the right distance even if the counter wraps between the two
    // readings.
    EXPECT_GE(GetTickCount() - a, 14u);
    UiSetTickSource(fakeTicks);
    EXPECT_EQ(GetTickCount(), 4294967290u);
    UiSetTickSource(nullptr);
    EXPECT_LT(GetTickCount() - a, 100000u);
}

BOOL fakeCursor(POINT *point) {
    *point = POINT{-70000, 123};
    return TRUE;
}
BOOL noCursor(POINT *) { return FALSE; }

TEST(Cursor, InjectablePosition) {
    POINT real{};
    ASSERT_TRUE(GetCursorPos(&real));
    UiSetCursorSource(fakeCursor);
    POINT p{};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, -70000);
    EXPECT_EQ(p.y, 123);
    EXPECT_FALSE(GetCursorPos(nullptr));
    UiSetCursorSource(noCursor);
    EXPECT_FALSE(GetCursorPos(&p));
    UiSetCursorSource(nullptr);
    POINT again{};
    EXPECT_TRUE(GetCursorPos(&again));
    // Holds only if the real pointer does not move during the test.
    EXPECT_EQ(again.x, real.x);
    EXPECT_EQ(again.y, real.y);
}

TEST(Texts, StringOperationsAndLocaleFreeNumbers) {
    // The name is copied because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    CString f;
    f.Format("%.2f|%d|%s", 1.5, -7, "é");
    EXPECT_STREQ(f, "1.50|-7|é");
    std::setlocale(LC_NUMERIC, before.c_str());
    CString host = "myhost:80:8080";
    // The last colon is at index 9, so the part before it keeps its own colon.
    int colon = host.ReverseFind(':');
    EXPECT_STREQ(host.Left(colon), "myhost:80");
    EXPECT_STREQ(host.Mid(colon + 1), "8080");
    EXPECT_STREQ(host.Right(4), "8080");
    EXPECT_EQ(host.Find(':'), 6);
    EXPECT_EQ(host.Find("zz"), -1);
    CString padded = " \t nom \r\n";
    EXPECT_STREQ(padded.Trim(), "nom");
    EXPECT_EQ(CString("HÔTE").CompareNoCase("hÔte"), 0);
    CString r = "a-b-c";
    // Inserted dashes are not searched again, and the result counts the two matches.
    EXPECT_EQ(r.Replace("-", "--"), 2);
    EXPECT_STREQ(r, "a--b--c");
    EXPECT_STREQ(CString("abc").Mid(5), "");
    CString big;
    big.Format("%0600d", 1);
    EXPECT_EQ(big.GetLength(), 600);
}

TEST(Texts, TimesInLocalFields) {
    CTime t(1970, 1, 3, 2, 5, 0);
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.GetYear(), 1970);
    EXPECT_EQ(t.GetDay(), 3);
    EXPECT_EQ(t.GetHour(), 2);
    EXPECT_EQ(t.GetMinute(), 5);
    // The span is given as days, hours, minutes and seconds: 5400 + 5 = 5405 seconds, which moves
    // 02:05 to 03:35.
    CTime later = t + CTimeSpan(0, 1, 30, 5);
    EXPECT_EQ(later.GetHour(), 3);
    EXPECT_EQ(later.GetMinute(), 35);
    EXPECT_EQ((later - t).GetTotalSeconds(), 5405);
    // Month 13 gives an invalid time and does not roll over into the next year.
    EXPECT_FALSE(CTime(2020, 13, 1, 0, 0, 0).IsValid());
    EXPECT_EQ(CTime(2020, 13, 1, 0, 0, 0).GetHour(), -1);
}

}  // namespace
