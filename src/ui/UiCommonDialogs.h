#pragma once
// File and colour dialogs, and the hooks through which every modal window of the
// layer (dialogs, message boxes, file and colour dialogs, popup menus) can be
// answered by a script, so that tests never wait for a person.

#include <functional>

#include "ui/UiWnd.h"

// Open or save dialog. The filter is written as on the Windows platform:
// "AVI Files (*.avi)|*.avi|All Files (*.*)|*.*||". The default extension is added
// to a typed name without one; with OFN_FILEMUSTEXIST the file must exist; with
// OFN_OVERWRITEPROMPT an existing file is only taken after a Yes to the question.
class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const char *defaultExtension = nullptr, const char *fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char *filter = nullptr,
                CWnd *parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual INT_PTR DoModal();
    CString GetPathName() const { return path_; }
    CString GetFileName() const;
    CString GetFileExt() const;
    BOOL IsOpenDialog() const { return open_; }
    DWORD GetFlags() const { return flags_; }
    const CString &GetFilter() const { return filter_; }
    const CString &GetDefaultExtension() const { return defExt_; }
    const CString &GetInitialName() const { return initialName_; }
    // A hook's choice.
    void SetPathName(const char *path) { path_ = path; }

private:
    INT_PTR settle(CString chosen);
    BOOL open_;
    CString defExt_;
    CString initialName_;
    DWORD flags_;
    CString filter_;
    CWnd *parent_;
    CString path_;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd *parent = nullptr);
    virtual ~CColorDialog() = default;
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return color_; }
    void SetColor(COLORREF color) { color_ = color & 0xFFFFFF; }  // for hooks
    COLORREF GetInitialColor() const { return initial_; }

private:
    COLORREF initial_;
    COLORREF color_;
    CWnd *parent_;
};

// What a message box shows.
struct UiMessageBoxCall {
    CString text;
    CString caption;
    UINT type;
    bool fromWorkerThread;
};

// Each setter installs a hook (null removes it) and answers the one before.
// Message box: answers IDOK, IDCANCEL, IDYES ...; may be called on worker threads.
using UiMessageBoxHook = std::function<int(const UiMessageBoxCall &call)>;
UiMessageBoxHook UiSetMessageBoxHook(UiMessageBoxHook hook);
// Dialog: called once the dialog is initialised and shown; it may set controls and
// send commands (IDOK runs OnOK with its checks). DoModal answers the result of
// EndDialog, or IDCANCEL when the hook did not end the dialog.
using UiDialogHook = std::function<void(CDialog &dialog)>;
UiDialogHook UiSetDialogHook(UiDialogHook hook);
// File dialog: sets the path (SetPathName) and answers IDOK, or answers IDCANCEL.
using UiFileDialogHook = std::function<INT_PTR(CFileDialog &dialog)>;
UiFileDialogHook UiSetFileDialogHook(UiFileDialogHook hook);
using UiColorDialogHook = std::function<INT_PTR(CColorDialog &dialog)>;
UiColorDialogHook UiSetColorDialogHook(UiColorDialogHook hook);
// Popup menu: answers the chosen command, 0 for none.
using UiPopupMenuHook = std::function<UINT(const CMenu &menu, UINT flags, int x, int y)>;
UiPopupMenuHook UiSetPopupMenuHook(UiPopupMenuHook hook);
