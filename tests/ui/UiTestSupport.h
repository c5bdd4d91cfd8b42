#pragma once
// Shared pieces of the window layer's tests: a dialog that writes down the
// notifications it receives, and the layout table of a dialog with one control of
// each kind.

#include <string>
#include <vector>

#include "ui/Ui.h"
#include "ui/UiTest.h"

// Program path (for the screenshot child) and the child's own entry point.
extern std::string g_uiTestProgram;
int uiTestScreenshotChild(const char *pngPath);

enum : UINT {
    IDC_T_LABEL = 1001,
    IDC_T_NAME = 1002,
    IDC_T_COUNT = 1003,
    IDC_T_RATIO = 1004,
    IDC_T_ENABLE = 1005,
    IDC_T_RADIO1 = 1006,
    IDC_T_RADIO2 = 1007,
    IDC_T_RADIO3 = 1008,
    IDC_T_COMBO = 1009,
    IDC_T_COMBOEDIT = 1010,
    IDC_T_LIST = 1011,
    IDC_T_TIME = 1012,
    IDC_T_SLIDER = 1013,
    IDC_T_GROUP = 1014,
    IDC_T_INGROUP = 1015,
    IDC_T_REPORT = 1016,
    IDC_T_TREE = 1017,
    IDC_T_TABS = 1018,
    IDC_T_HSCROLL = 1019,
    IDC_T_SPIN = 1020,
    IDC_T_PROGRESS = 1021,
    IDC_T_PASSWORD = 1022,
    IDC_T_PICTURE = 1023,
    IDC_T_MULTI = 1024,
    IDC_T_APPLY = 1025,
    IDD_T_SAMPLE = 9001,
};

// A dialog with one control of each kind (also the screenshot's subject).
const UiDialogTemplate *uiTestSampleTemplate();

// One notification as the dialog received it.
struct UiNote {
    UINT message;  // WM_COMMAND or WM_NOTIFY
    UINT id;
    UINT code;
    bool operator==(const UiNote &o) const { return message == o.message && id == o.id && code == o.code; }
};

// A dialog that writes down every WM_COMMAND and WM_NOTIFY it receives before
// handling them as usual.
class UiNoteDialog : public CDialog {
public:
    explicit UiNoteDialog(const UiDialogTemplate *tpl = uiTestSampleTemplate(), CWnd *parent = nullptr)
        : CDialog(tpl, parent) {}
    std::vector<UiNote> notes;
    std::vector<UINT> codes(UINT id) const {
        std::vector<UINT> out;
        for (const UiNote &n : notes) {
            if (n.id == id) out.push_back(n.code);
        }
        return out;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        notes.push_back({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
        return CDialog::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) override {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        notes.push_back({WM_NOTIFY, static_cast<UINT>(header->idFrom), header->code});
        return CDialog::OnNotify(wParam, lParam, result);
    }
};
