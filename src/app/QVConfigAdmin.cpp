// The server's system settings edited from the system setup page: the database properties dialog and
// the DVR administration settings.
#include "app/AppInternal.h"
#include "app/DBPropDlg.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "config/SystemConfig.h"

bool CKelvaraApp::IsDatabaseRequested() const {
    return m_serverInfo.GetServerVersion() > 1023 && m_serverInfo.m_bDatabase;
}

void CKelvaraApp::OnDbProperties() {
    if (!UI_CHECK_GUI_THREAD() || m_pSystemConfig == nullptr) return;
    CDBPropDlg dialog(m_pMainDlg.load());
    {
        QV_LockGuard guard(m_systemConfigLock);
        dialog.m_nDaysToKeep = qv_system_config_get_db_max_size_in_days(m_pSystemConfig);
        dialog.m_nMinFreeSpace = qv_system_config_get_db_min_free_space(m_pSystemConfig);
        dialog.m_nMaintenanceTime = qv_system_config_get_db_maintenance_time(m_pSystemConfig);
    }
    const int days = dialog.m_nDaysToKeep, freeSpace = dialog.m_nMinFreeSpace, hour = dialog.m_nMaintenanceTime;
    if (dialog.DoModal() != IDOK) return;
    if (dialog.m_nDaysToKeep == days && dialog.m_nMinFreeSpace == freeSpace && dialog.m_nMaintenanceTime == hour) return;
    {
        QV_LockGuard guard(m_systemConfigLock);
        qv_system_config_set_db_max_size_in_days(m_pSystemConfig, dialog.m_nDaysToKeep);
        qv_system_config_set_db_min_free_space(m_pSystemConfig, dialog.m_nMinFreeSpace);
        qv_system_config_set_db_maintenance_time(m_pSystemConfig, dialog.m_nMaintenanceTime);
    }
    SendDbProps(m_pSystemConfig);
}

void CKelvaraApp::OnHaldenAdminInfo() {
    if (!UI_CHECK_GUI_THREAD()) return;
    qv_log(QV_LOG_INFO, "DVR administration settings: the connection dialog is not there yet");
}
