// Dialogs: layout tables turned into windows, modal and modeless runs, Enter and
// Esc, and the data exchange between controls and members.
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <limits>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVNumberText.h"
#include "ui/UiWidgets.h"

namespace {

// Allocated once and never freed, so code that registers a template from a static initialiser, or
// that runs late during shutdown, still finds a live mutex whatever the order of initialisation
// and destruction between files.
std::mutex &templateLock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}

// Holds bare pointers, not copies. Callers take templateLock() before touching the map.
std::unordered_map<UINT, const UiDialogTemplate *> &templates() {
    static auto *map = new std::unordered_map<UINT, const UiDialogTemplate *>;
    return *map;
}

UiHookSlot<UiDialogHook> &dialogHook() {
    static auto *slot = new UiHookSlot<UiDialogHook>;
    return *slot;
}

// A literal text wins over a catalogue code. A code the catalogue lacks is logged and gives an
// empty text, so the dialog still opens; with neither text nor code the result is empty without a
// log entry.
CString itemText(const char *text, const char *code) {
    if (text) return CString(text);
    if (code) {
        const char *found = qv_get_gui_text_by_code(qv_gui_get_lang(), code, 1);
        if (found) return CString(found);
        QV_LOG_AT(QV_LOG_WARNING, "dialog text %s is not in the catalogue", code);
    }
    return CString();
}

}  // namespace

// Only the pointer is kept, so the table must outlive every dialog built from it. Registering a
// second table under the same id replaces the first.
void UiRegisterDialogTemplate(const UiDialogTemplate *tpl) {
    if (!tpl) return;
    std::lock_guard<std::mutex> lock(templateLock());
    templates()[tpl->id] = tpl;
}

// The lock covers the lookup only; the caller uses the returned table after it is released. An
// unknown id gives null, which build() reports.
const UiDialogTemplate *UiFindDialogTemplate(UINT id) {
    std::lock_guard<std::mutex> lock(templateLock());
    auto it = templates().find(id);
    return it == templates().end() ? nullptr : it->second;
}

UiDialogHook UiSetDialogHook(UiDialogHook hook) {
    return dialogHook().exchange(std::move(hook));
}

// Creates no window. The id is looked up when DoModal() runs, so the template may be registered
// after the dialog object is constructed.
CDialog::CDialog(UINT templateId, CWnd *parent) : templateId_(templateId), parent_(parent) {}

CDialog::CDialog(const UiDialogTemplate *tpl, CWnd *parent) : tpl_(tpl), parent_(parent) {
    if (tpl) templateId_ = tpl->id;
}

// By this point the derived part of the object is gone, so messages sent while the window closes
// can reach only CDialog's own overrides. Off the GUI thread the window is not touched.
CDialog::~CDialog() {
    if (GetSafeHwnd() && UiIsGuiThread()) DestroyWindow();
}

// A table held by the object wins over the registry. build() stores the table it used in tpl_, so
// a later DoModal() on the same object takes that one again without a new lookup.
const UiDialogTemplate *CDialog::dialogTemplate() const {
    return tpl_ ? tpl_ : UiFindDialogTemplate(templateId_);
}

// Turns the table into a window in a fixed order: frame and record, controls, spin buddies,
// layout, then WM_CREATE and WM_INITDIALOG. Handlers therefore find all controls in place. Returns
// false off the GUI thread, without a template, when the object already has a window, or when a
// handler refuses or destroys the window.
bool CDialog::build(const UiDialogTemplate *tpl, CWnd *parent, bool modal) {
    if (uiOffGuiThread("CDialog")) return false;
    if (!tpl) {
        QV_LOG_AT(QV_LOG_ERROR, "no dialog template %u", templateId_);
        return false;
    }
    if (GetSafeHwnd()) {
        QV_LOG_AT(QV_LOG_ERROR, "dialog %u already has a window", tpl->id);
        return false;
    }
    UiEnsureApplication();
    tpl_ = tpl;
    modal_ = modal;
    // Reset before any handler runs, because OnInitDialog may already call EndDialog() and
    // DoModal() checks the flag afterwards. The IDCANCEL below is what a dialog returns if its
    // window goes away without an EndDialog().
    ended_ = false;
    result_ = IDCANCEL;
    UiRec *parentRec = parent ? parent->rec() : nullptr;
    QWidget *widget = nullptr;
    // Only a modeless dialog whose parent has a record becomes a panel inside that parent. Modal
    // dialogs, and modeless ones without such a parent, get a window of their own.
    bool child = !modal && parentRec;
    if (!child) {
        // The owner is tried in order: the parent's top-level window, the topmost modal dialog,
        // then the main window. Taking the modal dialog before the main window keeps a parentless
        // dialog above the one that opened it.
        QWidget *owner = parentRec && parentRec->widget ? parentRec->widget->window() : nullptr;
        if (!owner) {
            if (CDialog *top = uiTopModal()) {
                if (UiRec *t = top->rec()) owner = t->widget;
            }
        }
        if (!owner) {
            if (CWnd *main = AfxGetMainWnd()) {
                if (UiRec *m = main->rec(); m && m->widget && m->widget != nullptr) owner = m->widget->window();
            }
        }
        widget = new UiDialogWidget(owner);
    } else {
        widget = new UiPanelWidget(nullptr);
    }
    UiRec *rec = uiRegister(widget, UI_DIALOG, 0, parentRec ? parentRec->hwnd : nullptr, 0);
    // The record and this object must point at each other before any control is made or message
    // delivered, since delivery starts from the record and GetSafeHwnd() from the object.
    rec->attached = this;
    setHandle(rec->hwnd);
    setOwnsWindow(true);
    auto *outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *content = new UiPanelWidget(widget);
    outer->addWidget(content, 1);
    rec->content = content;
    uiMarkClientArea(content, rec->hwnd);
    // Absolute templates get no grid; their items carry their own positions and the size is worked
    // out after the controls exist.
    if (!tpl->absolute) {
        auto *grid = new QGridLayout(content);
        grid->setContentsMargins(9, 9, 9, 9);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(6);
        rec->grid = grid;
    }
    if (tpl->width > 0 || tpl->height > 0) content->setMinimumSize(tpl->width, tpl->height);
    widget->setWindowTitle(uiQ(itemText(tpl->caption, tpl->captionCode)));

    QButtonGroup *radios = nullptr;
    UiKind previous = UI_WINDOW;
    for (int i = 0; i < tpl->count; ++i) {
        const UiDlgItem &item = tpl->items[i];
        UiRec *area = rec;
        // A holder must stand earlier in the table than its items, because the lookup sees only
        // controls already made, and it must have a grid. Otherwise the fault is logged and the
        // item lands directly in the dialog.
        if (item.parent) {
            auto it = rec->childById.find(item.parent);
            UiRec *holder = it == rec->childById.end() ? nullptr : uiRec(it->second);
            if (!holder || !holder->grid) {
                QV_LOG_AT(QV_LOG_ERROR, "dialog %u: item %u names the holder %u, which is not before it", tpl->id,
                          item.id, item.parent);
            } else {
                area = holder;
            }
        }
        UiRec *made = uiCreateControlIn(rec, area, item, itemText(item.text, item.code), tpl->absolute);
        if (item.kind == UI_RADIO && made && made->widget) {
            // A new group starts at the first radio button, at one with WS_GROUP, or after an item
            // of another kind. For radio A, radio B, check box, radio C, the groups are A with B,
            // and C alone. DDX_Radio relies on the same grouping.
            if (!radios || (item.style & WS_GROUP) || previous != UI_RADIO) radios = new QButtonGroup(widget);
            radios->addButton(static_cast<QRadioButton *>(made->widget.data()));
            made->radioGroup = radios;
        }
        // Enter sends the command of defId_. If several items qualify, the last one in the table
        // wins.
        if (made && (item.style & BS_DEFPUSHBUTTON) && (item.kind == UI_BUTTON || item.kind == UI_DEFBUTTON))
            defId_ = item.id;
        if (made && item.kind == UI_DEFBUTTON) defId_ = item.id;
        previous = item.kind;
    }
    // A second pass, because a spin control may be listed before its buddy and both must exist
    // before they can be linked.
    for (int i = 0; i < tpl->count; ++i) {
        const UiDlgItem &item = tpl->items[i];
        if (item.kind != UI_SPIN || !item.buddy) continue;
        auto spin = rec->childById.find(item.id), buddy = rec->childById.find(item.buddy);
        if (spin != rec->childById.end() && buddy != rec->childById.end()) {
            if (UiRec *s = uiRec(spin->second)) s->buddy = buddy->second;
        }
    }
    // Lay the controls out now, so that OnInitDialog finds their places and sizes.
    if (tpl->absolute) {
        // Grows the template's box to cover every control. QRect::right() is left + width - 1,
        // hence the + 1: in a template 200 wide, a control at x 180 with width 40 gives right()
        // 219 and a minimum width of 220.
        QRect box(0, 0, tpl->width, tpl->height);
        for (QObject *o : content->children()) {
            if (o->isWidgetType()) box |= static_cast<QWidget *>(o)->geometry();
        }
        content->setMinimumSize(box.right() + 1, box.bottom() + 1);
    }
    outer->activate();
    widget->resize(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
    uiActivateLayouts(widget);
    // An embedded dialog is placed in its parent but stays hidden until it is shown explicitly.
    if (child) {
        uiPlaceChild(parentRec, widget, nullptr);
        widget->setVisible(false);
    }
    // Handlers may destroy the window, which would leave rec dangling. From here on the handle is
    // kept and the record is looked up again after each delivery.
    HWND self = rec->hwnd;
    // As in Win32, -1 from WM_CREATE refuses the window. The handler may already have destroyed
    // it, so the record is looked up before it is destroyed here.
    if (uiDeliver(rec, WM_CREATE, 0, 0) == -1) {
        if (UiRec *r = uiRec(self)) uiDestroyRec(r);
        return false;
    }
    if (!uiRec(self)) return false;
    // Remembered to tell whether the initialisation resized the dialog itself; a size that differs
    // afterwards is left alone.
    const QSize laidOut = widget->size();
    BOOL focusDefault = static_cast<BOOL>(uiDeliver(uiRec(self), WM_INITDIALOG, 0, 0));
    UiRec *r = uiRec(self);
    if (!r) return false;
    // A modal dialog that hid collapsing controls while it was initialised takes the room of those it
    // shows, unless it sized itself.
    if (modal && !tpl->absolute && r->widget && r->widget->size() == laidOut) {
        uiActivateLayouts(r->widget);
        r->widget->resize(r->widget->sizeHint().expandedTo(r->widget->minimumSizeHint()));
    }
    // A nonzero result from WM_INITDIALOG asks for the default focus. A handler that has set the
    // focus itself returns FALSE to keep it.
    if (focusDefault && r->content) uiFocusNext(r->content, nullptr);
    return true;
}

// Returns -1 if the window could not be built, otherwise the result given to EndDialog(), or
// IDCANCEL if there was none. The push and pop around the run must stay paired, since build()
// takes the topmost modal dialog as owner for nested ones.
INT_PTR CDialog::DoModal() {
    if (!build(dialogTemplate(), parent_, true)) return -1;
    HWND self = GetSafeHwnd();
    UiDialogHook hook = dialogHook().get();
    uiPushModal(this);
    // Already set when OnInitDialog called EndDialog(). The dialog is then neither shown nor run,
    // and its result is returned directly.
    if (!ended_) {
        UiRec *rec = uiRec(self);
        auto *dialog = rec ? qobject_cast<QDialog *>(rec->widget.data()) : nullptr;
        if (!dialog) {
            ended_ = true;
        } else if (hook) {
            // With a hook the dialog is shown but no modal loop starts: the hook drives it and
            // must end it. If it returns without doing so, the dialog counts as cancelled.
            dialog->show();
            hook(*this);
            if (!ended_) EndDialog(IDCANCEL);
        } else if (UiIsUnattended() && !runUnattended_) {
            QV_LOG_AT(QV_LOG_WARNING, "dialog %u shown on a platform without a user: cancelled", templateId_);
            EndDialog(IDCANCEL);
        } else {
            // Blocks in a nested event loop until EndDialog() calls done() or the dialog is
            // otherwise closed.
            dialog->exec();
        }
    }
    uiPopModal(this);
    // Copied before the window is destroyed, so handlers that run during destruction cannot change
    // what the caller gets.
    int result = result_;
    if (UiRec *rec = uiRec(self)) uiDestroyRec(rec);
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd *parent) {
    templateId_ = templateId;
    // Cleared so that dialogTemplate() looks up the new id; a table left from an earlier build
    // would otherwise win.
    tpl_ = nullptr;
    parent_ = parent;
    return build(dialogTemplate(), parent, false) ? TRUE : FALSE;
}

BOOL CDialog::Create(const UiDialogTemplate *tpl, CWnd *parent) {
    tpl_ = tpl;
    parent_ = parent;
    if (tpl) templateId_ = tpl->id;
    return build(tpl, parent, false) ? TRUE : FALSE;
}

// The result and the flag are set first, so they count even before the modal loop has started. A
// modeless dialog only records them: its window stays until someone destroys it.
void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    UiRec *rec = uiRecChecked(this, "EndDialog");
    if (!rec || !modal_) return;
    if (auto *dialog = qobject_cast<QDialog *>(rec->widget.data())) dialog->done(result);
}

void CDialog::GotoDlgCtrl(CWnd *control) {
    if (!control) return;
    control->SetFocus();
    // Selects the whole text, so that typing replaces the entry, for instance after a refused
    // value.
    if (auto *edit = dynamic_cast<CEdit *>(control)) edit->SetSel(0, -1);
}

void CDialog::NextDlgCtrl() const {
    UiRec *rec = uiRecChecked(this, "NextDlgCtrl");
    if (rec && rec->content) uiFocusNext(rec->content, QApplication::focusWidget());
}

// Loads the members into the controls. A derived class that overrides this calls the base first if
// it wants them filled. TRUE lets build() place the focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // If the exchange or a check fails, the dialog stays open for the user to correct the entry.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Closing the window takes the same command route as the Cancel button, so a derived class
// handling IDCANCEL or overriding OnCancel() sees both.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // CWnd goes first: a command it reports as handled does not reach the default OnOK() and
    // OnCancel() below.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code != BN_CLICKED) return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler registered for WM_INITDIALOG takes precedence over the virtual OnInitDialog().
    // Either way the return value becomes the focus flag in build().
    if (message == WM_INITDIALOG && !hasMessageHandler(WM_INITDIALOG)) return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

// TRUE means the key is used up and must not be passed on to the focused control. Everything but
// Enter and Esc goes through untouched.
BOOL CDialog::PreTranslateMessage(MSG *msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    if (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE) return FALSE;
    if (!UiIsGuiThread()) return FALSE;
    QWidget *focus = QApplication::focusWidget();
    // An open drop-down list takes its own Enter and Esc.
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        // The focus may sit on a widget inside the combo box, such as its edit line, hence the
        // walk up the parents. The nearest combo box decides; with its list closed the key belongs
        // to the dialog.
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (combo->view() && combo->view()->isVisible()) return FALSE;
            break;
        }
    }
    if (msg->wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    UiRec *focused = uiNearestRec(focus);
    // Enter presses the focused push button rather than the default one. If that button is
    // disabled the key is swallowed, so it does not fall through to the default.
    if (focused && focused->parent == GetSafeHwnd() && (focused->kind == UI_BUTTON || focused->kind == UI_DEFBUTTON)) {
        if (focused->widget && focused->widget->isEnabled())
            SendMessage(WM_COMMAND, MAKEWPARAM(focused->id, BN_CLICKED), reinterpret_cast<LPARAM>(focused->hwnd));
        return TRUE;
    }
    CWnd *button = GetDlgItem(static_cast<int>(defId_));
    // A disabled default button blocks Enter. A default id without a control does not: the command
    // is still sent, with a zero lParam, so OnOK() can run in a dialog that has no OK button.
    if (button && !button->IsWindowEnabled()) return TRUE;
    SendMessage(WM_COMMAND, MAKEWPARAM(defId_, BN_CLICKED), button ? reinterpret_cast<LPARAM>(button->GetSafeHwnd()) : 0);
    return TRUE;
}

// Data exchange.

namespace {

const char *const kNeedInteger = "Entrez un nombre entier.";
const char *const kNeedNumber = "Entrez un nombre.";

// Logs a missing control and returns null; the exchange functions then skip it and leave the
// member as it was.
CWnd *control(CDataExchange *dx, int id) {
    CWnd *c = dx->PrepareCtrl(id);
    if (!c) QV_LOG_AT(QV_LOG_ERROR, "data exchange: the dialog has no control %d", id);
    return c;
}

void fail(CDataExchange *dx, const char *text) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

// The whole text one decimal integer that the type holds (the checked reader: "12x" and
// "99999999999" for an int are refused, never cut).
template <class T>
bool parseInteger(const CString &text, T &value) {
    int64_t read = 0;
    // The type's own limits bound the reader: for UINT the lowest is 0, so "-1" is refused, and
    // "4294967296" is one too many. A type whose maximum exceeds int64_t is capped at INT64_MAX,
    // because the cast would otherwise turn negative.
    const int64_t lowest = static_cast<int64_t>(std::numeric_limits<T>::min());
    const int64_t highest = std::numeric_limits<T>::max() > static_cast<uint64_t>(INT64_MAX)
                                ? INT64_MAX
                                : static_cast<int64_t>(std::numeric_limits<T>::max());
    if (!qv_read_int64_in_range(text, lowest, highest, &read)) return false;
    value = static_cast<T>(read);
    return true;
}

// Accepts the text only if the number uses all of it after trimming. std::from_chars ignores the
// locale, so the decimal sign is a point: "1.5" is read, while "1,5" stops at the comma and is
// refused. Values out of range, such as "1e999", are refused too.
template <class T>
bool parseReal(CString text, T &value) {
    text.Trim();
    const char *s = text.GetString();
    // std::from_chars does not accept a leading plus sign. A lone "+" is then empty and is refused
    // below.
    if (*s == '+') ++s;
    const char *end = text.GetString() + text.GetLength();
    if (s == end) return false;
    auto [ptr, ec] = std::from_chars(s, end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end;
}

// The format must match T, since value passes through a variable argument list.
template <class T>
void exchangeInteger(CDataExchange *dx, int id, T &value, const char *format) {
    CWnd *c = control(dx, id);
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        CString text;
        c->GetWindowText(text);
        T parsed{};
        if (!parseInteger(text, parsed)) fail(dx, kNeedInteger);
        value = parsed;
    } else {
        CString text;
        text.Format(format, value);
        c->SetWindowText(text);
    }
}

template <class T>
void exchangeReal(CDataExchange *dx, int id, T &value, int digits) {
    CWnd *c = control(dx, id);
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        CString text;
        c->GetWindowText(text);
        T parsed{};
        if (!parseReal(text, parsed)) fail(dx, kNeedNumber);
        value = parsed;
    } else {
        CString text;
        // The number of significant digits follows the type. A float 0.1 printed with a double's
        // 15 digits would show 0.100000001490116; with FLT_DIG it shows 0.1.
        text.Format("%.*g", digits, static_cast<double>(value));
        c->SetWindowText(text);
    }
}

// The radio buttons of the group that starts at the control.
std::vector<UiRec *> radioGroup(CDataExchange *dx, int id) {
    std::vector<UiRec *> out;
    CWnd *first = control(dx, id);
    UiRec *dialog = dx->m_pDlgWnd ? dx->m_pDlgWnd->rec() : nullptr;
    UiRec *start = first ? first->rec() : nullptr;
    if (!dialog || !start || start->kind != UI_RADIO) return out;
    // Relies on the dialog's children being in creation order. The walk starts at the given button
    // and stops at the first child that is no radio button or belongs to another group, so id must
    // name the group's first button for the indexes to count from it.
    bool inside = false;
    for (HWND h : dialog->children) {
        UiRec *r = uiRec(h);
        if (!r) continue;
        if (r == start) inside = true;
        if (!inside) continue;
        if (r->kind != UI_RADIO || r->radioGroup != start->radioGroup) break;
        out.push_back(r);
    }
    return out;
}

}  // namespace

void DDX_Text(CDataExchange *dx, int id, CString &value) {
    CWnd *c = control(dx, id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        c->GetWindowText(value);
    else
        c->SetWindowText(value);
}

void DDX_Text(CDataExchange *dx, int id, int &value) { exchangeInteger(dx, id, value, "%d"); }
void DDX_Text(CDataExchange *dx, int id, UINT &value) { exchangeInteger(dx, id, value, "%u"); }
void DDX_Text(CDataExchange *dx, int id, long &value) { exchangeInteger(dx, id, value, "%ld"); }
void DDX_Text(CDataExchange *dx, int id, float &value) { exchangeReal(dx, id, value, FLT_DIG); }
void DDX_Text(CDataExchange *dx, int id, double &value) { exchangeReal(dx, id, value, DBL_DIG); }

void DDX_Check(CDataExchange *dx, int id, int &value) {
    // A control of another class fails the cast and is skipped without a log entry; only a missing
    // control is reported.
    auto *b = dynamic_cast<CButton *>(control(dx, id));
    if (!b) return;
    if (dx->m_bSaveAndValidate)
        value = b->GetCheck();
    else
        b->SetCheck(value);
}

// The value is the zero-based position in the group, with -1 for no button checked. In a group of
// three, 1 stands for the second button.
void DDX_Radio(CDataExchange *dx, int id, int &value) {
    std::vector<UiRec *> group = radioGroup(dx, id);
    if (group.empty()) return;
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i) {
            auto *button = qobject_cast<QRadioButton *>(group[i]->widget.data());
            if (button && button->isChecked()) value = static_cast<int>(i);
        }
        return;
    }
    QButtonGroup *buttons = group.front()->radioGroup;
    // An exclusive QButtonGroup does not let its checked button be unchecked, so a value of -1
    // could not clear the group. Exclusivity is lifted while the states are set and restored
    // afterwards.
    if (buttons) buttons->setExclusive(false);
    for (size_t i = 0; i < group.size(); ++i) {
        if (auto *button = qobject_cast<QRadioButton *>(group[i]->widget.data()))
            button->setChecked(static_cast<int>(i) == value);
    }
    if (buttons) buttons->setExclusive(true);
}

void DDX_CBIndex(CDataExchange *dx, int id, int &value) {
    auto *c = dynamic_cast<CComboBox *>(control(dx, id));
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->GetCurSel();
    else
        c->SetCurSel(value);
}

void DDX_CBString(CDataExchange *dx, int id, CString &value) {
    auto *c = dynamic_cast<CComboBox *>(control(dx, id));
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        c->GetWindowText(value);
        return;
    }
    UiRec *r = c->rec();
    // An editable combo box takes any text. A fixed list can only select an entry, so a string it
    // does not find clears the selection instead of leaving the previous one.
    if (r && r->kind == UI_COMBO_EDIT) {
        c->SetWindowText(value);
    } else if (c->SelectString(-1, value) == CB_ERR) {
        c->SetCurSel(-1);
    }
}

void DDX_LBIndex(CDataExchange *dx, int id, int &value) {
    auto *l = dynamic_cast<CListBox *>(control(dx, id));
    if (!l) return;
    if (dx->m_bSaveAndValidate)
        value = l->GetCurSel();
    else
        l->SetCurSel(value);
}

void DDX_DateTimeCtrl(CDataExchange *dx, int id, CTime &value) {
    auto *d = dynamic_cast<CDateTimeCtrl *>(control(dx, id));
    if (!d) return;
    if (dx->m_bSaveAndValidate)
        d->GetTime(value);
    else
        d->SetTime(value);
}

void DDX_Slider(CDataExchange *dx, int id, int &value) {
    auto *s = dynamic_cast<CSliderCtrl *>(control(dx, id));
    if (!s) return;
    if (dx->m_bSaveAndValidate)
        value = s->GetPos();
    else
        s->SetPos(value);
}

void DDX_Control(CDataExchange *dx, int id, CWnd &wnd) {
    // The exchange runs on each UpdateData() in both directions, but a control is attached only
    // once; a wnd that already has a window is left alone.
    if (wnd.GetSafeHwnd()) return;
    if (!control(dx, id)) return;
    if (!wnd.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd))
        QV_LOG_AT(QV_LOG_ERROR, "data exchange: control %d cannot be attached", id);
}

namespace {

// Refuses a value outside [minValue, maxValue] on save with the text formatted from the bounds.
template <class T>
void checkRange(CDataExchange *dx, T value, T minValue, T maxValue, const char *format) {
    // Both bounds are allowed. The test is written so that a NaN, which fails every comparison, is
    // refused. It checks the member, not the control, so it must follow the DDX call that reads
    // it.
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    text.Format(format, minValue, maxValue);
    fail(dx, text);
}

}  // namespace

void DDV_MinMaxInt(CDataExchange *dx, int value, int minValue, int maxValue) {
    checkRange(dx, value, minValue, maxValue, "Entrez un entier compris entre %d et %d.");
}

void DDV_MinMaxUInt(CDataExchange *dx, UINT value, UINT minValue, UINT maxValue) {
    checkRange(dx, value, minValue, maxValue, "Entrez un entier compris entre %u et %u.");
}

void DDV_MinMaxLong(CDataExchange *dx, long value, long minValue, long maxValue) {
    checkRange(dx, value, minValue, maxValue, "Entrez un entier compris entre %ld et %ld.");
}

void DDV_MinMaxDouble(CDataExchange *dx, double value, double minValue, double maxValue) {
    checkRange(dx, value, minValue, maxValue, "Entrez un nombre compris entre %g et %g.");
}

void DDV_MinMaxFloat(CDataExchange *dx, float value, float minValue, float maxValue) {
    // Every float converts exactly to double, so the comparison gives the same answer as it would
    // in float.
    DDV_MinMaxDouble(dx, value, minValue, maxValue);
}

void DDV_MaxChars(CDataExchange *dx, const CString &value, int count) {
    int characters = 0;
    // Counts characters, not bytes, of UTF-8 text by leaving out continuation bytes, which have
    // the form 10xxxxxx. An "é" is the bytes C3 A9 and counts once, so "été" has 5 bytes but 3
    // characters.
    for (int i = 0; i < value.GetLength(); ++i) characters += (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
    if (!dx->m_bSaveAndValidate || characters <= count) return;
    CString text;
    text.Format("Entrez au plus %d caractères.", count);
    fail(dx, text);
}
