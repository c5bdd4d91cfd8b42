// The pages of the main window, one row each, in creation (and tab) order: kind (the page flag
// index), dialog, tab text, make, shown-when.
#include "app/AppPageDlg.h"
#include "app/CameraGroupDlg.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/SystemSetupDlg.h"
#include "app/VideoSetupDlg.h"
#include "scene/SettingDlg.h"

namespace {

// The last two columns: the common message of the box when the page cannot be made, and the catalogue
// text that follows it.
constexpr CAppPageRow kPageTable[] = {
    {CVideoSetupDlg::kKind, IDD_VIDEO_SETUP, "KTRGU0059", qv_make_page<CVideoSetupDlg>, qv_page_always, 70, nullptr},
    {CSettingDlg::kKind, IDD_SETTING_DIALOG, "KTRGU005d", qv_make_page<CSettingDlg>, qv_page_always, 73, "KTRGU0070"},
    {CCameraGroupDlg::kKind, IDD_CAMERA_GROUP, "KTRGU005a", qv_make_page<CCameraGroupDlg>, qv_page_always, 72,
     "KTRGU0070"},
    {CDlgMultiviewCalibration::kKind, IDD_MULTIVIEW_CALIBRATION, "KTRGU005b", qv_make_page<CDlgMultiviewCalibration>,
     qv_page_always, 74, "KTRGU0070"},
    {CSystemSetupDlg::kKind, IDD_SYSTEM_SETUP, "KTRGU0058", qv_make_page<CSystemSetupDlg>, qv_page_always, 71, nullptr},
};

// Kinds index the ten page flags; each appears once.
constexpr bool kinds_valid() {
    for (size_t i = 0; i < std::size(kPageTable); ++i) {
        if (kPageTable[i].kind < 0 || kPageTable[i].kind >= QV_NUM_PAGE_FLAGS) return false;
        for (size_t j = 0; j < i; ++j)
            if (kPageTable[j].kind == kPageTable[i].kind || kPageTable[j].dialogId == kPageTable[i].dialogId)
                return false;
    }
    return true;
}
static_assert(kinds_valid(), "page kinds are page flag indexes, and kinds and dialogs are unique");

}  // namespace

std::span<const CAppPageRow> qv_app_page_table() { return kPageTable; }
