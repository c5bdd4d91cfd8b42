// The sample dialog's layout table.
#include "UiTestSupport.h"

namespace {

// Describes one sample dialog as constant data: each entry places a control in a grid, the table
// is wrapped into a template, and a function hands out its address, which UiNoteDialog takes as
// its default layout. Row and column count from zero, and an entry with a parent counts within
// that parent: IDC_T_INGROUP at row 0, column 0 sits inside IDC_T_GROUP, itself at row 5, column
// 2. The captions with id 0xFFFF share that id, so it cannot tell them apart. Designated
// initializers must keep the member order of UiDlgItem.
const UiDlgItem kSampleItems[] = {
    {.id = IDC_T_LABEL, .kind = UI_STATIC, .code = "KTRGU0110", .row = 0, .col = 0},
    {.id = IDC_T_NAME, .kind = UI_EDIT, .row = 0, .col = 1, .colSpan = 2, .style = UI_STRETCH_COL},
    {.id = 0xFFFF, .kind = UI_STATIC, .text = "Nombre", .row = 1, .col = 0},
    {.id = IDC_T_COUNT, .kind = UI_EDIT, .row = 1, .col = 1, .style = ES_NUMBER},
    {.id = IDC_T_SPIN, .kind = UI_SPIN, .row = 1, .col = 2, .buddy = IDC_T_COUNT},
    {.id = 0xFFFF, .kind = UI_STATIC, .text = "Rapport", .row = 2, .col = 0},
    {.id = IDC_T_RATIO, .kind = UI_EDIT, .row = 2, .col = 1},
    {.id = IDC_T_PASSWORD, .kind = UI_EDIT, .row = 2, .col = 2, .style = ES_PASSWORD},
    {.id = IDC_T_ENABLE, .kind = UI_CHECK, .text = "Activer", .row = 3, .col = 0},
    {.id = IDC_T_RADIO1, .kind = UI_RADIO, .text = "Un", .row = 3, .col = 1, .style = WS_GROUP},
    {.id = IDC_T_RADIO2, .kind = UI_RADIO, .text = "Deux", .row = 3, .col = 2},
    {.id = IDC_T_RADIO3, .kind = UI_RADIO, .text = "Trois", .row = 3, .col = 3},
    {.id = IDC_T_COMBO, .kind = UI_COMBO, .row = 4, .col = 0, .style = CBS_SORT},
    {.id = IDC_T_COMBOEDIT, .kind = UI_COMBO_EDIT, .row = 4, .col = 1},
    {.id = IDC_T_TIME, .kind = UI_DATETIME, .row = 4, .col = 2, .style = DTS_TIMEFORMAT},
    {.id = IDC_T_LIST, .kind = UI_LISTBOX, .row = 5, .col = 0, .cy = 60},
    {.id = IDC_T_MULTI, .kind = UI_LISTBOX_MULTI, .row = 5, .col = 1, .cy = 60},
    {.id = IDC_T_GROUP, .kind = UI_GROUP, .code = "KTRGU0059", .row = 5, .col = 2, .colSpan = 2},
    {.id = IDC_T_INGROUP, .kind = UI_STATIC, .text = "Dans le groupe", .row = 0, .col = 0, .parent = IDC_T_GROUP},
    {.id = IDC_T_SLIDER, .kind = UI_SLIDER, .row = 1, .col = 0, .parent = IDC_T_GROUP},
    {.id = IDC_T_REPORT, .kind = UI_LISTCTRL, .row = 6, .col = 0, .colSpan = 2, .style = LVS_SINGLESEL, .cy = 90},
    {.id = IDC_T_TREE, .kind = UI_TREE, .row = 6, .col = 2, .colSpan = 2, .cy = 90},
    {.id = IDC_T_TABS, .kind = UI_TAB, .row = 7, .col = 0, .colSpan = 2, .cy = 60},
    {.id = IDC_T_PICTURE, .kind = UI_PICTURE, .row = 7, .col = 2, .cx = 64, .cy = 48},
    {.id = IDC_T_PROGRESS, .kind = UI_PROGRESS, .row = 7, .col = 3},
    {.id = IDC_T_HSCROLL, .kind = UI_HSCROLLBAR, .row = 8, .col = 0, .colSpan = 4},
    {.id = IDC_T_APPLY, .kind = UI_BUTTON, .text = "Appliquer", .row = 9, .col = 1},
    {.id = IDOK, .kind = UI_DEFBUTTON, .text = "OK", .row = 9, .col = 2},
    {.id = IDCANCEL, .kind = UI_BUTTON, .text = "Annuler", .row = 9, .col = 3},
};

// Must stay below kSampleItems, which it takes as its rows; both have static storage, so the rows
// last as long as the template.
const UiDialogTemplate kSample = UiTemplate(IDD_T_SAMPLE, "Essai", kSampleItems);

}  // namespace

// Every call returns the same address; the caller must not delete it.
const UiDialogTemplate *uiTestSampleTemplate() { return &kSample; }
