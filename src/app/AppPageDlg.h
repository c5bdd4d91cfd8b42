#pragma once
// The page contract. A page of the main window (and a panel of the scene setup page) is a child
// dialog made from its row of a table and reached through CAppPageDlg: the application calls the
// contract's entry points, which check that they run on the GUI thread. A page reaches the
// application through its narrow CAppPageContext (the configuration, the connection, the write
// right, a refresh, posts to other pages, the other pages as their classes), plus the sends and
// queries the application offers as member functions; it never reads the application's members.
//
// Adding a page: one file with the page class (it derives from CAppPageDlg, names its kind in
// kKind and overrides the Do... functions it needs) and one row in the page table
// (AppPageTable.cpp). The pages are owned by one CAppPageList; typed views (CAppPageView) read
// them from it, so nothing keeps a pointer to a page that is gone.

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "runtime/QVMutex.h"
#include "ui/Ui.h"

struct _qv_config;
class CKelvaraApp;
class CKelvaraDlg;
class CAppPageDlg;
class CAppPageList;

// Title control of the pages that show only their title.
inline constexpr UINT IDC_PAGE_TEXT = 1900;

// ---- the page's way to the application ----

class CAppPageContext {
public:
    CAppPageContext(CKelvaraApp *app, const CAppPageList *pages) : m_pApp(app), m_pPages(pages) {}
    CAppPageContext(const CAppPageContext &) = delete;
    CAppPageContext &operator=(const CAppPageContext &) = delete;

    // The application, for its sends and the server's offer (member functions only).
    CKelvaraApp *App() const { return m_pApp; }
    // The configuration record: read it on every use, never keep it (a load replaces it).
    _qv_config *GetConfig() const;
    // Connected and admitted (the pages test this before any server action).
    bool IsConnected() const;
    // The user may change the configuration.
    bool CanWriteConfiguration() const;
    // Reloads the configuration from the server.
    bool RefreshConfiguration() const;
    // Any thread: posts a command to the page of a kind through the main window, so that the command
    // runs on the GUI thread and a page that is gone receives nothing. False when it was not posted.
    bool PostToPage(int kind, UINT command) const;
    // The page of a kind, or as its class (null when absent); GUI thread.
    CAppPageDlg *Page(int kind) const;
    template <class T>
    T *Page() const;
    // The main window (the pages' Next buttons), null while it does not exist.
    CKelvaraDlg *GetMainDlg() const;

private:
    CKelvaraApp *m_pApp;
    const CAppPageList *m_pPages;
};

// ---- the contract ----

class CAppPageDlg : public CDialog {
public:
    CAppPageDlg(UINT templateId, CAppPageContext *context, CWnd *parent = nullptr);
    ~CAppPageDlg() override = default;

    // The application's calls on every page. GUI thread only: off it each logs an ERROR line naming
    // itself (and aborts in debug builds) and does nothing, answering false.
    void LockPage();
    void ReleasePage();
    // The controls from the configuration record; false when the page found the record unusable.
    bool LoadPage(bool showMessages);
    // The record from the controls.
    void StorePage();
    // The page's own checks before a send.
    bool ValidatePage();
    // True when the page may be left now (a page may ask the user).
    bool CanLeavePage();
    // Back to an empty record (after a disconnection or before a reload).
    void ResetPage();
    // What the server offers arrived (command ID_SERVER_INFO_RECEIVED, posted to every page).
    void ServerInfoReceived();

    bool IsLocked() const { return m_bLocked.load(); }
    CAppPageContext *GetContext() const { return m_pContext; }

protected:
    virtual void DoLockPage() { m_bLocked = true; }
    virtual void DoReleasePage() { m_bLocked = false; }
    virtual bool DoLoadPage(bool showMessages) {
        (void)showMessages;
        return true;
    }
    virtual void DoStorePage() {}
    virtual bool DoValidatePage() { return true; }
    virtual bool DoCanLeavePage() { return true; }
    virtual void DoResetPage() {}
    virtual void DoServerInfoReceived() {}
    // Enter and Esc do not close a page.
    void OnOK() override {}
    void OnCancel() override {}

    CAppPageContext *m_pContext;
    CKelvaraApp *m_pApp;  // the application's sends
    std::atomic<bool> m_bLocked{true};
};

// The usual make of a page class: constructed with the context (null when memory runs out).
template <class Page>
CAppPageDlg *qv_make_page(CAppPageContext *context) {
    return new (std::nothrow) Page(context);
}

// ---- the page table ----

struct CAppPageRow {
    int kind;                // the page flag index (CKelvaraApp::bShowDlg)
    UINT dialogId;           // its dialog, created as a child of the main window's tab control
    const char *tabCaption;  // catalogue code of its tab text
    CAppPageDlg *(*make)(CAppPageContext *context);
    bool (*shownWhen)(const CAppPageContext &context);  // its page flag
    // The box when the page cannot be made: a common message, followed ("%s%s") by the catalogue
    // text of failureAdvice when there is one.
    int failureMessage = 70;
    const char *failureAdvice = nullptr;
};

// A page whose flag is always set.
bool qv_page_always(const CAppPageContext &context);
// The rows in creation (and tab) order.
std::span<const CAppPageRow> qv_app_page_table();
// The row of a kind, or null.
const CAppPageRow *qv_app_page_row(int kind);
// The text of the box shown when the row's page cannot be made.
CString qv_app_page_failure_text(const CAppPageRow &row);

// ---- the owned list and its typed views ----

// The pages (or panels), owned, in the order they were made. Changed on the GUI thread only; a worker
// thread reaches a page only through Visit, under the list's lock, so a page is never freed under it.
class CAppPageList {
public:
    CAppPageList() = default;
    ~CAppPageList();
    CAppPageList(const CAppPageList &) = delete;
    CAppPageList &operator=(const CAppPageList &) = delete;

    // Takes the page (a made window); false, keeping nothing, when the kind is there already.
    // Pages are destroyed by ascending rank; by default the last made goes first.
    bool Add(int kind, std::unique_ptr<CAppPageDlg> page) QV_EXCLUDES(m_lock);
    bool Add(int kind, std::unique_ptr<CAppPageDlg> page, int destroyRank) QV_EXCLUDES(m_lock);
    CAppPageDlg *Get(int kind) const QV_EXCLUDES(m_lock);
    template <class T>
    T *Get() const {
        return dynamic_cast<T *>(Get(T::kKind));
    }
    // Every page in the order made.
    std::vector<CAppPageDlg *> All() const QV_EXCLUDES(m_lock);
    // Any thread: calls visit with the page of the class while the list holds it; false without one.
    template <class T, class Visitor>
    bool Visit(Visitor visit) const QV_EXCLUDES(m_lock) {
        QV_LockGuard guard(m_lock);
        for (const Entry &entry : m_entries) {
            if (entry.kind != T::kKind) continue;
            T *page = dynamic_cast<T *>(entry.page.get());
            if (page == nullptr) return false;
            visit(page);
            return true;
        }
        return false;
    }
    // Unlists every page, then destroys their windows and deletes them by rank (GUI thread).
    void DestroyAll() QV_EXCLUDES(m_lock);

private:
    struct Entry {
        int kind;
        int destroyRank;
        std::unique_ptr<CAppPageDlg> page;
    };
    mutable QV_Lock m_lock;
    std::vector<Entry> m_entries QV_GUARDED_BY(m_lock);
    int m_nMade QV_GUARDED_BY(m_lock) = 0;
};

// A typed view of the page of a class: reads the list on every use (null while there is none).
template <class T>
class CAppPageView {
public:
    explicit CAppPageView(const CAppPageList *list) : m_pList(list) {}
    CAppPageView(const CAppPageView &) = delete;
    CAppPageView &operator=(const CAppPageView &) = delete;
    T *get() const { return m_pList->Get<T>(); }
    operator T *() const { return get(); }
    T *operator->() const { return get(); }

private:
    const CAppPageList *m_pList;
};

template <class T>
T *CAppPageContext::Page() const {
    return dynamic_cast<T *>(Page(T::kKind));
}
