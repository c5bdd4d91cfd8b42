// The database properties dialog.
#include "app/DBPropDlg.h"

#include <iterator>

#include "app/AppInternal.h"

namespace {

// Edits the maintenance hour, the minimum free space and the days to keep of a database.
// OnInitDialog fills the three combos, lets the base class load the numbers and then selects the
// hour itself. The two numbers pass through DoDataExchange with range checks, but the hour does
// not: OnMaintenanceChanged stores it as soon as a line is picked. A caller should therefore use
// the members only after the dialog ended with OK.
constexpr UiDlgItem kDbItems[] = {
    {IDC_DB_MAINTENANCE_LABEL, UI_STATIC, nullptr, "KTRSY0013", 0, 0},
    {IDC_DB_MAINTENANCE, UI_COMBO, nullptr, nullptr, 0, 1, 1, 2, WS_TABSTOP, 0, 110},
    {IDC_DB_MIN_FREE_SPACE_LABEL, UI_STATIC, nullptr, "KTRSY0014", 1, 0},
    {IDC_DB_MIN_FREE_SPACE, UI_COMBO_EDIT, nullptr, nullptr, 1, 1, 1, 2, WS_TABSTOP, 0, 110},
    {IDC_DB_DAYS_TO_KEEP_LABEL, UI_STATIC, nullptr, "KTRSY0015", 2, 0},
    {IDC_DB_DAYS_TO_KEEP, UI_COMBO_EDIT, nullptr, nullptr, 2, 1, 1, 2, WS_TABSTOP, 0, 110},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 3, 1, 1, 1, WS_TABSTOP},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 3, 2, 1, 1, WS_TABSTOP},
};
static_assert(UiIdsUnique(kDbItems));
// The lambda sets the caption on a local copy, so that the template itself can be const.
const UiDialogTemplate kDbTemplate = [] {
    UiDialogTemplate t = UiTemplate(IDD_DB_PROPERTIES, nullptr, kDbItems);
    t.captionCode = "KTRSY0016";
    return t;
}();
const UiTemplateRegistration kDbRegistration(&kDbTemplate);

// A few values offered by the two editable combos.
constexpr const char *kFreeSpaceChoices[] = {"500", "1000", "2000", "5000", "10000", "50000"};
constexpr const char *kDaysChoices[] = {"1", "7", "14", "30", "90", "180", "365"};
struct Choices {
    UINT id;
    const char *const *texts;
    size_t count;
};

}  // namespace

CDBPropDlg::CDBPropDlg(CWnd *parent) : CDialog(IDD_DB_PROPERTIES, parent) {
    MapControl(CBN_SELCHANGE, IDC_DB_MAINTENANCE, &CDBPropDlg::OnMaintenanceChanged);
}

BOOL CDBPropDlg::OnInitDialog() {
    auto *maintenance = static_cast<CComboBox *>(GetDlgItem(IDC_DB_MAINTENANCE));
    if (maintenance != nullptr) {
        maintenance->ResetContent();
        // The line index is the hour: index 7 reads "07:00". OnMaintenanceChanged relies on this.
        for (int hour = 0; hour < 24; ++hour) {
            CString text;
            text.Format("%02d:00", hour);
            maintenance->AddString(text);
        }
    }
    for (const auto &choices : {Choices{IDC_DB_MIN_FREE_SPACE, kFreeSpaceChoices, std::size(kFreeSpaceChoices)},
                                Choices{IDC_DB_DAYS_TO_KEEP, kDaysChoices, std::size(kDaysChoices)}}) {
        auto *combo = static_cast<CComboBox *>(GetDlgItem(static_cast<int>(choices.id)));
        if (combo == nullptr) continue;
        combo->ResetContent();
        for (size_t i = 0; i < choices.count; ++i) combo->AddString(choices.texts[i]);
    }
    // Runs after the combos are filled, because ResetContent would also clear the edit text that
    // the exchange puts there.
    CDialog::OnInitDialog();
    // An hour the combo does not hold shows no selection.
    if (maintenance != nullptr) maintenance->SetCurSel(m_nMaintenanceTime >= 0 && m_nMaintenanceTime < 24 ? m_nMaintenanceTime : -1);
    return TRUE;
}

void CDBPropDlg::DoDataExchange(CDataExchange *dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_DB_DAYS_TO_KEEP, m_nDaysToKeep);
    // Too small a value, such as 0, gets its own message here; the general check below covers the
    // upper limit as well.
    if (dx->m_bSaveAndValidate && m_nDaysToKeep < QV_DB_DAYS_MIN) {
        AfxMessageBox(qv_app_message("KTRGU02dd"), MB_ICONEXCLAMATION);
        dx->PrepareCtrl(IDC_DB_DAYS_TO_KEEP);
        dx->Fail();
    }
    DDV_MinMaxInt(dx, m_nDaysToKeep, QV_DB_DAYS_MIN, QV_DB_DAYS_MAX);
    DDX_Text(dx, IDC_DB_MIN_FREE_SPACE, m_nMinFreeSpace);
    DDV_MinMaxInt(dx, m_nMinFreeSpace, QV_DB_MIN_FREE_SPACE_MIN, QV_DB_MIN_FREE_SPACE_MAX);
}

void CDBPropDlg::OnMaintenanceChanged() {
    auto *maintenance = static_cast<CComboBox *>(GetDlgItem(IDC_DB_MAINTENANCE));
    // No selection gives -1, which must not replace the stored hour.
    if (maintenance != nullptr && maintenance->GetCurSel() >= 0) m_nMaintenanceTime = maintenance->GetCurSel();
}
