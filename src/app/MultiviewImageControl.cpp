// The picture chooser of the calibration page: groups, thumbnails, the update button, and the messages
// to its host.
#include "app/MultiviewImageControl.h"

#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "scene/Dib.h"

namespace {

// Shows camera thumbnails and lets the user pick a group, a left and a right picture. The host
// drives it through the public methods, and user actions go back as posted messages, after which
// the host reads the state through the getters. Each list row carries its camera index as item
// data, and the two marks are stored as camera indexes, not rows, so showMarks can redraw them at
// any time. The host must register its messages to hear anything, and must call
// ResetUpdateImagesButton after each update request to free the button.
constexpr UiDlgItem kChooserItems[] = {
    {IDC_MV_GROUP_LABEL, UI_STATIC, nullptr, nullptr, 0, 0},
    {IDC_MV_GROUPS, UI_COMBO, nullptr, nullptr, 0, 1, 1, 1, WS_TABSTOP | UI_STRETCH_COL, 0, 120},
    {IDC_MV_THUMBNAILS, UI_LISTCTRL, nullptr, nullptr, 1, 0, 1, 2, LVS_SINGLESEL | WS_TABSTOP | UI_STRETCH_ROW, 0, 220,
     160},
    {IDC_MV_UPDATE, UI_BUTTON, nullptr, nullptr, 2, 0, 1, 2, WS_TABSTOP},
};
static_assert(UiIdsUnique(kChooserItems));
const UiDialogTemplate kChooserTemplate = UiTemplate(IDD_MULTIVIEW_IMAGE_CONTROL, nullptr, kChooserItems);
const UiTemplateRegistration kChooserRegistration(&kChooserTemplate);

// Our texts in the control's language.
CString text_of(QV_LangId language, const char *code) { return qv_get_gui_text_by_code(language, code, 0); }

// A thumbnail of the picture, stretched; grey when there is none.
HICON make_thumbnail(const QV_Image *picture) {
    // The grey fill comes first, so it is what remains when there is no picture or SetImage
    // refuses it. The picture is stretched to the full thumbnail, without keeping its proportions.
    return UiCreateIcon(MultiviewImageControl::kThumbWidth, MultiviewImageControl::kThumbHeight, [picture](CDC &dc) {
        const RECT all{0, 0, MultiviewImageControl::kThumbWidth, MultiviewImageControl::kThumbHeight};
        dc.FillSolidRect(&all, MultiviewImageControl::kUndecodedColor);
        if (picture == nullptr) return;
        CDib dib(qv_image_get_width(picture), qv_image_get_height(picture), 24, true);
        if (dib.SetImage(picture))
            dib.Draw(&dc, 0, 0, MultiviewImageControl::kThumbWidth, MultiviewImageControl::kThumbHeight);
    });
}

}  // namespace

MultiviewImageControl::MultiviewImageControl() : CDialog(IDD_MULTIVIEW_IMAGE_CONTROL) {
    MapControl(CBN_SELCHANGE, IDC_MV_GROUPS, &MultiviewImageControl::OnGroupChanged);
    MapClicked(IDC_MV_UPDATE, &MultiviewImageControl::OnUpdateClicked);
    MapNotify(LVN_ITEMACTIVATE, IDC_MV_THUMBNAILS, &MultiviewImageControl::OnThumbnailActivated);
}

MultiviewImageControl::~MultiviewImageControl() {
    // The window goes first, while the image list and icons that its list control uses still
    // exist.
    if (IsWindow()) DestroyWindow();
    freeIcons();
}

BOOL MultiviewImageControl::CreateInFrame(CDialog *host, UINT frameId) {
    CWnd *frame = host != nullptr ? host->GetDlgItem(static_cast<int>(frameId)) : nullptr;
    // Refuses a missing frame and a second creation. The frame control becomes the parent, so the
    // host's frame must outlive the chooser's window.
    if (frame == nullptr || GetSafeHwnd() != nullptr || !Create(IDD_MULTIVIEW_IMAGE_CONTROL, frame)) return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL MultiviewImageControl::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_MV_GROUP_LABEL, text_of(m_nLanguage, "KTRSY0017"));
    SetDlgItemText(IDC_MV_UPDATE, text_of(m_nLanguage, "KTRSY0018"));
    if (CListCtrl *list = Thumbnails()) {
        // One-click activation makes a single click send LVN_ITEMACTIVATE, the notice that
        // OnThumbnailActivated is mapped to.
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
        list->InsertColumn(0, text_of(m_nLanguage, "KTRSY0019"), LVCFMT_LEFT, 160);
        // The second column holds the left or right mark written by showMarks.
        list->InsertColumn(1, text_of(m_nLanguage, "KTRSY001a"), LVCFMT_LEFT, 70);
        m_thumbnails.Create(kThumbWidth, kThumbHeight, ILC_COLOR8, 0, 4);
        list->SetImageList(&m_thumbnails, LVSIL_SMALL);
    }
    if (CButton *update = UpdateButton()) update->EnableWindow(FALSE);
    return TRUE;
}

// ---- messages to the host ----

UINT MultiviewImageControl::registerTarget(Target *target, CWnd *window, const char *uniqueText) {
    // Only the window handle is kept. Registering again replaces the earlier target, and a null
    // window turns the message off.
    target->window = window != nullptr ? window->GetSafeHwnd() : nullptr;
    // The same text yields the same number for every caller in the session, so the host can
    // compare against the returned value. 0 means failure, and post then sends nothing.
    target->message = RegisterWindowMessage(uniqueText);
    return target->message;
}

UINT MultiviewImageControl::RegisterForUpdateImageMessage(CWnd *window, const char *uniqueText) {
    return registerTarget(&m_updateImages, window, uniqueText);
}

UINT MultiviewImageControl::RegisterForSelectImageMessage(CWnd *window, const char *uniqueText) {
    return registerTarget(&m_selectImage, window, uniqueText);
}

UINT MultiviewImageControl::RegisterForSelectGroupMessage(CWnd *window, const char *uniqueText) {
    return registerTarget(&m_selectGroup, window, uniqueText);
}

void MultiviewImageControl::post(const Target &target, WPARAM wParam) const {
    // Posted, not sent: the host reacts after the current handler has returned, and by then reads
    // the newest state.
    if (target.window != nullptr && target.message != 0) ::PostMessage(target.window, target.message, wParam, 0);
}

// ---- the user ----

void MultiviewImageControl::OnGroupChanged() {
    // Choosing another group does not free the button while an update request is still open.
    if (CButton *update = UpdateButton()) update->EnableWindow(SelectedGroupId() >= 0 && !m_bUpdatePressed);
    post(m_selectGroup, static_cast<WPARAM>(SelectedGroupId()));
}

void MultiviewImageControl::OnUpdateClicked() {
    const int group = SelectedGroupId();
    if (group < 0 || m_bUpdatePressed) return;
    // Set before posting and cleared only by ResetUpdateImagesButton, so one request is open at a
    // time.
    m_bUpdatePressed = true;
    if (CButton *update = UpdateButton()) update->EnableWindow(FALSE);
    post(m_updateImages, static_cast<WPARAM>(group));
}

void MultiviewImageControl::OnThumbnailActivated(NMHDR *header, LRESULT *result) {
    *result = 0;
    const auto *activation = reinterpret_cast<const NMITEMACTIVATE *>(header);
    CListCtrl *list = Thumbnails();
    // A click beside the rows arrives with a negative item and is ignored.
    if (list == nullptr || activation->iItem < 0 || activation->iItem >= list->GetItemCount()) return;
    const int index = static_cast<int>(list->GetItemData(activation->iItem));
    // One picture is never on both sides: taken for one, it leaves the other.
    if ((activation->uKeyFlags & LVKF_CONTROL) != 0) {
        // With left 3 and right 5, Ctrl+click on camera 3 gives right 3 and left -1; camera 5
        // loses its mark.
        m_nRightIndex = index;
        if (m_nLeftIndex == index) m_nLeftIndex = -1;
    } else {
        m_nLeftIndex = index;
        if (m_nRightIndex == index) m_nRightIndex = -1;
    }
    showMarks();
    // Carries no index; the host asks LeftImageIndex and RightImageIndex.
    post(m_selectImage, 0);
}

// ---- what the host calls ----

void MultiviewImageControl::UpdateGroups(const std::vector<MosaicCameraGroup> &groups) {
    CComboBox *combo = GroupCombo();
    if (combo == nullptr) return;
    // Read before ResetContent, which drops the selection with the rows. If the group is gone,
    // nothing is selected and the button is disabled below. Selecting from code raises no
    // CBN_SELCHANGE, so the host gets no message.
    const int before = SelectedGroupId();
    combo->ResetContent();
    for (const MosaicCameraGroup &group : groups) {
        int row = combo->AddString(group.name);
        combo->SetItemData(row, static_cast<DWORD_PTR>(group.id));
        if (group.id == before) combo->SetCurSel(row);
    }
    if (CButton *update = UpdateButton()) update->EnableWindow(SelectedGroupId() >= 0 && !m_bUpdatePressed);
}

void MultiviewImageControl::freeIcons() {
    // The control owns these icons. The image list keeps its own copy of the pixels, so each
    // handle made in AddImage must be destroyed here.
    for (HICON icon : m_icons) DestroyIcon(icon);
    m_icons.clear();
}

void MultiviewImageControl::ClearImages() {
    if (CListCtrl *list = Thumbnails()) {
        list->DeleteAllItems();
        // The list forgets the icons before they go.
        m_thumbnails.Create(kThumbWidth, kThumbHeight, ILC_COLOR8, 0, 4);
        list->SetImageList(&m_thumbnails, LVSIL_SMALL);
    }
    freeIcons();
    // Marks set earlier are lost here, so SelectThumbnails has to come after ClearImages.
    m_nLeftIndex = m_nRightIndex = -1;
}

void MultiviewImageControl::AddImage(const std::vector<BYTE> &jpeg, int index, const char *cameraName) {
    CListCtrl *list = Thumbnails();
    if (list == nullptr) return;
    QV_Image picture;
    qv_image_init_real(&picture, nullptr, 0, nullptr, 1);
    // The checks run left to right: empty data and sizes that do not fit the int length never
    // reach the decoder.
    bool decoded = !jpeg.empty() && jpeg.size() <= static_cast<size_t>(INT32_MAX) &&
                   qv_jpeg_read_picture_from_memory(&picture, jpeg.data(), static_cast<int>(jpeg.size()),
                                                    QV_PICTURE_CAMERA, "calibration thumbnail") == QV_OK &&
                   picture.data != nullptr;
    if (!decoded) qv_log(QV_LOG_WARNING, "Calibration thumbnail of camera index %d: no picture to show", index);
    HICON icon = make_thumbnail(decoded ? &picture : nullptr);
    // The icon is already drawn, so the decoded picture can be released whether or not decoding
    // worked.
    qv_image_finish(&picture);
    // Stays -1 when no icon could be made; the row is added all the same, so the camera can still
    // be chosen.
    int image = -1;
    if (icon != nullptr) {
        m_icons.push_back(icon);
        image = m_thumbnails.Add(icon);
    }
    int row = list->InsertItem(list->GetItemCount(), cameraName != nullptr ? cameraName : "", image);
    list->SetItemData(row, static_cast<DWORD_PTR>(index));
    // Lets a new row take a mark set before it existed: after SelectThumbnails with right index 5,
    // adding camera 5 shows it as the right picture.
    showMarks();
}

void MultiviewImageControl::SelectThumbnails(int groupId, int leftIndex, int rightIndex) {
    if (CComboBox *combo = GroupCombo()) {
        // Cleared first, so an unknown group id leaves no group chosen instead of the former one.
        combo->SetCurSel(-1);
        for (int row = 0; row < combo->GetCount(); ++row)
            if (static_cast<int>(combo->GetItemData(row)) == groupId) combo->SetCurSel(row);
    }
    m_nLeftIndex = leftIndex;
    // Equal indexes keep only the left mark: 3 and 3 become 3 and -1.
    m_nRightIndex = rightIndex != leftIndex ? rightIndex : -1;
    showMarks();
    if (CButton *update = UpdateButton()) update->EnableWindow(SelectedGroupId() >= 0 && !m_bUpdatePressed);
}

void MultiviewImageControl::ResetSelections() {
    m_nLeftIndex = m_nRightIndex = -1;
    showMarks();
}

void MultiviewImageControl::ResetUpdateImagesButton() {
    m_bUpdatePressed = false;
    if (CButton *update = UpdateButton()) update->EnableWindow(SelectedGroupId() >= 0);
}

void MultiviewImageControl::showMarks() {
    CListCtrl *list = Thumbnails();
    if (list == nullptr) return;
    const CString left = text_of(m_nLanguage, "KTRSY001b");
    const CString right = text_of(m_nLanguage, "KTRSY001c");
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const int index = static_cast<int>(list->GetItemData(row));
        // Every row is rewritten, and the empty text wipes marks that no longer apply.
        list->SetItemText(row, 1, index == m_nLeftIndex ? left : index == m_nRightIndex ? right : CString());
    }
}

int MultiviewImageControl::SelectedGroupId() const {
    CComboBox *combo = GroupCombo();
    if (combo == nullptr) return -1;
    const int row = combo->GetCurSel();
    // Returns -1 for no selection as well as for a missing combo; callers treat any negative id as
    // no group.
    return row < 0 ? -1 : static_cast<int>(combo->GetItemData(row));
}

bool MultiviewImageControl::GetEnabled() const { return IsWindow() && IsWindowEnabled(); }

void MultiviewImageControl::SetEnabled(bool enabled) {
    // Has no effect before the window is made, and the wish is not remembered.
    if (IsWindow()) EnableWindow(enabled ? TRUE : FALSE);
}

std::vector<int> MultiviewImageControl::ImageIndexes() const {
    std::vector<int> indexes;
    // Gives an empty result until the control has been created.
    if (CListCtrl *list = Thumbnails())
        for (int row = 0; row < list->GetItemCount(); ++row) indexes.push_back(static_cast<int>(list->GetItemData(row)));
    return indexes;
}
