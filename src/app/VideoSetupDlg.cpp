// The video setup page: its list over the source tree, the idle rules of its buttons and its flows.
#include "app/VideoSetupDlg.h"

#include <algorithm>
#include <iterator>

#include "app/AppInternal.h"
#include "app/CameraGroupDlg.h"
#include "app/KelvaraDlg.h"
#include "app/NetConnectDlg.h"
#include "app/QVConfigApp.h"
#include "app/UtfHelper.h"
#include "app/VideoInputEdit.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigStream.h"
#include "domain/ObjectClass.h"
#include "domain/QVProductInfo.h"
#include "runtime/QVtime.h"
#include "scene/SettingDlg.h"
#include "server/QvXmlParse2.h"

namespace {

// LVS_OWNERDATA means the list control stores no rows of its own: it asks for each text through
// the callback set in OnInitDialog and knows only the count that LoadGuiFromConfig gives it.
// LVS_SINGLESEL fits GetSelectedRow, which looks for one row.
constexpr UiDlgItem kVideoSetupItems[] = {
    {IDC_VIDEO_LIST, UI_LISTCTRL, nullptr, nullptr, 0, 0, 11, 1,
     LVS_OWNERDATA | LVS_SINGLESEL | UI_STRETCH_COL | UI_STRETCH_ROW, 0, 520, 300},
    {IDC_VIDEO_ADD, UI_BUTTON, nullptr, "KTRGU01fe", 0, 1},
    {IDC_VIDEO_EDIT, UI_BUTTON, nullptr, "KTRQV0003", 1, 1},
    {IDC_VIDEO_DELETE, UI_BUTTON, nullptr, "KTRGU027c", 2, 1},
    {IDC_VIDEO_ENABLE, UI_BUTTON, nullptr, "KTRGU0205", 3, 1},
    {IDC_VIDEO_DELETE_ALL, UI_BUTTON, nullptr, "KTRQV0004", 4, 1},
    {IDC_VIDEO_ADD_ALL_ANALOG, UI_BUTTON, nullptr, "KTRQV0005", 5, 1},
    {IDC_VIDEO_REFRESH, UI_BUTTON, nullptr, "KTRQV0002", 6, 1},
    {IDC_VIDEO_SEND, UI_BUTTON, nullptr, "KTRQV0001", 8, 1},
    {IDC_VIDEO_NEXT, UI_BUTTON, nullptr, "KTRQV0006", 9, 1},
};
// Stops the build when two items share an id. The click and idle maps and GetDlgItem find a
// control by its id alone, so a duplicate would make one of them unreachable.
static_assert(UiIdsUnique(kVideoSetupItems));
// Must stay above the registration, which takes its address: objects in one source file are
// initialised in the order they are written.
const UiDialogTemplate kVideoSetupTemplate = UiTemplate(IDD_VIDEO_SETUP, nullptr, kVideoSetupItems);
const UiTemplateRegistration kVideoSetupRegistration(&kVideoSetupTemplate);

// Video input types.
constexpr int kAnalog = 1;
// An input type, as stored with a stream and used as the key of a tree row.
constexpr int kDeviceVideo = QV_VIDEO_INPUT_DEVICE;  // 42
// A device type, which is a separate numbering from the input types: this 1 has nothing to do with
// kAnalog, also 1. OnAdd converts from one to the other with qv_device_type_from_video_input_type.
constexpr int kRecorderDeviceType = QV_DEVICE_TYPE_DVR;  // 1

// The types for which StoreSourceFields writes a file name, a frame range and a start time, and
// for which EditStream reads them back.
bool is_file_type(int type) { return type == 2 || type == 4 || type == 45; }
// These types keep their format with the network settings, so EditStream reads the scale by
// another getter and StoreSourceFields writes all their fields in a single call.
bool is_network_camera(int type) { return type == 9 || type == 10 || type == 46; }

// Iteration callback: user must point to a std::vector<int>, to which the id of each visited
// stream is appended.
int collect_stream(_qv_config *config, int streamId, VideoStreamItem *stream, int status, const char *serial,
                   int restart, void *user) {
    (void)config, (void)stream, (void)status, (void)serial, (void)restart;
    static_cast<std::vector<int> *>(user)->push_back(streamId);
    return 0;
}

// Returns a copy of the ids, so the caller can work on the streams after the iteration has ended
// instead of from inside the callback.
std::vector<int> stream_ids(_qv_config *config) {
    std::vector<int> ids;
    qv_config_videostream_iterate(config, collect_stream, &ids);
    return ids;
}

// Converts a text of the record for display. Null gives an empty string, so getter results can be
// passed in unchecked.
CString ansi(const char *utf8) {
    CString text;
    qv_utf_make_mbcs(text, utf8 != nullptr ? utf8 : "");
    return text;
}

// Converts a text of the page for the record. The result is a temporary that lives until the end
// of the full expression, long enough for the setter it is passed to; a pointer kept from it would
// dangle.
CString utf8(const CString &text) {
    CString converted;
    qv_utf_make_utf8(converted, text);
    return converted;
}

// The record's input type of a stream with the network kinds resolved to their camera types.
int shown_type(const _qv_config *config, int streamId) {
    int type = qv_config_get_videotype(config, streamId);
    // Only the two network kinds need the second lookup. The types of the other streams are
    // returned as the record has them.
    if (type == QV_VIDEO_INPUT_NETWORK || type == QV_VIDEO_INPUT_NETWORK_46)
        type = qv_config_get_network_videotype(config, streamId);
    return type;
}

// The record's format version; 0 stands for the version this program writes.
unsigned format_version(const _qv_config *config) {
    // The cast is reached only by positive numbers, so a negative version cannot turn into a huge
    // unsigned one and pass the check against 1300 in AddStreamRow; it takes the fallback, like 0.
    int version = qv_config_get_version(config);
    return version > 0 ? static_cast<unsigned>(version) : qv_config_get_xml_version();
}

// Joins the values of two pickers: the day comes from date, the clock time from time, and the
// other half of each is ignored. A date of 5 March 09:00 with a time of 1 January 14:30 gives 5
// March 14:30:00.
QV_Time start_time_of(const CTime &date, const CTime &time) {
    QV_Time start;
    qv_time_init(&start);
    qv_time_init_full(&start, date.GetYear(), date.GetMonth(), date.GetDay(), time.GetHour(), time.GetMinute(),
                      time.GetSecond(), 0);
    return start;
}

}  // namespace

// A null context leaves the tree without an application. Below, each button gets a click handler
// and an idle rule; the handlers that edit the record repeat the lock test themselves, since the
// idle rule only changes how the control looks and reacts.
CVideoSetupDlg::CVideoSetupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_VIDEO_SETUP, context, parent), m_root(context != nullptr ? context->App() : nullptr),
      m_cameraSelection(this) {
    // Second half of adding a recorder: OnAdd sends the request and returns, and the handler of
    // this command opens the camera selection.
    MapCommand(ID_ADD_DEVICE_DONE, &CVideoSetupDlg::OnAddDeviceDone);
    MapCommand(ID_CONFIG_FILE_LOADED, &CVideoSetupDlg::OnConfigFileLoaded);
    MapClicked(IDC_VIDEO_ADD, &CVideoSetupDlg::OnAdd);
    MapClicked(IDC_VIDEO_EDIT, &CVideoSetupDlg::OnEdit);
    MapClicked(IDC_VIDEO_DELETE, &CVideoSetupDlg::OnDelete);
    MapClicked(IDC_VIDEO_ENABLE, &CVideoSetupDlg::OnEnable);
    MapClicked(IDC_VIDEO_DELETE_ALL, &CVideoSetupDlg::OnDeleteAll);
    MapClicked(IDC_VIDEO_ADD_ALL_ANALOG, &CVideoSetupDlg::OnAddAllAnalog);
    MapClicked(IDC_VIDEO_REFRESH, &CVideoSetupDlg::OnRefresh);
    MapClicked(IDC_VIDEO_SEND, &CVideoSetupDlg::OnSendToServer);
    MapClicked(IDC_VIDEO_NEXT, &CVideoSetupDlg::OnNext);
    MapNotify(NM_DBLCLK, IDC_VIDEO_LIST, &CVideoSetupDlg::OnListDoubleClick);
    MapUpdateUI(IDC_VIDEO_ADD, &CVideoSetupDlg::OnUpdateAdd);
    MapUpdateUI(IDC_VIDEO_EDIT, &CVideoSetupDlg::OnUpdateEdit);
    MapUpdateUI(IDC_VIDEO_DELETE, &CVideoSetupDlg::OnUpdateDelete);
    MapUpdateUI(IDC_VIDEO_ENABLE, &CVideoSetupDlg::OnUpdateEnable);
    MapUpdateUI(IDC_VIDEO_DELETE_ALL, &CVideoSetupDlg::OnUpdateDeleteAll);
    MapUpdateUI(IDC_VIDEO_ADD_ALL_ANALOG, &CVideoSetupDlg::OnUpdateAddAllAnalog);
    MapUpdateUI(IDC_VIDEO_REFRESH, &CVideoSetupDlg::OnUpdateRefresh);
    MapUpdateUI(IDC_VIDEO_SEND, &CVideoSetupDlg::OnUpdateSend);
    // The Next button and the list share one rule, as both depend on the lock alone.
    MapUpdateUI(IDC_VIDEO_NEXT, &CVideoSetupDlg::OnUpdateUnlocked);
    MapUpdateUI(IDC_VIDEO_LIST, &CVideoSetupDlg::OnUpdateUnlocked);
}

CVideoSetupDlg::~CVideoSetupDlg() = default;

BOOL CVideoSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The columns and the text callback have to be in place before the load at the end sets the
    // row count, because from then on the list may ask for texts.
    auto *list = static_cast<CListCtrl *>(GetDlgItem(IDC_VIDEO_LIST));
    if (list != nullptr) {
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
        list->InsertColumn(0, qv_app_message("KTRGU01f8"), LVCFMT_LEFT, 250);
        list->InsertColumn(1, qv_app_message("KTRGU00e3"), LVCFMT_LEFT, 50);
        list->InsertColumn(2, qv_app_message("KTRGU01f9"), LVCFMT_LEFT, 150);
        list->InsertColumn(3, qv_app_message("KTRGU01fa"), LVCFMT_LEFT, 60);
        // Rows are asked for when shown; empty texts stay empty.
        list->SetTextCallback([this](int row, int column) { return m_root.GetColumnText(row, column); });
    }
    // A quiet load: limits that are exceeded are not reported while the page is still being set
    // up.
    LoadGuiFromConfig(false);
    return TRUE;
}

// Without an application the answer is no, so recorder rows then count as invalid and cannot be
// edited.
bool CVideoSetupDlg::IsRecorderSupported() const { return m_pApp != nullptr && m_pApp->IsHaldenSupported(); }

bool CVideoSetupDlg::IsEmbedded() const { return m_pApp != nullptr && m_pApp->IsServerEmbedded(); }

// Tells whether a change prepared before a dialog or message box may still be written. Those boxes
// let other messages in, so the record may have been replaced, reloaded or locked meanwhile. The
// pointer alone is not enough: with a watch taken at load 4 and a reload in between, the count is
// 5 and the change is dropped although the record sits at the same address. A watch without a
// record is never current.
bool CVideoSetupDlg::StillCurrent(const RecordWatch &watch) const {
    if (watch.config != nullptr && watch.config == m_pContext->GetConfig() && watch.loads == m_nLoads &&
        watch.locked == m_bLocked.load())
        return true;
    qv_log(QV_LOG_INFO, "Video setup change dropped: the configuration was reloaded meanwhile");
    return false;
}

// ---- the list ----

bool CVideoSetupDlg::LoadGuiFromConfig(bool showMessages) {
    // Rebuilds the rows, the enabled channels and the recorder usage from the record. The result
    // is false only when a recorder has more enabled cameras than its type allows, which
    // CommitEnabledChannel uses to take a channel back. Without a record nothing changes and the
    // result is true.
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr) return true;
    // Counted before any row is touched, so each watch taken earlier fails in StillCurrent from
    // here on, also when the record keeps its address.
    ++m_nLoads;
    m_root.BuildInputKinds();
    // Recorders already in the record get their row even where they are not supported. The idle
    // rules keep Add and Edit off for rows with that key.
    if (!IsRecorderSupported() && qv_config_get_num_devices_of_type(config, kRecorderDeviceType) > 0)
        m_root.AddRecorderRow();
    // Both are filled again by AddStreamRow from what the record has selected. A channel that was
    // enabled or disabled only in m_enabledChannels is therefore forgotten here: call
    // WriteEnabledChannels before a load if the change is to last.
    m_enabledChannels.clear();
    m_deviceUsage.clear();
    for (int streamId : stream_ids(config)) AddStreamRow(config, streamId);

    if (auto *list = static_cast<CListCtrl *>(GetDlgItem(IDC_VIDEO_LIST))) {
        // The count must follow the rebuilt tree, or the list would ask for rows that are gone.
        // The repaint is needed as well, since texts can change while the count stays the same.
        list->SetItemCountEx(m_root.GetListRowCount());
        list->Invalidate();
    }

    // The messages are shown once the lists are complete (a box lets other messages in).
    bool result = true;
    std::vector<CString> messages;
    for (const auto &[deviceId, enabled] : m_deviceUsage) {
        // A limit of 0 or less means no limit. With a limit of 4, four enabled cameras pass; five
        // add a message and make the result false.
        int limit = qv_device_type_get_max_num_connections(qv_config_get_device_type_id(config, deviceId));
        if (limit <= 0 || limit >= enabled) continue;
        messages.push_back(qv_app_message(
            "KTRGU00b1", {qv_arg_int("maxSelection", limit),
                          qv_arg_text("deviceName", ansi(qv_config_get_device_name(config, deviceId)))}));
        result = false;
    }
    // Only a hint for an embedded server that has no source yet; the result stays as it is.
    if (IsEmbedded() && IsRecorderSupported() && qv_config_get_num_videostream(config) == 0)
        messages.push_back(qv_app_message("KTRGU0200"));
    // The load also runs from calls of the application, so the window is checked before data is
    // exchanged with its controls.
    if (IsWindow()) UpdateData(FALSE);
    if (showMessages)
        for (const CString &text : messages) AfxMessageBox(text);
    return result;
}

// Adds the row of one stream: an analogue input under its board, a recorder camera under its
// recorder, and the other types directly under their kind. It also collects the enabled channels
// and the usage per recorder, so LoadGuiFromConfig must have cleared both first.
void CVideoSetupDlg::AddStreamRow(_qv_config *config, int streamId) {
    const int channelId = qv_config_get_channelID_for_videostream(config, streamId, 0);
    const int type = shown_type(config, streamId);
    const CString cameraName = ansi(qv_config_get_camera_name(config, channelId));
    // The lookup above can give an id that is not positive; such a stream counts as not enabled.
    const bool selected = channelId > 0 && qv_config_is_channel_selected(config, channelId);
    CTreeViewStreamObject *row = nullptr;

    if (type == kAnalog) {
        const CKtrServerInfo *info = m_pApp != nullptr ? &m_pApp->GetServerInfo() : nullptr;
        const int board = qv_config_get_video_board_index(config, streamId);
        const int input = qv_config_get_video_input_number(config, streamId);
        // Null when the server information has no such board. The input is still listed, under a
        // made-up board name with the number in it, but as invalid, so it can be neither edited
        // nor enabled.
        const char *named = info != nullptr ? info->GetFrameGrabberName(board) : nullptr;
        CString boardName = named != nullptr ? ansi(named) : CString();
        if (named == nullptr) boardName.Format("%s %d", qv_get_gui_common_message(7, 0), board);
        // The first input of a board creates the collection and later ones find it by its name.
        // The collection gets the id -1, which is how OnDelete and the double click tell a board
        // from a recorder.
        CTreeViewObject *collection = m_root.FindCollection(kAnalog, boardName);
        if (collection == nullptr)
            collection = m_root.AddToInputKind(std::make_unique<CTreeViewStreamCollectionObject>(kAnalog, boardName, -1));
        auto stream = std::make_unique<CTreeViewStreamObjectFrameGrabberBoard>(cameraName, input, streamId, channelId);
        // A name can only have come from the server information, so the first test also guards the
        // use of info after it.
        stream->SetValid(named != nullptr && info->IsFrameGrabberInputValid(board, input));
        row = static_cast<CTreeViewStreamObject *>(CTreeViewRoot::AddUnder(collection, std::move(stream)));
    } else if (type == kDeviceVideo) {
        const int deviceId = qv_config_get_video_deviceId(config, streamId);
        const int input = qv_config_get_video_device_input_number(config, streamId);
        CTreeViewObject *device = m_root.FindCollectionById(kDeviceVideo, deviceId);
        // From version 1300 on, cameras are grouped by recorder. In older records the device stays
        // null, the cameras go directly under the kind, and no usage entry exists, so the limit is
        // not checked. The recorder row is made before the display flag is looked at: a recorder
        // whose cameras are all hidden keeps its row and can still be edited.
        if (format_version(config) >= 1300 && device == nullptr) {
            device = m_root.AddToInputKind(std::make_unique<CTreeViewStreamCollectionObject>(
                kDeviceVideo, ansi(qv_config_get_device_name(config, deviceId)), deviceId));
            if (device != nullptr) m_deviceUsage.emplace_back(deviceId, 0);
        }
        // A camera the recorder offers but the user did not choose has no row, and is not enabled.
        if (!qv_config_get_video_device_display_flag(config, streamId)) return;
        // Recorder inputs are counted from 0 in the record and shown from 1, so input 0 appears as
        // 1. Analogue inputs are stored from 1 and shown unchanged.
        auto stream = std::make_unique<CTreeViewStreamObjectDevice>(kDeviceVideo, cameraName, input + 1, streamId,
                                                                    channelId);
        stream->SetValid(IsRecorderSupported());
        row = static_cast<CTreeViewStreamObject *>(device != nullptr ? CTreeViewRoot::AddUnder(device, std::move(stream))
                                                                     : m_root.AddToInputKind(std::move(stream)));
        // Counts only cameras that are shown and selected, since a hidden one has already returned
        // above.
        if (selected)
            for (auto &usage : m_deviceUsage)
                if (usage.first == deviceId) ++usage.second;
    } else {
        auto stream = std::make_unique<CTreeViewStreamObject>(type, cameraName, streamId, channelId,
                                                              qv_config_videostream_exists(config, streamId), 7);
        row = static_cast<CTreeViewStreamObject *>(m_root.AddToInputKind(std::move(stream)));
    }

    // Has to come before SetEnabled below, which reads the set that this call fills.
    if (selected) EnableChannel(channelId);
    if (row != nullptr) {
        row->SetProductText(ansi(qv_product_type_get_name(qv_config_get_channel_product(config, channelId))));
        row->SetEnabled(IsEnabledChannel(channelId));
    }
}

// Gives -1 when there is no list, when nothing is selected (GetNextItem returns -1, which passes
// the comparison unchanged) and when the list still selects a row beyond the end of the tree.
int CVideoSetupDlg::GetSelectedRow() const {
    auto *list = static_cast<CListCtrl *>(GetDlgItem(IDC_VIDEO_LIST));
    if (list == nullptr) return -1;
    int row = list->GetNextItem(-1, LVNI_SELECTED);
    return row < m_root.GetListRowCount() ? row : -1;
}

// Takes the -1 of an empty selection as well, so callers test the result for null before they use
// it.
CTreeViewObject *CVideoSetupDlg::SelectedNode() { return m_root.GetRow(GetSelectedRow()); }

void CVideoSetupDlg::FocusList() {
    if (CWnd *list = GetDlgItem(IDC_VIDEO_LIST)) list->SetFocus();
}

// ---- enabled channels ----

bool CVideoSetupDlg::IsEnabledChannel(int channelId) const {
    // A binary search works only on sorted ids. EnableChannel and DisableChannel keep that order,
    // so change the vector through them and not by appending.
    return std::binary_search(m_enabledChannels.begin(), m_enabledChannels.end(), channelId);
}

// Inserts at the sorted place and only once: adding 5 to {3, 7} finds the position of 7 and gives
// {3, 5, 7}, while adding 7 changes nothing.
void CVideoSetupDlg::EnableChannel(int channelId) {
    auto at = std::lower_bound(m_enabledChannels.begin(), m_enabledChannels.end(), channelId);
    if (at == m_enabledChannels.end() || *at != channelId) m_enabledChannels.insert(at, channelId);
}

// An id that is not in the set is ignored. The end has to be tested first, because lower_bound
// returns it when all ids are smaller.
void CVideoSetupDlg::DisableChannel(int channelId) {
    auto at = std::lower_bound(m_enabledChannels.begin(), m_enabledChannels.end(), channelId);
    if (at != m_enabledChannels.end() && *at == channelId) m_enabledChannels.erase(at);
}

void CVideoSetupDlg::WriteEnabledChannels() {
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr) return;
    // Cleared first, so that slots beyond a list that got shorter do not keep their old channels.
    // The slots are then filled from 0 in ascending order of channel id, at most as many as the
    // record has.
    qv_config_clear_selected(config);
    const int slots = qv_config_get_max_selected_inputs();
    for (int i = 0; i < static_cast<int>(m_enabledChannels.size()) && i < slots; ++i)
        qv_config_set_selected_input(config, i, m_enabledChannels[static_cast<size_t>(i)]);
}

void CVideoSetupDlg::CommitEnabledChannel(int channelId) {
    // The caller has already put the channel into the set or taken it out; here the result is
    // checked and stored. With 16 slots, a seventeenth channel is taken out again with a message
    // and the record stays untouched.
    if (static_cast<int>(m_enabledChannels.size()) > qv_config_get_max_selected_inputs()) {
        DisableChannel(channelId);
        AfxMessageBox(qv_app_message("KTRQV0007"));
    } else {
        WriteEnabledChannels();
    }
    // The second limit, cameras per recorder, is known only after the load has counted them from
    // the record, so the set is written first and corrected afterwards. The last load is quiet
    // because the messages have just been shown.
    if (!LoadGuiFromConfig(true)) {
        DisableChannel(channelId);
        WriteEnabledChannels();
        LoadGuiFromConfig(false);
    }
}

// ---- idle rules ----

void CVideoSetupDlg::OnUpdateAdd(CCmdUI *ui) {
    _qv_config *config = m_pContext->GetConfig();
    CTreeViewObject *node = SelectedNode();
    // On an embedded server Add is available only while the record has no stream. A recorder row
    // also needs recorder support. The caption below follows the kind of the selected row, even
    // while the button is off.
    bool enable = m_pApp != nullptr && !m_bLocked && node != nullptr &&
                  !(IsEmbedded() && config != nullptr && qv_config_get_num_videostream(config) > 0) &&
                  !(node->GetKey() == kDeviceVideo && !IsRecorderSupported()) && node->CanAddStream();
    ui->Enable(enable ? TRUE : FALSE);
    ui->SetText(qv_app_message(node != nullptr && node->GetKey() == kDeviceVideo ? "KTRGU01ff" : "KTRGU01fe"));
}

void CVideoSetupDlg::OnUpdateEdit(CCmdUI *ui) {
    CTreeViewObject *node = SelectedNode();
    const CTreeViewStreamObject *stream = node != nullptr ? node->AsStream() : nullptr;
    // A board or recorder row has no stream, so the validity test applies to single sources only.
    bool enable = !m_bLocked && node != nullptr && !(stream != nullptr && !stream->IsValid()) &&
                  !(node->GetKey() == kDeviceVideo && !IsRecorderSupported()) && node->CanEdit();
    ui->Enable(enable ? TRUE : FALSE);
}

void CVideoSetupDlg::OnUpdateDelete(CCmdUI *ui) {
    CTreeViewObject *node = SelectedNode();
    const CTreeViewStreamObject *stream = node != nullptr ? node->AsStream() : nullptr;
    // Sources that are no longer valid can be deleted on any server. A valid one stays locked on
    // an embedded server without recorder support; OnDelete repeats this test.
    bool enable = !m_bLocked && node != nullptr && node->CanDelete() &&
                  !(stream != nullptr && stream->IsValid() && IsEmbedded() && !IsRecorderSupported());
    ui->Enable(enable ? TRUE : FALSE);
}

void CVideoSetupDlg::OnUpdateEnable(CCmdUI *ui) {
    CTreeViewObject *node = SelectedNode();
    const CTreeViewStreamObject *stream = node != nullptr ? node->AsStream() : nullptr;
    ui->Enable(!m_bLocked && stream != nullptr && stream->IsValid() ? TRUE : FALSE);
    // The caption switches with the state of the selected row, because the same button enables and
    // disables in OnEnable.
    ui->SetText(qv_app_message(stream != nullptr && stream->IsEnabled() ? "KTRGU0206" : "KTRGU0205"));
}

void CVideoSetupDlg::OnUpdateDeleteAll(CCmdUI *ui) {
    ui->Enable(!m_bLocked && !IsEmbedded() && m_root.GetNumStreams() > 0 ? TRUE : FALSE);
}

void CVideoSetupDlg::OnUpdateAddAllAnalog(CCmdUI *ui) {
    bool boards = m_pApp != nullptr && m_pApp->GetServerInfo().GetFrameGrabberCount() > 0;
    ui->Enable(!m_bLocked && !IsEmbedded() && boards ? TRUE : FALSE);
}

void CVideoSetupDlg::OnUpdateRefresh(CCmdUI *ui) {
    _qv_config *config = m_pContext->GetConfig();
    // Independent of the lock, unlike the other buttons. The button is hidden as well as disabled
    // while the record has no device.
    bool devices = config != nullptr && qv_config_get_num_devices(config) > 0;
    ui->Enable(devices ? TRUE : FALSE);
    // m_pOther is the control being updated; it is null when the update is not for a control.
    if (ui->m_pOther != nullptr) ui->m_pOther->ShowWindow(devices ? SW_SHOW : SW_HIDE);
}

void CVideoSetupDlg::OnUpdateSend(CCmdUI *ui) {
    ui->Enable(!m_bLocked && m_pContext->IsConnected() && m_pContext->CanWriteConfiguration() ? TRUE : FALSE);
}

void CVideoSetupDlg::OnUpdateUnlocked(CCmdUI *ui) { ui->Enable(m_bLocked ? FALSE : TRUE); }

// Only sets the flag. The controls follow at the next idle pass, so a click can still arrive
// before that, which is why the editing handlers test the flag too.
void CVideoSetupDlg::LockSettings() { m_bLocked = true; }

void CVideoSetupDlg::ReleaseSettings() { m_bLocked = false; }

// ---- the application's calls ----

bool CVideoSetupDlg::ValidateVideoParams() {
    UpdateConfigFromGui();
    _qv_config *config = m_pContext->GetConfig();
    // The same requirement as in CanLeaveDialog and SendFlow: at least one channel must exist, or
    // the user gets a message and the step is refused.
    if (config == nullptr || qv_config_get_numChannels(config) == 0) {
        AfxMessageBox(qv_app_message("KTRGU000e"));
        return false;
    }
    return true;
}

void CVideoSetupDlg::UpdateConfigFromGui() {
    if (IsWindow()) UpdateData(TRUE);
}

bool CVideoSetupDlg::CanLeaveDialog() {
    // An unchanged page can be left at once. SendFlow clears the mark only after the streams have
    // started, so a send that stops earlier makes the page ask again the next time.
    if (!m_bChanged) return true;
    UpdateConfigFromGui();
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr || qv_config_get_numChannels(config) == 0) {
        AfxMessageBox(qv_app_message("KTRGU000e"));
        return false;
    }
    if (AfxMessageBox(qv_app_message("KTRGU00ed"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
    SendFlow();
    return true;
}

// Empties the record first and then everything derived from it: the application's channels, the
// channel combo and camera groups of the other pages, and last the rows here. In another order
// they would be refreshed from the old record. Pages that do not exist are skipped.
void CVideoSetupDlg::FullReset() {
    if (m_pApp == nullptr) return;
    if (m_pContext->GetConfig() != nullptr) qv_config_reset(m_pContext->GetConfig());
    m_pApp->ResetVideoChannels();
    if (CSettingDlg *scene = m_pContext->Page<CSettingDlg>()) scene->ResetChannelCombo(false);
    if (CCameraGroupDlg *groups = m_pContext->Page<CCameraGroupDlg>()) groups->RefreshGroupInfo();
    LoadGuiFromConfig(false);
}

// The rows change only in LoadGuiFromConfig: the record, emptied for the load, is listed under the kinds
// the server now offers.
void CVideoSetupDlg::OnServerInfoReceived() { LoadGuiFromConfig(false); }

void CVideoSetupDlg::OnRefresh() { m_pContext->RefreshConfiguration(); }

void CVideoSetupDlg::OnNext() {
    if (CKelvaraDlg *main = m_pContext->GetMainDlg()) main->NextTab();
}

// A configuration loaded from a file is sent at once, through the same checks and questions as the
// Send button.
void CVideoSetupDlg::OnConfigFileLoaded() { SendFlow(); }

void CVideoSetupDlg::OnSendToServer() { SendFlow(); }

// ---- send ----

void CVideoSetupDlg::SendFlow() {
    if (m_pApp == nullptr || !m_pContext->IsConnected()) {
        AfxMessageBox(qv_app_message("KTRGU00b5"));
        return;
    }
    UpdateConfigFromGui();
    // Asks before disturbing a server that is processing. Below version 1280 each such send is
    // confirmed; from 1280 on only one that sends the whole configuration. While a device
    // operation is pending nothing is asked and the operation is cleared instead.
    if (m_pApp->IsServerProcessing() && !m_pApp->IsDeviceOperationPending()) {
        int answer = IDOK;
        if (m_pApp->GetRemoteVersion() < 1280)
            answer = AfxMessageBox(qv_app_message("KTRGU009b"), MB_OKCANCEL);
        else if (m_pApp->IsSendWholeConfig())
            answer = AfxMessageBox(qv_app_message("KTRGU009d"), MB_OKCANCEL | MB_ICONWARNING);
        if (answer != IDOK) {
            FocusList();
            return;
        }
    } else {
        m_pApp->ClearDeviceOperation();
    }
    _qv_config *config = m_pContext->GetConfig();
    // Marks the streams of enabled channels for saving. The selection is read from the record, not
    // from m_enabledChannels, so changes must have been written before. Board, recorder and kind
    // rows have no stream and are passed over.
    for (int row = 0; config != nullptr && row < m_root.GetListRowCount(); ++row) {
        const CTreeViewStreamObject *stream = m_root.GetRow(row)->AsStream();
        if (stream != nullptr && qv_config_is_channel_selected(config, stream->GetStreamChannelId()))
            qv_config_set_videostream_to_save(config, stream->GetStreamId(), 1);
    }
    UpdateConfigFromGui();
    if (config == nullptr || qv_config_get_numChannels(config) == 0) {
        AfxMessageBox(qv_app_message("KTRGU000e"));
        return;
    }
    // The other pages take over the current channels before the streams are started.
    if (CSettingDlg *scene = m_pContext->Page<CSettingDlg>()) scene->ResetChannelCombo(false);
    if (CCameraGroupDlg *groups = m_pContext->Page<CCameraGroupDlg>()) groups->RefreshGroupInfo();
    // A failed start leaves the changed mark set and the settings unlocked, so the user can
    // correct something and send again.
    if (!m_pApp->StartVideoStreams()) return;
    m_bChanged = false;
    m_pApp->LockSettings();
}

// ---- add ----

bool CVideoSetupDlg::AskDeviceConnection(CString &name, CString &host, int &port, CString &user,
                                         CString &password) {
    // The parameters supply the proposals and receive the answers. They are written only after OK;
    // on Cancel the caller's values stay as they were.
    CNetConnectDlg dialog(this);
    dialog.m_bShowName = true;
    dialog.m_strName = name;
    dialog.m_strHost = host;
    dialog.m_nPort = port;
    dialog.m_strUser = user;
    dialog.m_strPassword = password;
    if (dialog.DoModal() != IDOK) return false;
    name = dialog.m_strName;
    host = dialog.m_strHost;
    port = dialog.m_nPort;
    user = dialog.m_strUser;
    password = dialog.m_strPassword;
    return true;
}

void CVideoSetupDlg::OnAdd() {
    _qv_config *config = m_pContext->GetConfig();
    CTreeViewObject *node = SelectedNode();
    // Like every editing control, only while unlocked: a source added during a load would be lost
    // with the record it was added to.
    if (m_bLocked || config == nullptr || node == nullptr || !node->CanAddStream()) return;
    // Two paths follow: a recorder is only registered with its connection data and its cameras are
    // chosen later, while the other kinds are entered completely in one dialog.
    const int kind = node->GetKey();
    const int deviceType = qv_device_type_from_video_input_type(kind);

    if (kind == kDeviceVideo && qv_device_type_needs_connection(deviceType) && deviceType == kRecorderDeviceType &&
        IsRecorderSupported()) {
        const int deviceId = qv_config_get_max_device_id(config) + 1;
        CString name;
        name.Format("%s %d", qv_device_type_get_name(deviceType), deviceId);
        CString host = IsEmbedded() ? "localhost" : "";
        int port = qv_device_type_get_default_port(deviceType);
        CString user = qv_device_type_get_default_username(deviceType);
        CString password = qv_device_type_get_default_password(deviceType);
        // Taken directly before the dialog, so that whatever happens while it is open is noticed
        // by StillCurrent. The device id worked out above is still free if the watch holds.
        const RecordWatch watch = WatchRecord();
        if (!AskDeviceConnection(name, host, port, user, password)) {
            FocusList();
            return;
        }
        if (!StillCurrent(watch)) return;
        // The device is added first because the setters address it by its id. The chain stops at
        // the first call that fails.
        if (qv_config_add_device(config, deviceId, deviceType, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1) !=
                QV_OK ||
            qv_config_set_device_host_address(config, deviceId, utf8(host)) != QV_OK ||
            qv_config_set_device_host_port(config, deviceId, port) != QV_OK ||
            qv_config_set_device_host_username(config, deviceId, utf8(user)) != QV_OK ||
            qv_config_set_device_host_password(config, deviceId, utf8(password)) != QV_OK ||
            qv_config_set_device_name(config, deviceId, utf8(name)) != QV_OK) {
            QV_STACK_TRACE();
            return;
        }
        // With -1, EditDeviceCameras takes the highest device id, which is the recorder just
        // added.
        m_nEditDevice = -1;
        m_pApp->SendAddDeviceRequest();
        return;
    }

    CVideoInputEdit dialog(m_pApp, this);
    // Both new ids are one above the highest in use: with streams 1, 2 and 5 the next is 6, so
    // gaps are not filled. The stream id is fixed here, while the channel id is only a proposal
    // that the user can change.
    const int streamId = qv_config_get_max_videostream_id(config) + 1;
    dialog.m_bNewSource = true;
    dialog.m_nChannelId = qv_config_get_max_channel_id(config) + 1;
    dialog.m_nOriginalChannelId = dialog.m_nChannelId;
    dialog.m_nInputType = kind;
    dialog.m_strSourceName = node->GetName();
    dialog.m_bEnabled = TRUE;
    dialog.m_nScale = 2;
    dialog.m_nCameraNumber = -1;
    dialog.m_nPort = kind == 46 ? 554 : 80;
    int product = m_pApp->GetDefaultProductType();
    // The default product is preset only if it is allowed for this kind of input; otherwise the
    // dialog starts with 0.
    dialog.m_nProductType = m_pApp->IsProductAllowedforVideoInputType(product, kind) ? product : 0;
    const RecordWatch watch = WatchRecord();
    if (dialog.DoModal() != IDOK) {
        FocusList();
        return;
    }
    if (!StillCurrent(watch)) return;

    const int channelId = dialog.m_nChannelId;
    // The source has to exist before its channel can be given a name, a product and events. The
    // first call reports failure by a negative number, the others by something different from
    // QV_OK.
    if (qv_config_add_video_source(config, streamId, kind, channelId) < 0 ||
        qv_config_set_camera_name(config, channelId, utf8(dialog.m_strCameraName)) != QV_OK ||
        qv_config_set_channel_product(config, channelId, dialog.m_nProductType) != QV_OK ||
        qv_config_set_default_events(config, channelId) != QV_OK ||
        (m_pApp->IsJpegInProcLayer() && qv_config_set_jpeg_in_proc_layer(config, channelId, 1) != QV_OK)) {
        QV_STACK_TRACE();
        return;
    }
    // Only enters the channel into the set. CommitEnabledChannel at the end checks the limits and
    // writes the set to the record.
    if (dialog.m_bEnabled) EnableChannel(channelId);
    if (!StoreSourceFields(config, streamId, channelId, dialog, true)) return;
    m_bChanged = true;
    CommitEnabledChannel(channelId);
}

bool CVideoSetupDlg::StoreSourceFields(_qv_config *config, int streamId, int channelId,
                                       const CVideoInputEdit &dialog, bool adding) {
    (void)channelId;
    // Writes the fields that belong to the kind of input. Each step runs only while the status is
    // still QV_OK, so the first error is the one tested at the end. A type without a branch stores
    // nothing and counts as success.
    const int type = dialog.m_nInputType;
    QV_Status status = QV_OK;
    if (type == kAnalog) {
        status = qv_config_set_video_scale(config, streamId, dialog.m_nScale);
        if (status == QV_OK) status = qv_config_set_video_board_index(config, streamId, dialog.m_nBoardIndex);
        // The dialog counts inputs from 0 and the record from 1: the first entry, index 0, is
        // stored as input 1. EditStream subtracts the one again.
        if (status == QV_OK) status = qv_config_set_video_input_number(config, streamId, dialog.m_nInputIndex + 1);
    } else if (is_file_type(type)) {
        status = qv_config_set_video_scale(config, streamId, dialog.m_nScale);
        if (status == QV_OK) status = qv_config_set_video_input_number(config, streamId, dialog.m_nInputIndex + 1);
        if (status == QV_OK) status = qv_config_set_video_filename(config, streamId, utf8(dialog.m_strFileName));
        QV_Time start = start_time_of(dialog.m_startDate, dialog.m_startTime);
        // This setter takes no stream id: the record has one start time, so the file source stored
        // last decides it.
        if (status == QV_OK) status = qv_config_set_archive_starttime(config, &start);
        if (status == QV_OK) status = qv_config_set_jpeg_startframe(config, streamId, dialog.m_nStartFrame);
        if (status == QV_OK) status = qv_config_set_jpeg_endframe(config, streamId, dialog.m_nEndFrame);
    } else if (type == 8 || (!adding && type == kDeviceVideo)) {
        // For a recorder camera the format is stored only when it is edited, not when a source is
        // added.
        status = qv_config_set_video_scale(config, streamId, dialog.m_nScale);
    } else if (is_network_camera(type)) {
        status = qv_config_set_network_settings(config, streamId, type, utf8(dialog.m_strHost), dialog.m_nPort,
                                                dialog.m_nCameraNumber, dialog.m_nScale, utf8(dialog.m_strUser),
                                                utf8(dialog.m_strPassword));
    }
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return false;
    }
    return true;
}

// ---- edit ----

void CVideoSetupDlg::OnListDoubleClick(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    CTreeViewObject *node = SelectedNode();
    if (node == nullptr || m_bLocked) return;
    // Only recorder collections have an id of 0 or more, so a double click on a board or kind row
    // does nothing.
    bool deviceRow = node->AsStream() == nullptr && node->GetCollectionId() >= 0;
    if (node->AsStream() != nullptr || deviceRow) OnEdit();
}

void CVideoSetupDlg::OnEdit() {
    CTreeViewObject *node = SelectedNode();
    if (m_bLocked || node == nullptr || !node->CanEdit()) return;
    if (const CTreeViewStreamObject *stream = node->AsStream()) {
        if (stream->IsValid()) EditStream(*stream);
        return;
    }
    if (node->GetKey() != kDeviceVideo || IsRecorderSupported()) {
        // Names the recorder for EditDeviceCameras, which would otherwise take the one with the
        // highest id.
        m_nEditDevice = node->GetCollectionId();
        EditDeviceCameras();
    }
}

void CVideoSetupDlg::EditStream(const CTreeViewStreamObject &row) {
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr) return;
    // Everything needed from the row is read before the dialog opens, because a reload while it is
    // open can replace the rows.
    const int streamId = row.GetStreamId();
    const int oldChannelId = row.GetStreamChannelId();
    const int type = shown_type(config, streamId);

    CVideoInputEdit dialog(m_pApp, this);
    dialog.m_strSourceName = m_root.GetInputKindName(row.GetKey());
    dialog.m_nChannelId = oldChannelId;
    dialog.m_nOriginalChannelId = oldChannelId;
    dialog.m_nProductType = qv_config_get_channel_product(config, oldChannelId);
    dialog.m_bEnabled = IsEnabledChannel(oldChannelId) ? TRUE : FALSE;
    dialog.m_nInputType = type;
    dialog.m_nScale = is_network_camera(type) ? qv_config_get_network_scale(config, streamId)
                                              : qv_config_get_video_scale(config, streamId);
    dialog.m_strCameraName = ansi(qv_config_get_camera_name(config, oldChannelId));
    dialog.m_nBoardIndex = qv_config_get_video_board_index(config, streamId);
    // Back to the dialog's count from 0: input 3 of the record becomes index 2, and
    // StoreSourceFields makes it 3 again.
    dialog.m_nInputIndex = qv_config_get_video_input_number(config, streamId) - 1;
    dialog.m_strHost = ansi(qv_config_get_network_ipaddr(config, streamId));
    dialog.m_nPort = qv_config_get_network_port(config, streamId);
    dialog.m_strUser = ansi(qv_config_get_network_username(config, streamId));
    dialog.m_strPassword = ansi(qv_config_get_network_password(config, streamId));
    dialog.m_nCameraNumber = qv_config_get_network_camid(config, streamId);
    if (is_file_type(type)) {
        dialog.m_strFileName = ansi(qv_config_get_video_filename(config, streamId));
        dialog.m_nStartFrame = qv_config_get_jpeg_startframe(config, streamId);
        dialog.m_nEndFrame = qv_config_get_jpeg_endframe(config, streamId);
        // The pickers show the record's start time when it has one.
        const QV_Time *start = qv_config_get_archive_starttime(config);
        // A year of 0 means that no start time is set. Otherwise both pickers get the same moment;
        // one shows its date and the other its time, and start_time_of joins them again.
        if (start != nullptr && start->year != 0) {
            CTime shown(start->year, start->month, start->day, start->hour, start->minute, start->second);
            if (shown.IsValid()) dialog.m_startDate = dialog.m_startTime = shown;
        }
    }
    // Kept because the dialog overwrites its member; the comparison after OK decides whether the
    // scene has to be rescaled.
    const int oldScale = dialog.m_nScale;
    const RecordWatch watch = WatchRecord();
    if (dialog.DoModal() != IDOK) {
        FocusList();
        return;
    }
    if (!StillCurrent(watch)) return;

    int channelId = oldChannelId;
    // The id is changed before anything else is stored, so that all later calls can use the new
    // one. The old id leaves the enabled set here; the new one enters it below if the source is
    // enabled.
    if (dialog.m_nChannelId != oldChannelId) {
        if (qv_config_change_channelID(config, oldChannelId, dialog.m_nChannelId) != QV_OK) {
            QV_STACK_TRACE();
            return;
        }
        channelId = dialog.m_nChannelId;
        DisableChannel(oldChannelId);
        // The server keeps the channel under the id it knows until the change is sent.
        int known = qv_config_get_original_channelID(config, channelId);
        // If the server knows the channel as 3 and it is now 7, then 3 is noted. Nothing is noted
        // without a known id or when the channel is back at its original one.
        if (known > 0 && known != channelId) m_pApp->AddVideoSetupId(known);
    }
    if (qv_config_set_channel_product(config, channelId, dialog.m_nProductType) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    if (dialog.m_bEnabled)
        EnableChannel(channelId);
    else
        DisableChannel(channelId);
    // Types 9 and 10 are not written here: shown_type resolved them from a network kind, and
    // StoreSourceFields passes them on with the network settings.
    if (qv_config_set_camera_name(config, channelId, utf8(dialog.m_strCameraName)) != QV_OK ||
        (type != 9 && type != 10 && qv_config_set_videotype(config, streamId, type) != QV_OK)) {
        QV_STACK_TRACE();
        return;
    }
    if (!StoreSourceFields(config, streamId, channelId, dialog, false)) return;
    // Scene objects and zones have to follow the picture size. From CIF (2) to QCIF (4) the ratio
    // is 2 / 4 = 0.5, and back it is 2. Without the casts the integer division would give 0 for
    // the first case. A scale of 0 on either side skips the step and avoids dividing by zero.
    if (dialog.m_nScale != oldScale && dialog.m_nScale > 0 && oldScale > 0) {
        const float ratio = static_cast<float>(oldScale) / static_cast<float>(dialog.m_nScale);
        if (qv_config_scale_scene_objects(config, channelId, ratio) != QV_OK ||
            qv_config_scale_zones(config, channelId, ratio) != QV_OK) {
            QV_STACK_TRACE();
            return;
        }
    }
    m_bChanged = true;
    CommitEnabledChannel(channelId);
}

// ---- recorder devices ----

void CVideoSetupDlg::OnAddDeviceDone() { EditDeviceCameras(); }

namespace {

// Carries the wanted device into the iteration callback and the streams found back out.
struct DeviceCameras {
    int deviceId;
    std::vector<int> streams;
};

int collect_device_stream(_qv_config *config, int streamId, VideoStreamItem *stream, int status, const char *serial,
                          int restart, void *user) {
    (void)stream, (void)status, (void)serial, (void)restart;
    auto *cameras = static_cast<DeviceCameras *>(user);
    // Hidden cameras are collected too, so that the selection dialog can offer them again.
    if (qv_config_get_video_deviceId(config, streamId) == cameras->deviceId) cameras->streams.push_back(streamId);
    return 0;
}

}  // namespace

void CVideoSetupDlg::EditDeviceCameras() {
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr || m_pApp == nullptr) return;
    // After adding a recorder m_nEditDevice is -1 and the newest device is meant; when editing, it
    // holds the id of the selected row.
    const int deviceId = m_nEditDevice >= 0 ? m_nEditDevice : qv_config_get_max_device_id(config);
    DeviceCameras cameras{deviceId, {}};
    qv_config_videostream_iterate(config, collect_device_stream, &cameras);

    m_cameraSelection.ClearCameras();
    // The camera number handed over is the record's own, counted from 0. The same number is used
    // after OK to ask whether the camera was selected, so both places must keep the same count.
    for (int streamId : cameras.streams) {
        int channelId = qv_config_get_channelID_for_videostream(config, streamId, 0);
        m_cameraSelection.AddCamera(qv_config_get_video_device_input_number(config, streamId),
                                    ansi(qv_config_get_camera_name(config, channelId)),
                                    qv_config_get_video_device_display_flag(config, streamId) != 0);
    }
    const CString deviceName = ansi(qv_config_get_device_name(config, deviceId));
    const CString host = ansi(qv_config_get_device_host_address(config, deviceId));
    m_cameraSelection.SetDeviceName(deviceName);
    m_cameraSelection.SetHost(host, qv_config_get_device_host_port(config, deviceId),
                              ansi(qv_config_get_device_host_username(config, deviceId)),
                              ansi(qv_config_get_device_host_password(config, deviceId)));
    m_cameraSelection.m_bVideoFlipped = qv_config_get_device_video_flipped(config, deviceId) ? TRUE : FALSE;

    const RecordWatch watch = WatchRecord();
    // A recorder without cameras has nothing to choose from: after the message it is removed from
    // the record, and the configuration is sent without it.
    if (cameras.streams.empty()) {
        AfxMessageBox(qv_app_message("KTRGU0204", {qv_arg_text("itemName", deviceName), qv_arg_text("hostName", host)}));
        if (!StillCurrent(watch)) return;
        if (qv_config_delete_device(config, deviceId) != QV_OK) QV_STACK_TRACE();
        m_nEditDevice = -1;
        LoadGuiFromConfig(false);
        m_pApp->SendConfiguration();
        return;
    }
    m_cameraSelection.SetHostFixed(IsEmbedded());
    if (m_cameraSelection.DoModal() == IDOK) {
        if (!StillCurrent(watch)) return;
        // Sets the flag of every camera of this recorder, on or off, so that cleared choices are
        // stored as well as new ones.
        for (int streamId : cameras.streams) {
            int number = qv_config_get_video_device_input_number(config, streamId);
            if (qv_config_set_video_device_display_flag(config, streamId,
                                                        m_cameraSelection.IsCameraSelected(number) ? 1 : 0) != QV_OK)
                QV_STACK_TRACE();
        }
        if (qv_config_set_device_host_address(config, deviceId, utf8(m_cameraSelection.m_strHost)) != QV_OK ||
            qv_config_set_device_host_port(config, deviceId, m_cameraSelection.m_nPort) != QV_OK ||
            qv_config_set_device_host_username(config, deviceId, utf8(m_cameraSelection.m_strUser)) != QV_OK ||
            qv_config_set_device_host_password(config, deviceId, utf8(m_cameraSelection.m_strPassword)) != QV_OK ||
            qv_config_set_device_name(config, deviceId, utf8(m_cameraSelection.m_strDeviceName)) != QV_OK ||
            qv_config_set_device_video_flipped(config, deviceId, m_cameraSelection.m_bVideoFlipped ? 1 : 0) != QV_OK)
            QV_STACK_TRACE();
        // The load has to come before WriteEnabledChannels: it rebuilds the enabled set from the
        // record and leaves out the cameras just hidden. Written the other way round, the old set
        // would go back with them still in it.
        LoadGuiFromConfig(true);
        // Cameras no longer shown are no longer enabled.
        WriteEnabledChannels();
        m_bChanged = true;
    } else {
        FocusList();
    }
    m_pApp->ClearDeviceOperation();
}

// ---- delete ----

void CVideoSetupDlg::OnDelete() {
    _qv_config *config = m_pContext->GetConfig();
    CTreeViewObject *node = SelectedNode();
    if (m_bLocked || config == nullptr || node == nullptr || !node->CanDelete()) return;
    const CTreeViewStreamObject *stream = node->AsStream();
    const RecordWatch watch = WatchRecord();
    if (stream == nullptr) {
        // A board collection has the id -1 and cannot be deleted as a whole; only a recorder can.
        const int deviceId = node->GetCollectionId();
        if (deviceId < 0) return;
        if (AfxMessageBox(qv_app_message("KTRGU0203", {qv_arg_text("itemDesc", node->GetName())}), MB_OKCANCEL) !=
            IDOK) {
            FocusList();
            return;
        }
        if (!StillCurrent(watch)) return;
        if (qv_config_delete_device(config, deviceId) != QV_OK) QV_STACK_TRACE();
        LoadGuiFromConfig(false);
        m_bChanged = true;
        return;
    }
    if (stream->IsValid() && IsEmbedded() && !IsRecorderSupported()) return;
    // Both ids are copied before the question is shown, since the row may be replaced while the
    // box is open. After it only the copies are used.
    const int channelId = stream->GetStreamChannelId();
    const int streamId = stream->GetStreamId();
    if (AfxMessageBox(qv_app_message("KTRGU0018", {qv_arg_int("chanId", channelId)}), MB_OKCANCEL) != IDOK) {
        FocusList();
        return;
    }
    if (!StillCurrent(watch)) return;
    // The original id must be read while the channel still exists, so this comes before the stream
    // is deleted.
    if (m_pApp != nullptr) m_pApp->RemoveVideoSetupId(qv_config_get_original_channelID(config, channelId));
    DisableChannel(channelId);
    WriteEnabledChannels();
    // A recorder camera stays with its recorder: it is only no longer shown.
    QV_Status status = qv_config_get_videotype(config, streamId) == kDeviceVideo
                           ? qv_config_set_video_device_display_flag(config, streamId, 0)
                           : qv_config_delete_videostream(config, streamId);
    if (status != QV_OK) QV_STACK_TRACE();
    LoadGuiFromConfig(false);
    m_bChanged = true;
}

void CVideoSetupDlg::OnDeleteAll() {
    _qv_config *config = m_pContext->GetConfig();
    if (m_bLocked || config == nullptr) return;
    const RecordWatch watch = WatchRecord();
    if (AfxMessageBox(qv_app_message("KTRGU0016"), MB_OKCANCEL) != IDOK) {
        FocusList();
        return;
    }
    if (!StillCurrent(watch)) return;
    // The ids are gathered from the rows first and the record is changed afterwards. Streams go
    // before the recorders they belong to.
    std::vector<int> streams, devices;
    for (int row = 0; row < m_root.GetListRowCount(); ++row) {
        const CTreeViewObject *node = m_root.GetRow(row);
        if (const CTreeViewStreamObject *stream = node->AsStream()) {
            if (stream->GetStreamId() >= 0) streams.push_back(stream->GetStreamId());
        } else if (node->GetKey() == kDeviceVideo && node->GetCollectionId() >= 0) {
            devices.push_back(node->GetCollectionId());
        }
    }
    for (int streamId : streams)
        if (qv_config_delete_videostream(config, streamId) != QV_OK) QV_STACK_TRACE();
    for (int deviceId : devices)
        if (qv_config_delete_device(config, deviceId) != QV_OK) QV_STACK_TRACE();
    LoadGuiFromConfig(false);
    m_bChanged = true;
}

// ---- enable ----

void CVideoSetupDlg::OnEnable() {
    CTreeViewObject *node = SelectedNode();
    const CTreeViewStreamObject *stream = node != nullptr ? node->AsStream() : nullptr;
    if (m_bLocked || stream == nullptr || !stream->IsValid()) return;
    const int channelId = stream->GetStreamChannelId();
    // Disabling cannot exceed a limit, so the set is written directly. Enabling goes through
    // CommitEnabledChannel, which may take the channel out again.
    if (IsEnabledChannel(channelId)) {
        DisableChannel(channelId);
        WriteEnabledChannels();
        LoadGuiFromConfig(true);
    } else {
        EnableChannel(channelId);
        CommitEnabledChannel(channelId);
    }
    m_bChanged = true;
    FocusList();
}

// ---- add all analogue inputs ----

namespace {

// Search key and result in one. The format is part of the key: an input that exists as CIF does
// not count as found when QCIF is wanted, and gets a second source.
struct AnalogInput {
    int board;
    int input;
    int scale;
    bool found;
};

int find_analog_input(_qv_config *config, int streamId, VideoStreamItem *stream, int status, const char *serial,
                      int restart, void *user) {
    (void)stream, (void)status, (void)serial, (void)restart;
    auto *wanted = static_cast<AnalogInput *>(user);
    if (qv_config_get_videotype(config, streamId) == kAnalog &&
        qv_config_get_video_board_index(config, streamId) == wanted->board &&
        qv_config_get_video_input_number(config, streamId) == wanted->input &&
        qv_config_get_video_scale(config, streamId) == wanted->scale)
        wanted->found = true;
    return 0;
}

}  // namespace

void CVideoSetupDlg::OnAddAllAnalog() {
    _qv_config *config = m_pContext->GetConfig();
    if (m_bLocked || config == nullptr || m_pApp == nullptr) return;
    const CKtrServerInfo &info = m_pApp->GetServerInfo();
    if (info.GetFrameGrabberCount() <= 0) return;
    CAddAnalogInputsDlg dialog(this);
    dialog.m_nFormat = 2;
    const RecordWatch watch = WatchRecord();
    if (dialog.DoModal() != IDOK) {
        FocusList();
        return;
    }
    if (!StillCurrent(watch)) return;
    const int scale = dialog.m_nFormat;
    // Boards are counted from 0 and inputs from 1, as the record stores them: a board with 4
    // inputs gives 1 to 4, without the conversion needed for the dialog's index.
    for (int board = 0; board < info.GetFrameGrabberCount(); ++board) {
        for (int input = 1; input <= info.GetFrameGrabberNumInputs(board); ++input) {
            AnalogInput wanted{board, input, scale, false};
            qv_config_videostream_iterate(config, find_analog_input, &wanted);
            if (wanted.found) continue;
            // Worked out anew in each round, because the source added in the round before has
            // raised both maxima.
            const int streamId = qv_config_get_max_videostream_id(config) + 1;
            const int channelId = qv_config_get_max_channel_id(config) + 1;
            std::vector<char> name(256, '\0');
            // The default name is built from a message with the new channel id as its argument, so
            // each added source gets its own number.
            QV_MsgArg arg = qv_arg_int("chanId", channelId);
            qv_build_string_with_args(name.data(), name.size(), 1, qv_gui_get_lang(), "KTRGU00d9", 1, &arg);
            if (qv_config_add_video_source(config, streamId, kAnalog, channelId) < 0 ||
                qv_config_set_camera_name(config, channelId, name.data()) != QV_OK ||
                (m_pApp->IsJpegInProcLayer() && qv_config_set_jpeg_in_proc_layer(config, channelId, 1) != QV_OK) ||
                qv_config_set_default_events(config, channelId) != QV_OK ||
                qv_config_set_video_scale(config, streamId, scale) != QV_OK ||
                qv_config_set_video_board_index(config, streamId, board) != QV_OK ||
                qv_config_set_video_input_number(config, streamId, input) != QV_OK) {
                QV_STACK_TRACE();
                // An error ends the whole run, but sources added in earlier rounds stay in the
                // record. The list is therefore reloaded and the page marked as changed here too.
                LoadGuiFromConfig(false);
                m_bChanged = true;
                return;
            }
        }
    }
    // The new channels were not passed to EnableChannel, so the set written here is the one from
    // before the run, and the user enables the new inputs one by one.
    WriteEnabledChannels();
    LoadGuiFromConfig(true);
    m_bChanged = true;
}
