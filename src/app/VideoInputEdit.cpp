// The video source dialog and the format dialog of the add-all-analogue flow.
#include "app/VideoInputEdit.h"

#include <iterator>
#include <vector>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "app/UtfHelper.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "domain/QVProductInfo.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Kept apart from the labels because different rules enable them: the input type decides for these
// combos, the embedded server for the labels. Both arrays are shown or hidden together.
constexpr UINT kAnalogGroup[] = {IDC_VIE_INPUT_NUMBER, IDC_VIE_BOARD};
constexpr UINT kAnalogLabels[] = {IDC_VIE_BOARD_LABEL, IDC_VIE_INPUT_LABEL};
constexpr UINT kNetworkGroup[] = {IDC_VIE_HOST_LABEL, IDC_VIE_PORT_LABEL, IDC_VIE_CAMERA_NUMBER_LABEL,
                                  IDC_VIE_USER_LABEL, IDC_VIE_PASSWORD_LABEL, IDC_VIE_HOST,
                                  IDC_VIE_PORT, IDC_VIE_CAMERA_NUMBER, IDC_VIE_USER,
                                  IDC_VIE_PASSWORD};
// The file's path and browse button, with its frame range and start time beside them.
constexpr UINT kFileGroup[] = {IDC_VIE_BROWSE,      IDC_VIE_FILE,       IDC_VIE_FILE_LABEL,
                               IDC_VIE_START_FRAME, IDC_VIE_END_FRAME,  IDC_VIE_START_DATE,
                               IDC_VIE_START_TIME,  IDC_VIE_START_FRAME_LABEL, IDC_VIE_END_FRAME_LABEL,
                               IDC_VIE_START_LABEL};
constexpr UINT kFormatGroup[] = {IDC_VIE_FORMAT, IDC_VIE_FORMAT_LABEL};

// The controls of the group arrays above carry UI_COLLAPSE and the others do not; keep both in
// step when a control moves into or out of a group.
constexpr UiDlgItem kEditItems[] = {
    {0, UI_STATIC, nullptr, "KTRQV0009", 0, 0},
    {IDC_VIE_INPUT_TYPE, UI_STATIC, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL},
    {0, UI_STATIC, nullptr, "KTRGU0110", 1, 0},
    {IDC_VIE_CAMERA_NAME, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2, 0, 0, 220},
    {0, UI_STATIC, nullptr, "KTRQV000a", 2, 0},
    {IDC_VIE_CHANNEL_ID, UI_EDIT, nullptr, nullptr, 2, 1},
    {IDC_VIE_ENABLED, UI_CHECK, nullptr, "KTRGU01fa", 2, 2},
    {0, UI_STATIC, nullptr, "KTRQV001c", 3, 0},
    {IDC_VIE_PRODUCT, UI_COMBO, nullptr, nullptr, 3, 1, 1, 2},
    {IDC_VIE_FORMAT_LABEL, UI_STATIC, nullptr, "KTRQV000b", 4, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_FORMAT, UI_COMBO, nullptr, nullptr, 4, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_BOARD_LABEL, UI_STATIC, nullptr, "KTRQV000c", 5, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_BOARD, UI_COMBO, nullptr, nullptr, 5, 1, 1, 2, UI_COLLAPSE},
    {IDC_VIE_INPUT_LABEL, UI_STATIC, nullptr, "KTRQV000d", 6, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_INPUT_NUMBER, UI_COMBO, nullptr, nullptr, 6, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_HOST_LABEL, UI_STATIC, nullptr, "KTRGU02a2", 7, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_HOST, UI_EDIT, nullptr, nullptr, 7, 1, 1, 2, UI_COLLAPSE},
    {IDC_VIE_PORT_LABEL, UI_STATIC, nullptr, "KTRQV000e", 8, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_PORT, UI_EDIT, nullptr, nullptr, 8, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_CAMERA_NUMBER_LABEL, UI_STATIC, nullptr, "KTRQV000f", 9, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_CAMERA_NUMBER, UI_COMBO, nullptr, nullptr, 9, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_USER_LABEL, UI_STATIC, nullptr, "KTRQV0010", 10, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_USER, UI_EDIT, nullptr, nullptr, 10, 1, 1, 2, UI_COLLAPSE},
    {IDC_VIE_PASSWORD_LABEL, UI_STATIC, nullptr, "KTRQV0011", 11, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_PASSWORD, UI_EDIT, nullptr, nullptr, 11, 1, 1, 2, ES_PASSWORD | UI_COLLAPSE},
    {IDC_VIE_FILE_LABEL, UI_STATIC, nullptr, "KTRQV001d", 12, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_FILE, UI_EDIT, nullptr, nullptr, 12, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_BROWSE, UI_BUTTON, nullptr, "KTRQV0012", 12, 2, 1, 1, UI_COLLAPSE},
    {IDC_VIE_START_FRAME_LABEL, UI_STATIC, nullptr, "KTRQV0013", 13, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_START_FRAME, UI_EDIT, nullptr, nullptr, 13, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_END_FRAME_LABEL, UI_STATIC, nullptr, "KTRQV0014", 14, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_END_FRAME, UI_EDIT, nullptr, nullptr, 14, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_START_LABEL, UI_STATIC, nullptr, "KTRQV0015", 15, 0, 1, 1, UI_COLLAPSE},
    {IDC_VIE_START_DATE, UI_DATETIME, nullptr, nullptr, 15, 1, 1, 1, UI_COLLAPSE},
    {IDC_VIE_START_TIME, UI_DATETIME, nullptr, nullptr, 15, 2, 1, 1, DTS_TIMEFORMAT | UI_COLLAPSE},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 16, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 16, 2},
};
// GetDlgItem finds a control by its id, so an id used twice would leave one control out of reach.
// Plain labels share the id 0, which the check lets pass.
static_assert(UiIdsUnique(kEditItems));
const UiDialogTemplate kEditTemplate = UiTemplate(IDD_VIDEO_INPUT_EDIT, "Propriétés source vidéo", kEditItems);

constexpr UiDlgItem kAnalogItems[] = {
    {IDC_AAI_FORMAT_LABEL, UI_STATIC, nullptr, "KTRQV000b", 0, 0},
    {IDC_AAI_FORMAT, UI_COMBO, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL, 0, 120},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 1, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 1, 2},
};
static_assert(UiIdsUnique(kAnalogItems));
// This caption comes from the catalogue through captionCode, so the literal one is null; the edit
// template above has a literal caption instead.
constexpr UiDialogTemplate analog_template() {
    UiDialogTemplate t = UiTemplate(IDD_ADD_ANALOG_INPUTS, nullptr, kAnalogItems);
    t.captionCode = "KTRQV0016";
    return t;
}
const UiDialogTemplate kAnalogTemplate = analog_template();

// Statics of one source file are initialised in the order of their definitions, so both templates
// are ready before their addresses are taken here.
const UiTemplateRegistration kRegistrations[] = {UiTemplateRegistration(&kEditTemplate),
                                                 UiTemplateRegistration(&kAnalogTemplate)};

// The same three types that the source tree offers through IsVideoFileTypeSupported. A further
// file type needs an entry here, one in the tree's table and a case in OnInitDialog.
bool is_file(int type) { return type == 2 || type == 4 || type == 45; }

struct ProductEntry {
    int code;
    CString name;
};

// Travels through the void pointer of the product iteration: what the filter needs, and the list
// it fills. The combo is touched only after the walk is over.
struct ProductWalk {
    const CKelvaraApp *app;
    int inputType;
    int ownProduct;
    std::vector<ProductEntry> entries;
};

int collect_product(QV_ProductType *product, void *user) {
    auto *walk = static_cast<ProductWalk *>(user);
    // Without an application there is nothing to filter by, so each product is allowed.
    bool allowed = walk->app == nullptr || walk->app->IsProductAllowedforVideoInputType(product->code, walk->inputType);
    // The source's own product stays in the list even when the input type does not allow it.
    // Otherwise FillProducts would move the source to the first entry just because the dialog was
    // opened.
    if (allowed || product->code == walk->ownProduct) {
        CString name;
        qv_utf_make_mbcs(name, qv_string_get_charptr_or_empty(&product->name));
        walk->entries.push_back({product->code, name});
    }
    return 0;
}

// Leading blanks removed, nothing is left.
bool blank(CString text) { return text.TrimLeft().IsEmpty(); }

}  // namespace

void qv_fill_format_combo(CComboBox *combo, int scale) {
    if (combo == nullptr) return;
    combo->ResetContent();
    int cif = combo->AddString(qv_app_message("KTRGU00de"));
    // The item data is the scale itself, 2 or 4, so code that reads the combo does not depend on
    // the order or the texts of the entries.
    combo->SetItemData(cif, 2);
    int qcif = combo->AddString(qv_app_message("KTRGU00df"));
    combo->SetItemData(qcif, 4);
    // Another scale, such as 1, selects nothing; OK in either dialog then keeps the value it had.
    combo->SetCurSel(scale == 2 ? cif : scale == 4 ? qcif : -1);
}

// ---- CVideoInputEdit ----

CVideoInputEdit::CVideoInputEdit(CKelvaraApp *app, CWnd *parent)
    : CDialog(IDD_VIDEO_INPUT_EDIT, parent), m_pApp(app) {
    // The clock is read once and copied, so the date and the time cannot fall on two sides of
    // midnight.
    m_startDate = CTime::GetCurrentTime();
    m_startTime = m_startDate;
    MapControl(CBN_SELCHANGE, IDC_VIE_BOARD, &CVideoInputEdit::OnBoardChange);
    MapControl(CBN_SELCHANGE, IDC_VIE_PRODUCT, &CVideoInputEdit::OnProductChange);
    MapClicked(IDC_VIE_BROWSE, &CVideoInputEdit::OnBrowse);
}

void CVideoInputEdit::ShowGroup(const UINT *ids, int count, bool show) {
    for (int i = 0; i < count; ++i)
        if (CWnd *control = GetDlgItem(ids[i])) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CVideoInputEdit::EnableGroup(const UINT *ids, int count, bool enable) {
    for (int i = 0; i < count; ++i)
        if (CWnd *control = GetDlgItem(ids[i])) control->EnableWindow(enable ? TRUE : FALSE);
}

void CVideoInputEdit::FillProducts() {
    auto *combo = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_PRODUCT));
    if (combo == nullptr) return;
    // The filter uses the input type and the current product code, so both must be set before this
    // call.
    ProductWalk walk{m_pApp, m_nInputType, m_nProductType, {}};
    qv_product_type_list_iterate(collect_product, &walk);
    combo->ResetContent();
    m_nProductIndex = -1;
    for (const ProductEntry &entry : walk.entries) {
        int index = combo->AddString(entry.name);
        combo->SetItemData(index, static_cast<DWORD_PTR>(entry.code));
        if (entry.code == m_nProductType) m_nProductIndex = index;
    }
    // The source's product is not in the list. The first entry is taken and its code goes into
    // m_nProductType as well, so that the selection and the code agree. With an empty list the
    // index stays -1 and the code is untouched.
    if (m_nProductIndex < 0 && combo->GetCount() > 0) {
        m_nProductIndex = 0;
        m_nProductType = static_cast<int>(combo->GetItemData(0));
    }
}

void CVideoInputEdit::FillInputNumbers() {
    auto *inputs = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_INPUT_NUMBER));
    if (inputs == nullptr) return;
    inputs->ResetContent();
    int count = m_pApp != nullptr ? m_pApp->GetServerInfo().GetFrameGrabberNumInputs(m_nBoardIndex) : 0;
    // Entries count from 1 and positions from 0, so m_nInputIndex 0 stands for input 1.
    for (int number = 1; number <= count; ++number) {
        CString text;
        text.Format("%d", number);
        inputs->AddString(text);
    }
}

BOOL CVideoInputEdit::OnInitDialog() {
    const bool embedded = m_pApp != nullptr && m_pApp->IsServerEmbedded();
    const int boards = m_pApp != nullptr ? m_pApp->GetServerInfo().GetFrameGrabberCount() : 0;
    const int type = m_nInputType;

    // 1. The boards that have inputs, the source's selected.
    auto *boardCombo = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_BOARD));
    // A board has two numbers: m_nBoardIndex is its number on the server, m_nBoardSel its position
    // in the combo, which omits boards without inputs. If board 0 has none, board 1 sits at
    // position 0 and carries 1 as its item data. A source whose board is not listed keeps -1, and
    // CheckFields then refuses OK until a board is chosen.
    m_nBoardSel = -1;
    if (type == 1 && boards > 0 && boardCombo != nullptr) {
        const CKtrServerInfo &info = m_pApp->GetServerInfo();
        for (int board = 0; board < boards; ++board) {
            if (info.GetFrameGrabberNumInputs(board) <= 0) continue;
            const char *name = info.GetFrameGrabberName(board);
            CString text;
            qv_utf_make_mbcs(text, name != nullptr ? name : "");
            int index = boardCombo->AddString(text);
            boardCombo->SetItemData(index, static_cast<DWORD_PTR>(board));
            if (board == m_nBoardIndex) m_nBoardSel = index;
        }
    }

    // 2. The groups the input type and the server allow.
    const CKtrServerInfo *info = m_pApp != nullptr ? &m_pApp->GetServerInfo() : nullptr;
    // Visibility and enabling are decided apart: this step also asks what the server supports,
    // while step 5 enables the groups by input type alone. A network source on a server without
    // support for it therefore has its fields hidden, although step 5 enables them.
    m_bAnalogShown = type == 1 && boards > 0;
    m_bNetworkShown = false;
    if ((type == 9 || type == 10) && info != nullptr && info->IsIpCameraTypeSupported(type)) m_bNetworkShown = true;
    if (type == 46 && info != nullptr && info->IsIpCameraTypeSupported(46)) {
        m_bNetworkShown = true;
        // Replaces any user the source had. The field is disabled for this type at the end of step
        // 5, so the name cannot be changed in the dialog.
        m_strUser = "Administrator";
    }
    // For type 41 the network fields are shown, but step 5 has no case for it and leaves them
    // disabled: they can be read, not edited.
    if (type == 41 && info != nullptr && info->m_bPnxVideo) m_bNetworkShown = true;
    m_bFileShown = is_file(type) && info != nullptr && info->IsVideoFileTypeSupported(type);
    ShowGroup(kAnalogGroup, static_cast<int>(std::size(kAnalogGroup)), m_bAnalogShown);
    ShowGroup(kAnalogLabels, static_cast<int>(std::size(kAnalogLabels)), m_bAnalogShown);
    ShowGroup(kNetworkGroup, static_cast<int>(std::size(kNetworkGroup)), m_bNetworkShown);
    ShowGroup(kFileGroup, static_cast<int>(std::size(kFileGroup)), m_bFileShown);
    EnableGroup(kAnalogLabels, static_cast<int>(std::size(kAnalogLabels)), !embedded);

    // 3. A server in a recorder numbers the channels itself.
    if (CWnd *id = GetDlgItem(IDC_VIE_CHANNEL_ID)) id->EnableWindow(embedded ? FALSE : TRUE);

    // 4. The products allowed for the input type, and the source's own.
    FillProducts();

    // 5. Per input type.
    bool analog = false, network = false, file = false;
    m_bFormatShown = false;
    // The default text; the file types replace it with a catalogue text below.
    CString typeText = m_strSourceName;
    switch (type) {
        case 1:
            analog = true;
            m_bFormatShown = true;
            break;
        case 2:
        case 4:
            typeText = qv_app_message("KTRGU0108");
            file = true;
            break;
        case 45:
            typeText = qv_app_message("KTRGU01f1");
            file = true;
            break;
        case 8:
        case 42: m_bFormatShown = true; break;
        case 9:
        case 10:
        case 46:
            network = true;
            m_bFormatShown = true;
            break;
        default: break;
    }
    // DoDataExchange reads this to decide whether the port is range-checked, so it must be set
    // before the UpdateData call in step 7.
    m_bNetworkEnabled = network;
    EnableGroup(kAnalogGroup, static_cast<int>(std::size(kAnalogGroup)), analog);
    EnableGroup(kNetworkGroup, static_cast<int>(std::size(kNetworkGroup)), network);
    EnableGroup(kFileGroup, static_cast<int>(std::size(kFileGroup)), file);
    ShowGroup(kFormatGroup, static_cast<int>(std::size(kFormatGroup)), m_bFormatShown);
    SetDlgItemText(IDC_VIE_INPUT_TYPE, typeText);
    // This line and the next must follow EnableGroup, which switches the network group as a whole.
    // They narrow it again: the camera number is for type 9 only, and the user is closed for type
    // 46.
    if (CWnd *number = GetDlgItem(IDC_VIE_CAMERA_NUMBER)) number->EnableWindow(network && type == 9 ? TRUE : FALSE);
    if (CWnd *user = GetDlgItem(IDC_VIE_USER)) user->EnableWindow(network && type != 46 ? TRUE : FALSE);

    // 6. Camera names come from the recorder, and from the older recorder line's server.
    bool namesEditable = type != 42 && (info == nullptr || info->m_bNonKestrun);
    if (CWnd *name = GetDlgItem(IDC_VIE_CAMERA_NAME)) name->EnableWindow(namesEditable ? TRUE : FALSE);

    // 7. Format, camera number, the members, then the inputs of the selected board.
    qv_fill_format_combo(static_cast<CComboBox *>(GetDlgItem(IDC_VIE_FORMAT)), m_nScale);
    // Keeps the scale the dialog opened with, because OnOK overwrites m_nScale with the choice.
    m_nInitialScale = m_nScale;
    auto *numbers = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_CAMERA_NUMBER));
    if (numbers != nullptr) {
        // A stored number beyond the usual last one lengthens the list, so that it still has an
        // entry to select.
        int last = m_nCameraNumber > QV_VIDEO_INPUT_CAMERA_NUMBERS ? m_nCameraNumber : QV_VIDEO_INPUT_CAMERA_NUMBERS;
        for (int number = 1; number <= last; ++number) {
            CString text;
            text.Format("%d", number);
            numbers->AddString(text);
        }
    }
    // Camera number 5 is position 4; 0 or less selects nothing. OnOK turns the position back into
    // a number, with -1 for no selection.
    m_nCameraSel = m_nCameraNumber > 0 ? m_nCameraNumber - 1 : -1;
    auto *format = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_FORMAT));
    // The position chosen by qv_fill_format_combo is read back, so that the exchange below selects
    // the same entry instead of overriding it with an old index.
    m_nFormatSel = format != nullptr ? format->GetCurSel() : -1;
    UpdateData(FALSE);
    FillInputNumbers();
    // The input combo was still empty during UpdateData, so the selection could not take hold
    // there and is made again now that the entries exist.
    if (auto *inputs = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_INPUT_NUMBER))) inputs->SetCurSel(m_nInputIndex);
    return TRUE;
}

void CVideoInputEdit::DoDataExchange(CDataExchange *dx) {
    // Runs both ways: UpdateData(FALSE) fills the controls, UpdateData(TRUE) reads them. A value
    // outside a DDV range makes UpdateData(TRUE) fail, and OnOK and OnBrowse then stop.
    DDX_Text(dx, IDC_VIE_CHANNEL_ID, m_nChannelId);
    DDV_MinMaxInt(dx, m_nChannelId, 1, 65535);
    DDX_Text(dx, IDC_VIE_CAMERA_NAME, m_strCameraName);
    DDX_Check(dx, IDC_VIE_ENABLED, m_bEnabled);
    DDX_CBIndex(dx, IDC_VIE_PRODUCT, m_nProductIndex);
    DDX_CBIndex(dx, IDC_VIE_FORMAT, m_nFormatSel);
    DDX_CBIndex(dx, IDC_VIE_BOARD, m_nBoardSel);
    DDX_CBIndex(dx, IDC_VIE_INPUT_NUMBER, m_nInputIndex);
    DDX_Text(dx, IDC_VIE_HOST, m_strHost);
    DDX_Text(dx, IDC_VIE_PORT, m_nPort);
    // The port of a network camera is a port number; other sources keep theirs unread.
    if (m_bNetworkEnabled) DDV_MinMaxInt(dx, m_nPort, 1, 65535);
    DDX_Text(dx, IDC_VIE_USER, m_strUser);
    DDX_Text(dx, IDC_VIE_PASSWORD, m_strPassword);
    DDX_CBIndex(dx, IDC_VIE_CAMERA_NUMBER, m_nCameraSel);
    DDX_Text(dx, IDC_VIE_FILE, m_strFileName);
    DDX_Text(dx, IDC_VIE_START_FRAME, m_nStartFrame);
    DDX_Text(dx, IDC_VIE_END_FRAME, m_nEndFrame);
    DDX_DateTimeCtrl(dx, IDC_VIE_START_DATE, m_startDate);
    DDX_DateTimeCtrl(dx, IDC_VIE_START_TIME, m_startTime);
}

void CVideoInputEdit::OnBoardChange() {
    auto *boards = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_BOARD));
    if (boards == nullptr) return;
    m_nBoardSel = boards->GetCurSel();
    // The board number comes from the item data, as the position is a different number once a
    // board without inputs has been left out.
    m_nBoardIndex = m_nBoardSel >= 0 ? static_cast<int>(boards->GetItemData(m_nBoardSel)) : -1;
    FillInputNumbers();
    // The old input belonged to the former board, and the refill cleared the combo's selection.
    // With -1, CheckFields refuses OK until an input of the new board is chosen.
    m_nInputIndex = -1;
}

void CVideoInputEdit::OnProductChange() {
    auto *products = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_PRODUCT));
    if (products == nullptr) return;
    m_nProductIndex = products->GetCurSel();
    // Without a selection the former product code is kept.
    if (m_nProductIndex >= 0) m_nProductType = static_cast<int>(products->GetItemData(m_nProductIndex));
}

void CVideoInputEdit::OnBrowse() {
    // Reads the controls first, because UpdateData(FALSE) at the end writes all members back and
    // would wipe out what was typed since the last exchange.
    if (!UpdateData(TRUE)) return;
    CString filter = qv_app_message(m_nInputType == 45 ? "KTRGU01f0" : "KTRGU0106");
    CFileDialog dialog(TRUE, qv_get_gui_common_message(50, 0), m_strFileName,
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter, this);
    if (dialog.DoModal() != IDOK) return;
    m_strFileName = dialog.GetPathName();
    UpdateData(FALSE);
}

// The checks of OK in their order; false after the message of the first that fails.
bool CVideoInputEdit::CheckFields() {
    if (!qv_utf_check_apostrophe(m_strCameraName, 272)) return false;
    _qv_config *config = m_pApp != nullptr ? m_pApp->GetConfig() : nullptr;
    // An edited source that keeps its id is already in the configuration and would collide with
    // itself. Changing 12 to 15 looks up 15; staying at 12 looks up nothing.
    if (config != nullptr && (m_bNewSource || m_nChannelId != m_nOriginalChannelId)) {
        if (qv_config_channel_exists(config, m_nChannelId)) {
            AfxMessageBox(qv_app_message("KTRGU00e0", {qv_arg_int("chanId", m_nChannelId)}));
            return false;
        }
        // An id can also be pending without being in the configuration, hence the second lookup.
        // m_pApp cannot be null here, since config came from it.
        if (m_pApp->IsVideoSetupIdPending(m_nChannelId)) {
            AfxMessageBox(qv_app_message("KTRGU00a9"));
            return false;
        }
    }
    if (m_nInputType == 10 && blank(m_strUser)) {
        AfxMessageBox(qv_app_message("KTRGU0010"));
        return false;
    }
    if (m_nInputType == 1) {
        if (m_nBoardSel < 0) {
            AfxMessageBox(qv_app_message("KTRGU00e1"));
            return false;
        }
        if (m_nInputIndex < 0) {
            AfxMessageBox(qv_app_message("KTRGU00e2"));
            return false;
        }
    }
    if (m_nInputType == 9 || m_nInputType == 46) {
        if (blank(m_strUser)) {
            AfxMessageBox(qv_app_message("KTRGU0010"));
            return false;
        }
        if (blank(m_strHost)) {
            AfxMessageBox(qv_app_message("KTRGU01b0"));
            return false;
        }
        // Comes after the blank test because the character check lets an empty text pass.
        if (!qv_utf_check_field_name(m_strHost, 627)) return false;
    }
    return true;
}

void CVideoInputEdit::OnOK() {
    // The exchange comes first because CheckFields reads the members, not the controls. If either
    // step fails, the dialog stays open and the values derived below are not written.
    if (!UpdateData(TRUE)) return;
    if (!CheckFields()) return;
    auto *format = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_FORMAT));
    if (format != nullptr && m_nFormatSel >= 0) m_nScale = static_cast<int>(format->GetItemData(m_nFormatSel));
    m_nCameraNumber = m_nCameraSel >= 0 ? m_nCameraSel + 1 : -1;
    auto *boards = static_cast<CComboBox *>(GetDlgItem(IDC_VIE_BOARD));
    // For types other than 1 the board combo was never filled, so the selection is -1 and
    // m_nBoardIndex keeps its value.
    if (boards != nullptr && m_nBoardSel >= 0) m_nBoardIndex = static_cast<int>(boards->GetItemData(m_nBoardSel));
    // Closes directly instead of through CDialog::OnOK, which would run the exchange a second
    // time.
    EndDialog(IDOK);
}

// ---- CAddAnalogInputsDlg ----

CAddAnalogInputsDlg::CAddAnalogInputsDlg(CWnd *parent) : CDialog(IDD_ADD_ANALOG_INPUTS, parent) {}

BOOL CAddAnalogInputsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // m_nFormat works both ways: the scale to preselect now, and the chosen scale after OK.
    qv_fill_format_combo(static_cast<CComboBox *>(GetDlgItem(IDC_AAI_FORMAT)), m_nFormat);
    return TRUE;
}

void CAddAnalogInputsDlg::OnOK() {
    auto *combo = static_cast<CComboBox *>(GetDlgItem(IDC_AAI_FORMAT));
    int selection = combo != nullptr ? combo->GetCurSel() : -1;
    // Without a selection m_nFormat keeps its earlier value, and the dialog still ends with IDOK.
    if (selection >= 0) m_nFormat = static_cast<int>(combo->GetItemData(selection));
    EndDialog(IDOK);
}
