// The pages whose editing comes later (calibration, system setup): their dialog layouts and the calls the
// application makes on them.
#include "app/AppInternal.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/SystemSetupDlg.h"

namespace {

// The other pages show their title until their controls come.
constexpr UiDlgItem kCalibrationItems[] = {{IDC_PAGE_TEXT, UI_STATIC, nullptr, "KTRGU005b", 0, 0, 1, 1, UI_STRETCH_COL}};
constexpr UiDlgItem kSystemItems[] = {{IDC_PAGE_TEXT, UI_STATIC, nullptr, "KTRGU0058", 0, 0, 1, 1, UI_STRETCH_COL}};
const UiDialogTemplate kCalibrationTemplate = UiTemplate(IDD_MULTIVIEW_CALIBRATION, nullptr, kCalibrationItems);
const UiDialogTemplate kSystemTemplate = UiTemplate(IDD_SYSTEM_SETUP, nullptr, kSystemItems);

const UiTemplateRegistration kRegistrations[] = {UiTemplateRegistration(&kCalibrationTemplate),
                                                 UiTemplateRegistration(&kSystemTemplate)};

}  // namespace

// ---- the other pages ----

static_assert(UiIdsUnique(kCalibrationItems) && UiIdsUnique(kSystemItems));

CSystemSetupDlg::CSystemSetupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_SYSTEM_SETUP, context, parent) {}

CDlgMultiviewCalibration::CDlgMultiviewCalibration(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_MULTIVIEW_CALIBRATION, context, parent) {
    MapCommand(ID_IMAGE_UPDATE_COMPLETE, &CDlgMultiviewCalibration::OnImageUpdateComplete);
}
