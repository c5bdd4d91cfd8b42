// Sending: the validation before a send, the configuration in the form the server's version takes,
// the run-state commands, the database and DVR administration settings, and their answers. The GUI
// thread waits for each answer without freezing the window; commands posted meanwhile run after the wait.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/UtfHelper.h"
#include "app/VideoSetupDlg.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "server/QVXmlFormat.h"

namespace {

// The send wait (configuration, database and DVR settings share it) and the run-command wait.
std::atomic<int> s_sendWaitFlag{0};
// Kept apart from s_sendWaitFlag so that the answer to a run command cannot end the wait for a
// configuration or settings answer, and the other way round. A sender sets its flag to 1 before
// the request starts and the answer callback puts it back to 0.
std::atomic<int> s_runWaitFlag{0};

// Largest document a server below 2.0 takes.
constexpr size_t kKeywordDocumentLimit = 32768;
// Head and tail count against the limit too: they take 55 and 18 characters, which leaves 32768 -
// 73 = 32695 for the escaped keyword text.
constexpr const char *kKeywordDocumentHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>";
constexpr const char *kKeywordDocumentTail = "</configuration>\r\n";

// Waits on the GUI thread while the flag is set; false when the time ran out.
bool wait_for_answer(const std::atomic<int> &flag, int limitMs) {
    // The flag is read afresh at each check because the answer callback clears it while this wait
    // is running.
    return UiWaitWhile([&flag] { return flag.load() != 0; }, static_cast<DWORD>(limitMs), 100);
}

// The message of a settings answer that succeeded, in the status bar and the error list.
void show_settings_sent(CKelvaraApp *app, const char *code) {
    CString text = qv_app_message(code);
    app->SetStatus(0, text);
    app->ReportError(text);
}

// The keyword text inside its configuration element, escaped for it; false when it does not fit.
bool keyword_document(const QV_String &keywords, QV_String *out) {
    const char *text = qv_string_get_charptr_or_empty(&keywords);
    // Room is measured for the escaped text, not the raw one, so keywords that would fit as they
    // stand can still be refused once characters such as & have grown into entities.
    size_t room = kKeywordDocumentLimit - strlen(kKeywordDocumentHead) - strlen(kKeywordDocumentTail);
    std::vector<char> escaped(room + 1, '\0');
    // Empty keywords skip the escape and leave the zero-filled buffer as an empty string, so the
    // document then has an empty configuration element. A non-zero result of the escape is taken
    // as text that does not fit.
    if (*text != '\0' && qv_xml_escape(escaped.size(), escaped.data(), text, 0) != 0) return false;
    if (strlen(escaped.data()) > room) return false;
    return qv_string_copy_char(out, kKeywordDocumentHead) == QV_OK &&
           qv_string_concat_char(out, escaped.data()) == QV_OK &&
           qv_string_concat_char(out, kKeywordDocumentTail) == QV_OK;
}

// Why the keyword text of the record cannot be written, for the user.
CString keyword_refusal_text(_qv_config *config, const CString &host) {
    char key[64] = {};
    // If the refused key cannot be had, the name stays empty and the general message at the end
    // goes out with an empty key name.
    if (qv_config_nonxml_refused_key(config, key, sizeof(key)) != QV_OK) key[0] = '\0';
    if (strcmp(key, "SelectedInputs") == 0) {
        // This key gets a message with a number instead of a key name: the slots holding a camera
        // ID above 0 are counted, so slots with 3, 0 and 7 give 2.
        int selected = 0;
        for (int slot = 0; slot < qv_config_get_max_selected_inputs(); ++slot)
            if (qv_config_get_selected_camera(config, slot) > 0) ++selected;
        return qv_app_message("KTRGU00a8", {qv_arg_text("hostName", host), qv_arg_int("selectedChn", selected)});
    }
    return qv_app_message("KTRGU00b0", {qv_arg_text("hostName", host), qv_arg_text("keyName", key)});
}

}  // namespace

// ---- validation and apply ----

bool CKelvaraApp::SendingWholeConfiguration() const {
    // Servers below 5.0 take no change sets.
    return m_bSendWholeConfig || m_serverInfo.GetServerVersion() < 1280;
}

// Stops a send with a message box naming the camera at fault. A failed page check, or a missing
// setup dialog, returns false with no box from here.
bool CKelvaraApp::ValidateParams() {
    if (m_pVideoSetupDlg == nullptr || !m_pVideoSetupDlg->ValidatePage()) return false;
    int message = 0;
    int channelId = 0;
    int level = qv_config_validate(m_pConfig, &message, &channelId, QV_FALSE);
    // A higher level means a more complete configuration. A whole configuration needs level 3, a
    // change set only level 1, so a record at level 2 may go out as changes but not as a whole.
    int required = SendingWholeConfiguration() ? 3 : 1;
    if (level >= required) return true;
    CString camera;
    qv_utf_make_mbcs(camera, qv_config_get_camera_name(m_pConfig, channelId));
    const char *text = qv_get_gui_message(message, 0);
    CString shown = qv_app_fill_text(text != nullptr ? text : "", camera,
                                     {qv_arg_text("cameraName", camera), qv_arg_int("chanId", channelId)});
    // Without a catalogue text for the message number the user still gets a box, with the camera
    // name and ID in a fixed English sentence.
    if (shown.IsEmpty()) shown.Format("%s (ID %d): configuration not complete.", camera.GetString(), channelId);
    AfxMessageBox(shown);
    return false;
}

// The pending operation and both counts are stored before the send, because the answer can arrive
// while SendConfiguration is still waiting for it.
bool CKelvaraApp::ApplySettings() {
    if (!ValidateParams()) return false;
    m_nPendingOperation = 2;
    // Counted at the moment of sending, so that ShowUploadResult reports what went out even if the
    // record has been edited by then.
    m_nValidChannelsSent = qv_config_get_num_valid_channels(m_pConfig);
    m_nSelectedChannelsSent = qv_config_get_num_selected_channels(m_pConfig);
    return SendConfiguration();
}

// Checks and stores the current page only; unlike ApplySettings it does not run qv_config_validate
// on the record.
bool CKelvaraApp::StartVideoStreams() {
    ResetVideoChannels();
    if (m_pVideoSetupDlg == nullptr || !m_pVideoSetupDlg->ValidatePage()) return false;
    m_pVideoSetupDlg->StorePage();
    if (EnterVideoAccess()) {
        // Answers to picture requests change these totals under the same video access, so they are
        // reset inside it. If access is not granted, the totals stay as they are and the
        // configuration is still sent.
        m_nImagesAnswered = 0;
        m_nImagesReceived = 0;
        m_strMissingImages.Empty();
        LeaveVideoAccess();
    }
    m_nPendingOperation = 1;
    return SendConfiguration();
}

bool CKelvaraApp::SendAddDeviceRequest() {
    m_nPendingOperation = 8;
    // StoreInputImage looks at this mark: while it is set, an arriving picture of a load does not
    // switch the window to the settings page.
    m_bAddDeviceSent = 1;
    return SendConfiguration();
}

// ---- the configuration ----

bool CKelvaraApp::SendConfiguration() {
    // A true result means that the document was written and a send was tried. It does not mean the
    // server accepted it, or even that the request started: those outcomes are reported in the
    // status bar, by message box or through the callback.
    CWaitCursor waitCursor;
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr || !m_bConnected || m_pConfig == nullptr) return false;
    SetStatusHost(0, "KTRGU00c7");
    QV_String body;
    if (qv_string_init_len(&body, 2048) != QV_OK) {
        AfxMessageBox(qv_app_message("KTRGU0029"));
        return false;
    }
    // Declared after the string has been initialised, so that the early returns below release it
    // and the failed initialisation above does not.
    struct BodyGuard {
        QV_String *s;
        ~BodyGuard() { qv_string_finish(s); }
    } bodyGuard{&body};

    int version = m_serverInfo.GetServerVersion();
    // The record is written in the older of the two formats: if this program's own format is 1280
    // and the server is at 1024, it is marked 1024.
    qv_config_set_version(m_pConfig, std::min(static_cast<int>(qv_config_get_xml_version()), version));
    const char *path;
    // Version numbers hold the major version times 256, so 512 is 2.0 and 1280 is 5.0. From 2.0 on
    // the server gets the XML form, below that the keyword text.
    if (version >= 512) {
        bool whole = SendingWholeConfiguration();
        // The last argument asks for changes alone. It has to agree with the page chosen on the
        // next line, since a change set and a whole configuration go to different pages.
        if (qv_config_writeXml(m_pConfig, &body, QV_FALSE, whole ? QV_FALSE : QV_TRUE) != QV_OK) return false;
        path = whole ? "/setVideoConfig.xml" : "/changeVideoConfig.xml";
    } else {
        QV_String keywords;
        qv_string_init_null(&keywords);
        QV_Status status = qv_config_write_nonxml(m_pConfig, nullptr, &keywords, -1, nullptr, nullptr, QV_FALSE);
        bool fits = status == QV_OK && keyword_document(keywords, &body);
        // Released before the results are looked at, so that neither error return below has to do
        // it.
        qv_string_finish(&keywords);
        // The status is tested before the size because fits is also false when the writer itself
        // failed, and the user needs the reason for that case.
        if (status != QV_OK) {
            // Such a server's reader refuses what the writer refuses: nothing is sent, and the user is told why.
            SetStatus(0, qv_get_gui_common_message(11, 0));
            AfxMessageBox(status == QV_OUT_OF_MEMORY ? qv_app_message("KTRGU0029")
                                                     : keyword_refusal_text(m_pConfig, m_strHost));
            return false;
        }
        if (!fits) {
            qv_log(QV_LOG_ERROR, "Configuration too large for server %s (at most %u bytes)", m_strHost.GetString(),
                   static_cast<unsigned>(kKeywordDocumentLimit));
            AfxMessageBox(qv_app_message("KTRGU00a5", {qv_arg_text("hostName", m_strHost)}));
            return false;
        }
        path = "/setConfiguration.xml";
    }

    qv_log(QV_LOG_INFO, "Sending configuration (%s)", path);
    // While this is set, change notices from the status stream are ignored, so the server's echo
    // of this very send does not trigger a refresh.
    m_bSending = true;
    // Set before the request starts. Set afterwards, it could overwrite the clearing done by a
    // quick answer, and the wait would run to its limit.
    s_sendWaitFlag = 1;
    if (qv_httpd_client_send_xml(client, path, qv_string_get_charptr(&body), static_cast<int>(qv_string_get_length(&body)),
                                 nullptr, nullptr, 0, OnSendConfigurationResponse, this, nullptr, 60000, 0, 0,
                                 0) != QV_OK) {
        m_bSending = false;
        AfxMessageBox(qv_app_message("KTRGU00a5", {qv_arg_text("hostName", m_strHost)}));
        SetStatusCode(0, "KTRGU0082");
    } else if (!wait_for_answer(s_sendWaitFlag, m_nSendWaitMs)) {
        // Running out of time ends the wait, not the request: nothing is cancelled here, and a
        // late answer still goes to OnSendConfigurationResponse.
        qv_log(QV_LOG_WARNING, "No answer to the configuration sent to %s within %d ms", m_strHost.GetString(),
               m_nSendWaitMs);
    }
    s_sendWaitFlag = 0;
    return true;
}

namespace {

// A 200 reply may still refuse the configuration in its commandStatus: its text, or the send failure.
bool refused_by_server(const QV_HttpdClient_Response *response, const CString &host, CString *text) {
    if (response->body == nullptr) return false;
    QV_String message;
    qv_string_init_null(&message);
    int code = 0;
    int hasCode = 0;
    // A refusal needs a readable status, a code in it and a code other than 0. A body without a
    // command status therefore counts as accepted.
    bool refused = qv_httpd_read_command_status(response->body, response->bodyLength, &message, nullptr, &code,
                                                &hasCode) == QV_OK &&
                   hasCode && code != 0;
    if (refused) {
        qv_utf_make_mbcs(*text, qv_string_get_charptr_or_empty(&message));
        // A refusal that gives no message gets the general send failure text, so the error list
        // does not receive an empty entry.
        if (text->IsEmpty()) *text = qv_app_message("KTRGU00a5", {qv_arg_text("hostName", host)});
        qv_log(QV_LOG_ERROR, "Configuration refused by server %s: code %d", host.GetString(), code);
    }
    qv_string_finish(&message);
    return refused;
}

}  // namespace

void CKelvaraApp::OnSendConfigurationResponse(void *argument, QV_HttpdClient_Response *response) {
    // Cleared before the arguments are checked, so the GUI thread is let go even when nothing can
    // be reported. It may run on while the rest of this callback is still working.
    s_sendWaitFlag = 0;
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    CString text;
    bool refused = response->code == 0 && refused_by_server(response, app->m_strHost, &text);
    if (response->code != 0 || refused) {
        // In the refusal case the text has already been filled in from the command status and must
        // not be replaced.
        if (response->code != 0) text = qv_app_failure_text(response);
        if (refused) {
            app->ReportError(text);
            app->SetStatusCode(0, "KTRGU0082");
        } else {
            // A failure without a text is no success either.
            app->ReportAnswerFailure(response, text, "KTRGU0082");
        }
        if (response->body != nullptr) qv_log(QV_LOG_INFO, "Response: %s", response->body);
        app->m_bSending = false;
        // Failures of both kinds finish with 0, a success with 6.
        app->NetCallbackDone(0);
        return;
    }
    app->SetStatusCode(0, "KTRGU0084");
    qv_log(QV_LOG_INFO, "Configuration sent successfully");
    app->NetCallbackDone(6);
}

// With 12 valid channels out of 16 selected the second message appears and gives 4 as the
// remainder; equal counts give the plain success message.
void CKelvaraApp::ShowUploadResult() {
    if (m_nValidChannelsSent == m_nSelectedChannelsSent) {
        AfxMessageBox(qv_app_message("KTRGU00b3"));
        return;
    }
    AfxMessageBox(qv_app_message("KTRGU00b4", {qv_arg_int("validChn", m_nValidChannelsSent),
                                               qv_arg_int("selectedChn", m_nSelectedChannelsSent),
                                               qv_arg_int("remainChn", m_nSelectedChannelsSent - m_nValidChannelsSent)}));
}

// ---- run state ----

bool CKelvaraApp::SendRunStateCommand(int code) {
    CWaitCursor waitCursor;
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr || !m_bConnected) return false;
    const char *word = qv_run_state_command_word(code);
    // An unknown code ends here, before the status bar or the wait flag has been touched.
    if (word == nullptr) {
        qv_log(QV_LOG_ERROR, "Internal error: Invalid command for control.xml: code=%d", code);
        AfxMessageBox(qv_app_message("KTRGU0070"));
        return false;
    }
    qv_log(QV_LOG_INFO, "Sending %s command to server", word);
    SetStatus(0, qv_app_message("KTRGU00b2", {qv_arg_text("cmdName", word)}));
    // The fixed text takes 69 characters, so a command word of up to 186 fits.
    char body[256];
    int length = qv_snprintf(body, sizeof(body),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<setRunState>%s</setRunState>\r\n", word);
    s_runWaitFlag = 1;
    if (qv_httpd_client_send_xml(client, "/setControl.xml", body, length, nullptr, nullptr, 0, OnRunStateResponse, this,
                                 nullptr, 60000, 0, 0, 0) != QV_OK) {
        AfxMessageBox(qv_app_message("KTRGU00a4", {qv_arg_text("hostName", m_strHost)}));
        SetStatusCode(0, "KTRGU0082");
    } else if (!wait_for_answer(s_runWaitFlag, m_nRunWaitMs)) {
        qv_log(QV_LOG_WARNING, "No answer to the %s command sent to %s within %d ms", word, m_strHost.GetString(),
               m_nRunWaitMs);
    }
    s_runWaitFlag = 0;
    return true;
}

void CKelvaraApp::OnRunStateResponse(void *argument, QV_HttpdClient_Response *response) {
    s_runWaitFlag = 0;
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr) return;
    if (app->AnswerFailed(response, "KTRGU0089")) {
        app->NetCallbackDone(0);
        return;
    }
    app->SetStatusCode(0, "KTRGU0089");
    app->NetCallbackDone(9);
}

// ---- database and DVR administration settings ----

bool CKelvaraApp::SendSystemSettings(_qv_system_config *config, const SettingsSend &send) {
    CWaitCursor waitCursor;
    QV_HttpdClient *client = m_pClient.load();
    if (client == nullptr || !m_bConnected) return false;
    char body[2048];
    int length = 0;
    bool written;
    {
        // The lock covers the formatting alone. Held through the wait below, it would block
        // ConfirmHaldenAdminInfo, which takes it while answering this same request.
        QV_LockGuard guard(m_systemConfigLock);
        written = send.format(config, body, sizeof(body), &length) == QV_OK;
    }
    if (!written) QV_ERROR_AT("%s", send.writeFailure);
    bool started = false;
    if (written) {
        SetStatusHost(0, "KTRGU00c7");
        s_sendWaitFlag = 1;
        started = qv_httpd_client_send_xml(client, send.page, body, length, nullptr, nullptr, 0, send.callback, this,
                                           nullptr, 60000, 0, 0, 0) == QV_OK;
        if (!started) SetStatusCode(0, "KTRGU0082");
    }
    // The body may hold enciphered credentials: it is never kept.
    memset(body, 0, sizeof(body));
    // Covers a body that could not be written as well as a request that did not start. Both show
    // the box of the settings concerned and, unlike SendConfiguration, return false.
    if (!started) {
        AfxMessageBox(qv_app_message(send.boxCode, {qv_arg_text("hostName", m_strHost)}));
        s_sendWaitFlag = 0;
        return false;
    }
    if (!wait_for_answer(s_sendWaitFlag, m_nSendWaitMs))
        qv_log(QV_LOG_WARNING, "No answer to %s sent to %s within %d ms", send.what, m_strHost.GetString(),
               m_nSendWaitMs);
    s_sendWaitFlag = 0;
    return true;
}

// The two settings sends share one path and differ in this record alone: formatter, page, answer
// callback and the texts for log and box.
bool CKelvaraApp::SendDbProps(_qv_system_config *config) {
    return SendSystemSettings(config, {qv_xml_format_database_properties, "/setDatabaseProperties.xml",
                                       OnSendDbPropsResponse, "Failed to write the database properties", "KTRGU00b7",
                                       "the database properties"});
}

bool CKelvaraApp::SendHaldenAdminInfo(_qv_system_config *config) {
    return SendSystemSettings(config, {qv_xml_format_halden_admin_info, "/setHaldenAdminInfo.xml",
                                       OnSendHaldenAdminInfoResponse, "Failed to write the DVR administration settings",
                                       "KTRGU00b8", "the DVR administration settings"});
}

void CKelvaraApp::OnSendDbPropsResponse(void *argument, QV_HttpdClient_Response *response) {
    s_sendWaitFlag = 0;
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr || app->AnswerFailed(response, nullptr)) return;
    show_settings_sent(app, "KTRGU0085");
}

void CKelvaraApp::OnSendHaldenAdminInfoResponse(void *argument, QV_HttpdClient_Response *response) {
    s_sendWaitFlag = 0;
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr || app->AnswerFailed(response, nullptr)) return;
    // The accepted values are taken over before success is shown; a failed answer has already
    // returned and leaves the records untouched.
    app->ConfirmHaldenAdminInfo();
    show_settings_sent(app, "KTRGU008b");
}

void CKelvaraApp::ConfirmHaldenAdminInfo() {
    if (m_pSystemConfig != nullptr && m_pAdminConfig != nullptr) {
        // The same lock under which SendSystemSettings formats a record, so a copy cannot change
        // one halfway through being written out.
        QV_LockGuard guard(m_systemConfigLock);
        qv_system_config_copy(m_pSystemConfig, m_pAdminConfig);
    }
    GetRemoteConfiguration();
}

// Touches neither wait flag, so this answer cannot end a wait that belongs to another request.
void CKelvaraApp::OnCreateAlarmResponse(void *argument, QV_HttpdClient_Response *response) {
    CKelvaraApp *app = qv_app_of(argument);
    if (app == nullptr || response == nullptr || app->AnswerFailed(response, nullptr)) return;
    app->SetStatusCode(0, "KTRGU008a");
}
