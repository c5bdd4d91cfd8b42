#pragma once
// The application object: the working state of the tool (the configuration being edited, the server
// information, the connection with its streams, the load and send flags, the pages) and every server
// request the tool makes.
//
// Threads. The GUI thread runs start-up, the pages, connecting, refreshing, sending, disconnecting and
// the completion dispatcher (NetCallbackDone). The HTTP client runs each request on a worker thread of
// its own; the answer handlers (the static On...Response functions) run there. Workers never touch a
// window or read a page pointer: they post completion codes, commands and status texts to the main
// window (commands for a page go through it, PostToPage), queue their error texts and message boxes for
// the GUI thread, and hand pictures to the scene setup page through the page list, under its lock, which
// the page stores under its own. Flags that both sides read are atomics; other shared members carry
// their lock (QV_GUARDED_BY). A received configuration is read into a fresh record on the worker and
// becomes m_pConfig on the GUI thread (ID_SET_CONFIGURATION), so pages never see a record half read;
// pages reach the record through their context on every use, never keep the pointer.
//
// The pages are owned by m_pageList (made by the main window from the page table); m_pVideoSetupDlg,
// m_pSettingDlg, ... are typed views into it, null while the page does not exist.

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "app/AppPageDlg.h"
#include "config/ConfigTypes.h"
#include "config/SystemConfig.h"
#include "domain/Image.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMutex.h"
#include "runtime/QVSemaphore.h"
#include "server/QVHttpdClient.h"
#include "server/QVXmlParse.h"
#include "server/QvXmlParse2.h"
#include "ui/UiApp.h"

class CKelvaraDlg;
class CSettingDlg;
class CVideoSetupDlg;
class CCameraGroupDlg;
class CSystemSetupDlg;
class CDlgMultiviewCalibration;

// The server's run state as last reported; value 4 is "processing", -1 unknown.
struct CProcessingStatus {
    CString m_strStatus;
    int m_nStatus = -1;
};

// Tamper switches of one channel, from its camera-tampered event.
struct CTamperEnabledMap {
    int m_nChannelId;
    bool m_bTamperEnabled;
    bool m_bBlurDetect;
    bool m_bBlindDetect;
    bool m_bSceneChangeDetect;
};
static_assert(sizeof(CTamperEnabledMap) == 8);

// The program's arguments: /server, /port, /user, /password, each followed by its value ("/" or "-",
// any case). "/password -" reads the password from the first line of standard input.
class CConfigCommandLineInfo : public CCommandLineInfo {
public:
    ~CConfigCommandLineInfo() override = default;
    void ParseParam(const char *param, BOOL flag, BOOL last) override;

    CString m_strServer;
    CString m_strUser;
    CString m_strPassword;
    int m_nPort = 0;
    CString m_strLastFlag;
};

// Stream callback of the tamper picture stream: the answer handed back to the stream.
typedef bool (*QV_TamperStreamCallback)(void *argument, QV_HttpdClient_Response *response);

class CKelvaraApp : public CWinApp {
public:
    CKelvaraApp();
    ~CKelvaraApp() override;
    CKelvaraApp(const CKelvaraApp &) = delete;
    CKelvaraApp &operator=(const CKelvaraApp &) = delete;

    // ---- start-up and shut-down ----
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL ProcessMessageFilter(int code, MSG *msg) override;
    void HandleParameters();
    // Accelerator table 128: Ctrl+Shift+C the zone colours, Alt+L a command nobody handles.
    static HACCEL LoadAcceleratorTable();
    int InitApp();
    // Ends every request (joining their threads) and frees the records; the main window calls it while
    // it is destroyed.
    void CloseApp();
    void ResetOptions();

    // ---- forwarding to the main window, any thread ----
    void SetStatus(int pane, const char *text, bool direct = false);
    void ReportError(const char *text);
    void SetProcessingStatus(const char *text, int value);
    CProcessingStatus GetProcessingStatus() const;
    // A message box asked for off the GUI thread: queued for the GUI thread (the worker goes on); a text
    // equal to the one before it in the queue is shown once. On the GUI thread the box is shown at once.
    void ShowMessageBox(const char *text, UINT type = MB_OK);
    // Shows the queued boxes (GUI thread, on ID_SHOW_WORKER_MESSAGES).
    void ShowQueuedMessageBoxes();

    // ---- login data in the profile store ----
    void GetHostsFromRegistry();
    void UpdateHostsInRegistry(const char *host);
    void GetUsernameFromRegistry();
    void UpdateUsernameInRegistry(const char *user);
    void GetPortFromRegistry();
    void UpdatePortInRegistry(int port);

    // ---- accessors ----
    bool IsConnected() const { return m_pClient.load() != nullptr && m_bConnected.load(); }
    _qv_config *GetConfig() const { return m_pConfig; }
    CString GetHostname() const { return m_strHost; }
    int GetRemoteVersion() const { return m_serverInfo.GetServerVersion(); }
    bool IsMappingSupported() const { return m_serverInfo.IsMappingSupported(); }
    // The server offers the high-sensitivity scene type (the scene setup page shows its check).
    bool IsHighSensitivitySupported() const { return m_serverInfo.m_bHighSensitivity; }
    bool IsSingleChannelStartStopSupported() const { return m_serverInfo.IsSingleChannelStartStopSupported(); }
    bool IsServerEmbedded() const { return m_serverInfo.IsServerEmbedded(); }
    bool IsServerProcessing() const;
    // The user may change the configuration (the pages grey their send buttons otherwise; the server
    // still decides).
    bool CanWriteConfiguration() const { return m_bWriteAllowed.load(); }
    int GetNumValidChannelsSent() const { return m_nValidChannelsSent; }
    int GetNumSelectedChannelsSent() const { return m_nSelectedChannelsSent; }
    BOOL bShowDlg(int n) const { return (n >= 0 && n < 10) ? m_bShowDlg[n] : FALSE; }
    CKelvaraDlg *GetMainDlg() const { return m_pMainDlg.load(); }
    int GetDefaultProductType() const;
    QV_Image *GetImage(int index) const;
    bool IsChanged() const;
    bool StopIfChangesToSend() const;
    bool IsProductAllowedforVideoInputType(int productType, int videoInputType) const;
    bool IsTamperEnabled(int channelId) const;
    bool IsBlurDetectEnabled(int channelId) const;
    bool IsBlindDetectEnabled(int channelId) const;
    bool IsSceneChangeDetectEnabled(int channelId) const;

    // ---- what the video setup page asks ----
    const CKtrServerInfo &GetServerInfo() const { return m_serverInfo; }
    // The server offers recorder (Halden) video.
    bool IsHaldenSupported() const { return m_serverInfo.m_bHalden; }
    // New channels get their JPEG pictures made in the processing layer.
    bool IsJpegInProcLayer() const { return m_bJpegInProcLayer; }
    // The next send carries the whole configuration (after a file was opened).
    bool IsSendWholeConfig() const { return m_bSendWholeConfig.load(); }
    // An add-device send of the video setup page is under way (pending operation 8).
    bool IsDeviceOperationPending() const { return m_nPendingOperation.load() == 8; }
    void ClearDeviceOperation();
    // Channel ids the video setup page keeps until the server has its changes (m_videoSetupIds).
    bool IsVideoSetupIdPending(int id) const { return m_videoSetupIds.count(id) > 0; }
    void AddVideoSetupId(int id) { m_videoSetupIds.insert(id); }
    void RemoveVideoSetupId(int id) { m_videoSetupIds.erase(id); }

    // ---- pages ----
    // The page list takes a page the main window made from its row (GUI thread); false, dropping it,
    // when that kind is there already.
    bool SetPage(int kind, std::unique_ptr<CAppPageDlg> page);
    // The registrations of the named pages: the list takes the page.
    void SetVideoSetupDlg(CVideoSetupDlg *page);
    void SetSettingDlg(CSettingDlg *page);
    void SetGroupDlg(CCameraGroupDlg *page);
    void SetSystemSetupDlg(CSystemSetupDlg *page);
    void SetDlgMultiviewCalibration(CDlgMultiviewCalibration *page);
    // Destroys every page (the main window, while it goes).
    void DestroyPages();
    CAppPageContext *GetPageContext() { return &m_pageContext; }
    // Any thread: posts a command to the page of a kind through the main window (see CAppPageContext).
    bool PostToPage(int kind, UINT command);
    void RefreshCalibrationDlg();
    void LockInputImages(bool lock);
    bool CanLeaveMultiviewCalibrationSetup();
    void ResizeDisplay(int width, int height);
    void DoResizeDisplay(int width, int height);
    void ResetVideoChannels();
    bool GetVideoParams();
    // Page coordination (GUI thread).
    void LockSettings();
    void ReleaseSettings();
    bool InitSettings(bool keepChanges);
    void EnableTabs();
    void LockConnectMenu();
    void ReleaseConnectMenu();

    // ---- login and menu commands ----
    void InitialConnectRemote();
    void OnConnectRemote();
    // After the server refused the login: the login dialog again, with the server and the user, without
    // the password.
    void OfferLoginAgain();
    void OnFileEmailsettings();
    // The documents and the user configuration program named by values of the profile key "Halden",
    // handed to the desktop to open (their menu items are removed whenever a menu opens).
    void LaunchApp(const char *valueName);
    void OnAdminGuide();
    void OnOperatorGuide();
    void OnAddendum();
    void OnReports();
    void OnUserConfig();

    // ---- configuration files ----
    // Reads the file into the record and every page (asking first when a server configuration would be
    // replaced); false when nothing was opened. Needs a connection.
    bool OpenConfigFile(const char *path);
    // Writes the record as sealed XML to the path, or for an empty path to the most recent file.
    bool SaveConfigFile(const char *path);
    // Adds the devices and video streams of the file to the record, marked to be sent.
    QV_Status ImportConfigFile(const char *path);
    // Entry n of the recent-file list, empty outside it.
    void GetRecentFile(CString &name, int n) const;
    // Rebuilds the recent-file entries of the File popup with the given enable state.
    void UpdateFileMruFile(CMenu *menu, UINT enableState);
    // "<file's display name> - <tool's name>" as the main window's title; an empty name changes nothing.
    void SetWindowTitle(const char *name);

    // ---- connection and load chain ----
    bool ConnectToServer();
    bool RefreshConfiguration();
    void Disconnect();
    bool GetRemoteZones();
    bool GetRemoteEvents();
    bool GetRemoteConfiguration();
    bool GetRemoteFullConfiguration();
    bool GetRemoteProductInfo();
    bool GetRemoteMaps();
    void NetCallbackDone(int code);
    void SetGuiConfiguration(const char *text);
    void HandleProductInfo();
    void OnFinalizeConfiguration();
    void ShowVideoSetup();
    void SetGuiDbProps(const char *text);
    void SetGuiHaldenAdminInfo(const char *text);
    // Waits (any thread but the GUI thread) until the map downloads are complete or the wait is cancelled.
    void WaitForMapDownload();
    void CancelMapDownloadWait();
    void OnMapListResponse(QV_HttpdClient_Response *response);
    void ReportMapDownloadError(const char *errorText, const char *fileName);

    static void OnUserPermissionsResponse(void *app, QV_HttpdClient_Response *response);
    static void OnServerInfoResponse(void *app, QV_HttpdClient_Response *response);
    static void OnSupportedZonesResponse(void *app, QV_HttpdClient_Response *response);
    static void OnSupportedEventsResponse(void *app, QV_HttpdClient_Response *response);
    static void OnDbPropsResponse(void *app, QV_HttpdClient_Response *response);
    static void OnHaldenAdminInfoResponse(void *app, QV_HttpdClient_Response *response);
    static void OnVideoConfigResponse(void *app, QV_HttpdClient_Response *response);
    static void OnConfigurationResponse(void *app, QV_HttpdClient_Response *response);
    static void OnProductInfoResponse(void *app, QV_HttpdClient_Response *response);
    static void OnMapListCallback(void *app, QV_HttpdClient_Response *response);
    static void OnMapFileDownloaded(void *app, int status, const char *errorText, const char *folder,
                                    const char *fileName);

    // ---- sending ----
    bool ApplySettings();
    bool ValidateParams();
    bool SendConfiguration();
    bool StartVideoStreams();
    bool SendAddDeviceRequest();
    bool SendRunStateCommand(int code);
    bool StartProcessing() { return SendRunStateCommand(2); }
    bool StopProcessing() { return SendRunStateCommand(3); }
    bool PauseProcessing() { return SendRunStateCommand(5); }
    bool SendDbProps(_qv_system_config *config);
    bool SendHaldenAdminInfo(_qv_system_config *config);
    void ConfirmHaldenAdminInfo();
    // The message shown after a successful apply was followed by the run command.
    void ShowUploadResult();

    static void OnSendConfigurationResponse(void *app, QV_HttpdClient_Response *response);
    static void OnRunStateResponse(void *app, QV_HttpdClient_Response *response);
    static void OnSendDbPropsResponse(void *app, QV_HttpdClient_Response *response);
    static void OnSendHaldenAdminInfoResponse(void *app, QV_HttpdClient_Response *response);
    static void OnCreateAlarmResponse(void *app, QV_HttpdClient_Response *response);

    // ---- status and picture streams ----
    bool StartStatusStreaming();
    static void OnStatusStreamData(void *app, QV_HttpdClient_Response *response);
    // A configuration change the server pushed (GUI thread).
    void OnServerConfigChanged();
    bool GetRemoteImages();
    bool GetRemoteChannelImage(int index);
    bool GetCameraGroupImages(int groupId);
    static void OnImageResponse(void *context, QV_HttpdClient_Response *response);
    // Hands a decoded picture to the scene setup page, which keeps its pixels without a copy; the record
    // comes back holding what the page's slot held before (worker thread; the caller finishes it).
    void StoreInputImage(int index, QV_Image *picture);
    void ReportSingleFrameGrabFailure(int index);
    void StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, QV_Image *picture);
    bool StartTamperImageStream(int camera);
    void DisconnectTamper();
    bool OnTamperStreamData(QV_HttpdClient_Response *response);
    void OnTamperStreamFailure(QV_HttpdClient_Response *response);
    bool OnTamperStreamEvent(int result, const char *text);
    void WaitForStreamThread();
    void DrawTamperImage(QV_Image *picture);
    void ShowTamperMeasure(QV_CameraTamperMeasure *measure);
    void ResetStreamId() { m_nStreamId = -1; }
    static void OnTamperStreamDataCallback(void *app, QV_HttpdClient_Response *response);
    static void OnTamperStreamFailureCallback(void *app, QV_HttpdClient_Response *response);
    bool UploadMapFile(const char *path);
    bool ResetSceneChangedAlarm(int index);

    // The demo and smoke runs: the main window closes after the first load that reached the pages, and
    // the program's exit code tells whether one did.
    void SetQuitAfterLoad(bool quit) { m_bQuitAfterLoad = quit; }
    bool LoadReachedPages() const { return m_bLoadedOnce.load(); }

    // ---- the system settings (database properties, DVR administration) ----
    // The database properties are asked of this server: a version above 1023 with the database option.
    bool IsDatabaseRequested() const;
    bool IsAdminInfoReceived() const { return m_bAdminInfoReceived.load(); }
    // The database properties dialog, and the DVR administration settings in the connection dialog; each
    // sends what was changed (GUI thread; the system setup page asks StopIfChangesToSend first).
    void OnDbProperties();
    void OnHaldenAdminInfo();
    // Guards the contents of both system settings records: the answers fill them on worker threads.
    QV_Lock m_systemConfigLock;

    // Time limits of the send and run-command waits (ms); tests shorten them.
    void SetWaitLimits(int sendMs, int runMs) {
        m_nSendWaitMs = sendMs;
        m_nRunWaitMs = runMs;
    }

    // ---- state (pages read these members) ----
    std::atomic<CKelvaraDlg *> m_pMainDlg{nullptr};
    std::atomic<int> m_nImagesAnswered{0};
    std::atomic<int> m_nImagesReceived{0};
    CString m_strMissingImages QV_GUARDED_BY(m_videoAccessLock);
    std::atomic<int> m_nSingleImageIndex{-1};
    std::atomic<int> m_nImageGroupId{-1};
    std::atomic<int> m_nImageGroupCount{0};
    std::atomic<bool> m_bDlgShown{false};
    QV_ErrorLogger m_errorLogger;
    _QV_Semaphore m_videoAccessLock;
    std::atomic<QV_HttpdClient *> m_pClient{nullptr};
    std::atomic<QV_HttpdClient_Request *> m_pStatusStream{nullptr};
    std::atomic<QV_HttpdClient_Request *> m_pTamperStream{nullptr};
    QV_Image m_inputImage;                  // tamper stream thread only
    QV_CameraTamperMeasure m_tamperMeasure;  // tamper stream thread only
    std::atomic<int> m_nTamperStreamCamera{0};
    std::atomic<int> m_nPendingOperation{0};
    uintptr_t m_gdiplusToken = 0;  // no GDI+ here: always 0
    CKtrServerInfo m_serverInfo;  // refilled by the server-information answer while the pages are locked
    std::atomic<bool> m_bLoading{false};
    std::atomic<bool> m_bSending{false};
    std::atomic<bool> m_bRefreshDeferred{false};
    std::atomic<bool> m_bPermissionRefused{false};
    std::atomic<bool> m_bWriteAllowed{false};
    CString m_strMapFolder;
    std::set<int> m_videoSetupIds;
    HACCEL m_hAccel = nullptr;
    BOOL m_bShowDlg[10] = {};
    int m_nFirstPage = 0;
    std::atomic<int> m_bAddDeviceSent{0};
    bool m_bJpegInProcLayer = false;
    // The configuration answer of an add-device send came: the video setup page hears it once that
    // configuration is the record (ID_ADD_DEVICE_DONE after the pages' load).
    std::atomic<bool> m_bAddDeviceDonePending{false};
    // The pages, owned, and the typed views the Parts name.
    CAppPageList m_pageList;
    CAppPageContext m_pageContext{this, &m_pageList};
    CAppPageView<CSettingDlg> m_pSettingDlg{&m_pageList};
    CAppPageView<CVideoSetupDlg> m_pVideoSetupDlg{&m_pageList};
    CAppPageView<CCameraGroupDlg> m_pCameraGroupDlg{&m_pageList};
    CAppPageView<CSystemSetupDlg> m_pSystemSetupDlg{&m_pageList};
    CAppPageView<CDlgMultiviewCalibration> m_pCalibrationDlg{&m_pageList};
    std::atomic<int> m_nMaxImageWidth{0};
    std::atomic<int> m_nMaxImageHeight{0};
    _qv_config *m_pConfig = nullptr;
    _qv_system_config *m_pSystemConfig = nullptr;
    _qv_system_config *m_pAdminConfig = nullptr;
    bool m_bRecentFileSeparator = false;
    std::atomic<bool> m_bSendWholeConfig{false};
    std::atomic<bool> m_bAdminInfoReceived{false};
    int m_nSelectedChannelsSent = 0;
    int m_nValidChannelsSent = 0;
    std::atomic<int> m_nMapDownloadsPending{0};
    int m_nDefaultPort = 18081;
    CString m_strRecentHosts[5];
    CString m_strHost = "127.0.0.1";
    int m_nPort = 18081;
    CString m_strUser;
    CString m_strPassword;
    CString m_strInitialHost;  // the server text of the command line, offered by the login dialog
    CString m_strServerText;   // the server text of the current login, as typed
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bTamperStreamStarted{false};
    std::atomic<bool> m_bTamperStreamStopping{false};
    std::atomic<QV_TamperStreamCallback> m_pfnTamperStreamNext{nullptr};
    // The tamper stream's handle and path are used under this lock (its end event clears the handle).
    QV_Lock m_tamperLock;
    CString m_strTamperStreamUrl QV_GUARDED_BY(m_tamperLock);
    std::atomic<std::thread::id> m_dwStreamThreadId{};
    std::atomic<int> m_nStreamId{-1};
    std::vector<CTamperEnabledMap> m_tamperMap;
    CEvent m_hMapDownloadEvent{FALSE, TRUE};
    CEvent m_hMapCancelEvent{FALSE, TRUE};

private:
    // One answer of the load chain: the failure text (empty when none) and the completion code.
    void ReportAnswerFailure(const QV_HttpdClient_Response *response, const CString &text,
                             const char *textlessStatusCode);
    void SetStatusCode(int pane, const char *code);
    void SetStatusHost(int pane, const char *code);
    void RequestFailed(const char *code);
    bool IssueGet(const char *page, int timeoutMs, QV_HttpdClient_Callback callback);
    // A request of the load chain; one that cannot be started is reported.
    bool IssueChainGet(const char *page, int timeoutMs, QV_HttpdClient_Callback callback);
    // True (after the report) when the answer is a failed request.
    bool AnswerFailed(const QV_HttpdClient_Response *response, const char *textlessStatusCode);
    // Reads an answer's body; on failure the reason may be given.
    using AnswerParser = QV_Status (*)(const QV_HttpdClient_Response *response, const char **reason);
    // A chain step's answer read by parse: the chain goes on with doneCode; a failed request ends the
    // load, and so does an answer parse refuses, after the box of boxCode and the reason in the log
    // (invalidText when parse gives none).
    static void FinishParsedAnswer(void *argument, const QV_HttpdClient_Response *response, AnswerParser parse,
                                   const char *boxCode, const char *invalidText, int doneCode);
    // An information answer read by read (false: not readable): doneCode on success; a failed
    // request or an unreadable answer ends the load (a request code of 1 also disconnects).
    static void FinishInfoAnswer(void *argument, const QV_HttpdClient_Response *response,
                                 bool (*read)(CKelvaraApp *app, const QV_HttpdClient_Response *response), int doneCode);
    // A settings answer whose body goes to take; without a body missingText is logged.
    static void TakeSettingsAnswer(void *argument, const QV_HttpdClient_Response *response, const char *missingText,
                                   void (CKelvaraApp::*take)(const char *text));
    // One of the system settings to send: how its document is written, where it goes, and the texts
    // of its failures.
    struct SettingsSend {
        QV_Status (*format)(const _qv_system_config *config, char *out, int size, int *length);
        const char *page;
        QV_HttpdClient_Callback callback;
        const char *writeFailure;  // logged when the document cannot be written
        const char *boxCode;       // shown when it cannot be sent
        const char *what;          // named when no answer comes in time
    };
    // Sends the settings and waits for the answer; false when they could not be sent.
    bool SendSystemSettings(_qv_system_config *config, const SettingsSend &send);
    void ConnectFailed(const char *messageCode);
    void DiscardPendingConfiguration();
    void BuildTamperMap();
    void ReleaseAfterFailedStart();
    bool SendingWholeConfiguration() const;
    void CountAnsweredPicture(bool received);
    bool StartTamperRequest(const char *path);
    void StopClient();
    // After the client's deletion: the contexts of requests whose last answer never came.
    void ReleaseRequestContexts();

    // The picture lock held for the counts of the batch (false when it cannot be taken).
    bool EnterVideoAccess() QV_TRY_ACQUIRE(true, m_videoAccessLock);
    void LeaveVideoAccess() QV_RELEASE(m_videoAccessLock);

    // The load under way reached the pages (decides the line the release logs).
    std::atomic<bool> m_bLoadReachedPages{false};
    // The status stream's connection ended: pane 1 says so until the next run state.
    std::atomic<bool> m_bStatusStreamLost{false};
    bool m_bQuitAfterLoad = false;
    std::atomic<bool> m_bLoadedOnce{false};
    // Shows a file reader's message: the file's name for the messages that name it.
    void ShowFileMessage(int message, const char *path);

    int m_nSendWaitMs = 61000;
    int m_nRunWaitMs = 60000;
    mutable QV_Lock m_stateLock;
    CProcessingStatus m_processingStatus QV_GUARDED_BY(m_stateLock);
    // The configuration read by the worker, waiting for the GUI thread.
    QV_Lock m_pendingLock;
    _qv_config *m_pPendingConfig QV_GUARDED_BY(m_pendingLock) = nullptr;
    // Counts of the picture batch under way.
    std::atomic<int> m_nPictureBatch{0};  // a new load starts a new one
    int m_nBatchStreams QV_GUARDED_BY(m_videoAccessLock) = 0;
    int m_nBatchSelected QV_GUARDED_BY(m_videoAccessLock) = 0;
    // Channel id and camera name by index.
    std::vector<std::pair<int, CString>> m_batchCameras QV_GUARDED_BY(m_videoAccessLock);
    // Message boxes of worker threads.
    struct QueuedBox {
        CString text;
        UINT type;
    };
    QV_Lock m_boxLock;
    std::deque<QueuedBox> m_boxQueue QV_GUARDED_BY(m_boxLock);
    CString m_strShowingBox QV_GUARDED_BY(m_boxLock);
    bool m_bBoxesPosted QV_GUARDED_BY(m_boxLock) = false;
};

// Answers whether run-state command codes 2 to 5 name a command; its word.
const char *qv_run_state_command_word(int code);
