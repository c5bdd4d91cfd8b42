#pragma once
// The application object and its loop, the command line, accelerators, the MFC-style
// profile over the core profile store, the recent-file list, ticks, blocking waits on
// the GUI thread, manual-reset events, and files handed to the desktop.

#include <functional>
#include <memory>
#include <vector>

#include "ui/UiWnd.h"

// Command-line tokens: "/x" and "-x" are flags (given without the marker), other
// tokens are values.
class CCommandLineInfo {
public:
    virtual ~CCommandLineInfo() = default;
    virtual void ParseParam(const char *param, BOOL flag, BOOL last);
};

// Five (or n) most recent files, most recent first, kept in the application's profile
// section "Recent File List" as "File1".. and written at every change.
class CRecentFileList {
public:
    CRecentFileList(UINT start, const char *section, const char *entryFormat, int size);
    int GetSize() const { return size_; }
    // Entry i, empty when unused; an index outside the list gives an empty text.
    CString operator[](int index) const;
    // Moves an existing path (exact match) or adds it at the front.
    void Add(const char *path);
    void Remove(int index);
    void ReadList();
    void WriteList() const;

private:
    UINT start_;
    CString section_;
    CString format_;
    int size_;
    std::vector<CString> names_;
};

struct UiAccelTable {
    std::vector<ACCEL> entries;
};
typedef const UiAccelTable *HACCEL;
// Sends the command of a matching key message to the window; TRUE when it matched.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG *msg);
inline constexpr int MSGF_DIALOGBOX = 0;

class CWinApp : public CCmdTarget {
public:
    // The one application object (constructed before main); the name is the
    // profile's application key and the message boxes' caption ("QVConfig" when null).
    explicit CWinApp(const char *appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Idle work after the message queue ran empty (count from 0 in one idle period).
    virtual BOOL OnIdle(LONG count);
    // Key messages first pass here (accelerators); TRUE swallows the message.
    virtual BOOL ProcessMessageFilter(int code, MSG *msg);
    void ParseCommandLine(CCommandLineInfo &info);

    void SetRegistryKey(const char *key);
    void LoadStdProfileSettings(UINT maxRecent = 4);
    // Section values under "Software\<key>\<application name>\<section>".
    UINT GetProfileInt(const char *section, const char *entry, int defaultValue);
    BOOL WriteProfileInt(const char *section, const char *entry, int value);
    CString GetProfileString(const char *section, const char *entry, const char *defaultValue = nullptr);
    BOOL WriteProfileString(const char *section, const char *entry, const char *value);
    virtual void AddToRecentFileList(const char *path);
    // "Software\<key>\<application name>" (at most 79 characters).
    CString GetProfileRoot() const;

    HICON LoadIcon(UINT id) const { return UiLoadIcon(id); }
    HCURSOR LoadStandardCursor(UINT id) const { return UiLoadCursor(id); }
    HCURSOR LoadCursor(UINT id) const { return UiLoadCursor(id); }

    CWnd *m_pMainWnd = nullptr;
    const char *m_pszAppName;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    CString m_registryKey;

    // Process arguments as given to AfxWinMain (for ParseCommandLine).
    void setArguments(int argc, char **argv);

private:
    std::vector<CString> args_;
};

CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
// Makes the toolkit's application (once), runs InitInstance, then ExitInstance;
// answers the exit code. The only message loop is that of the modal dialog that
// InitInstance runs.
int AfxWinMain(int argc, char **argv);
// Makes the toolkit's application when none exists (for tools and benchmarks);
// QT_QPA_PLATFORM decides the platform. Answers whether one exists.
bool UiEnsureApplication(int argc = 0, char **argv = nullptr);
bool UiIsGuiThread();
// Entry points of windows (handlers, pages) call this: off the GUI thread it logs an ERROR line
// naming the function and, in debug builds, aborts. Answers whether the caller is on the GUI thread.
bool UiCheckGuiThread(const char *function);
#define UI_CHECK_GUI_THREAD() UiCheckGuiThread(__func__)
// True on a platform where nobody can answer a window (offscreen, minimal): a modal
// dialog or box without a test hook then answers at once (Cancel, or OK for a
// lone OK button) and logs a warning instead of waiting.
bool UiIsUnattended();

// Runs the idle work now: WM_KICKIDLE to the running modal dialog, then the
// application's OnIdle. The loop does this by itself when it runs dry.
void UiKickIdle();

// Milliseconds of a monotonic clock (wraps like the platform's tick count);
// tests may put their own clock in (null restores the real one).
DWORD GetTickCount();
void UiSetTickSource(DWORD (*source)());
// The cursor's screen position for GetCursorPos (a source may answer FALSE: no position); tests may
// put their own in, null restores the real one.
void UiSetCursorSource(BOOL (*source)(POINT *point));
void Sleep(DWORD milliseconds);

// GUI thread: waits while keepWaiting() holds, at most timeout ms, checking every
// step ms. Windows stay painted; user input and posted messages wait until the
// end (then run in their order); message boxes that worker threads ask for are
// shown. Answers true when keepWaiting() stopped holding.
bool UiWaitWhile(const std::function<bool()> &keepWaiting, DWORD timeout, DWORD step = 100);

// Hands an existing file to the desktop, which opens it with its default program for
// that kind of file. The path goes over as a file location, never through a shell or
// a command line, so no text in it can become a command. GUI thread. Answers 0 when
// the desktop took it, UI_OPEN_NOT_FOUND when no file is at the path, UI_OPEN_NO_HANDLER
// when nothing took it (also off the GUI thread, and on an unattended platform, where
// nothing is started and a warning is logged).
inline constexpr int UI_OPEN_NOT_FOUND = 2;
inline constexpr int UI_OPEN_NO_HANDLER = 31;
int UiOpenFile(const char *path);
// A hook takes the place of the desktop (it gets the absolute path of an existing file
// and answers as UiOpenFile does); null restores the desktop. Answers the one before.
using UiOpenFileHook = std::function<int(const CString &path)>;
UiOpenFileHook UiSetOpenFileHook(UiOpenFileHook hook);

// 0x8000 set while VK_SHIFT, VK_CONTROL or VK_MENU is down (during a key message, as it came).
short GetKeyState(int vk);

// Work area of the primary screen (screen coordinates) and screen metrics.
void UiGetWorkArea(RECT *area);
int GetSystemMetrics(int index);
COLORREF GetSysColor(int index);

// Manual-reset or auto-reset event for any thread.
struct UiEventState;
class CEvent {
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = TRUE);
    ~CEvent();
    CEvent(const CEvent &) = delete;
    CEvent &operator=(const CEvent &) = delete;
    BOOL SetEvent();
    BOOL ResetEvent();
    BOOL IsSignaled() const;
    // Waits until signalled or the time-out (INFINITE waits without limit).
    BOOL Lock(DWORD timeout = INFINITE);
    UiEventState *state() const { return s_.get(); }

private:
    std::unique_ptr<UiEventState> s_;
};
// Waits for any (or all) of the events: WAIT_OBJECT_0 + index of the first
// signalled one, WAIT_TIMEOUT, or WAIT_FAILED for bad arguments.
DWORD WaitForMultipleObjects(DWORD count, CEvent *const *events, BOOL waitAll, DWORD timeout);
