// The application object, the command line, accelerators, the profile and the
// recent-file list over the core profile store, ticks, screen metrics, events, files
// handed to the desktop.
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVProfile.h"
#include "ui/UiInternal.h"

namespace {

// Keeps the one application object and the services that hang on it: arguments, profile access,
// recent files, accelerators, ticks, screen values, desktop file opening and events. The object
// must exist before AfxWinMain runs, which sets up the toolkit, stores the arguments, then calls
// InitInstance and, on success, the message loop. Profile calls build their key with
// GetProfileRoot, and the recent-file list reaches the same store through AfxGetApp, so it neither
// loads nor saves without a registered application. Events share one mutex and one condition, and
// WaitForMultipleObjects does the waiting for Lock as well.
CWinApp *s_app = nullptr;
std::atomic<DWORD (*)()> s_tickSource{nullptr};

// Allocated on first use and never freed, so the slot outlives static objects that may still use
// it while the process ends.
UiHookSlot<UiOpenFileHook> &openHook() {
    static auto *slot = new UiHookSlot<UiOpenFileHook>;
    return *slot;
}

}  // namespace

// The base class drops each token; a derived class overrides this to receive what ParseCommandLine
// passes on.
void CCommandLineInfo::ParseParam(const char *param, BOOL flag, BOOL last) { (void)param, (void)flag, (void)last; }

// The first object constructed stays the registered one; a later one only causes a message. The
// name is kept as a pointer, so its text must live as long as the object.
CWinApp::CWinApp(const char *appName) : m_pszAppName(appName ? appName : "QVConfig") {
    if (s_app)
        std::fprintf(stderr, "a second application object is ignored\n");
    else
        s_app = this;
}

CWinApp::~CWinApp() {
    // An ignored second object must not unregister the first when it is destroyed.
    if (s_app == this) s_app = nullptr;
}

CWinApp *AfxGetApp() { return s_app; }

CWnd *AfxGetMainWnd() { return s_app ? s_app->m_pMainWnd : nullptr; }

BOOL CWinApp::OnIdle(LONG count) {
    (void)count;
    return FALSE;
}

BOOL CWinApp::ProcessMessageFilter(int code, MSG *msg) {
    (void)code, (void)msg;
    return FALSE;
}

void CWinApp::setArguments(int argc, char **argv) {
    args_.clear();
    // A null argv leaves the list empty, and a null element becomes an empty text so that later
    // arguments keep their index.
    for (int i = 0; i < argc && argv; ++i) args_.emplace_back(argv[i] ? argv[i] : "");
}

void CWinApp::ParseCommandLine(CCommandLineInfo &info) {
    // Index 0 is the program name and is skipped. For "app /x clip" the calls are ParseParam("x",
    // TRUE, FALSE) and then ParseParam("clip", FALSE, TRUE).
    for (size_t i = 1; i < args_.size(); ++i) {
        const CString &token = args_[i];
        bool flag = token.GetLength() > 0 && (token[0] == '/' || token[0] == '-');
        CString text = flag ? token.Mid(1) : token;
        info.ParseParam(text, flag ? TRUE : FALSE, i + 1 == args_.size() ? TRUE : FALSE);
    }
}

void CWinApp::SetRegistryKey(const char *key) { m_registryKey = key; }

CString CWinApp::GetProfileRoot() const {
    CString root = "Software";
    // Without a registry key its level is left out: "Software\QVConfig" rather than
    // "Software\<key>\QVConfig".
    if (!m_registryKey.IsEmpty()) root += "\\" + m_registryKey;
    root += "\\";
    root += m_pszAppName;
    // The cut is made at the end, so the application name loses characters before the registry key
    // does.
    if (root.GetLength() > QV_PROFILE_ROOT_MAX) root.Truncate(QV_PROFILE_ROOT_MAX);
    return root;
}

UINT CWinApp::GetProfileInt(const char *section, const char *entry, int defaultValue) {
    uint32_t value = 0;
    // A nonzero status, whatever its cause, gives the default. A value of -1 written by
    // WriteProfileInt is stored as 0xFFFFFFFF and comes back as that UINT; a cast to int makes it
    // -1 again.
    if (qv_profile_get_dword_at(GetProfileRoot(), section, entry, &value) == 0) return value;
    return static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(const char *section, const char *entry, int value) {
    return qv_profile_write_dword_at(GetProfileRoot(), section, entry, static_cast<uint32_t>(value)) == 0;
}

CString CWinApp::GetProfileString(const char *section, const char *entry, const char *defaultValue) {
    CString root = GetProfileRoot();
    uint32_t size = 0;
    // The first call passes no buffer and only learns the size; the second fetches the text. A
    // failed call or a size of 0 gives the default.
    if (qv_profile_get_string_at(root, section, entry, QV_PROFILE_TYPE_STRING_DEFAULT, nullptr, &size) != 0 || size == 0)
        return CString(defaultValue);
    // One zeroed byte beyond the reported size keeps the text terminated when exactly that many
    // bytes are filled.
    std::vector<char> buffer(size + 1, '\0');
    uint32_t have = static_cast<uint32_t>(buffer.size());
    if (qv_profile_get_string_at(root, section, entry, QV_PROFILE_TYPE_STRING_DEFAULT, buffer.data(), &have) != 0)
        return CString(defaultValue);
    return CString(buffer.data());
}

BOOL CWinApp::WriteProfileString(const char *section, const char *entry, const char *value) {
    if (!entry) return FALSE;
    CString root = GetProfileRoot();
    // A null value deletes the entry instead of storing an empty text; WriteList relies on this to
    // clear unused slots.
    if (!value) return qv_profile_delete_value_at(root, section, entry) == 0;
    return qv_profile_write_string_at(root, section, entry, QV_REG_SZ, value) == 0;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
    // Zero turns the feature off: without a list object AddToRecentFileList does nothing.
    if (maxRecent == 0) {
        m_pRecentFileList.reset();
        return;
    }
    m_pRecentFileList = std::make_unique<CRecentFileList>(0, "Recent File List", "File%d", static_cast<int>(maxRecent));
    m_pRecentFileList->ReadList();
}

void CWinApp::AddToRecentFileList(const char *path) {
    if (m_pRecentFileList && path && *path) m_pRecentFileList->Add(path);
}

// A negative size counts as 0. The names are sized from size_, which therefore has to stay
// declared before names_ in the class. From here on names_ holds exactly size_ entries, and the
// index checks depend on that.
CRecentFileList::CRecentFileList(UINT start, const char *section, const char *entryFormat, int size)
    : start_(start), section_(section), format_(entryFormat), size_(size > 0 ? size : 0),
      names_(static_cast<size_t>(size_)) {}

CString CRecentFileList::operator[](int index) const {
    return (index >= 0 && index < size_) ? names_[static_cast<size_t>(index)] : CString();
}

void CRecentFileList::Add(const char *path) {
    CString p(path);
    if (p.IsEmpty() || size_ == 0) return;
    auto it = std::find(names_.begin(), names_.end(), p);
    // The old position goes first, so a path is never listed twice. With a, b, c, d in a list of
    // 4, adding c gives c, a, b, d, and adding e instead gives e, a, b, c: the resize drops the
    // oldest.
    if (it != names_.end()) names_.erase(it);
    names_.insert(names_.begin(), p);
    names_.resize(static_cast<size_t>(size_));
    WriteList();
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= size_) return;
    names_.erase(names_.begin() + index);
    // Refills the list to size_ with an empty entry at the end, after the later names have moved
    // up.
    names_.resize(static_cast<size_t>(size_));
    WriteList();
}

void CRecentFileList::ReadList() {
    CWinApp *app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < size_; ++i) {
        CString entry;
        // Slots count from 0 but stored entries from 1, so "File%d" makes slot 0 "File1". The
        // format must take exactly one int.
        entry.Format(format_, i + 1);
        names_[static_cast<size_t>(i)] = app->GetProfileString(section_, entry, "");
    }
}

void CRecentFileList::WriteList() const {
    CWinApp *app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < size_; ++i) {
        CString entry;
        entry.Format(format_, i + 1);
        const CString &name = names_[static_cast<size_t>(i)];
        // Deleting the entry of an empty slot keeps a removed file from coming back at the next
        // ReadList: after one of three names is removed, "File3" is deleted.
        if (name.IsEmpty())
            app->WriteProfileString(section_, entry, nullptr);
        else
            app->WriteProfileString(section_, entry, name);
    }
    (void)start_;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG *msg) {
    if (!table || !msg || msg->message != WM_KEYDOWN || !hwnd) return 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const ACCEL &a : table->entries) {
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
        // Modifiers must match exactly in both directions: an entry for Ctrl+S does not fire on
        // Ctrl+Shift+S. Entries are tried in table order and the first match wins.
        if (((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FALT) != 0) != alt)
            continue;
        // The 1 in the high word marks the command as coming from an accelerator, as on Windows.
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

int AfxWinMain(int argc, char **argv) {
    // Must come before InitInstance, which may create windows and needs the toolkit's application
    // for them.
    UiEnsureApplication(argc, argv);
    CWinApp *app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "no application object\n");
        return 1;
    }
    app->setArguments(argc, argv);
    // FALSE from InitInstance skips the loop. Either way ExitInstance supplies the exit code; the
    // result of exec is dropped.
    if (!app->InitInstance()) return app->ExitInstance();
    QApplication::exec();
    return app->ExitInstance();
}

DWORD GetTickCount() {
    // An installed source replaces the clock entirely, without the offset added below.
    if (DWORD (*source)() = s_tickSource.load()) return source();
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // The clock starts at the first call that reaches it, so that call answers about 10000. The
    // cast to DWORD wraps after 2^32 ms, roughly 49.7 days; compare ticks by unsigned subtraction.
    return static_cast<DWORD>(static_cast<uint64_t>(ms) + 10000u);
}

void UiSetTickSource(DWORD (*source)()) { s_tickSource.store(source); }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

UiOpenFileHook UiSetOpenFileHook(UiOpenFileHook hook) {
    return openHook().exchange(std::move(hook));
}

int UiOpenFile(const char *path) {
    if (!path || !*path) return UI_OPEN_NOT_FOUND;
    QFileInfo info(uiQ(path));
    if (!info.isFile()) return UI_OPEN_NOT_FOUND;
    QString absolute = info.absoluteFilePath();
    // The hook is asked after the file check but before the thread and platform checks, so it sees
    // only existing files and also runs for callers on other threads or unattended platforms.
    UiOpenFileHook hook = openHook().get();
    if (hook) return hook(CString(absolute.toUtf8().constData()));
    if (!UiIsGuiThread()) {
        QV_LOG_AT(QV_LOG_WARNING, "file not opened off the GUI thread: %s", path);
        return UI_OPEN_NO_HANDLER;
    }
    if (UiIsUnattended()) {
        QV_LOG_AT(QV_LOG_WARNING, "file not opened on an unattended platform: %s", path);
        return UI_OPEN_NO_HANDLER;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute)) ? 0 : UI_OPEN_NO_HANDLER;
}

void UiGetWorkArea(RECT *area) {
    if (!area) return;
    *area = RECT{0, 0, 1024, 768};
    // Qt's screen objects belong to the GUI thread; other threads keep the 1024 by 768 fallback
    // set above.
    if (!UiIsGuiThread()) return;
    if (QScreen *screen = QGuiApplication::primaryScreen()) *area = uiCRect(screen->availableGeometry());
}

int GetSystemMetrics(int index) {
    if (!UiIsGuiThread()) return 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 1024;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXICON:
    case SM_CYICON: return 32;
    default: return 0;
    }
}

COLORREF GetSysColor(int index) {
    // Off the GUI thread the palette is not touched and a fixed light grey is answered for every
    // index.
    if (!UiIsGuiThread()) return 0xC0C0C0;
    QPalette p = QApplication::palette();
    QColor c;
    switch (index) {
    case COLOR_WINDOW: c = p.color(QPalette::Base); break;
    case COLOR_WINDOWTEXT: c = p.color(QPalette::Text); break;
    case COLOR_INFOBK: c = p.color(QPalette::ToolTipBase); break;
    case COLOR_INFOTEXT: c = p.color(QPalette::ToolTipText); break;
    // An index not listed gets the button colour, not an error.
    default: c = p.color(QPalette::Button); break;
    }
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

// Events: one lock and one condition for all of them (there are few).

struct UiEventState {
    // Read and written only under the mutex of events() once the constructor has finished.
    bool signaled = false;
    // When false, a successful wait clears signaled, so one SetEvent lets one waiter through.
    bool manual = true;
};

namespace {

struct EventWorld {
    std::mutex mutex;
    std::condition_variable changed;
};

// Never freed, so events held by static objects can still be used during process exit.
EventWorld &events() {
    static EventWorld *w = new EventWorld;
    return *w;
}

}  // namespace

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset) : s_(std::make_unique<UiEventState>()) {
    s_->signaled = initiallyOwn != FALSE;
    s_->manual = manualReset != FALSE;
}

// Defined here because the unique_ptr needs the complete UiEventState to delete it, and the header
// only declares that type.
CEvent::~CEvent() = default;

BOOL CEvent::SetEvent() {
    EventWorld &w = events();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        s_->signaled = true;
    }
    // Waiters of all events sleep on the same condition, so each must wake and check its own list;
    // waking just one could pick a thread that waits for something else.
    w.changed.notify_all();
    return TRUE;
}

BOOL CEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(events().mutex);
    s_->signaled = false;
    return TRUE;
}

BOOL CEvent::IsSignaled() const {
    std::lock_guard<std::mutex> lock(events().mutex);
    return s_->signaled ? TRUE : FALSE;
}

// A wait on a list of one, so success also resets an auto-reset event.
BOOL CEvent::Lock(DWORD timeout) {
    CEvent *self = this;
    return WaitForMultipleObjects(1, &self, FALSE, timeout) == WAIT_OBJECT_0;
}

DWORD WaitForMultipleObjects(DWORD count, CEvent *const *list, BOOL waitAll, DWORD timeout) {
    if (count == 0 || !list) return WAIT_FAILED;
    for (DWORD i = 0; i < count; ++i) {
        if (!list[i]) return WAIT_FAILED;
    }
    EventWorld &w = events();
    std::unique_lock<std::mutex> lock(w.mutex);
    auto ready = [&]() -> DWORD {
        if (waitAll) {
            // Checks everything before clearing anything: if one event is missing, no auto-reset
            // event has been used up.
            for (DWORD i = 0; i < count; ++i) {
                if (!list[i]->state()->signaled) return WAIT_TIMEOUT;
            }
            for (DWORD i = 0; i < count; ++i) {
                if (!list[i]->state()->manual) list[i]->state()->signaled = false;
            }
            return WAIT_OBJECT_0;
        }
        // The lowest signalled index wins and only that event is reset. With events 1 and 2 both
        // set, the answer is WAIT_OBJECT_0 + 1 and event 2 stays set for the next wait.
        for (DWORD i = 0; i < count; ++i) {
            UiEventState *s = list[i]->state();
            if (s->signaled) {
                if (!s->manual) s->signaled = false;
                return WAIT_OBJECT_0 + i;
            }
        }
        return WAIT_TIMEOUT;
    };
    // Fixed once before the loop, so wake-ups meant for other events do not lengthen the wait. A
    // timeout of 0 still checks the events first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout == INFINITE ? 0 : timeout);
    for (;;) {
        DWORD r = ready();
        if (r != WAIT_TIMEOUT) return r;
        if (timeout == INFINITE) {
            w.changed.wait(lock);
        } else if (w.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last check under the lock, since an event may have been set just as the time ran
            // out.
            return ready();
        }
    }
}
