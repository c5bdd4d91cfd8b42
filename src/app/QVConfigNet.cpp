// The server connection: connecting and asking for the user's permissions, the load chain (server
// information, supported zones and events, database and DVR settings, the configuration, product
// information) with its completion dispatcher, disconnecting, and the site map downloads.
#include <cstring>
#include <string>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/UtfHelper.h"
#include "app/VideoSetupDlg.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigChange.h"
#include "config/ConfigFile.h"
#include "config/XmlTools.h"
#include "domain/EventDescriptor.h"
#include "domain/QVProductInfo.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVRuntimeInfo.h"
#include "scene/SettingDlg.h"
#include "server/QVXmlClientParse.h"

namespace {

// Appended after the question mark of both configuration requests, the video one and the full one,
// so the two ask for the same version.
constexpr const char *kConfigVersionQuery = "version=5.24";

// The settings answers are handed on as plain C strings and measured with strlen, so a missing or
// zero-length body has to be sorted out here first.
bool has_body(const QV_HttpdClient_Response *response) {
    return response->body != nullptr && response->bodyLength > 0;
}

// A map folder's last component from a host text: one safe file name.
CString map_folder_name(const CString &host) {
    CString name;
    for (int i = 0; i < host.GetLength(); ++i) {
        // The cast matters where char is signed: a byte of 0x80 or above would otherwise compare
        // as negative, fall below 0x20 and be replaced. A host text "site:1/x" comes out as
        // "site_1_x".
        char c = host[i];
        bool unsafe = c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        name += unsafe ? '_' : c;
    }
    while (name.Find("..") >= 0) name.Replace("..", "_");
    // Runs after the replacement of double dots, which can leave a single dot behind only if the
    // host text was one. An empty name or "." would make the joined path mean the maps folder
    // itself instead of a folder below it.
    if (name.IsEmpty() || name == ".") name = "_";
    return name;
}

}  // namespace

// Turns the message of a failed answer into text for the GUI. ReportAnswerFailure treats an empty
// result differently from a filled one, so callers pass it on unchanged.
CString qv_app_failure_text(const QV_HttpdClient_Response *response) {
    CString text;
    return qv_utf_make_mbcs(text, qv_string_get_charptr_or_empty(&response->message));
}

// ---- the answer template ----

void CKelvaraApp::ReportAnswerFailure(const QV_HttpdClient_Response *response, const CString &text,
                                      const char *textlessStatusCode) {
    // Without a text there is nothing to show or log, so at most the status pane changes. A null
    // status code asks for silence; FinishParsedAnswer and TakeSettingsAnswer use that.
    if (text.IsEmpty()) {
        if (textlessStatusCode != nullptr) SetStatusCode(0, textlessStatusCode);
        return;
    }
    // Decides by the response code, not by the text. An answer whose content was unusable although
    // its code is no error is therefore just logged here, while a real request error is reported
    // and shown in the pane.
    if (qv_httpd_client_is_error(response->code)) {
        ReportError(text);
        SetStatusCode(0, "KTRGU0082");
    } else {
        qv_log(QV_LOG_INFO, "%s", text.GetString());
    }
}

// For requests that could not even be started, where no response exists to take a message from.
// The box names the host instead.
void CKelvaraApp::RequestFailed(const char *code) {
    ShowMessageBox(qv_app_message(code, {qv_arg_text("hostName", m_strHost)}));
    SetStatusCode(0, "KTRGU0082");
}

// Returns true when the request is under way, not when it has succeeded; the result comes later
// through the callback. The application object travels as the callback's argument, which the
// static handlers turn back with qv_app_of. Without a client it returns false and reports nothing.
bool CKelvaraApp::IssueGet(const char *page, int timeoutMs, QV_HttpdClient_Callback callback) {
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr) return false;
    return qv_httpd_client_send_xml(client, page, nullptr, 0, nullptr, nullptr, 0, callback, this, nullptr, timeoutMs,
                                    0, 0, 0) == QV_OK;
}

// Tells the user itself when the start fails, so callers must not show a second box. It does not
// end the load: a caller that returns false leaves that to the dispatcher, which calls
// ReleaseAfterFailedStart.
bool CKelvaraApp::IssueChainGet(const char *page, int timeoutMs, QV_HttpdClient_Callback callback) {
    if (IssueGet(page, timeoutMs, callback)) return true;
    RequestFailed("KTRGU00a6");
    return false;
}

// Any code other than 0 counts as failed, even one that qv_httpd_client_is_error does not call an
// error. The caller has to stop handling the answer when this returns true.
bool CKelvaraApp::AnswerFailed(const QV_HttpdClient_Response *response, const char *textlessStatusCode) {
    if (response->code == 0) return false;
    ReportAnswerFailure(response, qv_app_failure_text(response), textlessStatusCode);
    return true;
}

// Common end of the zones, events and product information answers. A failed request or a parse
// error gives the dispatcher code 0, which ends the load; success gives doneCode, which starts the
// next step. For the zones that is 11, on which the dispatcher asks for the events.
void CKelvaraApp::FinishParsedAnswer(void *argument, const QV_HttpdClient_Response *response, AnswerParser parse,
                                     const char *boxCode, const char *invalidText, int doneCode) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    if (app->AnswerFailed(response, nullptr)) {
        app->NetCallbackDone(0);
        return;
    }
    const char *reason = nullptr;
    if (parse(response, &reason) != QV_OK) {
        app->ShowMessageBox(qv_app_message(boxCode));
        qv_log(QV_LOG_INFO, "%s", reason != nullptr ? reason : invalidText);
        app->NetCallbackDone(0);
        return;
    }
    app->NetCallbackDone(doneCode);
}

// Common end of the permissions and server information answers. Unlike FinishParsedAnswer it keeps
// response code 1 apart, because the dispatcher disconnects on 1 but just releases the settings on
// 0. Because code is compared with doneCode to detect success, doneCode must be neither 0 nor 1;
// the callers pass 3 and 2.
void CKelvaraApp::FinishInfoAnswer(void *argument, const QV_HttpdClient_Response *response,
                                   bool (*read)(CKelvaraApp *app, const QV_HttpdClient_Response *response),
                                   int doneCode) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    CString text;
    int code = doneCode;
    if (response->code != 0) {
        text = qv_app_failure_text(response);
        code = response->code == 1 ? 1 : 0;
    } else if (!read(app, response)) {
        text = "XML parsing error";
        code = 0;
    }
    if (code == doneCode)
        app->SetStatusCode(0, "KTRGU0083");
    else
        app->ReportAnswerFailure(response, text, "KTRGU0083");
    app->NetCallbackDone(code);
}

// Reports no completion code on any path. The database and administration settings are side
// requests that run next to the chain, so their failure neither ends the load nor moves it on.
void CKelvaraApp::TakeSettingsAnswer(void *argument, const QV_HttpdClient_Response *response, const char *missingText,
                                     void (CKelvaraApp::*take)(const char *text)) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr || app->AnswerFailed(response, nullptr)) return;
    if (!has_body(response))
        qv_log(QV_LOG_INFO, "%s", missingText);
    else
        (app->*take)(response->body);
}

// A request of the chain that cannot be started ends the load as a failed step does.
void CKelvaraApp::ReleaseAfterFailedStart() { NetCallbackDone(0); }

// ---- connecting ----

void CKelvaraApp::ConnectFailed(const char *messageCode) {
    // Cleared so that the next RefreshConfiguration is not put off as if a load were still
    // running.
    m_bLoading = false;
    Disconnect();
    ShowMessageBox(qv_app_message(messageCode, {qv_arg_text("hostName", m_strHost)}));
    SetStatus(0, qv_get_gui_common_message(11, 0));
}

bool CKelvaraApp::ConnectToServer() {
    // The cautious setting until the server has described itself: dispatcher code 2 clears it when
    // single channels can be started and stopped.
    m_bSendWholeConfig = true;
    m_bAdminInfoReceived = false;
    SetStatusHost(0, "KTRGU00c4");
    // The old client has to go before a new one is stored in m_pClient, since Disconnect deletes
    // whatever the member holds. The failure returns below therefore leave the application
    // disconnected.
    Disconnect();

    char appData[QV_FULL_PATH_SIZE] = {};
    if (qv_runtime_get_appdata_path("maps", appData, sizeof(appData)) != QV_OK) {
        qv_log(QV_LOG_GERROR, "Internal error getting application data path to store map files");
        return false;
    }
    char folder[QV_FULL_PATH_SIZE] = {};
    // The host text becomes one folder name below the maps folder, so it cannot add path levels of
    // its own.
    qv_path_join(folder, sizeof(folder), appData, map_folder_name(m_strHost));
    m_strMapFolder = folder;

    bool withUser = !m_strUser.IsEmpty();
    QV_HttpdClient *client = nullptr;
    // With an empty user name both name and password are passed as null, even if a password is
    // still stored.
    if (qv_httpd_client_create(&client, m_strHost, m_nPort, withUser ? m_strUser.GetString() : nullptr,
                               withUser ? m_strPassword.GetString() : nullptr, 0, 0, qv_gui_get_lang()) != QV_OK ||
        client == nullptr) {
        ShowMessageBox(qv_app_message("KTRGU00a2", {qv_arg_text("hostName", m_strHost), qv_arg_int("hostPort", m_nPort)}));
        SetStatus(0, qv_get_gui_common_message(11, 0));
        return false;
    }
    m_pClient = client;
    m_bSending = false;
    // The permissions come first because the pages may not be filled for a user who is not
    // admitted. Returning true means just that the question is on its way; m_bConnected stays
    // false until the dispatcher handles code 3 for an admitted user.
    if (!IssueGet("/userPermissions.xml", 60000, OnUserPermissionsResponse)) {
        ConnectFailed("KTRGU00a4");
        return false;
    }
    return true;
}

// Starts the load chain. Each answer triggers the next request through NetCallbackDone: server
// information (code 2), zones (11), events (12), then the configuration and, from server version
// 1300, product information (14). Returns false when nothing was started, including when the
// refresh was merely put off.
bool CKelvaraApp::RefreshConfiguration() {
    if (!m_bDlgShown) return false;
    if (m_bLoading) {
        qv_log(QV_LOG_INFO, "Configuration load in process. Will refresh after load completes.");
        // OnFinalizeConfiguration looks at this flag and skips the pictures of the running load.
        m_bRefreshDeferred = true;
        return false;
    }
    m_bRefreshDeferred = false;
    qv_log(QV_LOG_INFO, "Refreshing configuration from %s ...", m_strHost.GetString());
    // A user the server has not admitted (no answer yet, or refused) is asked for again first.
    if (m_pClient.load() == nullptr || !m_bConnected) return ConnectToServer();
    SetStatusHost(0, "KTRGU00c4");
    LockSettings();
    ReleaseConnectMenu();
    for (CAppPageDlg *page : m_pageList.All()) page->ResetPage();
    // A record still waiting from an earlier load must not be taken over by
    // OnFinalizeConfiguration in the middle of this one.
    DiscardPendingConfiguration();
    ++m_nPictureBatch;
    // Stays false until OnFinalizeConfiguration has filled the pages, so a load that breaks off on
    // the way can be told from one that arrived.
    m_bLoadReachedPages = false;
    m_bLoading = true;
    if (!IssueGet("/getServerInfo.xml", 60000, OnServerInfoResponse)) {
        ConnectFailed("KTRGU00a4");
        return false;
    }
    return true;
}

// Safe to repeat in the sense that without a client it just locks the settings, releases the
// connect menu and renews the pane text. With one, it stops the streams and resets the pages
// before the client is deleted, then clears what belonged to the connection.
void CKelvaraApp::Disconnect() {
    // Cleared first so that a run state still queued for the dispatcher (code 4) is dropped
    // instead of overwriting the texts set here.
    m_bConnected = false;
    LockSettings();
    ReleaseConnectMenu();
    bool direct = m_bDlgShown && m_pMainDlg.load() != nullptr;
    if (m_pClient.load() == nullptr) {
        // Also after a connect that failed before its client was made.
        if (direct) SetStatus(1, qv_app_message("KTRGU0080"), true);
        return;
    }
    if (direct) SetStatus(1, qv_app_message("KTRGU0081"), true);
    m_pfnTamperStreamNext = nullptr;
    if (m_bTamperStreamStarted || m_pTamperStream.load() != nullptr) DisconnectTamper();
    QV_HttpdClient_Request *status = m_pStatusStream.load();
    if (status != nullptr) qv_httpd_client_request_reset_streaming(status);
    for (CAppPageDlg *page : m_pageList.All()) page->ResetPage();
    // The pointer leaves the member before the client is deleted, so an IssueGet that starts from
    // here on finds null and returns false. The map downloads are dropped while the client still
    // exists.
    QV_HttpdClient *client = m_pClient.exchange(nullptr);
    qv_xml_client_drop_map_downloads(client);
    qv_httpd_client_delete(&client);
    ReleaseRequestContexts();
    m_pStatusStream = nullptr;
    m_pTamperStream = nullptr;
    m_bTamperStreamStarted = false;
    m_bTamperStreamStopping = false;
    m_pfnTamperStreamNext = nullptr;
    m_nStreamId = -1;
    DiscardPendingConfiguration();
    // No download will report any more, so a thread in WaitForMapDownload would otherwise stay
    // blocked.
    m_hMapDownloadEvent.SetEvent();
    if (direct) SetStatus(1, qv_app_message("KTRGU0080"), true);
}

// ---- the completion dispatcher ----

void CKelvaraApp::NetCallbackDone(int code) {
    // Without the main dialog no load can be shown, so the code is dropped, whichever thread
    // reports it.
    if (!m_bDlgShown) return;
    CKelvaraDlg *main = m_pMainDlg.load();
    if (!UiIsGuiThread()) {
        // The dispatcher, and the pages, the host and the server information it reads, run on the GUI
        // thread: a worker posts its code there, in order, and goes on.
        if (main != nullptr) main->PostMessage(WM_NET_CALLBACK_DONE, static_cast<WPARAM>(code), 0);
        return;
    }
    // Posting instead of calling lets the dispatcher return before the command is handled, and
    // keeps several commands in the order they were posted.
    auto post = [main](UINT id) {
        if (main != nullptr) main->PostMessage(WM_COMMAND, id, 0);
    };
    switch (code) {
        // Codes 1 and 0 both end a load. Code 1 also disconnects, and its command is queued ahead
        // of the release of the settings.
        case 1:
            post(ID_DISCONNECT);
            [[fallthrough]];
        case 0:
            post(ID_RELEASE_SETTINGS);
            // The pending add-device operation waits for a configuration that will not come now.
            // Other pending operations, such as 2, are left alone.
            if (m_nPendingOperation == 8) m_nPendingOperation = 0;
            m_bAddDeviceDonePending = false;
            break;
        case 2:
            m_bConnected = true;
            SetStatusHost(0, "KTRGU00c5");
            // Every page hears what the server offers.
            for (const CAppPageRow &row : qv_app_page_table()) PostToPage(row.kind, ID_SERVER_INFO_RECEIVED);
            if (m_serverInfo.IsSingleChannelStartStopSupported()) m_bSendWholeConfig = false;
            ShowVideoSetup();
            StartStatusStreaming();
            // The maps are a side branch: the result is ignored, and the zones are asked for next
            // whether or not the map request started.
            if (m_serverInfo.GetServerVersion() >= 1024 && m_serverInfo.IsMappingSupported()) GetRemoteMaps();
            if (!GetRemoteZones()) ReleaseAfterFailedStart();
            break;
        case 3:
            // OnUserPermissionsResponse settles this flag before it reports code 3, so the same
            // code serves both an admitted and a refused user.
            if (m_bPermissionRefused) {
                // The pages stay locked; after the disconnection the login is offered again.
                SetStatus(0, qv_get_gui_common_message(11, 0));
                ShowMessageBox(qv_app_message("KTRSE0002"), MB_OK | MB_ICONERROR);
                post(ID_DISCONNECT);
                post(ID_OFFER_LOGIN);
            } else {
                // Must be set before the posted refresh runs: RefreshConfiguration goes back to
                // ConnectToServer while this is false, which would ask for the permissions over
                // and over.
                m_bConnected = true;
                SetStatusHost(0, "KTRGU00c5");
                post(ID_FORCE_REFRESH_CONFIGURATION);
            }
            break;
        case 4:
            // A run state posted before a disconnection no longer shows; the dispatcher runs on the GUI
            // thread, so the pane is set at once, in order with the disconnection's texts.
            if (!m_bConnected) break;
            // A lost status stream takes precedence, because the last received run state may no
            // longer hold.
            if (m_bStatusStreamLost)
                SetStatus(1, qv_app_message("KTRTL0013", {qv_arg_text("hostName", m_strHost)}), true);
            else
                SetStatus(1,
                          qv_app_message("KTRGU00c6", {qv_arg_text("hostName", m_strHost),
                                                       qv_arg_text("hostStatus", GetProcessingStatus().m_strStatus)}),
                          true);
            break;
        case 5: post(ID_RECONNECT); break;
        case 6: {
            post(ID_FORCE_REFRESH_CONFIGURATION);
            int pending = 2;
            // The exchange succeeds just when the pending operation is 2 and clears it in the same
            // step, so the run command is posted once. With 8 pending, nothing changes here and
            // code 7 deals with it.
            if (m_nPendingOperation.compare_exchange_strong(pending, 0)) post(ID_SEND_RUN_COMMAND);
            break;
        }
        case 7: {
            // The page reads the device's cameras from the record: it hears of them once the received
            // configuration has become the record, which the product information's answer may have
            // done already or will do.
            int pending = 8;
            if (!m_nPendingOperation.compare_exchange_strong(pending, 0)) break;
            bool waiting;
            {
                // A record still in m_pPendingConfig means OnFinalizeConfiguration has yet to take
                // it over; the flag then makes that method tell the page. A null pointer means no
                // record is waiting, so the page is told at once.
                QV_LockGuard guard(m_pendingLock);
                waiting = m_pPendingConfig != nullptr;
            }
            if (waiting)
                m_bAddDeviceDonePending = true;
            else
                PostToPage(CVideoSetupDlg::kKind, ID_ADD_DEVICE_DONE);
            break;
        }
        case 8:
            if (m_nSingleImageIndex >= 0) m_nSingleImageIndex = -1;
            break;
        case 9: post(ID_RELEASE_SETTINGS); break;
        // Codes 11 and 12 are the links of the chain after zones and events. A step that cannot
        // start is turned into code 0, otherwise the settings would stay locked.
        case 11:
            if (!GetRemoteEvents()) ReleaseAfterFailedStart();
            break;
        case 12:
            if (!GetRemoteConfiguration()) ReleaseAfterFailedStart();
            break;
        case 13: post(ID_FORCE_REFRESH_CONFIGURATION); break;
        case 14: HandleProductInfo(); break;
        default: break;
    }
}

// ---- the load chain ----

void CKelvaraApp::OnUserPermissionsResponse(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    // Both flags start at the strict value and are relaxed only by an answer that was read, so a
    // failed or unreadable answer grants nothing.
    app->m_bPermissionRefused = true;
    app->m_bWriteAllowed = false;
    // A login the server refuses ends as a user it does not admit.
    if (response->code != 0 && (response->httpStatus == 401 || response->httpStatus == 403)) {
        qv_log(QV_LOG_WARNING, "Login of user '%s' refused by %s (HTTP %d)", app->m_strUser.GetString(),
               app->m_strHost.GetString(), response->httpStatus);
        // Code 3 with the refusal flag still set leads to the login being offered again. Other
        // request failures go through FinishInfoAnswer and end with 0 or 1, without a new login.
        app->NetCallbackDone(3);
        return;
    }
    FinishInfoAnswer(
        app, response,
        [](CKelvaraApp *self, const QV_HttpdClient_Response *answer) {
            QV_UserPermissions permissions{};
            if (qv_user_config_parse_userpermissions_xml(&permissions, answer->body, answer->bodyLength) != QV_OK)
                return false;
            // Either permission admits the user, but only the write permission allows changes.
            // With read 1 and write 0 the user is admitted without write access; with both 0 the
            // answer still counts as read, so code 3 follows and the login is offered again.
            if (permissions.readConfig || permissions.writeConfig) self->m_bPermissionRefused = false;
            self->m_bWriteAllowed = permissions.writeConfig != 0;
            return true;
        },
        3);
}

void CKelvaraApp::OnServerInfoResponse(void *argument, QV_HttpdClient_Response *response) {
    FinishInfoAnswer(
        argument, response,
        [](CKelvaraApp *self, const QV_HttpdClient_Response *answer) {
            // ParseServerInfo returns 0 on success, the reverse of what FinishInfoAnswer expects
            // from its reader.
            return self->m_serverInfo.ParseServerInfo(answer->body, answer->bodyLength) == 0;
        },
        2);
}

// When there is no connection this returns false without a box; a request that fails to start has
// already been reported by IssueChainGet. The other chain steps follow the same pattern.
bool CKelvaraApp::GetRemoteZones() {
    return IsConnected() && IssueChainGet("/getSupportedZones.xml", 30000, OnSupportedZonesResponse);
}

void CKelvaraApp::OnSupportedZonesResponse(void *argument, QV_HttpdClient_Response *response) {
    FinishParsedAnswer(
        argument, response,
        [](const QV_HttpdClient_Response *answer, const char **reason) {
            return qv_xml_parse_supported_zones(answer->body, answer->bodyLength, reason);
        },
        "KTRGU0099", "Invalid supported zones", 11);
}

bool CKelvaraApp::GetRemoteEvents() {
    return IsConnected() && IssueChainGet("/getSupportedEvents.xml", 30000, OnSupportedEventsResponse);
}

void CKelvaraApp::OnSupportedEventsResponse(void *argument, QV_HttpdClient_Response *response) {
    FinishParsedAnswer(
        argument, response,
        [](const QV_HttpdClient_Response *answer, const char **reason) {
            int changes = 0;
            return qv_xml_parse_supported_events(answer->body, answer->bodyLength, 1, &changes, nullptr, reason);
        },
        "KTRGU009a", "Invalid supported events", 12);
}

// Starts up to three requests, but the return value speaks only for the configuration itself. If
// one of the two settings requests cannot start, the user is told and the load goes on.
bool CKelvaraApp::GetRemoteConfiguration() {
    if (!IsConnected()) return false;
    SetStatusHost(0, "KTRGU00c8");
    int version = m_serverInfo.GetServerVersion();
    // Servers below 2.0 have neither of the two settings.
    if (IsDatabaseRequested())
        IssueChainGet("/getDatabaseProperties.xml", 30000, OnDbPropsResponse);
    if (version >= 512 && version < 1300 && m_serverInfo.m_bHalden)
        IssueChainGet("/getHaldenAdminInfo.xml", 30000, OnHaldenAdminInfoResponse);
    // The split is at 512: a server reporting 511 is asked for the full configuration, one
    // reporting 512 for the video configuration.
    if (version < 512) return GetRemoteFullConfiguration();
    std::string page = std::string("/getVideoConfig.xml?") + kConfigVersionQuery;
    return IssueChainGet(page.c_str(), 30000, OnVideoConfigResponse);
}

// Its answer wraps the configuration text in an XML element, which OnConfigurationResponse
// unpacks; the body of the video request is the configuration text itself. This request is given
// twice the time, 60000 against 30000.
bool CKelvaraApp::GetRemoteFullConfiguration() {
    if (!IsConnected()) return false;
    SetStatusHost(0, "KTRGU00c8");
    std::string page = std::string("/getConfiguration.xml?") + kConfigVersionQuery;
    return IssueChainGet(page.c_str(), 60000, OnConfigurationResponse);
}

void CKelvaraApp::OnDbPropsResponse(void *argument, QV_HttpdClient_Response *response) {
    TakeSettingsAnswer(argument, response, "No database properties data received", &CKelvaraApp::SetGuiDbProps);
}

void CKelvaraApp::OnHaldenAdminInfoResponse(void *argument, QV_HttpdClient_Response *response) {
    TakeSettingsAnswer(argument, response, "No Halden admin info received", &CKelvaraApp::SetGuiHaldenAdminInfo);
}

void CKelvaraApp::SetGuiDbProps(const char *text) {
    QV_Status status;
    {
        // Both settings answers write into the same m_pSystemConfig, hence the lock. The status is
        // carried out of the block so that the message and the post happen after the lock is
        // released.
        QV_LockGuard guard(m_systemConfigLock);
        status = qv_xml_parse_database_properties(text, static_cast<int>(strlen(text)), m_pSystemConfig, nullptr,
                                                  nullptr, nullptr);
    }
    // A parse failure does not stop the page from being told, unlike in SetGuiHaldenAdminInfo,
    // which returns before it sets its flag and posts.
    if (status != QV_OK) ShowMessageBox(qv_app_message("KTRGU0097"));
    // The system setup page shows its buttons by what has arrived.
    PostToPage(QV_PAGE_SYSTEM_SETUP, ID_SYSTEM_SETTINGS_RECEIVED);
}

void CKelvaraApp::SetGuiHaldenAdminInfo(const char *text) {
    QV_Status status;
    {
        QV_LockGuard guard(m_systemConfigLock);
        status = qv_xml_parse_halden_admin_info(text, static_cast<int>(strlen(text)), m_pSystemConfig, nullptr, nullptr);
    }
    if (status != QV_OK) {
        ShowMessageBox(qv_app_message("KTRGU0098"));
        return;
    }
    m_bAdminInfoReceived = true;
    PostToPage(QV_PAGE_SYSTEM_SETUP, ID_SYSTEM_SETTINGS_RECEIVED);
}

void CKelvaraApp::OnVideoConfigResponse(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    if (response->code != 0 || !has_body(response)) {
        // A successful answer without content gets a text of its own, since there is no failure
        // message to show.
        CString text = response->code != 0 ? qv_app_failure_text(response) : CString("No configuration data received");
        app->ReportAnswerFailure(response, text, "KTRGU0086");
        app->NetCallbackDone(0);
        return;
    }
    app->SetStatusCode(0, "KTRGU0086");
    app->SetGuiConfiguration(response->body);
    // Reported after SetGuiConfiguration, because code 7 checks whether a record is waiting in
    // m_pPendingConfig.
    app->NetCallbackDone(7);
}

void CKelvaraApp::OnConfigurationResponse(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    CString text;
    if (response->code != 0) {
        text = qv_app_failure_text(response);
    } else if (!has_body(response)) {
        text = "No configuration data received";
    } else {
        // The guard holds the document until the end of this block, and the configuration text
        // taken from it is used within that time.
        QV_XmlDocGuard doc(qv_xml_parse_memory(response->body, response->bodyLength, QV_TRUE, QV_FALSE));
        _xmlNode *element = doc.get() != nullptr ? qv_xml_find_node(qv_xml_doc_root(doc.get()), "configuration") : nullptr;
        const char *configuration = element != nullptr ? qv_xml_get_text(element) : nullptr;
        // Has to be tested before the missing text: without a document the configuration pointer
        // is null too, and the parse error would be reported as missing data.
        if (doc.get() == nullptr) {
            text = "XML parsing error";
        } else if (configuration == nullptr) {
            text = "No configuration data received";
        } else {
            app->SetStatusCode(0, "KTRGU0086");
            app->SetGuiConfiguration(configuration);
            app->NetCallbackDone(7);
            return;
        }
    }
    app->ReportAnswerFailure(response, text, "KTRGU0086");
    app->NetCallbackDone(0);
}

// Takes m_pendingLock itself. The lock is needed because a worker may be storing a new record in
// SetGuiConfiguration at the same moment.
void CKelvaraApp::DiscardPendingConfiguration() {
    QV_LockGuard guard(m_pendingLock);
    if (m_pPendingConfig != nullptr) qv_config_finish(&m_pPendingConfig);
}

// Rebuilds the list from m_pConfig with one entry per channel index, so position and index agree.
// Channels without a tamper event keep an entry with every flag false.
void CKelvaraApp::BuildTamperMap() {
    m_tamperMap.clear();
    int channels = qv_config_get_numChannels(m_pConfig);
    for (int index = 0; index < channels; ++index) {
        CTamperEnabledMap entry{qv_config_map_index_to_channelId(m_pConfig, index), false, false, false, false};
        // Indexes past the selected channels name no channel: nothing to ask of the record.
        int event = entry.m_nChannelId > 0 ? qv_config_exists_camera_tampered_events(m_pConfig, entry.m_nChannelId, QV_FALSE) : -1;
        const _qv_EventDescriptor *descriptor =
            event >= 0 ? qv_config_get_at_event_descriptor(m_pConfig, entry.m_nChannelId, event) : nullptr;
        if (descriptor != nullptr) {
            // A parameter that is not filled in stays at -1 and counts as switched off, while 0
            // counts as on. Blur 40, blind -1 and scene 0 give true, false and true.
            int blur = -1, blind = -1, scene = -1;
            qv_eventdescript_get_param(descriptor, 0, &blur);
            qv_eventdescript_get_param(descriptor, 1, &blind);
            qv_eventdescript_get_param(descriptor, 2, &scene);
            entry = {entry.m_nChannelId, true, blur >= 0, blind >= 0, scene >= 0};
        }
        m_tamperMap.push_back(entry);
    }
}

// Reads the text into a record of its own, so the one the pages are using stays untouched if
// reading fails. On success the new record waits in m_pPendingConfig until OnFinalizeConfiguration
// exchanges the two.
void CKelvaraApp::SetGuiConfiguration(const char *text) {
    _qv_config *config = nullptr;
    if (qv_config_init(&config, QV_FALSE, QV_TRUE) != QV_OK) {
        ShowMessageBox(qv_app_message("KTRGU0029"));
        if (m_bDlgShown && m_pMainDlg.load() != nullptr) m_pMainDlg.load()->PostMessage(WM_COMMAND, ID_RELEASE_SETTINGS);
        return;
    }
    if (m_pConfig != nullptr) qv_config_set_default_product_type(config, GetDefaultProductType());
    int message = 0;
    if (qv_config_read(text, config, QV_FALSE, &message, QV_FALSE) != QV_OK) {
        // The record has not been handed over yet, so it must be freed here. The reader's own
        // message is preferred; a general one stands in when it gives no index or the index has no
        // text.
        qv_config_finish(&config);
        CString shown = message > 0 ? qv_app_message_index(message) : CString();
        ShowMessageBox(shown.IsEmpty() ? qv_app_message("KTRGU0095") : shown);
        if (m_bDlgShown && m_pMainDlg.load() != nullptr) m_pMainDlg.load()->PostMessage(WM_COMMAND, ID_RELEASE_SETTINGS);
        return;
    }

    // A record fresh from the server starts with nothing marked as changed.
    qv_config_clear_change_flags(config);
    {
        // From here m_pPendingConfig owns the record. One from an earlier answer that was not
        // taken over yet is freed first, so the newest wins.
        QV_LockGuard guard(m_pendingLock);
        if (m_pPendingConfig != nullptr) qv_config_finish(&m_pPendingConfig);
        m_pPendingConfig = config;
    }

    // From 1300 on the product information has to arrive before the record is shown, and
    // HandleProductInfo posts the command then. A server at 1299 gets the built-in product list,
    // and the command is posted right away.
    if (m_serverInfo.GetServerVersion() >= 1300) {
        if (!GetRemoteProductInfo()) NetCallbackDone(0);
        return;
    }
    qv_product_type_list_init_default();
    CKelvaraDlg *main = m_pMainDlg.load();
    if (m_bDlgShown && main != nullptr) main->PostMessage(WM_COMMAND, ID_SET_CONFIGURATION, 0);
}

bool CKelvaraApp::GetRemoteProductInfo() {
    return IsConnected() && IssueChainGet("/getProductInfo.xml", 30000, OnProductInfoResponse);
}

void CKelvaraApp::OnProductInfoResponse(void *argument, QV_HttpdClient_Response *response) {
    FinishParsedAnswer(
        argument, response,
        [](const QV_HttpdClient_Response *answer, const char **reason) {
            return qv_xml_parse_product_info(answer->body, answer->bodyLength, reason);
        },
        "KTRGU0099", "Invalid product information", 14);
}

// Needs no test of m_bDlgShown, since NetCallbackDone has made it before calling.
void CKelvaraApp::HandleProductInfo() {
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) main->PostMessage(WM_COMMAND, ID_SET_CONFIGURATION, 0);
}

void CKelvaraApp::OnFinalizeConfiguration() {
    // The record the worker read becomes the application's record; a record dropped by a newer load
    // (or a disconnection) leaves nothing to show.
    {
        QV_LockGuard guard(m_pendingLock);
        if (m_pPendingConfig == nullptr) {
            qv_log(QV_LOG_INFO, "No received configuration to show");
            return;
        }
        // The old record is freed and the new one moves over by pointer, without a copy. Clearing
        // m_pPendingConfig is essential: DiscardPendingConfiguration would otherwise free the
        // record now in use.
        if (m_pConfig != nullptr) qv_config_finish(&m_pConfig);
        m_pConfig = m_pPendingConfig;
        m_pPendingConfig = nullptr;
        // The product information of this load decides which events count.
        BuildTamperMap();
    }
    EnableTabs();
    // Read and cleared in one step before InitSettings, so the notice cannot carry over to a later
    // load if that fails. The page is told after InitSettings, when the new record is in place.
    bool addDeviceDone = m_bAddDeviceDonePending.exchange(false);
    if (!InitSettings(false)) return;
    m_bLoadReachedPages = true;
    if (addDeviceDone) PostToPage(CVideoSetupDlg::kKind, ID_ADD_DEVICE_DONE);
    if (EnterVideoAccess()) {
        // The picture counters start afresh before GetRemoteImages asks for the new set.
        m_nImagesAnswered = 0;
        m_nImagesReceived = 0;
        m_strMissingImages.Empty();
        LeaveVideoAccess();
    }
    // With a refresh waiting, the pictures would soon be out of date, so the settings are released
    // instead of loading them.
    if (qv_config_get_num_videostream(m_pConfig) > 0 && !m_bRefreshDeferred) {
        QV_String channels;
        qv_string_init_null(&channels);
        if (qv_config_zone_people_counting_is_obsolete(m_pConfig, &channels) &&
            qv_string_get_length(&channels) > 0) {
            CString list;
            qv_utf_make_mbcs(list, qv_string_get_charptr(&channels));
            AfxMessageBox(qv_app_message("KTRGU031A", {qv_arg_text("ChannelStr", list)}));
        }
        qv_string_finish(&channels);
        // Once the picture requests are running the settings are not released here; without
        // streams or when the requests do not start, the release follows below.
        if (GetRemoteImages()) return;
    }
    ReleaseSettings();
}

// Posts either show or hide for every optional tab, so tabs left over from a previously connected
// server are corrected too.
void CKelvaraApp::ShowVideoSetup() {
    if (!m_bDlgShown) return;
    int version = m_serverInfo.GetServerVersion();
    bool video = m_serverInfo.CanShowVideoSetup();
    bool tamper = m_serverInfo.IsCSDSupported();
    bool groups = version > 1280;
    // Without multiview support the calibration tab appears for versions 1281 to 1299. At 1290
    // both it and the camera groups are shown; at 1300 just the groups.
    bool calibration = m_serverInfo.IsMultiviewSupported() || (version > 1280 && version < 1300);
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main != nullptr) {
        main->PostMessage(WM_COMMAND, video ? ID_SHOW_VIDEO_SETUP : ID_HIDE_VIDEO_SETUP, 0);
        main->PostMessage(WM_COMMAND, calibration ? ID_SHOW_CALIBRATION_TAB : ID_HIDE_CALIBRATION_TAB, 0);
        main->PostMessage(WM_COMMAND, groups ? ID_SHOW_CAMERA_GROUP_TAB : ID_HIDE_CAMERA_GROUP_TAB, 0);
    }
    PostToPage(CSettingDlg::kKind, video ? ID_SHOW_VIDEO_SETUP : ID_HIDE_VIDEO_SETUP);
    PostToPage(CSettingDlg::kKind, tamper ? ID_SHOW_TAMPER_TAB : ID_HIDE_TAMPER_TAB);
    PostToPage(CSettingDlg::kKind, ID_HIDE_PERFORMANCE_TAB);
}

// ---- site maps ----

bool CKelvaraApp::GetRemoteMaps() {
    if (!IsConnected()) {
        m_hMapDownloadEvent.SetEvent();
        return false;
    }
    // Count and event are reset before the request goes out, because the answer may arrive on
    // another thread at once and its signal would be wiped by a later reset.
    m_nMapDownloadsPending = 0;
    m_hMapDownloadEvent.ResetEvent();
    if (IssueGet("/getMapList.xml", 30000, OnMapListCallback)) return true;
    // Nobody waits for downloads that never start.
    m_hMapDownloadEvent.SetEvent();
    RequestFailed("KTRGU00aa");
    return false;
}

void CKelvaraApp::OnMapListCallback(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app != nullptr && response != nullptr) app->OnMapListResponse(response);
}

void CKelvaraApp::OnMapListResponse(QV_HttpdClient_Response *response) {
    CString text;
    if (response->code != 0) {
        text = qv_app_failure_text(response);
    } else {
        QV_XmlDocGuard doc(qv_xml_parse_memory(response->body, response->bodyLength, QV_TRUE, QV_FALSE));
        _xmlNode *list = doc.get() != nullptr ? qv_xml_find_node(qv_xml_doc_root(doc.get()), "MapList") : nullptr;
        if (doc.get() == nullptr) {
            text = "XML parsing error";
        } else if (list == nullptr) {
            text = "Unable to find MapList";
        } else {
            // The error text is checked apart from the return status, so a message left by the
            // list processing is reported in either case. A client that is already gone skips the
            // processing.
            QV_String error;
            qv_string_init_null(&error);
            QV_HttpdClient *client = m_pClient.load();
            if (client == nullptr ||
                qv_xml_client_process_map_list(list, client, this, OnMapFileDownloaded, m_strMapFolder, 0, &error) !=
                    QV_OK)
                QV_ERROR_AT("Failed to process the map list");
            if (qv_string_get_length(&error) > 0) qv_utf_make_mbcs(text, qv_string_get_charptr(&error));
            qv_string_finish(&error);
        }
    }
    // Downloads that never started are not waited for.
    if (m_nMapDownloadsPending.load() == 0) m_hMapDownloadEvent.SetEvent();
    if (!text.IsEmpty()) ReportAnswerFailure(response, text, nullptr);
}

// Keeps the number of outstanding downloads: states 0 and 3 add one, 1, 2 and 4 take one away, and
// 2 may also bring an error text. When the count is zero, waiting threads are let go.
void CKelvaraApp::OnMapFileDownloaded(void *argument, int status, const char *errorText, const char *folder,
                                      const char *fileName) {
    (void)folder;
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr) return;
    auto down = [app] {
        int count = app->m_nMapDownloadsPending.load();
        // Subtracts without going below zero even if several threads report together; a failed
        // exchange reloads count and tries again. A late report after GetRemoteMaps has reset the
        // count to 0 leaves it at 0.
        while (count > 0 && !app->m_nMapDownloadsPending.compare_exchange_weak(count, count - 1)) {
        }
    };
    switch (status) {
        case 0:
        case 3: ++app->m_nMapDownloadsPending; break;
        case 1:
        case 4: down(); break;
        case 2:
            down();
            if (errorText != nullptr) app->ReportMapDownloadError(errorText, fileName);
            break;
        default: break;
    }
    if (app->m_nMapDownloadsPending.load() == 0) app->m_hMapDownloadEvent.SetEvent();
}

void CKelvaraApp::ReportMapDownloadError(const char *errorText, const char *fileName) {
    CString error;
    if (errorText != nullptr) qv_utf_make_mbcs(error, errorText);
    ReportError(qv_app_message("KTRGU00ab", {qv_arg_text("fileName", fileName), qv_arg_text("hostName", m_strHost),
                                             qv_arg_text("errMsg", error)}));
}

// Waits without a time limit for whichever event comes first and does not tell the caller which it
// was. Paths that end without a download, such as Disconnect or a failed GetRemoteMaps, must
// therefore set the download event.
void CKelvaraApp::WaitForMapDownload() {
    CEvent *events[2] = {&m_hMapDownloadEvent, &m_hMapCancelEvent};
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
}

// Ends the wait alone; the downloads and their count go on.
void CKelvaraApp::CancelMapDownloadWait() { m_hMapCancelEvent.SetEvent(); }
