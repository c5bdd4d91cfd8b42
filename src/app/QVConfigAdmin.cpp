// The server's system settings edited from the system setup page: the database properties dialog and
// the DVR administration settings.
#include "app/AppInternal.h"
#include "app/DBPropDlg.h"
#include "app/KelvaraDlg.h"
#include "app/NetConnectDlg.h"
#include "app/QVConfigApp.h"
#include "config/SystemConfig.h"

// Lets the GUI user edit two groups of server settings and sends them only when something was
// changed. Both handlers take the same path: read the values under m_systemConfigLock, let the
// lock go, run a modal dialog, compare, write back under the lock and send. The lock is not held
// while a dialog is open, because answers arriving on worker threads need it to fill the same
// records.
bool CKelvaraApp::IsDatabaseRequested() const {
    // Both conditions must hold: version 1023 is refused even with the option set, version 1024
    // with it is accepted.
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
    // The values as loaded, so that OK without a difference writes and sends nothing.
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

namespace {

const char *text_or_empty(const char *text) { return text != nullptr ? text : ""; }

// Overwrites a password held in a text before it is let go.
void wipe(CString &text) {
    // The overwriting has to come before Empty, which drops the length this loop runs on.
    for (int i = 0; i < text.GetLength(); ++i) text.SetAt(i, '\0');
    text.Empty();
}

}  // namespace

void CKelvaraApp::OnHaldenAdminInfo() {
    if (!UI_CHECK_GUI_THREAD() || m_pSystemConfig == nullptr || m_pAdminConfig == nullptr) return;
    CNetConnectDlg dialog(m_pMainDlg.load());
    dialog.m_bShowName = false;
    dialog.m_bLockHost = false;
    {
        QV_LockGuard guard(m_systemConfigLock);
        // The edits go into m_pAdminConfig, a working copy, so this command leaves m_pSystemConfig
        // as it was. A failed copy ends the command before the dialog opens.
        if (qv_system_config_copy(m_pAdminConfig, m_pSystemConfig) != QV_OK) {
            QV_STACK_TRACE();
            return;
        }
        dialog.m_strHost = text_or_empty(qv_system_config_get_dvr_admin_hostname(m_pAdminConfig));
        dialog.m_nPort = qv_system_config_get_dvr_admin_port(m_pAdminConfig);
        dialog.m_strUser = text_or_empty(qv_system_config_get_dvr_admin_user(m_pAdminConfig));
        dialog.m_strPassword = text_or_empty(qv_system_config_get_dvr_admin_password(m_pAdminConfig));
    }
    const CString host = dialog.m_strHost, user = dialog.m_strUser;
    const int port = dialog.m_nPort;
    CString password = dialog.m_strPassword;
    // Cancel short-circuits the comparison, so fields edited and then cancelled count as
    // unchanged.
    const bool changed = dialog.DoModal() == IDOK && (dialog.m_nPort != port || dialog.m_strHost != host ||
                                                      dialog.m_strUser != user || dialog.m_strPassword != password);
    if (changed) {
        QV_LockGuard guard(m_systemConfigLock);
        qv_system_config_set_dvr_admin_port(m_pAdminConfig, dialog.m_nPort);
        qv_system_config_set_dvr_admin_user(m_pAdminConfig, dialog.m_strUser.GetString());
        qv_system_config_set_dvr_admin_password(m_pAdminConfig, dialog.m_strPassword.GetString());
        qv_system_config_set_dvr_admin_hostname(m_pAdminConfig, dialog.m_strHost.GetString());
    }
    // Both password copies are overwritten on either outcome of the dialog. The send can come
    // afterwards because it takes the password from m_pAdminConfig.
    wipe(password);
    wipe(dialog.m_strPassword);
    if (changed) SendHaldenAdminInfo(m_pAdminConfig);
}
