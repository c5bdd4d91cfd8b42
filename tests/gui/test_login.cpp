// The way from the user to a connection: the server text of the login dialog, the recent hosts, the
// command line, the older DVR line's user database, a login the server refuses, and the small
// dialogs of this area (server properties, user login, DVR unit login, mail settings).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "AppHarness.h"
#include "Base64Decode.h"
#include "app/AppInternal.h"
#include "app/KestrunUserDirectory.h"
#include "app/LoginDlg.h"
#include "app/MailSettings.h"
#include "app/NetConnectDlg.h"
#include "app/RemoteLogin.h"
#include "runtime/QVProfile.h"

namespace {

using apptest::AppTest;
using apptest::ServerSetup;

// Follows a login from the typed text to the connection and to what the profile remembers of it,
// then runs the smaller dialogs by themselves. Modal dialogs block their caller, so a
// UiScriptedDialogs object has to exist before a call that opens one; its callback gets the dialog
// shown, works its controls and ends it. Results leave the callback through captured variables and
// are checked after the call returns. The Login fixture supplies a connected start and a known
// list of recent hosts. Refusals are checked for what stays unchanged as much as for the box they
// show.
struct SplitCase {
    const char *text;
    // When false, the host and port of the row are placeholders and are not compared; the outputs
    // must then keep the values they had before.
    bool accepted;
    const char *host;
    // For a text without a port this is 18081, the default that the splitting test passes in.
    int port;
};

// Split at the last colon (an IPv6 address in brackets); a port only of digits from 1 to 65535.
TEST(ServerText, SplitsIntoHostAndPort) {
    // The rows cover both port limits, 1 and 65535, and the ways to miss them. "a:b:9000" gives
    // host a:b and port 9000. After a closing bracket only a colon or the end may follow, so
    // "[::1]8080" is refused. Signs are refused even where the number would fit, as in "+80", and
    // 99999999999 is too large for a 32-bit integer.
    const SplitCase cases[] = {
        {"myhost:8080", true, "myhost", 8080},   {"myhost", true, "myhost", 18081},
        {"a:b:9000", true, "a:b", 9000},          {"[::1]:8080", true, "::1", 8080},
        {"[fe80::2]", true, "fe80::2", 18081},    {"10.0.0.5:1", true, "10.0.0.5", 1},
        {"h:65535", true, "h", 65535},            {"myhost:", false, "", 0},
        {"myhost:abc", false, "", 0},             {"myhost:70000", false, "", 0},
        {"myhost:8080x", false, "", 0},           {"myhost:0", false, "", 0},
        {"myhost:-1", false, "", 0},              {"myhost:+80", false, "", 0},
        {"myhost:99999999999", false, "", 0},     {":8080", false, "", 0},
        {"", false, "", 0},                       {"[::1", false, "", 0},
        {"[::1]8080", false, "", 0},              {"[]:80", false, "", 0},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Values that no row produces. They reveal a refused text that still wrote one of the
        // outputs, for example the host of "myhost:70000" before its port was found too large.
        CString host = "unchanged";
        int port = -7;
        EXPECT_EQ(qv_app_split_host_port(c.text, 18081, &host, &port), c.accepted);
        EXPECT_STREQ(host, c.accepted ? c.host : "unchanged");
        EXPECT_EQ(port, c.accepted ? c.port : -7);
    }
}

class Login : public AppTest {
protected:
    // A load from the test server, so that a refused login shows it disconnects nothing.
    void connected() {
        // The window connects by itself once the answers are in place. The ASSERT lines leave only
        // this helper when they fail, and the failure is still recorded for the test.
        route_load(ServerSetup{});
        open_window();
        ASSERT_TRUE(wait_loads(1));
        pump_for(50);
        ASSERT_TRUE(app->IsConnected());
        // Drops earlier boxes, so that the tests count only those of the login they try.
        boxes->Clear();
    }
    // Replaces the remembered hosts by the given ones, first entry most recent. Each update puts
    // its host at the front, so they are added from the back: for {"f", "e"} first e and then f,
    // which leaves f on top.
    void set_recent_hosts(std::vector<const char *> hosts) {
        for (int i = 0; i < 5; ++i) {
            CString name;
            name.Format("RemoteHost%d", i);
            qv_profile_delete_value_at("Software\\Sentrova", "Configuration", name);
        }
        // The application holds the list in m_strRecentHosts. It is read again after the deletion,
        // so that the updates start from an empty list and not from the former hosts.
        app->GetHostsFromRegistry();
        for (auto it = hosts.rbegin(); it != hosts.rend(); ++it) app->UpdateHostsInRegistry(*it);
    }
    // Reads the profile anew each time, so the result is what was stored and not just what the
    // application still had in memory.
    std::vector<std::string> recent() {
        app->GetHostsFromRegistry();
        std::vector<std::string> hosts;
        for (const CString &host : app->m_strRecentHosts) hosts.emplace_back(host.GetString());
        return hosts;
    }
};

class LoginText : public Login, public ::testing::WithParamInterface<SplitCase> {};

// A text that names no usable server is refused with a box naming it as typed, and the dialog comes
// again: nothing is disconnected or remembered. A usable one is remembered as typed.
TEST_P(LoginText, RefusedTextsChangeNothingAndReopenTheDialog) {
    const SplitCase &c = GetParam();
    connected();
    set_recent_hosts({"previous:9000"});
    const std::vector<std::string> before = recent();
    // Taken before the login, to show later that a refused text left the connection's status text
    // alone.
    const CString pane = main->GetStatusText(1);
    int shown = 0;
    std::string offeredAgain;
    UiScriptedDialogs login([&](CDialog &dialog) {
        // The first showing types the text and presses OK. A second showing, which only a refused
        // text brings, notes the offered host and cancels; without the cancel the dialog would
        // keep coming back.
        if (++shown == 1) {
            dialog.SetDlgItemText(IDC_REMOTE_HOST, c.text);
            dialog.SetDlgItemText(IDC_REMOTE_USER, "admin");
            dialog.SetDlgItemText(IDC_REMOTE_PASSWORD, "pw");
            dialog.SendMessage(WM_COMMAND, IDOK, 0);
            return;
        }
        CString text;
        dialog.GetDlgItemText(IDC_REMOTE_HOST, text);
        offeredAgain = text.GetString();
        dialog.EndDialog(IDCANCEL);
    });
    app->OnConnectRemote();
    if (c.accepted) {
        EXPECT_EQ(shown, 1);
        EXPECT_STREQ(app->m_strHost, c.host);
        EXPECT_EQ(app->m_nPort, c.port);
        // The text is remembered without the default port added: "myhost" stays "myhost", although
        // the port in use is 18081.
        EXPECT_EQ(recent()[0], c.text);
        // The accepted hosts are not the test server, so the attempt just started is ended here
        // and not left to run into the teardown.
        app->Disconnect();
        return;
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(offeredAgain, c.text);
    ASSERT_EQ(box_texts().size(), 1u);
    // The quotes belong to the searched text: the box has to name exactly what was typed.
    EXPECT_NE(box_texts()[0].find(std::string("\"") + c.text + "\""), std::string::npos) << box_texts()[0];
    // The mask separates the icon from the button bits held in the same value.
    EXPECT_EQ(boxes->Calls()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(app->IsConnected());
    EXPECT_FALSE(main->GetPage(QV_PAGE_VIDEO_SETUP)->IsLocked());
    EXPECT_EQ(recent(), before);
    // A change of the status text could still be waiting as a message, so the queue gets a moment
    // before the comparison.
    pump_for(30);
    EXPECT_STREQ(main->GetStatusText(1), pane);
    EXPECT_STREQ(app->m_strHost, "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(Texts, LoginText,
                         ::testing::Values(SplitCase{"myhost:8080", true, "myhost", 8080},
                                           SplitCase{"myhost", true, "myhost", 18081},
                                           SplitCase{"a:b:9000", true, "a:b", 9000},
                                           SplitCase{"[::1]:8080", true, "::1", 8080},
                                           SplitCase{"myhost:", false, "", 0},
                                           SplitCase{"myhost:abc", false, "", 0},
                                           SplitCase{"myhost:70000", false, "", 0}),
                         [](const ::testing::TestParamInfo<SplitCase> &info) {
                             // The texts hold colons and brackets, which a test name may not
                             // contain, so the cases are named by position: text0, text1 and so
                             // on.
                             return "text" + std::to_string(info.index);
                         });

TEST_F(Login, CancelKeepsTheConnection) {
    connected();
    set_recent_hosts({"previous:9000"});
    UiScriptedDialogs cancel([](CDialog &dialog) {
        // Changed before the cancel, so that a dialog which hands over its fields in spite of it
        // would be noticed in the host or in the recent list.
        dialog.SetDlgItemText(IDC_REMOTE_HOST, "elsewhere:1234");
        dialog.EndDialog(IDCANCEL);
    });
    app->OnConnectRemote();
    EXPECT_TRUE(app->IsConnected());
    EXPECT_STREQ(app->m_strHost, "127.0.0.1");
    EXPECT_EQ(recent()[0], "previous:9000");
    EXPECT_FALSE(main->GetPage(QV_PAGE_VIDEO_SETUP)->IsLocked());
}

// The combo offers the recent hosts up to the first gap, at most five, the most recent chosen; a
// server named on the command line comes first.
TEST_F(Login, OffersTheRecentHosts) {
    open_window(false);
    struct Offer {
        std::vector<std::string> listed;
        std::string text;
        // A combo box without a selection reports -1, so -2 can only mean that the callback did
        // not run.
        int selected = -2;
    } offer;
    auto record = [&](CDialog &dialog) {
        auto *combo = static_cast<CComboBox *>(dialog.GetDlgItem(IDC_REMOTE_HOST));
        // The same callback serves three dialogs; without this the lists would add up.
        offer.listed.clear();
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            offer.listed.emplace_back(text.GetString());
        }
        offer.selected = combo->GetCurSel();
        CString text;
        dialog.GetDlgItemText(IDC_REMOTE_HOST, text);
        offer.text = text.GetString();
        dialog.EndDialog(IDCANCEL);
    };
    UiScriptedDialogs login(record);

    // Six hosts for five places: a is added first, so it is the one pushed out when f arrives.
    set_recent_hosts({"f", "e", "d", "c", "b", "a"});
    app->OnConnectRemote();
    EXPECT_EQ(offer.listed, (std::vector<std::string>{"f", "e", "d", "c", "b"}));
    EXPECT_EQ(offer.selected, 0);
    EXPECT_EQ(offer.text, "f");

    // Leaves f, e, a gap, c and b in the profile. The offer has to end at the gap, although two
    // more hosts are stored behind it.
    qv_profile_delete_value_at("Software\\Sentrova", "Configuration", "RemoteHost2");
    app->OnConnectRemote();
    EXPECT_EQ(offer.listed, (std::vector<std::string>{"f", "e"}));

    // Fills the text field only: the list of recent hosts stays the same f and e.
    app->m_strInitialHost = "from-command-line:7000";
    app->OnConnectRemote();
    EXPECT_EQ(offer.text, "from-command-line:7000");
    EXPECT_EQ(offer.listed, (std::vector<std::string>{"f", "e"}));
}

// Host, user and password all given: no dialog; any of them missing: the dialog, with the
// remembered user when the command line named none.
TEST_F(Login, FullCommandLineConnectsAtOnce) {
    route_load(ServerSetup{});
    // Stored now but expected only at the end: it must not replace a user that the command line
    // has named.
    app->UpdateUsernameInRegistry("operator");
    int shown = 0;
    std::string user;
    open_window();
    UiScriptedDialogs login([&](CDialog &dialog) {
        ++shown;
        CString text;
        dialog.GetDlgItemText(IDC_REMOTE_USER, text);
        user = text.GetString();
        dialog.EndDialog(IDCANCEL);
    });
    ASSERT_TRUE(wait_loads(1));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(server.requestCount("/userPermissions.xml"), 1u);

    // The connection is ended first, so that each of the following calls starts without one.
    app->Disconnect();
    app->m_strPassword.Empty();
    app->InitialConnectRemote();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(user, "u");  // the command line's user wins
    // The opposite gap: a password without a user also brings up the dialog, this time with the
    // remembered name.
    app->m_strUser.Empty();
    app->m_strPassword = "p";
    app->InitialConnectRemote();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(user, "operator");
}

// A user directory that knows the user connects with the user and password it gives; the log names
// both users and neither password.
class KnownUsers : public CKestrunUserDirectory {
public:
    // Accepts whatever it is asked and replaces both login values through the reference
    // parameters; 0 reports success. The arguments go into a flag that the test checks afterwards.
    int ValidateUser(int selector, int option, CString &user, CString &password, const char *host, const char *first,
                     const char *second) override {
        // The host has to arrive without its port, though the dialog was given address and port in
        // one text. The last two arguments must be empty strings.
        asked = selector == 5 && option == 2 && std::string(host) == "127.0.0.1" && *first == '\0' && *second == '\0';
        user = "u2";
        password = "p2";
        return 0;
    }
    bool IsInstalled() const override { return true; }
    bool asked = false;
};

TEST_F(Login, UserDirectoryMayGiveAnotherLogin) {
    route_load(ServerSetup{});
    open_window(false);
    KnownUsers directory;
    // The directory is a local object, so the former one is kept and put back before this one goes
    // out of scope.
    CKestrunUserDirectory *before = qv_kestrun_set_user_directory(&directory);
    UiScriptedDialogs login([&](CDialog &dialog) {
        // The test server's port is known only at run time, so the text is put together here.
        dialog.SetDlgItemText(IDC_REMOTE_HOST, ("127.0.0.1:" + std::to_string(server.port())).c_str());
        dialog.SetDlgItemText(IDC_REMOTE_USER, "u1");
        dialog.SetDlgItemText(IDC_REMOTE_PASSWORD, "secret-p1");
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    app->OnConnectRemote();
    qv_kestrun_set_user_directory(before);
    ASSERT_TRUE(wait_loads(1));
    EXPECT_TRUE(directory.asked);
    auto requests = server.requests("/userPermissions.xml");
    ASSERT_FALSE(requests.empty());
    std::string authorization = requests[0].header("Authorization");
    // rfind with position 0 tests for a prefix. Basic authorization carries user:password in
    // Base64 after the word and one space, which are the six characters skipped below.
    ASSERT_EQ(authorization.rfind("Basic ", 0), 0u) << authorization;
    std::string decoded;
    ASSERT_TRUE(test_base64_decode(authorization.substr(6), &decoded));
    EXPECT_EQ(decoded, "u2:p2");
    EXPECT_TRUE(log->contains("User 'u1' was successfully validated in Kestrun database. Logging in as Kestrun user 'u2'."));
    // Neither password may appear in any line, whether the typed one or the one the directory
    // supplied.
    for (const std::string &line : log->lines()) {
        EXPECT_EQ(line.find("p2"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret-p1"), std::string::npos) << line;
    }
    // The directory that is not installed leaves the login as typed.
    CString user = "u1", password = "p1";
    // By now the former directory is back in place. The result is 0 in this case too, so only the
    // unchanged strings show that the login was left alone.
    EXPECT_EQ(qv_kestrun_user_auth(5, 2, "h", "", "", user, password), 0);
    EXPECT_STREQ(user, "u1");
    EXPECT_STREQ(password, "p1");
}

// A 401 on the permissions ends like a refused user: the error box, disconnected, pages locked, and
// the login offered again with server and user but no password; the next connect asks the permissions
// first.
TEST_F(Login, RefusedLoginOffersTheLoginAgain) {
    route_load(ServerSetup{});
    // Replaces the permission answer that route_load installed, so the very first step of the
    // chain is refused.
    server.route("/userPermissions.xml", qvtest::HttpReply::xml("<commandStatus code=\"401\"/>", 401, "Unauthorized"));
    struct Offer {
        int count = 0;
        std::string host, user, password;
    } offer;
    // Notes what the dialog offers and cancels it, so that no second attempt follows and the count
    // stays at 1.
    UiScriptedDialogs login([&](CDialog &dialog) {
        ++offer.count;
        CString text;
        dialog.GetDlgItemText(IDC_REMOTE_HOST, text);
        offer.host = text.GetString();
        dialog.GetDlgItemText(IDC_REMOTE_USER, text);
        offer.user = text.GetString();
        dialog.GetDlgItemText(IDC_REMOTE_PASSWORD, text);
        offer.password = text.GetString();
        dialog.EndDialog(IDCANCEL);
    });
    open_window();
    // The dialog comes out of the message loop once the answer has arrived, so messages have to be
    // pumped until it has been seen.
    ASSERT_TRUE(pump_until([&] { return offer.count == 1; }));
    pump_for(50);
    // Host and port are offered joined again, in the form that the dialog accepts as input.
    EXPECT_EQ(offer.host, "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(offer.user, "u");
    EXPECT_EQ(offer.password, "");
    ASSERT_EQ(boxes_with(catalogue("KTRSE0002")), 1u);
    EXPECT_EQ(boxes->Calls()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(app->IsConnected());
    EXPECT_EQ(app->m_pClient.load(), nullptr);
    EXPECT_STREQ(main->GetStatusText(1), catalogue("KTRGU0080").c_str());
    EXPECT_TRUE(main->GetPage(QV_PAGE_VIDEO_SETUP)->IsLocked());
    EXPECT_FALSE(main->IsFileMenuEnabled());  // no refresh from the menu
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 0u);

    // A refresh (a page's button) asks who the user is first.
    server.route("/userPermissions.xml", qvtest::HttpReply::xml(apptest::permissions_xml({"READ_CONFIG"})));
    // Forgets the requests of the refused attempt, so that the order checked below belongs to the
    // refresh alone.
    server.clearLog();
    // The cancelled dialog supplied no password, so one is set here before the refresh.
    app->m_strPassword = "p";
    app->RefreshConfiguration();
    ASSERT_TRUE(wait_loads(1));
    std::vector<std::string> paths;
    // Requests for the authentication types are left out, so that only the order of the load's own
    // steps is compared.
    for (const auto &request : server.requests())
        if (request.path != "/getAuthTypes.xml") paths.push_back(request.path);
    // Guards the two indexed reads that follow.
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/userPermissions.xml");
    EXPECT_EQ(paths[1], "/getServerInfo.xml");
    EXPECT_TRUE(app->IsConnected());
    EXPECT_FALSE(app->CanWriteConfiguration());  // read only: admitted
}

TEST_F(Login, UserWithoutRightsIsRefusedAndOfferedTheLoginAgain) {
    ServerSetup setup;
    // The server answers this request normally, so the refusal comes from the rights it lists. It
    // has to end with the same box and status text as a 401.
    setup.permissions = {"LIVE_VIEW"};
    route_load(setup);
    int offered = 0;
    UiScriptedDialogs login([&](CDialog &dialog) {
        ++offered;
        dialog.EndDialog(IDCANCEL);
    });
    open_window();
    ASSERT_TRUE(pump_until([&] { return offered == 1; }));
    EXPECT_EQ(boxes_with(catalogue("KTRSE0002")), 1u);
    EXPECT_FALSE(app->IsConnected());
    pump_for(50);
    EXPECT_STREQ(main->GetStatusText(1), catalogue("KTRGU0080").c_str());
}

// ---- the small dialogs ----

TEST_F(Login, ServerPropertiesDialog) {
    open_window(false);
    struct Seen {
        // The name starts as shown and the password as unmasked, the opposite of what the first
        // dialog must report, so a script that never ran would fail those checks.
        bool nameShown = true, hostEnabled = false, passwordMasked = false;
    } seen;
    CNetConnectDlg dialog(main);
    dialog.m_strHost = "dvr.local";
    dialog.m_nPort = 8000;
    dialog.m_bLockHost = true;
    // One text with a letter, one number above 65535 and one usable port: two boxes are expected,
    // and then the dialog closes.
    std::vector<std::string> portTexts = {"80x", "70000", "8081"};
    // Kept outside the callback to be read after DoModal. It reaches 3 only if the first two texts
    // left the dialog open; had "80x" been taken, it would stop at 1.
    size_t attempt = 0;
    UiScriptedDialogs script([&](CDialog &shown) {
        // With "or", a single visible control is enough to report the name as shown, so the
        // expected false means that field and label are both hidden. The second script uses "and",
        // because there both must be visible.
        seen.nameShown = shown.GetDlgItem(IDC_NET_NAME)->IsWindowVisible() ||
                         shown.GetDlgItem(IDC_NET_NAME_LABEL)->IsWindowVisible();
        seen.hostEnabled = shown.GetDlgItem(IDC_NET_HOST)->IsWindowEnabled();
        seen.passwordMasked = (shown.GetDlgItem(IDC_NET_PASSWORD)->GetStyle() & ES_PASSWORD) != 0;
        shown.SetDlgItemText(IDC_NET_USER, "admin");
        shown.SetDlgItemText(IDC_NET_PASSWORD, "pw");
        // A port text that is no port number keeps the dialog open.
        for (attempt = 0; attempt < portTexts.size() && !shown.IsEnded(); ++attempt) {
            shown.SetDlgItemText(IDC_NET_PORT, portTexts[attempt].c_str());
            shown.SendMessage(WM_COMMAND, IDOK, 0);
        }
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(attempt, 3u);
    EXPECT_EQ(box_texts().size(), 2u);
    EXPECT_EQ(dialog.m_nPort, 8081);
    EXPECT_STREQ(dialog.m_strHost, "dvr.local");
    EXPECT_STREQ(dialog.m_strUser, "admin");
    EXPECT_FALSE(seen.nameShown);
    EXPECT_FALSE(seen.hostEnabled);
    EXPECT_TRUE(seen.passwordMasked);

    CNetConnectDlg named(main);
    named.m_bShowName = true;
    UiScriptedDialogs nameScript([&](CDialog &shown) {
        seen.nameShown = shown.GetDlgItem(IDC_NET_NAME)->IsWindowVisible() &&
                         shown.GetDlgItem(IDC_NET_NAME_LABEL)->IsWindowVisible();
        seen.hostEnabled = shown.GetDlgItem(IDC_NET_HOST)->IsWindowEnabled();
        shown.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(named.DoModal(), IDCANCEL);
    EXPECT_TRUE(seen.nameShown);
    // This dialog did not set m_bLockHost, so its host field can be edited, unlike that of the
    // first.
    EXPECT_TRUE(seen.hostEnabled);
}

TEST_F(Login, UserLoginAndUnitLoginDialogs) {
    open_window(false);
    struct Seen {
        std::string ok;
        bool applyShown = false;
        std::string user;
        bool passwordFocused = false;
    } seen;
    // One script serves both kinds of dialog and tells them apart by their controls. The values in
    // seen are those of the dialog shown last, so they are checked after each DoModal.
    UiScriptedDialogs script([&](CDialog &shown) {
        CString text;
        shown.GetDlgItemText(IDOK, text);
        seen.ok = text.GetString();
        // The unit login has no such button, so the pointer is tested before use and applyShown
        // keeps its former value there.
        if (CWnd *apply = shown.GetDlgItem(IDC_LOGIN_APPLY_ALL)) seen.applyShown = apply->IsWindowVisible();
        if (shown.GetDlgItem(IDC_LOGIN_USER) != nullptr && shown.GetDlgItem(IDC_LOGIN_APPLY_ALL) != nullptr) {
            // A pasted user text of two lines keeps its first; the password field is next.
            UiUserType(shown.GetDlgItem(IDC_LOGIN_USER), "operator\nsecret");
            shown.GetDlgItemText(IDC_LOGIN_USER, text);
            seen.user = text.GetString();
            seen.passwordFocused = CWnd::GetFocus() == shown.GetDlgItem(IDC_LOGIN_PASSWORD);
        } else {
            UiPumpFor(30);  // the window takes the focus it was given once it is active
            seen.passwordFocused = CWnd::GetFocus() == shown.GetDlgItem(IDC_DORRAN_PASSWORD);
        }
        shown.EndDialog(IDCANCEL);
    });
    // The two flags are tried both on and both off: on gives the OK button another text and shows
    // the button that applies to all, off hides that button.
    CLoginDlg login(main, true, true);
    login.DoModal();
    EXPECT_EQ(seen.ok, catalogue("KTRGU008f"));
    EXPECT_TRUE(seen.applyShown);
    EXPECT_EQ(seen.user, "operator");
    EXPECT_TRUE(seen.passwordFocused);
    CLoginDlg plain(main, false, false);
    plain.DoModal();
    EXPECT_EQ(seen.ok, catalogue("KTRGU0090"));
    EXPECT_FALSE(seen.applyShown);

    CDorranLogin unit(main);
    // The first recent address has to become the dialog's address even though the script cancels.
    // With the user given as well, the password is the field left to fill, so it has the focus.
    unit.m_strRecentAddresses[0] = "10.1.1.7";
    unit.m_strUser = "admin";
    unit.DoModal();
    EXPECT_TRUE(seen.passwordFocused);
    EXPECT_STREQ(unit.m_strAddress, "10.1.1.7");
}

// The mail settings' test button: a mail of ten seconds' patience; its failure text, or "Email sent".
TEST_F(Login, MailSettingsTestReportsTheMailsFailure) {
    open_window(false);
    qvtest::TestServer closed;  // a port nobody answers SMTP on once refused
    // The object stays alive for the whole test and so does its port number, while connections to
    // it are refused.
    closed.refuseConnections(true);
    CMailSettings dialog(main);
    UiScriptedDialogs script([&](CDialog &shown) {
        shown.SetDlgItemText(IDC_MAIL_HOST, ("127.0.0.1:" + std::to_string(closed.port())).c_str());
        shown.SetDlgItemText(IDC_MAIL_FROM, "outil@site.example");
        shown.SetDlgItemText(IDC_MAIL_TO, "garde@site.example");
        // The click runs the whole attempt, including its box, before the dialog is ended on the
        // next line.
        UiUserClick(shown.GetDlgItem(IDC_MAIL_TEST));
        shown.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    ASSERT_EQ(box_texts().size(), 1u);
    // KTRGU0078 is the text for a mail that was sent, as the test with the accepting server shows.
    // Here some other text, and not an empty one, has to appear.
    EXPECT_NE(box_texts()[0], catalogue("KTRGU0078"));
    EXPECT_FALSE(box_texts()[0].empty());
    // The command of the application shows its box only.
    boxes->Clear();
    app->OnFileEmailsettings();
    EXPECT_EQ(box_texts(), std::vector<std::string>{catalogue("KTRGU0075")});
}

// One SMTP conversation on a loopback port that accepts whatever it is sent; what came in afterwards.
class AcceptingSmtp {
public:
    // The port is left at 0, so the system picks a free one, and getsockname tells which.
    // Listening starts before the constructor returns, so a client may connect as soon as it knows
    // port(), even if the thread has not yet reached accept.
    AcceptingSmtp() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        // Started last, when the listener is ready and all members exist, because serve() uses
        // both listener_ and received_.
        thread_ = std::thread([this] { serve(); });
    }
    ~AcceptingSmtp() {
        // The thread is joined before the listener is closed, as it may still be waiting on it. If
        // no client came, this lasts until the ten seconds of poll are over.
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // Everything the client wrote (after the conversation ended).
    std::string received() {
        // The join is what allows received_ to be read without a lock: its only writer has ended.
        // A later call finds nothing to join and returns the same text.
        if (thread_.joinable()) thread_.join();
        return received_;
    }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        // The limited wait lets the thread end when nobody connects; a bare accept could block the
        // join for good.
        if (poll(&waiting, 1, 10000) <= 0) return;
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // The negation and the cast discard the result of write without a compiler warning. A
        // client that has gone is noticed at the next read.
        auto say = [fd](const char *text) { (void)!write(fd, text, strlen(text)); };
        // In SMTP the server speaks first; the client waits for this greeting before it sends a
        // command.
        say("220 test ready\r\n");
        std::string pending;
        bool inData = false;
        char buffer[4096];
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, 10000) <= 0) break;
            ssize_t count = read(fd, buffer, sizeof buffer);
            if (count <= 0) break;
            // received_ keeps everything for the test, while pending holds only what has not yet
            // been split into lines.
            received_.append(buffer, static_cast<size_t>(count));
            pending.append(buffer, static_cast<size_t>(count));
            size_t end;
            bool quit = false;
            // A read can bring half a line or several at once. "QUIT\r\nab" gives the line QUIT
            // and leaves "ab" in pending until more arrives.
            while (!quit && (end = pending.find("\r\n")) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (inData) {
                    // Lines of the mail itself get no reply. A line with a single dot ends it, and
                    // only then is the mail acknowledged and the next line read as a command
                    // again.
                    if (line == ".") inData = false, say("250 queued\r\n");
                } else if (line.rfind("DATA", 0) == 0) {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line.rfind("QUIT", 0) == 0) {
                    say("221 bye\r\n");
                    // Ends the inner loop at once, so lines sent behind QUIT are not answered; the
                    // check after that loop then closes the conversation.
                    quit = true;
                } else {
                    // The remaining commands, such as the greeting, the sender and the recipient,
                    // are all accepted without a look at their content.
                    say("250 ok\r\n");
                }
            }
            if (quit) break;
        }
        close(fd);
    }
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string received_;
};

TEST_F(Login, MailSettingsTestSendsTheTestMail) {
    open_window(false);
    // Has to be listening before the dialog is scripted, because its port goes into the host
    // field.
    AcceptingSmtp smtp;
    CMailSettings dialog(main);
    UiScriptedDialogs script([&](CDialog &shown) {
        shown.SetDlgItemText(IDC_MAIL_HOST, ("127.0.0.1:" + std::to_string(smtp.port())).c_str());
        shown.SetDlgItemText(IDC_MAIL_FROM, "outil@site.example");
        shown.SetDlgItemText(IDC_MAIL_TO, "garde@site.example");
        UiUserClick(shown.GetDlgItem(IDC_MAIL_TEST));
        shown.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    EXPECT_EQ(box_texts(), std::vector<std::string>{catalogue("KTRGU0078")});
    // Waits for the conversation to end, so it comes after DoModal, when the click has already
    // sent the mail.
    const std::string mail = smtp.received();
    EXPECT_NE(mail.find("RCPT TO:<garde@site.example>"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: " + catalogue("KTRGU0076")), std::string::npos) << mail;
    EXPECT_NE(mail.find(catalogue_prefix("KTRGU0077")), std::string::npos) << mail;
}

}  // namespace
