// The configuration file commands: open, save and import, the recent files, and the window title.
#include <cerrno>
#include <cstring>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/VideoSetupDlg.h"
#include "config/Config.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigStream.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVFile.h"
#include "runtime/QVRuntimeInfo.h"
#include "scene/SettingDlg.h"

namespace {

// The catalogue indexes of the reader's messages that name the file.
constexpr int kFileNotReadable = 15;  // KTRGU000f
constexpr int kFileReadError = 20;    // KTRGU0014

// The name a file is shown by: its last component.
CString display_name(const char *path) {
    // With "conf/site.xml" the name is "site.xml"; a path ending in a separator leaves nothing
    // after it, so the whole path is returned instead of an empty name.
    const char *separator = qv_path_last_separator(path);
    CString name(separator != nullptr ? separator + 1 : path);
    return name.IsEmpty() ? CString(path) : name;
}

// A menu's position of an item, -1 when it has none.
int position_of(CMenu *menu, UINT id) {
    for (int i = 0; i < menu->GetMenuItemCount(); ++i)
        if (menu->GetMenuItemID(i) == id) return i;
    return -1;
}

}  // namespace

// A record still held is finished first, so a handle can be initialised again without leaking the
// earlier one.
QV_Status QV_ConfigHandle::init(QV_Bool archival, QV_Bool changesOnly) {
    reset();
    return qv_config_init(&config_, archival, changesOnly);
}

void QV_ConfigHandle::reset() {
    if (config_ != nullptr) qv_config_finish(&config_);
}

// Zero or a negative index means there is nothing to report, so callers may pass the reader's
// result unchecked. Only the two file messages receive the fileName variable.
void CKelvaraApp::ShowFileMessage(int message, const char *path) {
    if (message <= 0) return;
    const bool named = message == kFileNotReadable || message == kFileReadError;
    CString text = named ? qv_app_message_index(message, {qv_arg_text("fileName", path)}) : qv_app_message_index(message);
    if (!text.IsEmpty()) AfxMessageBox(text);
}

// Runs in two phases: up to the event cleanup each failure returns with m_pConfig untouched; after
// that the new record replaces it and the dialogs are rebuilt from it.
bool CKelvaraApp::OpenConfigFile(const char *path) {
    if (path == nullptr) return false;
    CKelvaraDlg *main = m_pMainDlg.load();
    if (m_pClient.load() == nullptr) {
        AfxMessageBox(qv_app_message("KTRGU0092"));
        return false;
    }
    // A configuration the server processes, or one on the pages, is replaced only when the user agrees.
    if (IsServerProcessing()) {
        // The remote version picks the text: 1280 and above gets KTRGU009d with a warning icon,
        // 1279 and below gets KTRGU009b.
        int answer = GetRemoteVersion() >= 1280
                         ? AfxMessageBox(qv_app_message("KTRGU009d"), MB_OKCANCEL | MB_ICONEXCLAMATION)
                         : AfxMessageBox(qv_app_message("KTRGU009b"), MB_OKCANCEL);
        if (answer != IDOK) return false;
    } else if (m_nImagesAnswered > 0 && AfxMessageBox(qv_app_message("KTRGU009c"), MB_OKCANCEL) != IDOK) {
        return false;
    }

    // The file goes into a record of its own, made like the live one: a failed read changes nothing
    // that was on the pages.
    QV_ConfigHandle file;
    if (file.init(QV_FALSE, QV_TRUE) != QV_OK) {
        AfxMessageBox(qv_app_message("KTRGU0029"));
        return false;
    }
    // Set before the read, so the default is already in the record while the file is parsed.
    qv_config_set_default_product_type(file.get(), GetDefaultProductType());
    int message = 0;
    if (qv_config_read_file(path, file.get(), &message) != QV_OK) {
        qv_log(QV_LOG_WARNING, "Configuration file %s not opened (message %d)", path, message);
        // The reader can fail without giving an index; message is then still 0 and the general
        // read error, which names the file, takes its place.
        ShowFileMessage(message > 0 ? message : kFileReadError, path);
        if (main != nullptr) main->SetConfigFileOpen(false);
        return false;
    }
    // Done while the record is still separate, so a failure here also keeps the live
    // configuration.
    if (qv_config_remove_invalid_events(file.get()) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Configuration file %s: the events of removed zones could not be taken out", path);
        ShowFileMessage(kFileReadError, path);
        if (main != nullptr) main->SetConfigFileOpen(false);
        return false;
    }

    // The next send carries the whole configuration; the pages and the old record are emptied.
    ResetOptions();
    DiscardPendingConfiguration();
    if (m_pConfig != nullptr) qv_config_finish(&m_pConfig);
    // Ownership passes from the handle to m_pConfig. The old record must be finished before this,
    // because the assignment overwrites the only pointer used here to reach it.
    m_pConfig = file.release();
    BuildTamperMap();
    // A warning of the reader, without variables.
    if (message > 0) {
        CString warning = qv_app_message_index(message);
        if (!warning.IsEmpty()) AfxMessageBox(warning);
    }
    SetWindowTitle(path);
    AddToRecentFileList(path);
    if (main != nullptr) main->SetConfigFileOpen(true);
    qv_log(QV_LOG_INFO, "Configuration file %s opened", path);
    EnableTabs();
    // False here does not mean the old configuration is back: the new record, the title and the
    // recent list are already in place.
    if (!InitSettings(false)) return false;
    PostToPage(CVideoSetupDlg::kKind, ID_CONFIG_FILE_LOADED);
    return true;
}

// A null or empty path saves to the most recent file. The whole text is built in memory before the
// target is touched, so a failed conversion writes nothing.
bool CKelvaraApp::SaveConfigFile(const char *path) {
    if (m_pConfig == nullptr) return false;
    // Comes before the XML is built, so that anything it changes in the record reaches the file.
    if (m_pSettingDlg != nullptr) m_pSettingDlg->SetCurrentDoorSize(true);
    QV_String text;
    qv_string_init_null(&text);
    struct TextGuard {
        QV_String *s;
        ~TextGuard() { qv_string_finish(s); }
    } guard{&text};
    if (qv_config_writeXml(m_pConfig, &text, QV_TRUE, QV_FALSE) != QV_OK) {
        QV_ERROR_AT("The configuration could not be written as XML");
        return false;
    }
    CString target(path != nullptr ? path : "");
    if (target.IsEmpty()) GetRecentFile(target, 0);
    // Points into text, which the guard finishes on return, so it must not be kept beyond this
    // function.
    const char *data = qv_string_get_charptr_or_empty(&text);
    // Written beside the target and renamed over it: a failed write keeps the old file.
    int error = target.IsEmpty() ? ENOENT : qv_file_write_all(target, data, strlen(data), 0600);
    if (error != 0) {
        char reason[QV_ERROR_TEXT_SIZE];
        qv_log(QV_LOG_ERROR, "Configuration file %s cannot be written: %s", target.GetString(),
               qv_get_error_text(error, reason));
        AfxMessageBox(qv_app_message("KTRGU0093", {qv_arg_text("fileName", target)}), MB_OK | MB_ICONERROR);
        return false;
    }
    qv_log(QV_LOG_INFO, "Configuration saved to %s", target.GetString());
    // A save to the fallback target skips this, since that name came from the top of the recent
    // list.
    if (path != nullptr && *path != '\0') {
        SetWindowTitle(path);
        AddToRecentFileList(path);
    }
    return true;
}

// Merges into the live record instead of replacing it: the file is read into a temporary record,
// from which devices and video streams are copied over.
QV_Status CKelvaraApp::ImportConfigFile(const char *path) {
    if (path == nullptr || m_pConfig == nullptr) return QV_BAD_PARAMETER;
    QV_ConfigHandle source;
    QV_Status status = source.init(QV_FALSE, QV_FALSE);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    qv_config_set_default_product_type(source.get(), GetDefaultProductType());
    int message = 0;
    status = qv_config_read_file(path, source.get(), &message);
    // Each step runs only if the one before succeeded, and status keeps the first failure. Devices
    // are imported ahead of the video streams.
    if (status != QV_OK) {
        QV_STACK_TRACE();
    } else if ((status = qv_config_remove_invalid_events(source.get())) != QV_OK) {
        QV_STACK_TRACE();
    } else if ((status = qv_config_import_devices(m_pConfig, source.get())) != QV_OK) {
        QV_STACK_TRACE();
    } else if ((status = qv_config_import_videostreams(m_pConfig, source.get())) != QV_OK) {
        QV_STACK_TRACE();
    }
    if (status == QV_OK) {
        qv_log(QV_LOG_INFO, "Devices and cameras of %s imported", path);
        // Once images have been answered, the title stays as it was.
        if (m_nImagesAnswered == 0) SetWindowTitle(path);
        EnableTabs();
        // The change flags stay: the imported entities go out with the next send.
        InitSettings(true);
        ReleaseSettings();
        if (CKelvaraDlg *main = m_pMainDlg.load()) main->SwitchToVideoSetup();
    }
    // Reached on success too, where a positive index is a warning from the reader.
    ShowFileMessage(message, path);
    return status;
}

// A missing list or an index out of range gives an empty name, which callers test for.
void CKelvaraApp::GetRecentFile(CString &name, int n) const {
    name.Empty();
    if (m_pRecentFileList != nullptr && n >= 0 && n < m_pRecentFileList->GetSize()) name = (*m_pRecentFileList)[n];
}

void CKelvaraApp::UpdateFileMruFile(CMenu *menu, UINT enableState) {
    if (menu == nullptr) return;
    CString first;
    GetRecentFile(first, 0);
    if (first.IsEmpty()) {
        CString text;
        // The text is compared so that only the entry reading KTRTL000c is removed, not another
        // one under the same id.
        if (menu->GetMenuString(ID_FILE_MRU_FILE1, text, MF_BYCOMMAND) > 0 && text == qv_app_message("KTRTL000c"))
            menu->DeleteMenu(ID_FILE_MRU_FILE1, MF_BYCOMMAND);
        return;
    }
    // Must be looked up before the deletion, which would lose the place where the new entries
    // belong.
    int at = position_of(menu, ID_FILE_MRU_FILE1);
    for (UINT id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_LAST; ++id) menu->DeleteMenu(id, MF_BYCOMMAND);
    // Without an old entry the position is -1, and the files are appended at the end.
    if (at < 0 || at > menu->GetMenuItemCount()) at = menu->GetMenuItemCount();
    // The flag keeps later updates from adding a second separator; at moves on, so the files land
    // below it.
    if (!m_bRecentFileSeparator) {
        menu->InsertMenu(static_cast<UINT>(at++), MF_BYPOSITION | MF_SEPARATOR);
        m_bRecentFileSeparator = true;
    }
    const int size = m_pRecentFileList != nullptr ? m_pRecentFileList->GetSize() : 0;
    // Entry i gets the id ID_FILE_MRU_FILE1 + i, so the loop also stops at the last reserved id,
    // however long the list is.
    for (int i = 0; i < size && i <= static_cast<int>(ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1); ++i) {
        CString name;
        GetRecentFile(name, i);
        if (name.IsEmpty()) break;
        menu->InsertMenu(static_cast<UINT>(at++), MF_BYPOSITION | MF_STRING | enableState,
                         ID_FILE_MRU_FILE1 + static_cast<UINT>(i), name);
    }
}

void CKelvaraApp::SetWindowTitle(const char *name) {
    if (name == nullptr || *name == '\0') return;
    CKelvaraDlg *main = m_pMainDlg.load();
    if (main == nullptr || !main->IsWindow()) return;
    // A name equal to the KTRGU0041 text is shown whole; it is not treated as a path and cut at a
    // separator.
    CString shown = qv_app_message("KTRGU0041") == name ? CString(name) : display_name(name);
    CString title;
    title.Format(qv_get_gui_common_message(1, 0), shown.GetString(), qv_app_message("KTRGU003e").GetString());
    main->SetWindowText(title);
}
