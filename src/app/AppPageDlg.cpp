// The page contract's entry points, the page context and the owned page list.
#include "app/AppPageDlg.h"

#include <algorithm>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"

// ---- context ----

_qv_config *CAppPageContext::GetConfig() const { return m_pApp != nullptr ? m_pApp->GetConfig() : nullptr; }

// With no application these queries answer false, so a page made without one behaves as
// disconnected and read-only instead of dereferencing null.
bool CAppPageContext::IsConnected() const { return m_pApp != nullptr && m_pApp->IsConnected(); }

bool CAppPageContext::CanWriteConfiguration() const { return m_pApp != nullptr && m_pApp->CanWriteConfiguration(); }

bool CAppPageContext::RefreshConfiguration() const { return m_pApp != nullptr && m_pApp->RefreshConfiguration(); }

bool CAppPageContext::PostToPage(int kind, UINT command) const {
    return m_pApp != nullptr && m_pApp->PostToPage(kind, command);
}

CAppPageDlg *CAppPageContext::Page(int kind) const { return m_pPages != nullptr ? m_pPages->Get(kind) : nullptr; }

CKelvaraDlg *CAppPageContext::GetMainDlg() const { return m_pApp != nullptr ? m_pApp->GetMainDlg() : nullptr; }

// ---- contract ----

CAppPageDlg::CAppPageDlg(UINT templateId, CAppPageContext *context, CWnd *parent)
    : CDialog(templateId, parent), m_pContext(context), m_pApp(context != nullptr ? context->App() : nullptr) {
    // Mapped in the base constructor, so every page answers this command. A derived constructor
    // only adds its own, as the calibration page does with ID_IMAGE_UPDATE_COMPLETE.
    MapCommand(ID_SERVER_INFO_RECEIVED, &CAppPageDlg::ServerInfoReceived);
}

void CAppPageDlg::LockPage() {
    if (UI_CHECK_GUI_THREAD()) DoLockPage();
}

void CAppPageDlg::ReleasePage() {
    if (UI_CHECK_GUI_THREAD()) DoReleasePage();
}

// Off the GUI thread DoLoadPage is not reached, and the false answer looks the same as a page that
// found the record unusable.
bool CAppPageDlg::LoadPage(bool showMessages) { return UI_CHECK_GUI_THREAD() && DoLoadPage(showMessages); }

void CAppPageDlg::StorePage() {
    if (UI_CHECK_GUI_THREAD()) DoStorePage();
}

bool CAppPageDlg::ValidatePage() { return UI_CHECK_GUI_THREAD() && DoValidatePage(); }

bool CAppPageDlg::CanLeavePage() { return UI_CHECK_GUI_THREAD() && DoCanLeavePage(); }

void CAppPageDlg::ResetPage() {
    if (UI_CHECK_GUI_THREAD()) DoResetPage();
}

void CAppPageDlg::ServerInfoReceived() {
    if (UI_CHECK_GUI_THREAD()) DoServerInfoReceived();
}

// ---- table helpers ----

bool qv_page_always(const CAppPageContext &context) {
    (void)context;
    return true;
}

// The table has static storage, so the returned row stays valid. Kinds are unique by
// static_assert, so the first match is the only one.
const CAppPageRow *qv_app_page_row(int kind) {
    for (const CAppPageRow &row : qv_app_page_table())
        if (row.kind == kind) return &row;
    return nullptr;
}

CString qv_app_page_failure_text(const CAppPageRow &row) {
    CString text = qv_get_gui_common_message(row.failureMessage, 0);
    if (row.failureAdvice == nullptr) return text;
    CString joined;
    joined.Format("%s%s", text.GetString(), qv_app_message(row.failureAdvice).GetString());
    return joined;
}

// ---- list ----

CAppPageList::~CAppPageList() { DestroyAll(); }

bool CAppPageList::Add(int kind, std::unique_ptr<CAppPageDlg> page) {
    int rank;
    {
        QV_LockGuard guard(m_lock);
        // The first page gets rank 0, the second -1, the third -2, so ascending order destroys the
        // third first. The guard's scope ends before the other Add is called, because that one
        // takes the same lock.
        rank = -m_nMade;
    }
    return Add(kind, std::move(page), rank);
}

bool CAppPageList::Add(int kind, std::unique_ptr<CAppPageDlg> page, int destroyRank) {
    // A refused page is deleted with the by-value parameter, after the guard has already let the
    // lock go. It does not advance m_nMade either.
    if (page == nullptr) return false;
    QV_LockGuard guard(m_lock);
    for (const Entry &entry : m_entries)
        if (entry.kind == kind) return false;
    m_entries.push_back(Entry{kind, destroyRank, std::move(page)});
    ++m_nMade;
    return true;
}

// The pointer outlives the lock taken here. It stays good on the GUI thread, the one that changes
// the list; a worker has to use Visit.
CAppPageDlg *CAppPageList::Get(int kind) const {
    QV_LockGuard guard(m_lock);
    for (const Entry &entry : m_entries)
        if (entry.kind == kind) return entry.page.get();
    return nullptr;
}

// A snapshot, so the caller walks the pages with the lock free. The pointers are not owned.
std::vector<CAppPageDlg *> CAppPageList::All() const {
    QV_LockGuard guard(m_lock);
    std::vector<CAppPageDlg *> pages;
    pages.reserve(m_entries.size());
    for (const Entry &entry : m_entries) pages.push_back(entry.page.get());
    return pages;
}

void CAppPageList::DestroyAll() {
    std::vector<Entry> gone;
    {
        // Unlisted first: no worker reaches a page while it goes.
        QV_LockGuard guard(m_lock);
        gone.swap(m_entries);
        m_nMade = 0;
    }
    // Leaves before the thread check, so the destructor's call after an explicit DestroyAll has
    // nothing to do or report.
    if (gone.empty()) return;
    UI_CHECK_GUI_THREAD();
    // Stable, so pages given equal ranks go in the order they were made.
    std::stable_sort(gone.begin(), gone.end(),
                     [](const Entry &a, const Entry &b) { return a.destroyRank < b.destroyRank; });
    for (Entry &entry : gone) {
        // The window goes while the page object is still whole, so its overrides still run. Each
        // page is then deleted before the next is touched, which keeps the rank order for objects
        // as well as windows.
        if (entry.page->IsWindow()) entry.page->DestroyWindow();
        entry.page.reset();
    }
}
