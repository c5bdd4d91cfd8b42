// The application object: construction, start-up, the command line, the login data in the profile
// store, the documents and programs the desktop opens for us, shut-down, forwarding to the main window, accessors and page coordination.
#include "app/QVConfigApp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppInternal.h"
#include "app/CameraGroupDlg.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/KelvaraDlg.h"
#include "app/MailSettings.h"
#include "app/QVConfigIds.h"
#include "app/SystemSetupDlg.h"
#include "app/UtfHelper.h"
#include "app/VideoSetupDlg.h"
#include "config/Config.h"
#include "config/ConfigChange.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/JpegIO.h"
#include "domain/ObjectClass.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorLogger.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVProfile.h"
#include "runtime/QVtime.h"
#include "scene/SettingDlg.h"
#include "server/QVXmlClientParse.h"

namespace {

// Carries the application object from start-up to exit and ties the pages, the main window and the
// request threads together. InitInstance reads the arguments, opens the log, creates the records
// and runs the main window as one modal dialog; CloseApp and the destructor stop the client before
// they free the records. Texts and commands from worker threads reach the window only while
// m_bDlgShown is set and m_pMainDlg is not null. LockSettings locks the pages, and ReleaseSettings
// unlocks them, ends the loading and sending states and decides whether a refresh or the closing
// of the program follows.
constexpr const char *kProfileRoot = "Software\\Sentrova";
constexpr const char *kProfileKey = "Configuration";
constexpr const char *kLaunchKey = "Halden";
constexpr uint32_t kProfileValueSize = 300;

// Accelerators: Ctrl+Shift+C opens the zone colours; Alt+L is handled by nobody.
const UiAccelTable kAccelerators{{{FVIRTKEY | FCONTROL | FSHIFT, 'C', ID_ZONE_COLORS},
                                  {FVIRTKEY | FALT, 'L', ID_UNUSED_ACCELERATOR}}};

// Reads a string value of a key under our root (leaving the current root alone).
bool read_profile_value(const char *key, const char *name, CString *value) {
    char buffer[kProfileValueSize] = {};
    // The size is handed over by address and has to start as the full capacity of the buffer.
    uint32_t size = sizeof(buffer);
    // On failure the caller's text stays untouched; GetUsernameFromRegistry relies on this to keep
    // the user it already has.
    if (qv_profile_get_string_at(kProfileRoot, key, name, QV_PROFILE_TYPE_STRING_DEFAULT, buffer, &size) != 0)
        return false;
    *value = buffer;
    return true;
}

bool read_login_value(const char *name, CString *value) { return read_profile_value(kProfileKey, name, value); }

bool write_login_value(const char *name, const char *value) {
    return qv_profile_write_string_at(kProfileRoot, kProfileKey, name, QV_REG_SZ, value) == 0;
}

// The main window goes down to its icon, then the desktop opens the file; 0 or the failure's code.
int minimise_and_open(CKelvaraDlg *main, const CString &path) {
    // A window that is null or not created yet is skipped, and the file is opened all the same.
    if (main != nullptr && main->IsWindow()) main->ShowWindow(SW_MINIMIZE);
    return UiOpenFile(path);
}

// The first line of standard input, without its line end.
CString read_password_line() {
    std::string line;
    // An int, not a char: EOF must stay distinct from the byte 0xFF, which could otherwise end the
    // password early.
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    // Input with Windows line ends leaves a carriage return behind: "abc\r\n" arrives here as
    // "abc\r" and becomes "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return CString(line);
}

// The host and port of the command line's server text; a text that names no usable port stays the host,
// as it was given.
void split_host_port(const CString &text, CString *host, int *port) {
    // The current port goes in by value as the default, so a server text without a port leaves
    // *port as it was.
    if (qv_app_split_host_port(text, *port, host, port)) return;
    qv_log(QV_LOG_WARNING, "Server \"%s\" of the command line: no port number from 1 to 65535 after its colon",
           text.GetString());
    *host = text;
}

}  // namespace

bool qv_app_read_port(const char *text, int *port) {
    if (text == nullptr || *text == '\0') return false;
    // The digits are checked before the conversion, so a sign, a blank or trailing text such as
    // "+80" or "80x" is refused. The range check below then turns away 0 and 70000.
    for (const char *c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    return qv_read_int_in_range(text, 1, 65535, port);
}

// Splits "name", "name:port", "[address]" and "[address]:port". The outputs are written only on
// success, so a caller can keep its earlier values when false comes back. Without a port in the
// text, defaultPort is returned unchecked.
bool qv_app_split_host_port(const char *text, int defaultPort, CString *host, int *port) {
    if (text == nullptr || host == nullptr || port == nullptr) return false;
    CString whole(text);
    CString name = whole;
    CString portText;
    bool withPort = false;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:8080"
    // has its bracket at index 4, giving the name "::1", the rest ":8080" and the port text
    // "8080".
    if (whole.GetLength() > 0 && whole[0] == '[') {
        int close = whole.Find(']');
        if (close < 0) return false;
        name = whole.Mid(1, close - 1);
        CString rest = whole.Mid(close + 1);
        if (!rest.IsEmpty()) {
            // Only a colon may follow the closing bracket; "[::1]8080" is refused.
            if (rest[0] != ':') return false;
            portText = rest.Mid(1);
            withPort = true;
        }
    } else {
        // Without brackets the last colon separates the port, as in "server:9000", which gives
        // "server" and "9000".
        int colon = whole.ReverseFind(':');
        if (colon >= 0) {
            name = whole.Left(colon);
            portText = whole.Mid(colon + 1);
            withPort = true;
        }
    }
    int value = defaultPort;
    // withPort is kept apart from portText so that "server:" fails for its empty port and does not
    // quietly take the default. An empty name fails too, as in ":9000".
    if (name.IsEmpty() || (withPort && !qv_app_read_port(portText, &value))) return false;
    *host = name;
    *port = value;
    return true;
}

// ---- command line ----

void CConfigCommandLineInfo::ParseParam(const char *param, BOOL flag, BOOL last) {
    (void)last;
    // "-" alone, after /password, asks for standard input.
    if (flag && *param == '\0' && m_strLastFlag.CompareNoCase("password") == 0) {
        // The lone dash comes in as a flag with an empty name. It is turned back into the value
        // "-", which HandleParameters recognises as the request to read standard input.
        flag = FALSE;
        param = "-";
    }
    // A flag only stores its name and waits for the next argument. In "/server /user bob" the
    // second flag replaces the first, so the server stays empty and the user becomes "bob".
    if (flag) {
        m_strLastFlag = param;
        return;
    }
    if (m_strLastFlag.CompareNoCase("server") == 0)
        m_strServer = param;
    else if (m_strLastFlag.CompareNoCase("user") == 0)
        m_strUser = param;
    else if (m_strLastFlag.CompareNoCase("password") == 0)
        m_strPassword = param;
    else if (m_strLastFlag.CompareNoCase("port") == 0 && !qv_app_read_port(param, &m_nPort)) {
        // Only a port number counts; anything else keeps the default.
        qv_log(QV_LOG_WARNING, "Port \"%s\" of the command line ignored: not a number from 1 to 65535", param);
        // Zero means no port given: HandleParameters takes m_nPort only when it is above 0.
        m_nPort = 0;
    }
    // Each flag takes one value. After "/user a b" the "b" finds no flag name, matches no branch
    // and is dropped.
    m_strLastFlag.Empty();
}

// ---- construction ----

CKelvaraApp::CKelvaraApp() : CWinApp(nullptr) {
    m_errorLogger = QV_ErrorLogger{};
    // A count of 1 makes the semaphore a lock with one holder at a time; EnterVideoAccess and
    // LeaveVideoAccess take and return it.
    qv_semaphore_init(&m_videoAccessLock, 1, "videoAccessLock");
    qv_image_init_real(&m_inputImage, nullptr, 0, nullptr, 1);
    m_tamperMeasure = QV_CameraTamperMeasure{};
    qv_time_init(&m_tamperMeasure.time);
    m_tamperMeasure.blurLevel = m_tamperMeasure.blindedLevel = m_tamperMeasure.sceneChangeLevel = -1;
    MapCommand(ID_FILE_EMAILSETTINGS, &CKelvaraApp::OnFileEmailsettings);
    MapCommand(ID_FILE_CONNECT_REMOTE, &CKelvaraApp::OnConnectRemote);
    MapCommand(ID_FILE_USER_CONFIG, &CKelvaraApp::OnUserConfig);
    MapCommand(ID_HELP_ADMIN_GUIDE, &CKelvaraApp::OnAdminGuide);
    MapCommand(ID_HELP_OPERATOR_GUIDE, &CKelvaraApp::OnOperatorGuide);
    MapCommand(ID_HELP_ADDENDUM, &CKelvaraApp::OnAddendum);
    MapCommand(ID_HELP_REPORTS, &CKelvaraApp::OnReports);
}

// The mail settings are not kept by this program.
void CKelvaraApp::OnFileEmailsettings() {
    CMailSettings dialog(m_pMainDlg.load());
    AfxMessageBox(qv_app_message("KTRGU0075"));
}

CKelvaraApp::~CKelvaraApp() {
    // The client goes first, because its request threads use the records, the semaphore and the
    // pictures released below.
    StopClient();
    DiscardPendingConfiguration();
    if (m_pConfig != nullptr) qv_config_finish(&m_pConfig);
    if (m_pSystemConfig != nullptr) qv_system_config_finish(&m_pSystemConfig);
    if (m_pAdminConfig != nullptr) qv_system_config_finish(&m_pAdminConfig);
    qv_log(QV_LOG_INFO, "Application stopped");
    // The registered logger is a member of this object, so it is taken out of the global slot
    // before it is finished. Another logger registered in the meantime is left in place.
    if (qv_get_error_logger() == &m_errorLogger) qv_register_error_logger(nullptr);
    qv_error_logger_finish(&m_errorLogger);
    qv_semaphore_finish(&m_videoAccessLock);
    qv_image_finish(&m_inputImage);
    qv_camera_tamper_measure_free_times(&m_tamperMeasure);
}

// ---- start-up ----

BOOL CKelvaraApp::InitInstance() {
    // Pictures decoded on short-lived request threads must not stay in those threads' arenas.
    qv_malloc_set_picture_policy();
    qv_gui_set_lang(qv_get_client_lang());
    m_hAccel = LoadAcceleratorTable();
    // The arguments are read before the window exists, so its login can start from the host, port,
    // user and password set here.
    HandleParameters();
    // This sets the current root for calls that name none. The login and launch values of this
    // program are read through helpers that name their root themselves.
    qv_profile_set_root("Software\\Sentrova\\Configuration");
    SetRegistryKey("Sentrova");
    LoadStdProfileSettings(5);

    char base[QV_LOGFILE_NAME_SIZE] = {};
    const char *baseName = "QVConfig";
    // If no default base can be worked out, the plain name is used. If the logger cannot be opened
    // at all, it is not registered and start-up goes on.
    if (qv_error_logger_default_base("QVConfig", base, sizeof(base)) == QV_OK) baseName = base;
    if (qv_error_logger_init(&m_errorLogger, baseName) == QV_OK) qv_register_error_logger(&m_errorLogger);
    qv_log(QV_LOG_INFO, "QVConfiguration Application started");

    if (InitApp() != 0) return FALSE;
    {
        CKelvaraDlg dialog(this);
        // A run that closes after its load needs nobody at the screen.
        dialog.RunWhenUnattended(m_bQuitAfterLoad);
        // The pointer is set before the flag and cleared after it, so a worker thread that sees
        // m_bDlgShown set while the window starts finds the pointer already there.
        m_pMainDlg = &dialog;
        m_pMainWnd = &dialog;
        m_bDlgShown = true;
        dialog.DoModal();
        // The window is gone and its destruction ended every request.
        m_bDlgShown = false;
        m_pMainDlg = nullptr;
        m_pMainWnd = nullptr;
    }
    // DoModal has already run the whole session, so no further message loop is wanted, and FALSE
    // is returned here as well.
    return FALSE;
}

HACCEL CKelvaraApp::LoadAcceleratorTable() { return &kAccelerators; }

void CKelvaraApp::HandleParameters() {
    // The defaults are set first and then overridden in steps: the server text may replace host
    // and port, and a valid /port has the last word. "/server box:9000 /port 9001" ends as host
    // "box" and port 9001.
    m_strHost = "127.0.0.1";
    m_nDefaultPort = 18081;
    m_nPort = 18081;
    m_strUser.Empty();
    m_strPassword.Empty();
    CConfigCommandLineInfo info;
    ParseCommandLine(info);
    // Both texts keep the server as it was typed, port included, while m_strHost and m_nPort hold
    // the parts.
    m_strInitialHost = info.m_strServer;
    m_strServerText = info.m_strServer;
    if (!info.m_strServer.IsEmpty()) split_host_port(info.m_strServer, &m_strHost, &m_nPort);
    if (!info.m_strUser.IsEmpty()) m_strUser = info.m_strUser;
    // The password has three sources in falling order: standard input for "-", the argument
    // itself, then the environment variable QV_PASSWORD. A later source is tried only when no
    // password argument was given, so an empty first line of standard input stays an empty
    // password.
    if (info.m_strPassword == "-") {
        m_strPassword = read_password_line();
    } else if (!info.m_strPassword.IsEmpty()) {
        m_strPassword = info.m_strPassword;
    } else {
        char value[512] = {};
        if (qv_getenv("QV_PASSWORD", value, sizeof(value), "") == QV_OK && value[0] != '\0') m_strPassword = value;
    }
    if (info.m_nPort > 0) m_nPort = info.m_nPort;
    // The smoke run of the demo: one load, then the window closes.
    char smoke[8] = {};
    // Only the first character counts: "1" turns the closing on, while "true" leaves it off.
    if (qv_getenv("QV_QUIT_AFTER_LOAD", smoke, sizeof(smoke), "") == QV_OK && smoke[0] == '1') m_bQuitAfterLoad = true;
}

int CKelvaraApp::InitApp() {
    // The pages, when the main window made them, are its own: the list is empty until then.
    if (m_pConfig == nullptr) qv_config_init(&m_pConfig, QV_FALSE, QV_TRUE);
    // The null checks let InitApp run again without leaking a record that already exists.
    if (m_pSystemConfig == nullptr) qv_system_config_init(&m_pSystemConfig);
    if (m_pAdminConfig == nullptr) qv_system_config_init(&m_pAdminConfig);
    // What a camera or map picture may take, from the settings.
    qv_jpeg_load_picture_limits();
    ResetOptions();
    m_nImagesAnswered = 0;
    m_nImagesReceived = 0;
    m_nSingleImageIndex = -1;
    m_nImageGroupId = -1;
    // The page flags are worked out last, from the state that the resets above leave behind.
    EnableTabs();
    return 0;
}

void CKelvaraApp::ResetOptions() {
    // The configuration is about to be emptied, so the next send has to carry all of it and not
    // just the changes.
    m_bSendWholeConfig = true;
    ResetVideoChannels();
    if (m_pSettingDlg != nullptr) m_pSettingDlg->ResetDlg(false);
    if (m_pConfig != nullptr) qv_config_reset(m_pConfig);
    // The group and calibration pages are refreshed after the record's reset, so they show the
    // emptied configuration. Pages that do not exist yet are skipped.
    if (m_pCameraGroupDlg != nullptr) m_pCameraGroupDlg->RefreshGroupInfo();
    if (m_pCalibrationDlg != nullptr) m_pCalibrationDlg->RefreshCalibrationDlg();
}

// ---- shut-down ----

void CKelvaraApp::StopClient() {
    // The event wakes a thread waiting for map downloads; deleting the client would otherwise have
    // to wait for it.
    m_hMapCancelEvent.SetEvent();
    // The exchange hands the client to one caller only, so a second StopClient finds null and does
    // not delete it again.
    QV_HttpdClient *client = m_pClient.exchange(nullptr);
    if (client != nullptr) {
        qv_xml_client_drop_map_downloads(client);
        qv_httpd_client_delete(&client);
        // The contexts may go only after the client's deletion, when its request threads can no
        // longer reach them.
        ReleaseRequestContexts();
    }
    m_pStatusStream = nullptr;
    m_pTamperStream = nullptr;
}

void CKelvaraApp::CloseApp() {
    // Nothing reaches a window any more; then every request thread is joined before the records go.
    m_bDlgShown = false;
    StopClient();
    m_bConnected = false;
    DiscardPendingConfiguration();
    if (m_pConfig != nullptr) qv_config_finish(&m_pConfig);
    if (m_pSystemConfig != nullptr) qv_system_config_finish(&m_pSystemConfig);
    if (m_pAdminConfig != nullptr) qv_system_config_finish(&m_pAdminConfig);
    if (qv_get_error_logger() == &m_errorLogger) qv_register_error_logger(nullptr);
    qv_error_logger_finish(&m_errorLogger);
}

int CKelvaraApp::ExitInstance() {
    m_bDlgShown = false;
    m_pMainDlg = nullptr;
    m_pMainWnd = nullptr;
    // The main window destroyed the pages: the typed views read null.
    int code = CWinApp::ExitInstance();
    // A run that was to close after a load fails when none reached the pages.
    if (m_bQuitAfterLoad && !m_bLoadedOnce) return 1;
    return code;
}

BOOL CKelvaraApp::ProcessMessageFilter(int code, MSG *msg) {
    CKelvaraDlg *main = m_pMainDlg.load();
    // Accelerators are tried before the normal handling and only while the main window exists; a
    // key that was translated goes no further.
    if (m_hAccel != nullptr && main != nullptr && main->IsWindow() && msg != nullptr &&
        TranslateAccelerator(main->GetSafeHwnd(), m_hAccel, msg))
        return TRUE;
    return CWinApp::ProcessMessageFilter(code, msg);
}

// ---- forwarding to the main window ----

void CKelvaraApp::SetStatus(int pane, const char *text, bool direct) {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (!m_bDlgShown || main == nullptr) return;
    if (direct)
        main->SetStatusDirect(pane, text);
    else
        main->SetStatus(pane, text);
}

void CKelvaraApp::SetStatusCode(int pane, const char *code) { SetStatus(pane, qv_app_message(code)); }

void CKelvaraApp::SetStatusHost(int pane, const char *code) {
    SetStatus(pane, qv_app_message(code, {qv_arg_text("hostName", m_strHost)}));
}

void CKelvaraApp::ReportError(const char *text) {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (m_bDlgShown && main != nullptr) main->ReportError(text);
}

void CKelvaraApp::SetProcessingStatus(const char *text, int value) {
    if (!m_bDlgShown) return;
    // Text and value change together under the lock, so GetProcessingStatus cannot return the text
    // of one state with the number of another.
    QV_LockGuard guard(m_stateLock);
    m_processingStatus.m_strStatus = text;
    m_processingStatus.m_nStatus = value;
}

CProcessingStatus CKelvaraApp::GetProcessingStatus() const {
    QV_LockGuard guard(m_stateLock);
    return m_processingStatus;
}

bool CKelvaraApp::IsServerProcessing() const { return GetProcessingStatus().m_nStatus == 4; }

void CKelvaraApp::ShowMessageBox(const char *text, UINT type) {
    // On the GUI thread the box blocks the caller until it is closed. A worker thread only queues
    // it and goes on, so it must not count on the user having seen the message.
    if (UiIsGuiThread()) {
        AfxMessageBox(text, type);
        return;
    }
    CKelvaraDlg *main = m_pMainDlg.load();
    if (!m_bDlgShown || main == nullptr) {
        qv_log(QV_LOG_INFO, "Message not shown: %s", text);
        return;
    }
    bool post = false;
    {
        QV_LockGuard guard(m_boxLock);
        // A text is compared with the last one queued or, with an empty queue, with the one on the
        // screen. Three workers reporting the same failure give one box, but the texts A, B, A
        // give three.
        const CString &previous = m_boxQueue.empty() ? m_strShowingBox : m_boxQueue.back().text;
        if (previous == text) return;
        m_boxQueue.push_back(QueuedBox{CString(text), type});
        // One posted command serves the whole queue, so a further one is posted only after the
        // queue has been emptied.
        if (!m_bBoxesPosted) post = m_bBoxesPosted = true;
    }
    if (post && !main->PostMessage(WM_COMMAND, ID_SHOW_WORKER_MESSAGES, 0)) {
        QV_LockGuard guard(m_boxLock);
        // A failed post would leave the flag set and block later posts. Clearing it lets the next
        // message try again, and the text queued now is shown along with that one.
        m_bBoxesPosted = false;
    }
}

void CKelvaraApp::ShowQueuedMessageBoxes() {
    for (;;) {
        QueuedBox box;
        {
            // The lock covers only the taking of the entry. Held across the modal box, it would
            // stop each worker that has a message until the user answers.
            QV_LockGuard guard(m_boxLock);
            if (m_boxQueue.empty()) {
                // The flag is cleared under the same lock that found the queue empty, so a text
                // queued right after this sees it cleared and posts a new command.
                m_bBoxesPosted = false;
                m_strShowingBox.Empty();
                return;
            }
            box = m_boxQueue.front();
            m_boxQueue.pop_front();
            m_strShowingBox = box.text;
        }
        AfxMessageBox(box.text, box.type);
    }
}

// ---- login data ----

void CKelvaraApp::GetHostsFromRegistry() {
    int slot = 0;
    for (; slot < 5; ++slot) {
        CString name;
        name.Format("RemoteHost%d", slot);
        // The list is read up to its first gap, and the slots from there on are emptied, so no
        // entry of an earlier read remains.
        if (!read_login_value(name, &m_strRecentHosts[slot])) break;
    }
    for (; slot < 5; ++slot) m_strRecentHosts[slot].Empty();
}

void CKelvaraApp::UpdateHostsInRegistry(const char *host) {
    int found = -1;
    for (int slot = 0; slot < 5 && !m_strRecentHosts[slot].IsEmpty(); ++slot) {
        if (m_strRecentHosts[slot].CompareNoCase(host) == 0) {
            found = slot;
            break;
        }
    }
    // Moves the host to the front. With A, B, C stored, C gives from = 2 and the order C, A, B; a
    // new D gives from = 4 and D, A, B, C. In a full list a new host pushes out the last one.
    int from = found >= 0 ? found : 4;
    for (int slot = from; slot > 0; --slot) m_strRecentHosts[slot] = m_strRecentHosts[slot - 1];
    m_strRecentHosts[0] = host;
    // The slots are filled from the front without gaps, so the first empty one ends the writing.
    for (int slot = 0; slot < 5 && !m_strRecentHosts[slot].IsEmpty(); ++slot) {
        CString name;
        name.Format("RemoteHost%d", slot);
        if (!write_login_value(name, m_strRecentHosts[slot])) break;
    }
}

// A missing value leaves m_strUser as it is; a stored one replaces it.
void CKelvaraApp::GetUsernameFromRegistry() { read_login_value("RemoteUsername", &m_strUser); }

void CKelvaraApp::UpdateUsernameInRegistry(const char *user) { write_login_value("RemoteUsername", user); }

void CKelvaraApp::GetPortFromRegistry() {
    CString text;
    // No stored port keeps the current one, while a stored text that is no port from 1 to 65535
    // falls back to the default.
    if (!read_login_value("RemotePort", &text)) return;
    if (!qv_app_read_port(text, &m_nPort)) m_nPort = m_nDefaultPort;
}

void CKelvaraApp::UpdatePortInRegistry(int port) {
    CString text;
    text.Format("%d", port);
    write_login_value("RemotePort", text);
}

// ---- documents and the user configuration program ----

void CKelvaraApp::LaunchApp(const char *valueName) {
    CString path;
    if (!read_profile_value(kLaunchKey, valueName, &path)) {
        qv_log(QV_LOG_ERROR, "LaunchApp %s: Can't found the registry key", valueName);
        ShowMessageBox(qv_app_message("KTRGU01e0"));
        return;
    }
    int code = minimise_and_open(m_pMainDlg.load(), path);
    // The user gets the same message for a missing value and for a file that cannot be opened;
    // only the log tells them apart.
    if (code != 0) {
        qv_log(QV_LOG_ERROR, "LaunchApp %s: Error code = %d; path = %s", valueName, code, path.GetString());
        ShowMessageBox(qv_app_message("KTRGU01e0"));
    }
}

void CKelvaraApp::OnAdminGuide() { LaunchApp("AdminGuide"); }

void CKelvaraApp::OnOperatorGuide() { LaunchApp("OperatorGuide"); }

void CKelvaraApp::OnAddendum() { LaunchApp("Addendum"); }

void CKelvaraApp::OnReports() { LaunchApp("Reports"); }

// Running copies of the program are left alone, and the process keeps its current directory (the
// desktop starts the program on its own).
void CKelvaraApp::OnUserConfig() {
    CString path;
    if (!read_profile_value(kLaunchKey, "UserConfig", &path)) {
        qv_log(QV_LOG_ERROR, "OnUserConfig: Can't found the registry key");
        ShowMessageBox(qv_app_message("KTRGU01e0"));
        return;
    }
    int code = minimise_and_open(m_pMainDlg.load(), path);
    if (code != 0) {
        const char *separator = qv_path_last_separator(path);
        // The directory serves only the log line. The separator points into the text of path, so
        // path must not change before the subtraction.
        CString directory = separator != nullptr ? path.Left(static_cast<int>(separator - path.GetString())) : CString();
        qv_log(QV_LOG_ERROR, "OnUserConfig: Error code = %d; path = %s directory = %s", code, path.GetString(),
               directory.GetString());
        ShowMessageBox(qv_app_message("KTRGU01e0"));
    }
}

// ---- accessors ----

int CKelvaraApp::GetDefaultProductType() const {
    return m_pConfig != nullptr ? qv_config_get_default_product_type(m_pConfig) : 0;
}

void CKelvaraApp::ClearDeviceOperation() {
    int pending = 8;
    // Only the add-device operation, 8, is cleared. The compare and exchange leaves any other
    // operation in place, even one started by another thread just before.
    m_nPendingOperation.compare_exchange_strong(pending, 0);
}

QV_Image *CKelvaraApp::GetImage(int index) const {
    return m_pSettingDlg != nullptr ? m_pSettingDlg->GetImage(index) : nullptr;
}

bool CKelvaraApp::IsChanged() const {
    // The video setup page is asked first because it can hold edits that have not been stored in
    // the record yet.
    if (m_pVideoSetupDlg != nullptr && m_pVideoSetupDlg->IsChanged()) return true;
    return m_pConfig != nullptr && qv_config_is_changed(m_pConfig);
}

bool CKelvaraApp::StopIfChangesToSend() const {
    if (!IsChanged()) return false;
    // The user is told here, so a caller that gets true only has to give up its action.
    AfxMessageBox(qv_app_message("KTRGU00a9"));
    return true;
}

bool CKelvaraApp::IsProductAllowedforVideoInputType(int productType, int videoInputType) const {
    if (!qv_video_input_is_file_kind(videoInputType)) return true;
    return qv_is_simulate_live_video_from_file_allowed_for_product(productType) != 0;
}

namespace {

// One flag of a channel's tamper entry; false for a channel without one.
bool tamper_flag(const std::vector<CTamperEnabledMap> &map, int channelId, bool CTamperEnabledMap::*flag) {
    // The first entry of the channel decides. The member pointer lets the four queries below share
    // one search.
    for (const CTamperEnabledMap &entry : map)
        if (entry.m_nChannelId == channelId) return entry.*flag;
    return false;
}

}  // namespace

bool CKelvaraApp::IsTamperEnabled(int channelId) const {
    return tamper_flag(m_tamperMap, channelId, &CTamperEnabledMap::m_bTamperEnabled);
}

bool CKelvaraApp::IsBlurDetectEnabled(int channelId) const {
    return tamper_flag(m_tamperMap, channelId, &CTamperEnabledMap::m_bBlurDetect);
}

bool CKelvaraApp::IsBlindDetectEnabled(int channelId) const {
    return tamper_flag(m_tamperMap, channelId, &CTamperEnabledMap::m_bBlindDetect);
}

bool CKelvaraApp::IsSceneChangeDetectEnabled(int channelId) const {
    return tamper_flag(m_tamperMap, channelId, &CTamperEnabledMap::m_bSceneChangeDetect);
}

// ---- pages ----

bool CKelvaraApp::SetPage(int kind, std::unique_ptr<CAppPageDlg> page) {
    UI_CHECK_GUI_THREAD();
    // The list becomes the owner of the page. The named setters below wrap their raw pointer at
    // once, so their callers must not delete it.
    return m_pageList.Add(kind, std::move(page));
}

void CKelvaraApp::SetVideoSetupDlg(CVideoSetupDlg *page) {
    SetPage(CVideoSetupDlg::kKind, std::unique_ptr<CAppPageDlg>(page));
}

void CKelvaraApp::SetSettingDlg(CSettingDlg *page) { SetPage(CSettingDlg::kKind, std::unique_ptr<CAppPageDlg>(page)); }

void CKelvaraApp::SetGroupDlg(CCameraGroupDlg *page) {
    SetPage(CCameraGroupDlg::kKind, std::unique_ptr<CAppPageDlg>(page));
}

void CKelvaraApp::SetSystemSetupDlg(CSystemSetupDlg *page) {
    SetPage(CSystemSetupDlg::kKind, std::unique_ptr<CAppPageDlg>(page));
}

void CKelvaraApp::SetDlgMultiviewCalibration(CDlgMultiviewCalibration *page) {
    SetPage(CDlgMultiviewCalibration::kKind, std::unique_ptr<CAppPageDlg>(page));
}

void CKelvaraApp::DestroyPages() { m_pageList.DestroyAll(); }

bool CKelvaraApp::PostToPage(int kind, UINT command) {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (!m_bDlgShown || main == nullptr) return false;
    // True means only that the message was posted; the page runs the command later on the GUI
    // thread. The kind travels in wParam and the command in lParam.
    return main->PostMessage(WM_POST_TO_PAGE, static_cast<WPARAM>(kind), static_cast<LPARAM>(command)) != FALSE;
}

void CKelvaraApp::RefreshCalibrationDlg() {
    if (m_pCalibrationDlg != nullptr) m_pCalibrationDlg->RefreshCalibrationDlg();
}

void CKelvaraApp::LockInputImages(bool lock) {
    if (m_pSettingDlg != nullptr) m_pSettingDlg->LockInputImages(lock);
}

bool CKelvaraApp::CanLeaveMultiviewCalibrationSetup() {
    return m_pCalibrationDlg == nullptr || m_pCalibrationDlg->CanLeaveSetup(true);
}

void CKelvaraApp::ResizeDisplay(int width, int height) {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->ResizeDisplay(width, height);
}

void CKelvaraApp::DoResizeDisplay(int width, int height) {
    // The scene page writes the size it needs into minimum; without that page the window is
    // resized with a minimum of 0 by 0.
    CSize minimum(0, 0);
    if (m_pSettingDlg != nullptr) m_pSettingDlg->InitScreen(width, height, &minimum);
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->HandleResize(minimum.cx, minimum.cy, false, false);
}

void CKelvaraApp::ResetVideoChannels() {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->ResetVideoChannels();
    m_nMaxImageWidth = 0;
    m_nMaxImageHeight = 0;
}

bool CKelvaraApp::GetVideoParams() {
    if (m_pVideoSetupDlg == nullptr) return false;
    // This writes the page's edits into the record, so it has to run before the record is read for
    // sending.
    m_pVideoSetupDlg->StorePage();
    return true;
}

bool CKelvaraApp::EnterVideoAccess() QV_NO_THREAD_SAFETY_ANALYSIS {
    // On false the semaphore is not held, and LeaveVideoAccess must not be called, or its count
    // would rise above 1 and admit two holders.
    return qv_semaphore_wait(&m_videoAccessLock) == QV_OK;
}

void CKelvaraApp::LeaveVideoAccess() QV_NO_THREAD_SAFETY_ANALYSIS { qv_semaphore_post(&m_videoAccessLock); }

void CKelvaraApp::LockSettings() {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->EnableFileMenu(false);
    for (CAppPageDlg *page : m_pageList.All()) page->LockPage();
}

void CKelvaraApp::ReleaseSettings() {
    CString missing;
    if (EnterVideoAccess()) {
        int streams = m_pConfig != nullptr ? qv_config_get_num_videostream(m_pConfig) : 0;
        // The text of missing pictures is taken only once every stream has been answered: with 4
        // streams and 3 answers it stays for a later release.
        if (m_nImagesAnswered == streams && !m_strMissingImages.IsEmpty()) {
            missing = m_strMissingImages;
            m_strMissingImages.Empty();
        }
        LeaveVideoAccess();
    }
    // The text was moved out under the lock and is shown after its release, because a modal box
    // would otherwise hold up the threads that count pictures.
    if (!missing.IsEmpty()) AfxMessageBox(missing);
    for (CAppPageDlg *page : m_pageList.All()) page->ReleasePage();
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->EnableFileMenu(true);
    ReleaseConnectMenu();
    // The exchange lets one release per load write the result to the log; later calls find the
    // flag already cleared.
    if (m_bLoading.exchange(false)) {
        // Only a load whose configuration reached the pages counts as loaded.
        if (m_bLoadReachedPages.exchange(false)) {
            qv_log(QV_LOG_INFO, "Configuration loaded from server");
            m_bLoadedOnce = true;
        } else {
            qv_log(QV_LOG_WARNING, "Configuration load from %s failed", m_strHost.GetString());
        }
    }
    m_bSending = false;
    // The release may come more than once per load: the deferred refresh is posted once.
    if (m_bRefreshDeferred.exchange(false)) {
        qv_log(QV_LOG_INFO, "Executing delayed configuration refresh from %s", m_strHost.GetString());
        if (m_bDlgShown && main != nullptr) main->PostMessage(WM_COMMAND, ID_FORCE_REFRESH_CONFIGURATION, 0);
    } else if (m_bQuitAfterLoad && m_bDlgShown && main != nullptr) {
        // The first release ends the load or its failure: the run ends with it.
        qv_log(QV_LOG_INFO, "Closing after the load, as asked");
        main->PostMessage(WM_CLOSE, 0, 0);
    }
}

bool CKelvaraApp::InitSettings(bool keepChanges) {
    if (m_pVideoSetupDlg == nullptr || m_pSettingDlg == nullptr || m_pConfig == nullptr) return false;
    // With keepChanges the marks survive, so changes not sent yet still count as changed after the
    // pages reload.
    if (!keepChanges) qv_config_clear_change_flags(m_pConfig);
    m_videoSetupIds.clear();
    // The scene page takes the zones of each camera before the pages load.
    for (int index = 0; index < qv_config_get_max_selected_inputs(); ++index) {
        int channelId = qv_config_map_index_to_channelId(m_pConfig, index);
        // An index without a channel maps to -1 and is skipped; the loop goes on because later
        // indices may be in use.
        if (channelId == -1) continue;
        int largest = 0;
        for (int zone = 0; zone < qv_config_get_num_zones(m_pConfig, channelId); ++zone) {
            _qv_Zone *entry = qv_config_get_at_zone(m_pConfig, channelId, zone);
            // The largest id is wanted, not the number of zones: ids 2 and 7 give 7. A camera
            // without zones gives 0.
            if (entry != nullptr && qv_zone_get_id(entry) > largest) largest = qv_zone_get_id(entry);
        }
        m_pSettingDlg->SetZoneData(index, largest);
    }
    for (CAppPageDlg *page : m_pageList.All()) page->LoadPage(true);
    return true;
}

void CKelvaraApp::EnableTabs() {
    // All flags are cleared first, since a page kind without a row in the table would otherwise
    // keep its old value.
    for (BOOL &flag : m_bShowDlg) flag = FALSE;
    for (const CAppPageRow &row : qv_app_page_table())
        if (row.kind >= 0 && row.kind < QV_NUM_PAGE_FLAGS) m_bShowDlg[row.kind] = row.shownWhen(m_pageContext);
    m_nFirstPage = 0;
}

void CKelvaraApp::LockConnectMenu() {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->EnableConnectMenu(false);
}

void CKelvaraApp::ReleaseConnectMenu() {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->EnableConnectMenu(true);
}

const char *qv_run_state_command_word(int code) {
    // StartProcessing, StopProcessing and PauseProcessing pass 2, 3 and 5. Any code outside 2 to 5
    // gives null, which a caller has to check before using the word.
    switch (code) {
        case 2: return "run";
        case 3: return "stop";
        case 4: return "step";
        case 5: return "pause";
        default: return nullptr;
    }
}
