// The multiview calibration page: its layout, the picture chooser's messages, placing, changing and
// deleting point pairs, saving them into the record's mosaic channels, and leaving the page.
#include "app/DlgMultiviewCalibration.h"

#include <cstdio>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/UtfHelper.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigGroup.h"
#include "domain/ImageJpeg.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVhtaccess.h"

namespace {

// Lets the user mark matching points in the pictures of two cameras and stores them as pairs in
// the record's mosaic channels. The picture chooser's messages choose the group and the left and
// right camera; the two views and the pair list then show what m_pCalibrationData holds for these
// channels. Placing, modifying and deleting a pair change that working store alone until
// OnSaveMapping writes it to the record, while the reset and delete-mapping handlers change both
// at once. The flags m_bLocked, m_bAddMode and m_bMappingModified decide which handlers may act,
// and showing the page reloads the store.
constexpr UINT IDC_CAL_EDIT_FRAME = 1467;
constexpr UINT IDC_CAL_LISTS_FRAME = 1468;
constexpr UINT IDC_CAL_BOTTOM_FRAME = 1469;

// Items that name a frame as their parent count rows and columns inside it, which is why the
// positions start again at 0, 0 after each frame.
constexpr UiDlgItem kCalibrationItems[] = {
    {IDC_CAL_IMAGE_CONTROL, UI_FRAME, nullptr, nullptr, 0, 0, 4, 1, 0, 0, 300, 300},
    {IDC_CAL_LEFT_LABEL, UI_STATIC, nullptr, "KTRSY0001", 0, 1},
    {IDC_CAL_RIGHT_LABEL, UI_STATIC, nullptr, "KTRSY0002", 0, 2},
    {IDC_CAL_LEFT_VIEW, UI_PICTURE, nullptr, nullptr, 1, 1, 1, 1, 0, 0, 352, 288},
    {IDC_CAL_RIGHT_VIEW, UI_PICTURE, nullptr, nullptr, 1, 2, 1, 1, 0, 0, 352, 288},
    {IDC_CAL_EDIT_FRAME, UI_FRAME, nullptr, nullptr, 2, 1, 1, 2},
    {IDC_CAL_ADD_POINT, UI_BUTTON, nullptr, "KTRSY0005", 0, 0, 1, 1, WS_TABSTOP, IDC_CAL_EDIT_FRAME},
    {IDC_CAL_SET_POINT, UI_BUTTON, nullptr, "KTRSY0006", 0, 1, 1, 1, WS_TABSTOP, IDC_CAL_EDIT_FRAME},
    {IDC_CAL_MODIFY_POINT, UI_BUTTON, nullptr, "KTRSY0007", 0, 2, 1, 1, WS_TABSTOP, IDC_CAL_EDIT_FRAME},
    {IDC_CAL_DELETE_POINT, UI_BUTTON, nullptr, "KTRSY0008", 0, 3, 1, 1, WS_TABSTOP, IDC_CAL_EDIT_FRAME},
    {IDC_CAL_RESET, UI_BUTTON, nullptr, "KTRSY0009", 0, 4, 1, 1, WS_TABSTOP, IDC_CAL_EDIT_FRAME},
    {IDC_CAL_SAVE, UI_BUTTON, nullptr, "KTRSY000a", 0, 5, 1, 1, WS_TABSTOP, IDC_CAL_EDIT_FRAME},
    {IDC_CAL_LISTS_FRAME, UI_FRAME, nullptr, nullptr, 3, 1, 1, 2, UI_STRETCH_ROW},
    {IDC_CAL_PAIRS_LABEL, UI_STATIC, nullptr, "KTRSY0003", 0, 0, 1, 1, 0, IDC_CAL_LISTS_FRAME},
    {IDC_CAL_VIEWS_LABEL, UI_STATIC, nullptr, "KTRSY0004", 0, 1, 1, 2, 0, IDC_CAL_LISTS_FRAME},
    {IDC_CAL_PAIRS, UI_LISTCTRL, nullptr, nullptr, 1, 0, 2, 1, LVS_SINGLESEL | WS_TABSTOP | UI_STRETCH_COL,
     IDC_CAL_LISTS_FRAME, 200, 120},
    {IDC_CAL_VIEWS, UI_LISTBOX, nullptr, nullptr, 1, 1, 1, 2, WS_TABSTOP | UI_STRETCH_COL, IDC_CAL_LISTS_FRAME, 300,
     90},
    {IDC_CAL_DELETE_MAPPING, UI_BUTTON, nullptr, "KTRSY000b", 2, 1, 1, 1, WS_TABSTOP, IDC_CAL_LISTS_FRAME},
    {IDC_CAL_RESET_ALL, UI_BUTTON, nullptr, "KTRSY000c", 2, 2, 1, 1, WS_TABSTOP, IDC_CAL_LISTS_FRAME},
    {IDC_CAL_BOTTOM_FRAME, UI_FRAME, nullptr, nullptr, 4, 2},
    {IDC_CAL_NEXT, UI_BUTTON, nullptr, "KTRQV0006", 0, 0, 1, 1, WS_TABSTOP, IDC_CAL_BOTTOM_FRAME},
    {IDC_CAL_SEND, UI_BUTTON, nullptr, "KTRQV0001", 0, 1, 1, 1, WS_TABSTOP, IDC_CAL_BOTTOM_FRAME},
};
static_assert(UiIdsUnique(kCalibrationItems));
const UiDialogTemplate kCalibrationTemplate = UiTemplate(IDD_MULTIVIEW_CALIBRATION, nullptr, kCalibrationItems);
const UiTemplateRegistration kCalibrationRegistration(&kCalibrationTemplate);

// The small holder of the store's handle handed to the walk of the mosaic channels.
struct iterInfo {
    // Borrowed: the page owns the store, and the holder lives on the stack of
    // RefreshCalibrationDlg during the walk.
    CalibrationData *store;
};

// One mosaic channel of the record into the store.
int read_mview_config_cb(_qv_config *config, int mosaicId, int channel1, int channel2, int status, const char *serial,
                         int restart, void *user) {
    (void)channel1, (void)channel2, (void)status, (void)serial, (void)restart;
    auto *info = static_cast<iterInfo *>(user);
    int first = -1, second = -1;
    // The channels come from this lookup by mosaic id, not from the callback's arguments. An id
    // without a pair is logged and adds nothing to the store.
    if (!qv_config_find_mosaic_channel_pair(config, mosaicId, &first, &second)) {
        qv_log(QV_LOG_ERROR, "invalid channel pair for mosaic ID %d", mosaicId);
        return 0;
    }
    const int count = qv_config_get_num_calib_points(config, mosaicId);
    // Too many pairs only cause a warning. They are still loaded, shown and saved again;
    // OnAddPoint merely refuses to place another one.
    if (count > QV_CALIBRATION_MAX_PAIRS)
        qv_log(QV_LOG_WARNING, "Mosaic ID %d holds %d calibration point pairs, more than the %d the page places",
               mosaicId, count, QV_CALIBRATION_MAX_PAIRS);
    for (int i = 0; i < count; ++i) {
        QV_FeaturePoint p1{}, p2{};
        // A pair that cannot be read is left out, so the pairs after it move up one place in the
        // store and in the pair list.
        if (qv_config_get_at_calib_point(config, mosaicId, i, &p1, &p2) != QV_OK) continue;
        info->store->AddPoint(first, p1.x, p1.y, second, p2.x, p2.y);
    }
    return 0;
}

// The picture lock of the scene setup page, held for the guard's life.
class InputImagesLock {
public:
    explicit InputImagesLock(CKelvaraApp *app) : m_pApp(app) {
        if (m_pApp != nullptr) m_pApp->LockInputImages(true);
    }
    ~InputImagesLock() {
        if (m_pApp != nullptr) m_pApp->LockInputImages(false);
    }
    // A copy would release the lock a second time in its destructor, so the guard cannot be
    // copied.
    InputImagesLock(const InputImagesLock &) = delete;
    InputImagesLock &operator=(const InputImagesLock &) = delete;

private:
    CKelvaraApp *m_pApp;
};

// A text of the runtime's unique id, to name a registered message.
CString unique_message_name(const char *what) {
    unsigned char id[QV_UNIQUE_ID_MAX] = {};
    int length = 0;
    CString name;
    // The name keeps the update, image and group messages of one page apart, and the id bytes keep
    // them apart from those of others: bytes 0a and ff give "QVCalibration.update.0aff". If no id
    // can be made, the name ends after the last dot.
    name.Format("QVCalibration.%s.", what);
    if (qv_create_unique_id(id, &length) == QV_OK)
        for (int i = 0; i < length && i < QV_UNIQUE_ID_MAX; ++i) name.AppendFormat("%02x", id[i]);
    return name;
}

CString camera_name(const _qv_config *config, int channelId) {
    CString name;
    return qv_utf_make_mbcs(name, qv_config_get_camera_name(config, channelId));
}

// An icon of a pair colour: a crosshair on a white square.
HICON make_pair_icon(COLORREF color) {
    return UiCreateIcon(16, 16, [color](CDC &dc) {
        const RECT all{0, 0, 16, 16};
        dc.FillSolidRect(&all, 0xFFFFFF);
        // Right and bottom edges are exclusive, so the upright bar covers columns 7 and 8 and rows
        // 1 to 14. Each bar is two pixels thick and leaves one pixel of white at its ends.
        const RECT cross1{7, 1, 9, 15}, cross2{1, 7, 15, 9};
        dc.FillSolidRect(&cross1, color);
        dc.FillSolidRect(&cross2, color);
    });
}

}  // namespace

// The handlers are bound by control id before any window exists. The chooser's own three messages
// are bound later, in OnInitDialog, since their numbers are known only after registration.
CDlgMultiviewCalibration::CDlgMultiviewCalibration(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_MULTIVIEW_CALIBRATION, context, parent), m_pCalibrationData(std::make_unique<CalibrationData>()) {
    MapCommand(ID_IMAGE_UPDATE_COMPLETE, &CDlgMultiviewCalibration::OnImageUpdateComplete);
    MapClicked(IDC_CAL_ADD_POINT, &CDlgMultiviewCalibration::OnAddPoint);
    MapClicked(IDC_CAL_SET_POINT, &CDlgMultiviewCalibration::OnSetPoint);
    MapClicked(IDC_CAL_DELETE_POINT, &CDlgMultiviewCalibration::OnDeletePoint);
    MapClicked(IDC_CAL_RESET, &CDlgMultiviewCalibration::OnResetMapping);
    MapClicked(IDC_CAL_NEXT, &CDlgMultiviewCalibration::OnNext);
    MapClicked(IDC_CAL_RESET_ALL, &CDlgMultiviewCalibration::OnResetAll);
    MapControl(LBN_SELCHANGE, IDC_CAL_VIEWS, &CDlgMultiviewCalibration::OnCalibratedViewSelected);
    MapClicked(IDC_CAL_MODIFY_POINT, &CDlgMultiviewCalibration::OnModifyPoint);
    MapUpdateUI(IDC_CAL_SAVE, &CDlgMultiviewCalibration::OnUpdateSaveMapping);
    MapUpdateUI(IDC_CAL_SET_POINT, &CDlgMultiviewCalibration::OnUpdateSetPoint);
    MapUpdateUI(IDC_CAL_DELETE_POINT, &CDlgMultiviewCalibration::OnUpdateDeletePoint);
    MapUpdateUI(IDC_CAL_MODIFY_POINT, &CDlgMultiviewCalibration::OnUpdateModifyPoint);
    MapUpdateUI(IDC_CAL_VIEWS, &CDlgMultiviewCalibration::OnUpdateCalibratedViews);
    MapUpdateUI(IDC_CAL_RESET, &CDlgMultiviewCalibration::OnUpdateResetMapping);
    MapUpdateUI(IDC_CAL_DELETE_MAPPING, &CDlgMultiviewCalibration::OnUpdateDeleteMapping);
    MapClicked(IDC_CAL_SEND, &CDlgMultiviewCalibration::OnSendToServer);
    MapClicked(IDC_CAL_DELETE_MAPPING, &CDlgMultiviewCalibration::OnDeleteMapping);
    MapClicked(IDC_CAL_SAVE, &CDlgMultiviewCalibration::OnSaveMapping);
    MapNotify(LVN_ITEMCHANGED, IDC_CAL_PAIRS, &CDlgMultiviewCalibration::OnPairItemChanged);
    m_imageControl.SetCulture(qv_gui_get_lang());
}

CDlgMultiviewCalibration::~CDlgMultiviewCalibration() {
    if (m_imageControl.IsWindow()) m_imageControl.DestroyWindow();
    // The page owns the icons collected in OnInitDialog and has to destroy them itself.
    for (HICON icon : m_pairIcons) DestroyIcon(icon);
}

// ---- making the page ----

void CDlgMultiviewCalibration::DoDataExchange(CDataExchange *dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CAL_VIEWS, m_calibratedViews);
    DDX_Control(dx, IDC_CAL_PAIRS, m_pairList);
    DDX_Control(dx, IDC_CAL_RIGHT_VIEW, m_rightView);
    DDX_Control(dx, IDC_CAL_LEFT_VIEW, m_leftView);
    // The exchange runs again with each UpdateData, so the handle test keeps the chooser from
    // being made twice. If it cannot be made the page still opens, which is why other methods ask
    // IsWindow first.
    if (m_imageControl.GetSafeHwnd() == nullptr && !m_imageControl.CreateInFrame(this, IDC_CAL_IMAGE_CONTROL))
        qv_log(QV_LOG_ERROR, "The calibration picture chooser could not be made in control %u", IDC_CAL_IMAGE_CONTROL);
}

BOOL CDlgMultiviewCalibration::OnInitDialog() {
    // Has to come first: its data exchange attaches the views and lists and makes the chooser,
    // which the lines below use.
    CDialog::OnInitDialog();
    m_leftView.Initialize();
    m_rightView.Initialize();
    m_imageList.Create(16, 16, ILC_COLOR8 | ILC_MASK, CalibrationColor::kCount, 0);
    // Image n gets colour n, so one index serves for a pair's row, its icon and its colour.
    // UpdatePairList passes the row as the image number.
    for (int i = 0; i < CalibrationColor::kCount; ++i) {
        HICON icon = make_pair_icon(CalibrationColor::GetColorFromIndex(i));
        if (icon != nullptr) m_pairIcons.push_back(icon);
        m_imageList.Add(icon);
    }
    if (m_pairList.GetSafeHwnd() != nullptr) {
        m_pairList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        m_pairList.InsertColumn(0, qv_app_message("KTRSY0003"), LVCFMT_LEFT, 180);
        m_pairList.SetImageList(&m_imageList, LVSIL_SMALL);
    }
    m_nUpdateImagesMsg = m_imageControl.RegisterForUpdateImageMessage(this, unique_message_name("update"));
    m_nSelectImageMsg = m_imageControl.RegisterForSelectImageMessage(this, unique_message_name("image"));
    m_nSelectGroupMsg = m_imageControl.RegisterForSelectGroupMessage(this, unique_message_name("group"));
    MapMessage(m_nUpdateImagesMsg, &CDlgMultiviewCalibration::onUpdateImagesMessage);
    MapMessage(m_nSelectImageMsg, &CDlgMultiviewCalibration::onSelectImageMessage);
    MapMessage(m_nSelectGroupMsg, &CDlgMultiviewCalibration::onSelectGroupMessage);
    return TRUE;
}

// A mapped handler is not told which message called it, so this one and the next two pass their
// own number on to OnWndMsg, where the work is chosen in one place.
LRESULT CDlgMultiviewCalibration::onUpdateImagesMessage(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    OnWndMsg(m_nUpdateImagesMsg, wParam, lParam, &result);
    return result;
}

LRESULT CDlgMultiviewCalibration::onSelectImageMessage(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    OnWndMsg(m_nSelectImageMsg, wParam, lParam, &result);
    return result;
}

LRESULT CDlgMultiviewCalibration::onSelectGroupMessage(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    OnWndMsg(m_nSelectGroupMsg, wParam, lParam, &result);
    return result;
}

BOOL CDlgMultiviewCalibration::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
    (void)lParam;
    // Number 0 is refused because a message member that was never registered could hold 0 and
    // would then match it.
    if (!UI_CHECK_GUI_THREAD() || message == 0) return FALSE;
    if (result != nullptr) *result = 0;
    // The sender puts the group id into wParam. The cast through a signed type of pointer size
    // brings a negative id back intact: all bits set becomes -1, which the handlers read as no
    // group.
    const int group = static_cast<int>(static_cast<intptr_t>(wParam));
    if (message == m_nUpdateImagesMsg) {
        OnUpdateImages(group);
    } else if (message == m_nSelectGroupMsg) {
        UpdateCalibrationThumbnails(group);
    } else if (message == m_nSelectImageMsg) {
        OnImageSelected();
    } else {
        return FALSE;
    }
    return TRUE;
}

// ---- helpers ----

void CDlgMultiviewCalibration::enableControl(UINT id, bool enable) {
    if (CWnd *control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgMultiviewCalibration::enableItems(const UINT *ids, size_t count, bool enable) {
    for (size_t i = 0; i < count; ++i) enableControl(ids[i], enable);
}

// A channel id of -1 counts as a view without a camera. Point handlers need both, since the store
// finds pairs by the two channels together.
bool CDlgMultiviewCalibration::bothChannels() const {
    return m_leftView.GetChannelId() != -1 && m_rightView.GetChannelId() != -1;
}

int CDlgMultiviewCalibration::selectedPairRow() const {
    // The search from -1 starts at the top, and the list allows a single selection, so the first
    // hit is the selected row.
    return m_pairList.GetSafeHwnd() != nullptr ? m_pairList.GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CDlgMultiviewCalibration::startFlashTimer() {
    // Setting a timer with the same id again restarts it, so calling this while a pair already
    // flashes adds no second timer.
    m_nTimerId = SetTimer(kFlashTimerId, kFlashPeriodMs);
    m_bTimerRunning = m_nTimerId != 0;
}

// Writes a log line and asks nothing. It has to run while m_bMappingModified is still set, so
// callers use it before they clear the flag.
void CDlgMultiviewCalibration::warnIfUnsaved(const char *what) const {
    if (m_bMappingModified)
        qv_log(QV_LOG_WARNING, "Calibration: unsaved point pairs of cameras %d and %d are dropped by %s",
               m_leftView.GetChannelId(), m_rightView.GetChannelId(), what);
}

// ---- what the application calls ----

void CDlgMultiviewCalibration::LockSettings(bool lock) {
    // The flag matters more than the state of the controls: the click handlers test it themselves,
    // and the OnUpdate methods work out their buttons from it, so a button enabled by hand keeps
    // that state only until its next update.
    m_bLocked = lock;
    enableItems(DLG_ITEMS, std::size(DLG_ITEMS), !lock);
    // A pair being placed keeps its own controls off.
    if (!lock && m_bAddMode) enableItems(DLG_POINTS_ITEMS, std::size(DLG_POINTS_ITEMS), false);
    if (m_leftView.GetSafeHwnd() != nullptr) m_leftView.EnableWindow(lock ? FALSE : TRUE);
    if (m_rightView.GetSafeHwnd() != nullptr) m_rightView.EnableWindow(lock ? FALSE : TRUE);
}

void CDlgMultiviewCalibration::RefreshCalibrationDlg() {
    warnIfUnsaved("a reload of the calibration");
    // The walk adds to whatever the store holds, so without this each reload would list the saved
    // pairs once more.
    m_pCalibrationData->Clear();
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr) {
        ResetSettings();
        return;
    }
    iterInfo info{m_pCalibrationData.get()};
    if (qv_config_mosaic_channel_iterate(config, read_mview_config_cb, &info) != 0) {
        QV_STACK_TRACE();
        return;
    }
    // Comes after the load because the list of calibrated views is built from the store.
    ResetSettings();
}

// Empties the store, the chooser and the views but leaves the record alone, so the next showing of
// the page loads the saved pairs again.
void CDlgMultiviewCalibration::DoResetPage() {
    warnIfUnsaved("a reset of the page");
    ResetModes();
    m_pCalibrationData->Clear();
    if (m_imageControl.IsWindow()) {
        m_imageControl.UpdateGroups({});
        m_imageControl.ClearImages();
    }
    ResetSettings();
}

bool CDlgMultiviewCalibration::ValidatePoints() const {
    const int count = m_pCalibrationData->GetCalibrationPointCount(m_leftView.GetChannelId(), m_rightView.GetChannelId());
    // True for no pairs at all or for six and more. As unsigned, a count of 0 turns into
    // 4294967295 and passes, 1 to 5 turn into 0 to 4 and fail, and 6 gives 5 and passes.
    return static_cast<unsigned>(count - 1) > 4u;
}

// Unsaved pairs and a pair being placed refuse outright, whereas too few pairs may be accepted by
// the user with OK. Without showMessages no box opens and too few pairs are a plain refusal.
bool CDlgMultiviewCalibration::CanLeaveSetup(bool showMessages) {
    if (m_bMappingModified) {
        if (showMessages) AfxMessageBox(qv_app_message("KTRGU00d0"), MB_ICONEXCLAMATION);
        return false;
    }
    // Add mode is left out here so that a half-placed pair gets its own message further down
    // instead of one about the number of pairs.
    if (!m_bAddMode && !ValidatePoints()) {
        if (!showMessages) return false;
        const CString text = qv_app_message("KTRGU00d2", {qv_arg_int("minNumPoint", QV_CALIBRATION_MIN_PAIRS),
                                                          qv_arg_int("minNumPoint2", QV_CALIBRATION_MIN_PAIRS)});
        return AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
    }
    if (m_bAddMode) {
        if (showMessages) AfxMessageBox(qv_app_message("KTRGU00cf"), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// Changes the record alone. The page's store keeps its pairs for these cameras until the next
// reload, and a camera pair without a mosaic channel is no error.
void CDlgMultiviewCalibration::RemoveMosaicChannel(int channel1, int channel2) {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr) return;
    const int mosaicId = qv_config_find_mosaic_channel_id(config, channel1, channel2, QV_TRUE);
    if (mosaicId >= 0 && qv_config_delete_mosaic_channel(config, mosaicId) != QV_OK)
        qv_log(QV_LOG_ERROR, "failed to delete mosaic ID %d", mosaicId);
}

// ---- showing the page ----

void CDlgMultiviewCalibration::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Hiding the page changes nothing. Unsaved pairs stay in the store until it is shown again,
    // when the reload logs and drops them.
    if (!show) return;
    RefreshGroups();
    RefreshCalibrationDlg();
}

void CDlgMultiviewCalibration::RefreshGroups() {
    if (!m_imageControl.IsWindow()) return;
    std::vector<MosaicCameraGroup> groups;
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    const int count = config != nullptr ? qv_config_get_num_groups(config) : 0;
    if (count > 0) {
        // Starting from -1 makes any slot that is not filled fail the id test below.
        std::vector<int> ids(static_cast<size_t>(count), -1);
        if (qv_config_get_group_ids(config, ids.data(), count) != QV_OK) {
            QV_STACK_TRACE();
        } else {
            for (int id : ids) {
                if (id < 0 || !qv_config_group_allow_multiview(config, id)) continue;
                CString name;
                qv_utf_make_mbcs(name, qv_config_get_group_name(config, id));
                groups.push_back(MosaicCameraGroup{id, name});
            }
        }
    }
    // Also called with an empty list, so that a missing record or a failed read does not leave old
    // groups in the chooser.
    m_imageControl.UpdateGroups(groups);
}

void CDlgMultiviewCalibration::ResetModes() {
    // OnModifyPoint sets m_bModifyingPoint together with m_bAddMode, so outside add mode there is
    // nothing to undo. The buttons come back only if the page is not locked.
    if (!m_bAddMode) return;
    m_bAddMode = false;
    m_bModifyingPoint = false;
    enableItems(DLG_POINTS_ITEMS, std::size(DLG_POINTS_ITEMS), !m_bLocked);
}

void CDlgMultiviewCalibration::ResetSettings() {
    m_bMappingModified = false;
    // A reset also ends a pair being placed and a selected pair.
    ResetModes();
    m_bPairSelected = false;
    m_nSelectedPairIndex = -1;
    m_nLeftIndex = m_nRightIndex = -1;
    // The views are reset before the lists are built, because the pair list and the points are
    // looked up by the channels the views report.
    m_leftView.Reset();
    m_rightView.Reset();
    UpdateDisplayedPoints();
    UpdateImageList();
    UpdatePairList();
    if (m_imageControl.IsWindow()) m_imageControl.ResetSelections();
}

// ---- pictures ----

void CDlgMultiviewCalibration::OnUpdateImages(int groupId) {
    if (m_pApp == nullptr) return;
    const bool wasLocked = m_bLocked;
    // A successful request is answered later by OnImageUpdateComplete, and the page stays locked
    // until then. The earlier state is remembered for the branch below, where nothing will come to
    // unlock it.
    m_bLocked = true;
    enableItems(DLG_ITEMS, std::size(DLG_ITEMS), false);
    m_leftView.EnableWindow(FALSE);
    m_rightView.EnableWindow(FALSE);
    // Without a request no completion comes: the thumbnails are made from the pictures there are, and
    // the page is locked as it was.
    if (groupId < 0 || !m_pApp->GetCameraGroupImages(groupId)) {
        qv_log(QV_LOG_INFO, "No pictures asked for camera group %d", groupId);
        UpdateCalibrationThumbnails(m_imageControl.SelectedGroupId());
        m_imageControl.ResetUpdateImagesButton();
        LockSettings(wasLocked);
    }
}

void CDlgMultiviewCalibration::OnImageUpdateComplete() {
    if (!UI_CHECK_GUI_THREAD()) return;
    UpdateCalibrationThumbnails(m_imageControl.SelectedGroupId());
    m_imageControl.ResetUpdateImagesButton();
    m_bLocked = false;
    // LockSettings has to spare the point buttons in add mode; here that is not needed, since
    // UpdateCalibrationThumbnails has already ended the mode.
    enableItems(DLG_ITEMS, std::size(DLG_ITEMS), true);
    m_leftView.EnableWindow(TRUE);
    m_rightView.EnableWindow(TRUE);
}

void CDlgMultiviewCalibration::UpdateCalibrationThumbnails(int groupId) {
    ResetModes();
    m_leftView.Reset();
    m_rightView.Reset();
    if (!m_imageControl.IsWindow()) return;
    m_imageControl.ClearImages();
    // The chooser is disabled while its pictures are replaced and enabled again after the loop,
    // even when the group is empty or could not be read.
    m_imageControl.SetEnabled(false);
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    const int count = config != nullptr && groupId >= 0 ? qv_config_get_group_num_cameras(config, groupId) : 0;
    if (count > 0) {
        // Slots start at 0, and ids of 0 or less are skipped below, so an entry that is not filled
        // adds no picture.
        std::vector<int> cameras(static_cast<size_t>(count), 0);
        if (qv_config_get_group_cameras(config, groupId, cameras.data(), count) == QV_OK) {
            for (int channelId : cameras) {
                if (channelId <= 0 || !qv_config_channel_exists(config, channelId) ||
                    !qv_config_channel_allow_multiview(config, channelId))
                    continue;
                // The chooser and the application's pictures work with camera indexes, while the
                // views, the store and the record use channel ids. Mixing the two would show or
                // pair the wrong cameras.
                const int index = qv_config_map_channelId_to_index(config, channelId);
                if (index < 0) continue;
                m_imageControl.AddImage(GetImageArray(index), index, camera_name(config, channelId));
            }
        } else {
            QV_STACK_TRACE();
        }
    }
    m_imageControl.SetEnabled(true);
    warnIfUnsaved("a change of camera group");
    m_bMappingModified = false;
    m_bPairSelected = false;
    m_nSelectedPairIndex = -1;
    m_nLeftIndex = m_nRightIndex = -1;
    m_leftView.Reset();
    m_rightView.Reset();
    UpdateDisplayedPoints();
    UpdateImageList();
    UpdatePairList();
    m_imageControl.ResetSelections();
}

std::vector<BYTE> CDlgMultiviewCalibration::GetImageArray(int index) {
    std::vector<BYTE> bytes;
    if (m_pApp == nullptr) return bytes;
    // Held until the method returns, so that the picture stays locked while it is encoded. The
    // result is a copy and can be used after the lock is gone.
    InputImagesLock lock(m_pApp);
    QV_Image *picture = m_pApp->GetImage(index);
    if (picture == nullptr || picture->data == nullptr) return bytes;
    QV_JpegImage *jpeg = nullptr;
    // A failure gives an empty array, not an error: the caller still adds the camera to the
    // chooser, just without picture data.
    if (qv_get_image_jpeg_real(index, picture, &jpeg, 100, 1, nullptr, 0) != QV_OK || jpeg == nullptr ||
        jpeg->data == nullptr || jpeg->bytes <= 0) {
        qv_log(QV_LOG_WARNING, "Calibration: the picture of camera index %d could not be encoded", index);
        return bytes;
    }
    bytes.assign(jpeg->data, jpeg->data + jpeg->bytes);
    return bytes;
}

void CDlgMultiviewCalibration::OnImageSelected() {
    if (!m_imageControl.IsWindow()) return;
    const int left = m_imageControl.LeftImageIndex();
    const int right = m_imageControl.RightImageIndex();
    // Must come before UpdatePairList, since it gives the views the channels by which the pairs
    // are counted.
    UpdateCalibrationImages(left, right);
    UpdatePairList();
    m_nLeftIndex = left;
    m_nRightIndex = right;
    if (left >= 0 && right >= 0 && !m_bAddMode && !m_bLocked) enableControl(IDC_CAL_ADD_POINT, true);
}

void CDlgMultiviewCalibration::UpdateCalibrationImages(int leftIndex, int rightIndex) {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    struct Side {
        CCalibrationImageDisplay *view;
        int index;
    } sides[] = {{&m_leftView, leftIndex}, {&m_rightView, rightIndex}};
    for (Side &side : sides) {
        // Reset before the tests, so a side without a chosen camera ends up blank instead of
        // keeping its last picture.
        side.view->Reset();
        if (side.index < 0 || m_pApp == nullptr || config == nullptr) continue;
        const int channelId = qv_config_map_index_to_channelId(config, side.index);
        if (channelId <= 0) continue;
        InputImagesLock lock(m_pApp);
        side.view->ShowImage(channelId, m_pApp->GetImage(side.index));
    }
    UpdateDisplayedPoints();
}

// ---- the pairs ----

void CDlgMultiviewCalibration::UpdateDisplayedPoints() {
    if (bothChannels()) {
        const int left = m_leftView.GetChannelId(), right = m_rightView.GetChannelId();
        // The first argument says whose points are wanted, the other two name the camera pair.
        // Both calls use the same left and right order, so point n in one view belongs to point n
        // in the other.
        m_leftView.UpdatePoints(m_pCalibrationData->GetCalibrationPoints(left, left, right));
        m_rightView.UpdatePoints(m_pCalibrationData->GetCalibrationPoints(right, left, right));
        if (!m_bAddMode) enableControl(IDC_CAL_ADD_POINT, !m_bLocked);
        // Selecting a row makes the list notify OnPairItemChanged, which comes back here through
        // UpdateSelectedPointGui. m_bListSelection is set when the selection came from the list
        // and stops that circle.
        if (!m_bListSelection && m_bPairSelected && !m_bAddMode && m_pairList.GetSafeHwnd() != nullptr &&
            m_nSelectedPairIndex >= 0 && m_nSelectedPairIndex < m_pairList.GetItemCount())
            m_pairList.SetItemState(m_nSelectedPairIndex, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
        m_leftView.UpdatePoints({});
        m_rightView.UpdatePoints({});
        if (!m_bAddMode) enableControl(IDC_CAL_ADD_POINT, false);
    }
}

void CDlgMultiviewCalibration::UpdatePairList() {
    if (m_pairList.GetSafeHwnd() == nullptr) return;
    m_pairList.DeleteAllItems();
    const int count =
        m_pCalibrationData->GetCalibrationPointCount(m_leftView.GetChannelId(), m_rightView.GetChannelId());
    // The row is also the pair's index in the store, while the label counts from 1: row 0 shows
    // pair 1.
    for (int row = 0; row < count; ++row)
        m_pairList.InsertItem(row, qv_app_message("KTRGU00cc", {qv_arg_int("pairId", row + 1)}), row);
    UpdateDisplayedPoints();
}

void CDlgMultiviewCalibration::UpdateImageList() {
    if (m_calibratedViews.GetSafeHwnd() == nullptr) return;
    m_calibratedViews.ResetContent();
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr) return;
    for (const CameraMap &map : m_pCalibrationData->CameraMaps()) {
        const int mosaicId = qv_config_find_mosaic_channel_id(config, map.LeftChannelId(), map.RightChannelId(), QV_TRUE);
        // The count is taken from the record, not from the store, so a new camera pair appears
        // here only after OnSaveMapping has written enough points.
        if (mosaicId < 0 || qv_config_get_num_calib_points(config, mosaicId) < QV_CALIBRATION_MIN_PAIRS) continue;
        CString group;
        qv_utf_make_mbcs(group, qv_config_get_group_name(config, qv_config_get_camera_group(config, map.LeftChannelId())));
        const CString text = qv_app_message(
            "KTRGU00ce", {qv_arg_text("groupName", group), qv_arg_text("leftCamName", camera_name(config, map.LeftChannelId())),
                          qv_arg_text("rightCamName", camera_name(config, map.RightChannelId()))});
        const int row = m_calibratedViews.AddString(text);
        // Some maps are skipped above, so a row number does not tell which map it shows. Handlers
        // find the map by the id kept here.
        m_calibratedViews.SetItemData(row, static_cast<DWORD_PTR>(map.MapId()));
    }
}

void CDlgMultiviewCalibration::UpdateSelectedPointGui(int row) {
    if (row >= 0) {
        m_bPairSelected = true;
        startFlashTimer();
        m_nPairColorIndex = row;
        // The colour follows from the row, and both views get the same one, so the two points of a
        // pair can be recognised as belonging together.
        m_crCurrent = m_crPair = CalibrationColor::GetColorFromIndex(row);
        for (CCalibrationImageDisplay *view : {&m_leftView, &m_rightView}) {
            view->SetActivePoint(row);
            view->SetActiveColor(m_crPair);
        }
        if (m_pairList.GetSafeHwnd() != nullptr) m_pairList.SetFocus();
    } else {
        m_leftView.ClearActivePoint();
        m_rightView.ClearActivePoint();
        m_bPairSelected = false;
    }
    UpdateDisplayedPoints();
}

void CDlgMultiviewCalibration::OnAddPoint() {
    if (m_bLocked || m_bAddMode || !bothChannels()) return;
    const int left = m_leftView.GetChannelId(), right = m_rightView.GetChannelId();
    if (m_pCalibrationData->GetCalibrationPointCount(left, right) >= QV_CALIBRATION_MAX_PAIRS) {
        AfxMessageBox(qv_app_message("KTRGU0202"));
        return;
    }
    // Set before UpdateDisplayedPoints, which in add mode neither enables the add button again nor
    // selects a row. The mode ends in OnSetPoint or ResetModes.
    m_bAddMode = true;
    for (CCalibrationImageDisplay *view : {&m_leftView, &m_rightView}) view->SetActivePoint(-1);
    m_bPairSelected = false;
    UpdateDisplayedPoints();
    enableItems(DLG_POINTS_ITEMS, std::size(DLG_POINTS_ITEMS), false);
    // The new pair has no row yet, so the store supplies the colour index that OnModifyPoint takes
    // from the selected row.
    m_nPairColorIndex = m_pCalibrationData->GetNextPointColorIndex(left, right);
    m_crCurrent = m_crPair = CalibrationColor::GetColorFromIndex(m_nPairColorIndex);
    m_leftView.SetActiveColor(m_crPair);
    m_rightView.SetActiveColor(m_crPair);
    startFlashTimer();
}

void CDlgMultiviewCalibration::OnTimer(UINT_PTR id) {
    if (id != kFlashTimerId) {
        CAppPageDlg::OnTimer(id);
        return;
    }
    // This is where flashing ends: other handlers just clear the two flags, and the next tick
    // stops the timer and leaves the views in the pair's plain colour.
    if (!m_bAddMode && !m_bPairSelected) {
        KillTimer(kFlashTimerId);
        m_bTimerRunning = false;
        m_leftView.Flash(m_crPair);
        m_rightView.Flash(m_crPair);
        return;
    }
    // Changes between the two colours at each tick: pair colour, kFlashColor, pair colour and so
    // on.
    m_crCurrent = m_crCurrent == m_crPair ? kFlashColor : m_crPair;
    m_leftView.Flash(m_crCurrent);
    m_rightView.Flash(m_crCurrent);
}

void CDlgMultiviewCalibration::OnSetPoint() {
    // A pair needs a point on both sides, so one placed point alone changes nothing and add mode
    // goes on.
    if (!m_bAddMode || m_bLocked || !m_leftView.HasActivePoint() || !m_rightView.HasActivePoint()) return;
    m_bMappingModified = true;
    m_bAddMode = false;
    enableItems(DLG_POINTS_ITEMS, std::size(DLG_POINTS_ITEMS), true);
    const int left = m_leftView.GetChannelId(), right = m_rightView.GetChannelId();
    // Read before ClearActivePoint below, which drops the points being placed.
    const CPoint leftPoint = m_leftView.GetLastPoint(), rightPoint = m_rightView.GetLastPoint();
    if (!m_bModifyingPoint) {
        m_nSelectedPairIndex =
            m_pCalibrationData->AddPoint(left, leftPoint.x, leftPoint.y, right, rightPoint.x, rightPoint.y);
    } else {
        m_bModifyingPoint = false;
        // Replaces the pair in its place, so it keeps its row and colour, and the list selects it
        // again when it is rebuilt.
        m_pCalibrationData->SetPoint(left, right, m_nSelectedPairIndex, leftPoint, rightPoint);
    }
    m_leftView.ClearActivePoint();
    m_rightView.ClearActivePoint();
    UpdatePairList();
    UpdateImageList();
}

void CDlgMultiviewCalibration::OnModifyPoint() {
    const int row = selectedPairRow();
    if (row < 0 || m_bLocked) return;
    m_bModifyingPoint = true;
    m_nSelectedPairIndex = row;
    // Counts as a change from the start, before any point has moved. CanLeaveSetup therefore
    // reports unsaved pairs at this stage, not an unfinished one.
    m_bMappingModified = true;
    m_bAddMode = true;
    enableItems(DLG_POINTS_ITEMS, std::size(DLG_POINTS_ITEMS), false);
    enableControl(IDC_CAL_ADD_POINT, false);
    UpdateSelectedPointGui(row);
}

void CDlgMultiviewCalibration::OnDeletePoint() {
    const int row = selectedPairRow();
    if (row < 0 || m_bLocked) return;
    // Cleared before the list is rebuilt, or UpdateDisplayedPoints would select the old index
    // again.
    m_bPairSelected = false;
    m_bMappingModified = true;
    const int left = m_leftView.GetChannelId(), right = m_rightView.GetChannelId();
    m_pCalibrationData->RemovePoint(left, right, row);
    const int remaining = m_pCalibrationData->GetCalibrationPointCount(left, right);
    // Of four pairs, deleting row 1 leaves three and selects row 1, the former row 2; deleting row
    // 3 selects row 2. Deleting the only pair gives -1 and selects nothing.
    const int next = row < remaining ? row : remaining - 1;
    m_leftView.ClearActivePoint();
    m_rightView.ClearActivePoint();
    UpdatePairList();
    UpdateImageList();
    // The selection stays at the row, or moves to the one before when the last went.
    if (next >= 0) m_pairList.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CDlgMultiviewCalibration::OnPairItemChanged(NMHDR *header, LRESULT *result) {
    *result = 0;
    const auto *change = reinterpret_cast<const NMLISTVIEW *>(header);
    // The list also reports changes of text, image and focus. Only a row that gains or loses its
    // selection matters here.
    if ((change->uChanged & LVIF_STATE) == 0) return;
    const bool was = (change->uOldState & LVIS_SELECTED) != 0;
    const bool is = (change->uNewState & LVIS_SELECTED) != 0;
    if (is && !was) {
        m_nSelectedPairIndex = change->iItem;
        m_bListSelection = true;
        UpdateSelectedPointGui(change->iItem);
        m_bListSelection = false;
    } else if (was && !is) {
        // Moving from one row to another reports the old row and the new one separately, so this
        // state may last only until the new row's report.
        m_nSelectedPairIndex = -1;
        m_leftView.ClearActivePoint();
        m_rightView.ClearActivePoint();
        m_bPairSelected = false;
        UpdateDisplayedPoints();
    }
}

// ---- the mappings ----

void CDlgMultiviewCalibration::OnSaveMapping() {
    // The same conditions as in OnUpdateSaveMapping, tested again so that the save does not depend
    // on how fresh the button's state is.
    if (m_bAddMode || !m_bMappingModified || !ValidatePoints() || m_bLocked) return;
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr || !bothChannels()) return;
    const int left = m_leftView.GetChannelId(), right = m_rightView.GetChannelId();
    int mosaicId = qv_config_find_mosaic_channel_id(config, left, right, QV_TRUE);
    if (mosaicId < 0) {
        if (qv_config_add_mosaic_channel(config, left, right, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1) !=
            QV_OK) {
            qv_log(QV_LOG_ERROR, "Failed to add mosaic channel.");
            return;
        }
        // Adding returns only a status, so the new channel's id has to be looked up. A channel
        // that already exists loses its old points instead, because the whole set is written again
        // below.
        mosaicId = qv_config_find_mosaic_channel_id(config, left, right, QV_TRUE);
    } else if (qv_config_delete_all_calib_points(config, mosaicId) != QV_OK) {
        QV_STACK_TRACE();
    }
    if (mosaicId < 0) {
        qv_log(QV_LOG_ERROR, "Failed to add mosaic channel.");
        return;
    }
    const std::vector<CPoint> lefts = m_pCalibrationData->GetCalibrationPoints(left, left, right);
    const std::vector<CPoint> rights = m_pCalibrationData->GetCalibrationPoints(right, left, right);
    // Points are joined by position, and the shorter list sets the end. With no pairs, which
    // ValidatePoints accepts, nothing is added and the channel stays without points.
    for (size_t i = 0; i < lefts.size() && i < rights.size(); ++i) {
        const QV_FeaturePoint p1{lefts[i].x, lefts[i].y}, p2{rights[i].x, rights[i].y};
        if (qv_config_add_calib_point(config, mosaicId, &p1, &p2) != QV_OK)
            qv_log(QV_LOG_ERROR, "Failed to add calibration point pair.");
    }
    m_bMappingModified = false;
    // The list counts the points in the record, so it has to be rebuilt after they are written.
    UpdateImageList();
}

void CDlgMultiviewCalibration::OnResetMapping() {
    if (m_bLocked || m_bAddMode || !bothChannels()) return;
    if (AfxMessageBox(qv_app_message("KTRGU00cd"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const int left = m_leftView.GetChannelId(), right = m_rightView.GetChannelId();
    // Takes effect in the store and the record at once, without a save. The mosaic channel itself
    // remains and only loses its points; OnDeleteMapping removes the channel too.
    m_pCalibrationData->RemoveAllPoints(left, right);
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    const int mosaicId = config != nullptr ? qv_config_find_mosaic_channel_id(config, left, right, QV_TRUE) : -1;
    if (mosaicId >= 0 && qv_config_delete_all_calib_points(config, mosaicId) != QV_OK) QV_STACK_TRACE();
    m_bPairSelected = false;
    m_nSelectedPairIndex = -1;
    m_leftView.ClearActivePoint();
    m_rightView.ClearActivePoint();
    UpdatePairList();
    UpdateImageList();
    UpdateDisplayedPoints();
    m_bMappingModified = false;
}

void CDlgMultiviewCalibration::OnResetAll() {
    if (m_bLocked || m_bAddMode) return;
    if (AfxMessageBox(qv_app_message("KTRGU00d1"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    // A copy, because RemoveMap changes the store's own list during the loop.
    const std::vector<CameraMap> maps = m_pCalibrationData->CameraMaps();
    for (auto it = maps.rbegin(); it != maps.rend(); ++it) {
        const int mosaicId =
            config != nullptr ? qv_config_find_mosaic_channel_id(config, it->LeftChannelId(), it->RightChannelId(), QV_TRUE)
                              : -1;
        if (mosaicId >= 0 && qv_config_delete_mosaic_channel(config, mosaicId) != QV_OK)
            qv_log(QV_LOG_ERROR, "failed to delete mosaic ID %d", mosaicId);
        m_pCalibrationData->RemoveMap(*it);
    }
    m_bMappingModified = false;
    m_bPairSelected = false;
    m_nSelectedPairIndex = -1;
    m_nLeftIndex = m_nRightIndex = -1;
    m_leftView.Reset();
    m_rightView.Reset();
    UpdateDisplayedPoints();
    UpdateImageList();
    UpdatePairList();
    if (m_imageControl.IsWindow()) m_imageControl.ResetSelections();
}

void CDlgMultiviewCalibration::OnDeleteMapping() {
    if (m_bLocked || m_bAddMode || m_calibratedViews.GetSafeHwnd() == nullptr) return;
    const int row = m_calibratedViews.GetCurSel();
    const CameraMap *found =
        row >= 0 ? m_pCalibrationData->GetCameraMap(static_cast<int>(m_calibratedViews.GetItemData(row))) : nullptr;
    if (found == nullptr) return;
    // Copied so that the channel ids remain usable while RemoveMap takes out the entry that found
    // points to.
    const CameraMap map = *found;
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    const int mosaicId =
        config != nullptr ? qv_config_find_mosaic_channel_id(config, map.LeftChannelId(), map.RightChannelId(), QV_TRUE)
                          : -1;
    if (mosaicId >= 0 && qv_config_delete_mosaic_channel(config, mosaicId) != QV_OK)
        qv_log(QV_LOG_ERROR, "failed to delete mosaic ID %d", mosaicId);
    m_pCalibrationData->RemoveMap(map);
    ResetSettings();
}

void CDlgMultiviewCalibration::OnCalibratedViewSelected() {
    const int row = m_calibratedViews.GetCurSel();
    const CameraMap *map =
        row >= 0 ? m_pCalibrationData->GetCameraMap(static_cast<int>(m_calibratedViews.GetItemData(row))) : nullptr;
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (map == nullptr || config == nullptr) return;
    const int group = qv_config_get_camera_group(config, map->LeftChannelId());
    // The map holds channel ids, but the chooser and UpdateCalibrationImages expect camera
    // indexes.
    const int left = qv_config_map_channelId_to_index(config, map->LeftChannelId());
    const int right = qv_config_map_channelId_to_index(config, map->RightChannelId());
    if (m_imageControl.IsWindow()) m_imageControl.SelectThumbnails(group, left, right);
    m_nLeftIndex = left;
    m_nRightIndex = right;
    UpdateCalibrationImages(left, right);
    UpdatePairList();
    // Ends with the row selected and the focus in this list, although the chooser and the pair
    // list were changed in between.
    m_calibratedViews.SetCurSel(row);
    m_calibratedViews.SetFocus();
}

// ---- leaving ----

void CDlgMultiviewCalibration::OnNext() {
    // Leaving by the Next button asks as a tab change does: showing the page again reloads the pairs.
    if (!CanLeaveSetup(true)) return;
    if (CKelvaraDlg *main = m_pContext != nullptr ? m_pContext->GetMainDlg() : nullptr) main->NextTab();
}

void CDlgMultiviewCalibration::OnSendToServer() {
    if (m_pApp == nullptr || !CanLeaveSetup(true)) return;
    // The application is locked only when the settings were applied; otherwise the page stays open
    // for editing.
    if (m_pApp->ApplySettings()) m_pApp->LockSettings();
}

// ---- command state ----

void CDlgMultiviewCalibration::OnUpdateSaveMapping(CCmdUI *ui) {
    ui->Enable(!m_bAddMode && m_bMappingModified && ValidatePoints() && !m_bLocked);
    // This update also controls the chooser: with unsaved pairs the user cannot switch to other
    // cameras and lose them. It overrides the plain enabling done in UpdateCalibrationThumbnails.
    m_imageControl.SetEnabled(!m_bMappingModified && !m_bLocked);
}

void CDlgMultiviewCalibration::OnUpdateSetPoint(CCmdUI *ui) {
    // Unlike the other buttons here, this one works only in add mode, once both views have a
    // point.
    ui->Enable(m_bAddMode && m_leftView.HasActivePoint() && m_rightView.HasActivePoint() && !m_bLocked);
}

void CDlgMultiviewCalibration::OnUpdateDeletePoint(CCmdUI *ui) {
    ui->Enable(!m_bAddMode && selectedPairRow() >= 0 && !m_bLocked);
}

void CDlgMultiviewCalibration::OnUpdateModifyPoint(CCmdUI *ui) {
    ui->Enable(!m_bAddMode && selectedPairRow() >= 0 && !m_bLocked);
}

void CDlgMultiviewCalibration::OnUpdateCalibratedViews(CCmdUI *ui) {
    // Choosing another mapping would replace the open camera pair, so the list is off while pairs
    // are unsaved or being placed.
    ui->Enable(!m_bAddMode && !m_bMappingModified && !m_bLocked);
}

void CDlgMultiviewCalibration::OnUpdateResetMapping(CCmdUI *ui) {
    // Counts the rows shown, so unsaved pairs can be reset as well as saved ones.
    ui->Enable(!m_bAddMode && bothChannels() && m_pairList.GetSafeHwnd() != nullptr && m_pairList.GetItemCount() >= 1 &&
               !m_bLocked);
}

void CDlgMultiviewCalibration::OnUpdateDeleteMapping(CCmdUI *ui) {
    ui->Enable(!m_bAddMode && m_calibratedViews.GetSafeHwnd() != nullptr && m_calibratedViews.GetCurSel() >= 0 &&
               !m_bLocked);
}
