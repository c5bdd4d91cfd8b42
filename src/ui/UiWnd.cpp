// Windows: the registry of handles, the objects in front of them, message routing,
// and the members of CWnd that work on any kind of window.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <mutex>
#include <unordered_map>

#include "runtime/ErrorHandler.h"
#include "runtime/QVNumberText.h"
#include "ui/UiInternal.h"

namespace {

// Maps handles to live records. The mutex guards the map and the counter but not the records
// themselves. The counter only grows, so the handle of a destroyed window is not given to a new
// one.
struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, UiRec *> map;
    uintptr_t next = 0x10000;
};

Registry &registry() {
    // Allocated once and not deleted, so a widget destroyed late during program exit can still
    // take itself out of the map.
    static Registry *r = new Registry;
    return *r;
}

// Name of the dynamic property that leads from a widget back to its record; uiRegister writes it
// and uiRecOf reads it.
const char *const kRecProperty = "qvUiRec";

// Innermost message being handled on this thread, or null. UiMessageScope links the contexts into
// a stack through their outer pointers.
thread_local UiMessageContext *t_message = nullptr;

// Kept as a handle and not a record pointer, so a window that has gone simply reads as no capture.
HWND s_capture = nullptr;

// Picks the class by control kind, so that callers can dynamic_cast the result of GetDlgItem, as
// CheckDlgButton does with CButton. Dialogs, plain windows and unlisted kinds get a bare CWnd.
CWnd *makePermanent(UiKind kind) {
    switch (kind) {
    case UI_STATIC:
    case UI_PICTURE: return new CStatic;
    case UI_BUTTON:
    case UI_DEFBUTTON:
    case UI_CHECK:
    case UI_RADIO:
    case UI_GROUP: return new CButton;
    case UI_EDIT: return new CEdit;
    case UI_COMBO:
    case UI_COMBO_EDIT: return new CComboBox;
    case UI_LISTBOX:
    case UI_LISTBOX_MULTI: return new CListBox;
    case UI_LISTCTRL: return new CListCtrl;
    case UI_TREE: return new CTreeCtrl;
    case UI_TAB: return new CTabCtrl;
    case UI_DATETIME: return new CDateTimeCtrl;
    case UI_SPIN: return new CSpinButtonCtrl;
    case UI_SLIDER: return new CSliderCtrl;
    case UI_PROGRESS: return new CProgressCtrl;
    case UI_HSCROLLBAR:
    case UI_VSCROLLBAR: return new CScrollBar;
    case UI_STATUSBAR: return new CStatusBar;
    default: return new CWnd;
    }
}

// Called when the toolkit destroys the window.
void forget(UiRec *rec) {
    {
        // The lock covers just the erase: uiRec takes the same non-recursive mutex further down,
        // and calling it with the lock held would deadlock.
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.map.erase(rec->hwnd);
    }
    if (s_capture == rec->hwnd) s_capture = nullptr;
    // The parent may already be out of the registry; then there are no lists left to correct.
    if (UiRec *parent = uiRec(rec->parent)) {
        auto &kids = parent->children;
        kids.erase(std::remove(kids.begin(), kids.end(), rec->hwnd), kids.end());
        auto it = parent->childById.find(rec->id);
        // childById holds one child per id. If the leaving child was the one listed, the next
        // remaining child with that id takes its place: with two children of id 5, GetDlgItem(5)
        // finds the second once the first is gone.
        if (it != parent->childById.end() && it->second == rec->hwnd) {
            parent->childById.erase(it);
            for (HWND other : kids) {
                UiRec *o = uiRec(other);
                if (o && o->id == rec->id) {
                    parent->childById[rec->id] = other;
                    break;
                }
            }
        }
    }
    CWnd *attached = rec->attached;
    // Unlinked before the callback, and the handle cleared too, because an override of
    // PostNcDestroy may delete the object. Its destructor then sees no window and does nothing;
    // the object must not be touched after the callback.
    rec->attached = nullptr;
    if (attached) {
        attached->setHandle(nullptr);
        attached->PostNcDestroy();
    }
    // The permanent object is owned by the record and dies with it in the next line; clearing its
    // handle makes its destructor return at once.
    if (rec->permanent) rec->permanent->setHandle(nullptr);
    delete rec;
}

}  // namespace

UiMessageContext *uiCurrentMessage() { return t_message; }

// Pushes a context for the message about to be handled. A handler that sends another message gets
// a second one on top, so Default() refers to the inner message until that returns.
UiMessageScope::UiMessageScope(UINT message, WPARAM wParam, LPARAM lParam, bool fromToolkit) {
    ctx.message = message, ctx.wParam = wParam, ctx.lParam = lParam, ctx.fromToolkit = fromToolkit;
    ctx.outer = t_message;
    t_message = &ctx;
}

// Pops back to the outer message, also when the scope is left through an exception.
UiMessageScope::~UiMessageScope() { t_message = ctx.outer; }

// The returned pointer is only good while the window lives. After a call that can run handlers,
// look the handle up again instead of keeping the record.
UiRec *uiRec(HWND hwnd) {
    if (!hwnd) return nullptr;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.map.find(hwnd);
    return it == r.map.end() ? nullptr : it->second;
}

bool uiHandleAlive(HWND hwnd) { return uiRec(hwnd) != nullptr; }

// The record address is stored as an integer in the property. A widget that was not registered has
// no such property and gives null.
UiRec *uiRecOf(const QObject *widget) {
    if (!widget) return nullptr;
    QVariant v = widget->property(kRecProperty);
    if (!v.isValid()) return nullptr;
    return reinterpret_cast<UiRec *>(v.value<quintptr>());
}

// Climbs the parents to the first registered widget. A toolkit part inside a control, such as the
// line edit within an editable combo box, thus leads to the control itself.
UiRec *uiNearestRec(const QObject *object) {
    for (const QObject *o = object; o; o = o->parent()) {
        if (UiRec *rec = uiRecOf(o)) return rec;
    }
    return nullptr;
}

// Creates the record and ties its life to the widget: nobody else deletes it, the destroyed signal
// does so through forget. Content starts as the widget itself. An unknown or null parent is
// accepted and leaves the window without a place in a child list.
UiRec *uiRegister(QWidget *widget, UiKind kind, UINT id, HWND parent, DWORD style) {
    auto *rec = new UiRec;
    rec->widget = widget;
    rec->content = widget;
    rec->kind = kind;
    rec->id = id;
    rec->parent = parent;
    rec->style = style;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Taken under the lock so that two registrations cannot receive the same number.
        rec->hwnd = reinterpret_cast<HWND>(r.next++);
        r.map[rec->hwnd] = rec;
    }
    widget->setProperty(kRecProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(rec)));
    QObject::connect(widget, &QObject::destroyed, [rec]() { forget(rec); });
    if (UiRec *p = uiRec(parent)) {
        p->children.push_back(rec->hwnd);
        // The first child with an id keeps it; later ones with the same id are in children but are
        // not found by id.
        if (!p->childById.count(id)) p->childById[id] = rec->hwnd;
    }
    return rec;
}

// An object attached by the program comes first. Otherwise a permanent one is made on first use
// and kept, so repeated calls give the same pointer for as long as the window lives.
CWnd *uiWrapper(UiRec *rec) {
    if (!rec) return nullptr;
    if (rec->attached) return rec->attached;
    if (!rec->permanent) {
        rec->permanent.reset(makePermanent(rec->kind));
        rec->permanent->setHandle(rec->hwnd);
    }
    return rec->permanent.get();
}

// True means refused, so callers leave at once. The name passed in appears only in the log.
bool uiOffGuiThread(const char *what) {
    if (UiIsGuiThread()) return false;
    QV_LOG_AT(QV_LOG_ERROR, "window call off the GUI thread refused: %s", what);
    return true;
}

// Null covers two cases, wrong thread and no such window; callers treat both as failure.
UiRec *uiRecChecked(const CWnd *wnd, const char *what) {
    if (uiOffGuiThread(what)) return nullptr;
    return uiRec(wnd->GetSafeHwnd());
}

QWidget *uiChildArea(UiRec *parent) { return parent ? parent->content : nullptr; }

// Reparents the child and then places it in one of two ways. In a grid the child covers all cells
// from (0, 0), since -1 spans to the edge, and the layout decides its geometry. Otherwise it gets
// the given rectangle, or its size hint at the origin when none is given. Dialogs use the second
// way even if they have a grid.
void uiPlaceChild(UiRec *parent, QWidget *child, const QRect *geometry) {
    QWidget *area = uiChildArea(parent);
    if (!area) return;
    child->setParent(area);
    if (parent->grid && parent->kind != UI_DIALOG) {
        parent->grid->addWidget(child, 0, 0, -1, -1);
        // Remembered for placeWindow, which must not move a widget whose position the layout
        // controls.
        if (UiRec *rec = uiRecOf(child)) rec->inLayout = true;
    } else {
        child->setGeometry(geometry ? *geometry : QRect(QPoint(0, 0), child->sizeHint()));
    }
}

void uiActivateLayouts(QWidget *top) {
    if (!top) return;
    if (QLayout *l = top->layout()) l->activate();
    // Parents come before their children, so each layout works in its final size.
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (QLayout *l = w->layout()) l->activate();
    }
}

// Walks the toolkit's focus ring from the given widget, or from the area itself, and stops after
// one full round. If nothing qualifies, the focus stays where it was.
void uiFocusNext(QWidget *area, QWidget *from) {
    if (!area) return;
    QWidget *start = from ? from : area;
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w != area && !area->isAncestorOf(w)) continue;
        // Visibility is judged relative to the window, so a control also qualifies while the
        // window itself is not shown yet.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(area->window())) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Sends WM_DESTROY to the window and its descendants, parents first, and then deletes the widget,
// which leads to forget and frees the record. The destroying mark makes a second call from within
// a handler return without effect.
void uiDestroyRec(UiRec *rec) {
    if (!rec || rec->destroying) return;
    rec->destroying = true;
    // From here on the handle is used: a handler may delete the window, and rec would then point
    // to freed memory.
    HWND self = rec->hwnd;
    // The handles are gathered before the first message goes out, because handlers can change the
    // child lists while they are walked.
    std::vector<HWND> order;
    std::function<void(UiRec *)> collect = [&](UiRec *r) {
        order.push_back(r->hwnd);
        for (HWND child : r->children) {
            if (UiRec *c = uiRec(child)) collect(c);
        }
    };
    collect(rec);
    for (HWND h : order) {
        // Looked up afresh each time: windows that an earlier handler already destroyed are
        // skipped.
        if (UiRec *r = uiRec(h)) uiDeliver(r, WM_DESTROY, 0, 0);
    }
    if (UiRec *still = uiRec(self)) {
        // The timers are children of the widget. Deleting them and emptying the map first leaves
        // no pointers to timers that the widget's own deletion would free.
        for (auto &timer : still->timers) delete timer.second;
        still->timers.clear();
        if (QWidget *w = uiOuter(still)) delete w;
    }
}

// A handler that throws stops at the message (as the platform's window procedures
// catch their exceptions): the failure is logged and the loop goes on.
LRESULT uiDeliver(UiRec *rec, UINT message, WPARAM wParam, LPARAM lParam) {
    // Creates the permanent object if the window has none yet, so messages reach a CWnd even for
    // controls that the program has not touched.
    CWnd *wnd = uiWrapper(rec);
    if (!wnd) return 0;
    UiMessageScope scope(message, wParam, lParam, false);
    try {
        // Neither rec nor wnd is used after this call, since the handler may have destroyed both.
        return wnd->WindowProc(message, wParam, lParam);
    } catch (const std::exception &e) {
        QV_LOG_AT(QV_LOG_ERROR, "the handler of message 0x%x failed: %s", message, e.what());
    } catch (...) {
        QV_LOG_AT(QV_LOG_ERROR, "the handler of message 0x%x failed with an exception", message);
    }
    return 0;
}

// Like uiDeliver, but answers whether the toolkit should carry on with its own handling: true when
// the handler reached the default for this message or there is no object, false when it dealt with
// the message alone. A handler that throws before asking for the default gives false.
bool uiDeliverToolkit(UiRec *rec, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd *wnd = uiWrapper(rec);
    if (!wnd) return true;
    UiMessageScope scope(message, wParam, lParam, true);
    try {
        wnd->WindowProc(message, wParam, lParam);
    } catch (const std::exception &e) {
        QV_LOG_AT(QV_LOG_ERROR, "the handler of message 0x%x failed: %s", message, e.what());
    } catch (...) {
        QV_LOG_AT(QV_LOG_ERROR, "the handler of message 0x%x failed with an exception", message);
    }
    return scope.ctx.defaultAsked;
}

// Tells the parent what happened in a control. The control's handle in lParam is non-zero, which
// is how OnCommand tells this from a menu command. A control without a registered parent notifies
// nobody.
void uiNotifyCommand(UiRec *control, UINT code) {
    if (!control) return;
    UiRec *parent = uiRec(control->parent);
    if (!parent) return;
    uiNoteActivity();
    uiDeliver(parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control->hwnd));
}

// The header is delivered by address within this call, so the sender can keep it on its stack; a
// handler must not store the pointer.
LRESULT uiNotify(UiRec *control, UINT code, NMHDR *header) {
    if (!control || !header) return 0;
    UiRec *parent = uiRec(control->parent);
    if (!parent) return 0;
    header->hwndFrom = control->hwnd;
    header->idFrom = control->id;
    header->code = code;
    uiNoteActivity();
    return uiDeliver(parent, WM_NOTIFY, control->id, reinterpret_cast<LPARAM>(header));
}

// Command targets.

BOOL CCmdTarget::OnCmdMsg(UINT id) {
    // Entries are tried in order and the first range holding the id wins, so a narrow range must
    // precede a wide one that includes it.
    for (const Command &c : commands_) {
        if (id >= c.first && id <= c.last) {
            c.run(id);
            return TRUE;
        }
    }
    return FALSE;
}

// TRUE means that an updater ran, not that the item is enabled; UpdateDialogControls uses it to
// stop searching.
BOOL CCmdTarget::OnUpdateCmdUI(CCmdUI *ui) {
    for (const Update &u : updates_) {
        if (ui->m_nID >= u.first && ui->m_nID <= u.last) {
            u.run(ui);
            return TRUE;
        }
    }
    return FALSE;
}

// Only asks and runs nothing. UpdateDialogControls uses it to decide whether a button would have
// any effect.
bool CCmdTarget::HasCommandHandler(UINT id) const {
    for (const Command &c : commands_) {
        if (id >= c.first && id <= c.last) return true;
    }
    return false;
}

void CCmdTarget::BeginWaitCursor() {
    // Only the first of nested calls on this object sets the cursor; inner pairs just change the
    // count.
    if (waitCursors_++ == 0 && UiIsGuiThread()) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCmdTarget::EndWaitCursor() {
    // The count is checked first, so an extra call does not drive it below zero or take away a
    // cursor set elsewhere.
    if (waitCursors_ > 0 && --waitCursors_ == 0 && UiIsGuiThread()) QApplication::restoreOverrideCursor();
}

CWaitCursor::CWaitCursor() {
    // The toolkit keeps override cursors on a stack, so nested objects work as long as each one
    // pops what it pushed. Without an application object there is nothing to set.
    if (UiIsGuiThread() && QApplication::instance()) QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    if (UiIsGuiThread() && QApplication::instance()) QApplication::restoreOverrideCursor();
}

void CCmdUI::Enable(BOOL on) {
    if (!m_pOther) return;
    // Both sides are negated to turn any non-zero BOOL into the same truth value. An unchanged
    // state returns here, so enableChanged_ is set only by a real change.
    if (!m_pOther->IsWindowEnabled() == !on) return;
    UiRec *rec = m_pOther->rec();
    // The focus moves on while the control is still enabled, so the next control in tab order gets
    // it.
    if (!on && rec && rec->widget && rec->widget->hasFocus()) uiFocusNext(rec->widget->window(), rec->widget);
    m_pOther->EnableWindow(on);
    enableChanged_ = true;
}

// Applies to buttons only; the cast turns other controls, and a null one, into no action.
// Comparing first avoids needless repaints when updates run repeatedly.
void CCmdUI::SetCheck(int check) {
    if (auto *button = dynamic_cast<CButton *>(m_pOther)) {
        if (button->GetCheck() != check) button->SetCheck(check);
    }
}

void CCmdUI::SetText(const char *text) {
    if (!m_pOther) return;
    CString now;
    m_pOther->GetWindowText(now);
    // Equal text is not set again, since setting it would repaint and could send a change
    // notification.
    if (now != text) m_pOther->SetWindowText(text);
}

// CWnd.

CWnd::CWnd() = default;

// Off the GUI thread the window is left alone. Unlinking comes before destroying, so WM_DESTROY
// goes to the window's permanent object and not to this half-destroyed one. A permanent object
// must not destroy its window, since the window's record is what deletes it.
CWnd::~CWnd() {
    HWND h = GetSafeHwnd();
    if (!h || !UiIsGuiThread()) return;
    UiRec *r = uiRec(h);
    if (!r) return;
    if (r->attached == this) r->attached = nullptr;
    if (owns_ && r->permanent.get() != this) uiDestroyRec(r);
}

UiRec *CWnd::rec() const { return uiRec(GetSafeHwnd()); }

CWnd *CWnd::FromHandle(HWND hwnd) { return uiWrapper(uiRec(hwnd)); }

BOOL CWnd::IsWindow() const { return uiHandleAlive(GetSafeHwnd()); }

BOOL IsWindow(HWND hwnd) { return uiHandleAlive(hwnd); }

// Puts this object in front of an existing window, so messages now come here instead of to its
// permanent object. It fails for an unknown window and also when this object already has a handle.
// An object attached earlier loses its handle.
BOOL CWnd::Attach(HWND hwnd) {
    if (uiOffGuiThread("Attach")) return FALSE;
    UiRec *r = uiRec(hwnd);
    if (!r || GetSafeHwnd()) return FALSE;
    if (r->attached && r->attached != this) r->attached->setHandle(nullptr);
    r->attached = this;
    setHandle(hwnd);
    return TRUE;
}

// Ends the link without touching the window. Ownership is dropped too, so the destructor will not
// destroy it; the caller gets the handle.
HWND CWnd::Detach() {
    HWND h = GetSafeHwnd();
    if (UiRec *r = uiRec(h)) {
        if (r->attached == this) r->attached = nullptr;
    }
    setHandle(nullptr);
    owns_ = false;
    return h;
}

// Replaces the object in front of a child control with this one, found by its id. FALSE if there
// is no such child or Attach refuses.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent) {
    if (!parent) return FALSE;
    CWnd *item = parent->GetDlgItem(static_cast<int>(id));
    if (!item) return FALSE;
    return Attach(item->GetSafeHwnd());
}

BOOL CWnd::DestroyWindow() {
    UiRec *r = uiRecChecked(this, "DestroyWindow");
    if (!r) return FALSE;
    // Can end in PostNcDestroy, where an override may delete this object, so no member is used
    // afterwards.
    uiDestroyRec(r);
    return TRUE;
}

// Searches direct children only. With a repeated id it returns the child listed first, and the
// result may be a permanent object made just now.
CWnd *CWnd::GetDlgItem(int id) const {
    UiRec *r = uiRecChecked(this, "GetDlgItem");
    if (!r) return nullptr;
    auto it = r->childById.find(static_cast<UINT>(id));
    if (it == r->childById.end()) return nullptr;
    return uiWrapper(uiRec(it->second));
}

int CWnd::GetDlgCtrlID() const {
    UiRec *r = rec();
    return r ? static_cast<int>(r->id) : 0;
}

CWnd *CWnd::GetParent() const {
    UiRec *r = uiRecChecked(this, "GetParent");
    return r ? uiWrapper(uiRec(r->parent)) : nullptr;
}

CWnd *CWnd::GetTopLevelParent() const {
    UiRec *r = uiRecChecked(this, "GetTopLevelParent");
    if (!r || !r->widget) return nullptr;
    // The toolkit's window of the widget may lack a record of its own, so the search goes up from
    // there. A top-level window gets its own object back.
    return uiWrapper(uiNearestRec(r->widget->window()));
}

BOOL CWnd::IsChild(const CWnd *wnd) const {
    if (!wnd) return FALSE;
    UiRec *self = rec();
    UiRec *other = wnd->rec();
    if (!self || !other || !self->widget || !other->widget || self == other) return FALSE;
    // Holds at any depth, but only inside one toolkit window: a separate dialog opened from this
    // one is not its child.
    return self->widget->isAncestorOf(other->widget) ? TRUE : FALSE;
}

void CWnd::SetDlgItemText(int id, const char *text) {
    if (CWnd *item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString &text) const {
    // Emptied first, so a missing control gives an empty text and length 0 instead of old
    // contents.
    text.Empty();
    if (CWnd *item = GetDlgItem(id)) item->GetWindowText(text);
    return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, int value, BOOL isSigned) {
    CString text;
    if (isSigned)
        text.Format("%d", value);
    else
        text.Format("%u", static_cast<unsigned>(value));
    SetDlgItemText(id, text);
}

// The text is read into 64 bits, which hold both the signed and the unsigned range. A signed "-5"
// comes back as 4294967291 and is -5 again after a cast to int. A failure returns 0 just as the
// text "0" does; only translated tells them apart.
UINT CWnd::GetDlgItemInt(int id, BOOL *translated, BOOL isSigned) const {
    CString text;
    GetDlgItemText(id, text);
    int64_t v = 0;
    bool ok = isSigned ? qv_read_int64_in_range(text, INT_MIN, INT_MAX, &v)
                       : qv_read_int64_in_range(text, 0, UINT_MAX, &v);
    if (translated) *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (auto *b = dynamic_cast<CButton *>(GetDlgItem(id))) b->SetCheck(static_cast<int>(check));
}

// A missing control, or one that is not a button, reads as unchecked.
UINT CWnd::IsDlgButtonChecked(int id) const {
    auto *b = dynamic_cast<CButton *>(GetDlgItem(id));
    return b ? static_cast<UINT>(b->GetCheck()) : 0;
}

// From another thread the call is handed to the GUI thread by handle and not by this pointer,
// because the object may be gone when it runs. FALSE is then returned whatever the earlier state
// was; on the GUI thread the result says whether the window was disabled.
BOOL CWnd::EnableWindow(BOOL enable) {
    HWND h = GetSafeHwnd();
    if (!UiIsGuiThread()) {
        uiRunOnGui([h, enable]() {
            if (CWnd *w = CWnd::FromHandle(h)) w->EnableWindow(enable);
        });
        return FALSE;
    }
    UiRec *r = uiRec(h);
    if (!r || !r->widget) return FALSE;
    // Looks at the window's own disabled mark. The toolkit's isEnabled would also be false for an
    // enabled control inside a disabled parent.
    bool wasDisabled = r->widget->testAttribute(Qt::WA_ForceDisabled);
    r->widget->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
    UiRec *r = uiRecChecked(this, "IsWindowEnabled");
    return (r && r->widget && !r->widget->testAttribute(Qt::WA_ForceDisabled)) ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int command) {
    HWND h = GetSafeHwnd();
    if (!UiIsGuiThread()) {
        uiRunOnGui([h, command]() {
            if (CWnd *w = CWnd::FromHandle(h)) w->ShowWindow(command);
        });
        return FALSE;
    }
    UiRec *r = uiRec(h);
    if (!r || !r->widget) return FALSE;
    QWidget *w = uiOuter(r);
    // Asks whether this widget was itself hidden; a control counts as shown even while its parent
    // is hidden.
    bool wasVisible = !w->isHidden();
    bool show = command != SW_HIDE;
    // Sent before the change, and only if the visibility really changes; minimising a visible
    // window sends none.
    if (show != wasVisible) uiDeliver(r, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The handler may have destroyed the window, so record and widget are fetched again before
    // use.
    if (!(r = uiRec(h)) || !(w = uiOuter(r))) return wasVisible;
    // A child can only be shown or hidden; the other commands have meaning just for windows of
    // their own.
    if (!w->isWindow()) {
        w->setVisible(show);
    } else {
        switch (command) {
        case SW_HIDE: w->hide(); break;
        case SW_MAXIMIZE: w->showMaximized(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: w->showMinimized(); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: w->showNormal(); break;
        // Catches SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE and unknown commands alike.
        default: w->show(); break;
        }
    }
    uiNoteActivity();
    return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
    UiRec *r = uiRecChecked(this, "IsWindowVisible");
    // True only if all parents are visible too, so this can be FALSE for a control that ShowWindow
    // reports as shown before.
    return (r && r->widget && r->widget->isVisible()) ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const {
    UiRec *r = uiRecChecked(this, "IsIconic");
    return (r && r->widget && r->widget->isWindow() && r->widget->isMinimized()) ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const {
    UiRec *r = uiRecChecked(this, "IsZoomed");
    return (r && r->widget && r->widget->isWindow() && r->widget->isMaximized()) ? TRUE : FALSE;
}

namespace {

void setText(UiRec *r, const QString &text) {
    QWidget *w = r->widget;
    if (!w) return;
    // A counter and not a flag, so that nested text changes keep the mark until the outermost one
    // ends. It is raised around the change, while the toolkit's signals for it fire.
    ++r->programmatic;
    switch (r->kind) {
    case UI_STATIC:
    case UI_PICTURE:
        if (auto *label = qobject_cast<QLabel *>(w)) label->setText(text);
        break;
    case UI_BUTTON:
    case UI_DEFBUTTON:
    case UI_CHECK:
    case UI_RADIO:
        if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setText(text);
        break;
    case UI_GROUP:
        if (auto *g = qobject_cast<QGroupBox *>(w)) g->setTitle(text);
        break;
    case UI_EDIT:
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // An edit reports EN_CHANGE for every text set, also for the same text.
            if (e->text() == text)
                uiNotifyCommand(r, EN_CHANGE);
            else
                e->setText(text);
        }
        break;
    case UI_COMBO_EDIT:
        if (auto *c = qobject_cast<QComboBox *>(w)) c->setEditText(text);
        break;
    case UI_DIALOG:
    case UI_WINDOW: w->setWindowTitle(text); break;
    // Kinds without a text of their own keep it as the window title, where getText finds it again.
    // For a plain combo box, list box or date control this leaves the shown value alone, and
    // getText reads that value instead.
    default: w->setWindowTitle(text); break;
    }
    --r->programmatic;
}

// A kind not listed, or a widget of an unexpected class, falls through to the window title.
QString getText(UiRec *r) {
    QWidget *w = r->widget;
    if (!w) return QString();
    switch (r->kind) {
    case UI_STATIC:
    case UI_PICTURE:
        if (auto *label = qobject_cast<QLabel *>(w)) return label->text();
        break;
    case UI_BUTTON:
    case UI_DEFBUTTON:
    case UI_CHECK:
    case UI_RADIO:
        if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
        break;
    case UI_GROUP:
        if (auto *g = qobject_cast<QGroupBox *>(w)) return g->title();
        break;
    case UI_EDIT:
        if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
        break;
    case UI_COMBO:
    case UI_COMBO_EDIT:
        if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
        break;
    case UI_LISTBOX:
        if (auto *l = qobject_cast<QListWidget *>(w)) {
            QListWidgetItem *item = l->currentItem();
            // The current item of a list can be unselected; that counts as no text.
            return (item && item->isSelected()) ? item->text() : QString();
        }
        break;
    case UI_DATETIME:
        if (auto *d = qobject_cast<QDateTimeEdit *>(w)) return d->text();
        break;
    default: break;
    }
    return w->windowTitle();
}

}  // namespace

void CWnd::SetWindowText(const char *text) {
    HWND h = GetSafeHwnd();
    if (!UiIsGuiThread()) {
        // The caller's buffer may be gone by the time the GUI thread runs the lambda, so it
        // carries its own copy.
        CString copy(text);
        uiRunOnGui([h, copy]() {
            if (CWnd *w = CWnd::FromHandle(h)) w->SetWindowText(copy);
        });
        return;
    }
    if (UiRec *r = uiRec(h)) setText(r, uiQ(text));
}

void CWnd::GetWindowText(CString &text) const {
    UiRec *r = uiRecChecked(this, "GetWindowText");
    // Also empties the text when the window is gone or the call comes from another thread.
    text = r ? uiC(getText(r)) : CString();
}

int CWnd::GetWindowTextLength() const {
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

CWnd *CWnd::SetFocus() {
    UiRec *r = uiRecChecked(this, "SetFocus");
    // Read before anything changes, since the earlier focus is the return value.
    CWnd *before = GetFocus();
    if (!r || !r->widget) return before;
    QWidget *top = r->widget->window();
    // An invisible window is not activated; its widget then becomes the one that takes focus once
    // the window is active.
    if (top && !top->isActiveWindow() && top->isVisible()) QApplication::setActiveWindow(top);
    QWidget *target = r->widget;
    // A dialog's controls live in its content widget, so the focus goes there and not to the outer
    // window.
    if (r->kind == UI_DIALOG && r->content) target = r->content;
    target->setFocus(Qt::OtherFocusReason);
    return before;
}

CWnd *CWnd::GetFocus() {
    if (!UiIsGuiThread()) return nullptr;
    // The toolkit may give the focus to an inner part of a control; the nearest registered window
    // is returned.
    return uiWrapper(uiNearestRec(QApplication::focusWidget()));
}

void CWnd::SetRedraw(BOOL redraw) {
    UiRec *r = uiRecChecked(this, "SetRedraw");
    if (!r || !r->widget) return;
    // While updates are off, changes to the widget cause no painting, which suits filling a long
    // list. Each call with FALSE needs a later one with TRUE, which also asks for a repaint.
    r->widget->setUpdatesEnabled(redraw != FALSE);
    if (redraw) r->widget->update();
}

void CWnd::SetFont(CFont *font, BOOL redraw) {
    UiRec *r = uiRecChecked(this, "SetFont");
    if (!r || !r->widget || !font) return;
    // Starts from the present font, so an empty face name keeps the family. The size is in tenths
    // of a point: 85 gives 8.5.
    QFont f = r->widget->font();
    if (!font->face().IsEmpty()) f.setFamily(uiQ(font->face()));
    f.setPointSizeF(font->pointSize10() / 10.0);
    f.setBold(font->bold());
    r->widget->setFont(f);
    if (redraw) r->widget->update();
}

DWORD CWnd::GetStyle() const {
    UiRec *r = rec();
    if (!r || !r->widget) return 0;
    // The stored visible and disabled bits are dropped and set again from the widget's real state.
    DWORD style = r->style & ~(WS_VISIBLE | WS_DISABLED);
    if (!uiOuter(r)->isHidden()) style |= WS_VISIBLE;
    if (r->widget->testAttribute(Qt::WA_ForceDisabled)) style |= WS_DISABLED;
    return style;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    (void)flags;
    UiRec *r = uiRecChecked(this, "ModifyStyle");
    if (!r || !r->widget) return FALSE;
    // A numbered field must be removed before a new value is added: SS_CENTER (1) with SS_RIGHT
    // (2) merely added gives 3, which is SS_ICON. Remove SS_TYPEMASK first.
    DWORD style = (r->style & ~remove) | add;
    // Stored before ShowWindow and EnableWindow run, because the handlers they reach may ask for
    // the style.
    r->style = style;
    if (add & WS_VISIBLE) ShowWindow(SW_SHOW);
    if (remove & WS_VISIBLE) ShowWindow(SW_HIDE);
    if (add & WS_DISABLED) EnableWindow(FALSE);
    if (remove & WS_DISABLED) EnableWindow(TRUE);
    if (auto *label = qobject_cast<QLabel *>(r->widget.data())) {
        // Left is the starting value and remains for types not named below.
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        if ((style & SS_TYPEMASK) == SS_CENTER || (style & SS_TYPEMASK) == SS_ICON) align = Qt::AlignHCenter | Qt::AlignVCenter;
        if ((style & SS_TYPEMASK) == SS_RIGHT) align = Qt::AlignRight | Qt::AlignVCenter;
        label->setAlignment(align);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(r->widget.data())) {
        // Echo mode and read-only state follow the complete new style, so taking a bit away undoes
        // its effect.
        edit->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
        edit->setReadOnly((style & ES_READONLY) != 0);
    }
    return TRUE;
}

namespace {

// The client area: the content of a dialog, else the window itself.
QWidget *clientOf(UiRec *r) {
    // Null is passed through, so callers can hand over the result of uiRecChecked directly.
    if (!r) return nullptr;
    if ((r->kind == UI_DIALOG || r->kind == UI_WINDOW) && r->content) return r->content;
    return r->widget;
}

}  // namespace

void CWnd::GetClientRect(RECT *rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    UiRec *r = uiRecChecked(this, "GetClientRect");
    QWidget *w = clientOf(r);
    if (!w) return;
    // The client area has its own origin, so left and top stay 0. On failure the rectangle stays
    // all zero.
    rect->right = w->width();
    rect->bottom = w->height();
}

void CWnd::GetWindowRect(RECT *rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    UiRec *r = uiRecChecked(this, "GetWindowRect");
    if (!r || !r->widget) return;
    QWidget *w = uiOuter(r);
    // A top-level window includes its frame and is already in screen coordinates; a child's
    // position is relative to its parent and has to be mapped.
    QRect g = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *rect = uiCRect(g);
}

void CWnd::ClientToScreen(POINT *point) const {
    UiRec *r = uiRecChecked(this, "ClientToScreen");
    QWidget *w = clientOf(r);
    // On failure the point keeps its old value, so a caller cannot tell from it that nothing was
    // converted.
    if (!w || !point) return;
    QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    point->x = p.x(), point->y = p.y();
}

void CWnd::ClientToScreen(RECT *rect) const {
    if (!rect) return;
    // Each corner is converted on its own; the mapping is a shift, so the size stays the same.
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a), ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(POINT *point) const {
    UiRec *r = uiRecChecked(this, "ScreenToClient");
    QWidget *w = clientOf(r);
    if (!w || !point) return;
    QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    point->x = p.x(), point->y = p.y();
}

void CWnd::ScreenToClient(RECT *rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a), ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

namespace {

// Common part of the moving calls. Sizes are outer sizes as GetWindowRect reports them, and
// negative ones become 0.
void placeWindow(UiRec *r, int x, int y, int cx, int cy, bool move, bool size) {
    QWidget *w = uiOuter(r);
    if (!w) return;
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    if (w->isWindow()) {
        QRect frame = w->frameGeometry(), inner = w->geometry();
        // The toolkit moves a window by its frame but resizes it without one, so the frame is
        // subtracted. A frame of 816 by 639 around 800 by 600 gives 16 and 39; asking for 816 by
        // 639 again then leaves the size unchanged.
        int extraW = frame.width() - inner.width(), extraH = frame.height() - inner.height();
        if (move) w->move(x, y);
        if (size) w->resize(std::max(0, cx - extraW), std::max(0, cy - extraH));
        return;
    }
    // The layout sets the position, so a move is ignored; a fixed size is what the layout
    // respects.
    if (r->inLayout) {
        if (size) w->setFixedSize(cx, cy);
        return;
    }
    if (move && size)
        w->setGeometry(x, y, cx, cy);
    else if (move)
        w->move(x, y);
    else if (size)
        w->resize(cx, cy);
}

}  // namespace

void CWnd::SetMinimumSize(int cx, int cy) {
    UiRec *r = uiRecChecked(this, "SetMinimumSize");
    // For a dialog or window the limit goes on the content, whose layout passes it outward; other
    // kinds take it on their outer widget.
    QWidget *w = (r && (r->kind == UI_DIALOG || r->kind == UI_WINDOW)) ? r->content : uiOuter(r);
    if (!w) return;
    w->setMinimumSize(std::max(0, cx), std::max(0, cy));
    // Tells the surrounding layout that the limits changed.
    w->updateGeometry();
}

CSize CWnd::GetMinimumSize() const {
    UiRec *r = uiRecChecked(this, "GetMinimumSize");
    QWidget *w = (r && (r->kind == UI_DIALOG || r->kind == UI_WINDOW)) ? r->content : uiOuter(r);
    return w ? CSize(w->minimumWidth(), w->minimumHeight()) : CSize();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    UiRec *r = uiRecChecked(this, "MoveWindow");
    if (!r) return;
    placeWindow(r, x, y, width, height, true, true);
    if (repaint && r->widget) r->widget->update();
}

BOOL CWnd::SetWindowPos(const CWnd *insertAfter, int x, int y, int cx, int cy, UINT flags) {
    (void)insertAfter;
    UiRec *r = uiRecChecked(this, "SetWindowPos");
    if (!r || !r->widget) return FALSE;
    placeWindow(r, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    // The window to insert behind is not considered: unless SWP_NOZORDER is given, the window goes
    // to the top.
    if (!(flags & SWP_NOZORDER)) uiOuter(r)->raise();
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}

void CWnd::CenterWindow(CWnd *alternateOwner) {
    UiRec *r = uiRecChecked(this, "CenterWindow");
    if (!r || !r->widget || !r->widget->isWindow()) return;
    QRect around;
    // Without an alternate owner the window is centred on its parent's window, and without either
    // on the free area of the primary screen.
    UiRec *owner = alternateOwner ? alternateOwner->rec() : uiRec(r->parent);
    if (owner && owner->widget)
        around = owner->widget->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    QRect frame = r->widget->frameGeometry();
    // An owner from 0 to 999 and a dialog 400 wide give a left edge of 300.
    frame.moveCenter(around.center());
    r->widget->move(frame.topLeft());
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT *placement) const {
    UiRec *r = uiRecChecked(this, "GetWindowPlacement");
    if (!placement || !r || !r->widget) return FALSE;
    QWidget *w = uiOuter(r);
    *placement = WINDOWPLACEMENT{};
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->showCmd = w->isMaximized() ? SW_SHOWMAXIMIZED : w->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    QRect normal = w->isWindow() ? w->normalGeometry() : w->geometry();
    if (w->isWindow()) {
        QRect frame = w->frameGeometry(), inner = w->geometry();
        // The toolkit's normal geometry lacks the frame, so each side is widened by the present
        // margin: a frame at 100 around contents at 108 shifts the left edge by -8.
        // SetWindowPlacement takes the frame off again, so a saved placement comes back the same.
        normal.adjust(frame.left() - inner.left(), frame.top() - inner.top(), frame.right() - inner.right(),
                      frame.bottom() - inner.bottom());
        // The toolkit may have no normal geometry to offer; the present frame stands in for it.
        if (normal.isEmpty()) normal = frame;
    }
    placement->rcNormalPosition = uiCRect(normal);
    return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT *placement) {
    UiRec *r = uiRecChecked(this, "SetWindowPlacement");
    if (!placement || !r || !r->widget) return FALSE;
    const RECT &n = placement->rcNormalPosition;
    // Placed before it is shown, so a window that is then maximised has this rectangle to return
    // to.
    placeWindow(r, n.left, n.top, n.right - n.left, n.bottom - n.top, true, true);
    ShowWindow(static_cast<int>(placement->showCmd));
    return TRUE;
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT *rect, BOOL erase) {
    HWND h = GetSafeHwnd();
    if (!UiIsGuiThread()) {
        // The rectangle usually lies on the caller's stack, so its value is copied. The flag keeps
        // "no rectangle", meaning the whole window, apart from an empty one.
        bool whole = rect == nullptr;
        RECT copy = rect ? *rect : RECT{0, 0, 0, 0};
        uiRunOnGui([h, whole, copy, erase]() {
            if (CWnd *w = CWnd::FromHandle(h)) w->InvalidateRect(whole ? nullptr : &copy, erase);
        });
        return;
    }
    UiRec *r = uiRec(h);
    if (!r || !r->widget) return;
    QRect area = rect ? uiRect(*rect) : r->widget->rect();
    // Areas add up until painting takes place, so several calls before one paint do not lose
    // parts.
    if (erase) r->erase += area;
    r->pending += area;
    r->clientDcOnly = false;
    r->widget->update(area);
}

void CWnd::UpdateWindow() {
    UiRec *r = uiRecChecked(this, "UpdateWindow");
    // Paints at once, but only if something is waiting; otherwise the call costs nothing.
    if (!r || !r->widget || r->pending.isEmpty()) return;
    r->widget->repaint(r->pending);
}

BOOL CWnd::RedrawWindow(const RECT *rect, CRgn *region, UINT flags) {
    UiRec *r = uiRecChecked(this, "RedrawWindow");
    if (!r || !r->widget) return FALSE;
    // Calls itself for child windows when RDW_ALLCHILDREN is set. The caller's rectangle and
    // region apply to the first window only, as they are in its coordinates; children are marked
    // whole.
    std::function<void(UiRec *, bool)> walk = [&](UiRec *x, bool top) {
        if (!x->widget) return;
        if (flags & RDW_INVALIDATE) {
            QRect area = x->widget->rect();
            if (top && rect) area = uiRect(*rect);
            QRegion reg(area);
            // A region replaces the rectangle when both are given.
            if (top && region && region->region()) reg = region->region()->region;
            if (flags & RDW_ERASE) x->erase += reg;
            x->pending += reg;
            x->clientDcOnly = false;
            x->widget->update(reg);
        }
        if (flags & RDW_ALLCHILDREN) {
            for (HWND child : x->children) {
                if (UiRec *c = uiRec(child)) walk(c, false);
            }
        }
    };
    walk(r, true);
    // Runs after the walk, so the areas of all windows are marked before painting starts.
    if (flags & RDW_UPDATENOW) r->widget->repaint();
    return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void *unused) {
    (void)unused;
    UiRec *r = uiRecChecked(this, "SetTimer");
    if (!r || !r->widget) return 0;
    // A reference into the map: an unknown id creates an empty slot, and a known one returns the
    // running timer, which is restarted with the new interval.
    QTimer *&timer = r->timers[id];
    if (!timer) {
        timer = new QTimer(r->widget);
        HWND h = r->hwnd;
        // Captures handle and id instead of the record, so a late timeout can find out that the
        // window is gone.
        QObject::connect(timer, &QTimer::timeout, timer, [h, id]() { uiRunTimer(h, id); });
    }
    // An interval of 0 is raised to 1 millisecond.
    timer->start(static_cast<int>(std::max<UINT>(elapse, 1)));
    // Failure returns 0, so a timer with id 0 cannot be told from a failed call.
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    UiRec *r = uiRecChecked(this, "KillTimer");
    if (!r) return FALSE;
    auto it = r->timers.find(id);
    if (it == r->timers.end()) return FALSE;
    delete it->second;
    // The slot goes too, so SetTimer with this id makes a new timer instead of using a deleted
    // one.
    r->timers.erase(it);
    return TRUE;
}

CWnd *CWnd::SetCapture() {
    UiRec *r = uiRecChecked(this, "SetCapture");
    CWnd *before = GetCapture();
    if (!r || !r->widget) return before;
    if (UiRec *old = uiRec(s_capture)) {
        // The earlier holder lets go first, unless it is the same window.
        if (old->widget && old != r) old->widget->releaseMouse();
    }
    s_capture = r->hwnd;
    // The toolkit lets only a visible widget grab the mouse; a hidden one is still recorded as the
    // holder.
    if (r->widget->isVisible()) r->widget->grabMouse();
    return before;
}

CWnd *CWnd::GetCapture() { return UiIsGuiThread() ? uiWrapper(uiRec(s_capture)) : nullptr; }

BOOL ReleaseCapture() {
    if (!UiIsGuiThread()) return FALSE;
    if (UiRec *old = uiRec(s_capture)) {
        if (old->widget) old->widget->releaseMouse();
    }
    s_capture = nullptr;
    return TRUE;
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
    UiRec *r = uiRecChecked(this, "SetIcon");
    if (!r) return nullptr;
    HICON &slot = big ? r->bigIcon : r->smallIcon;
    HICON before = slot;
    slot = icon;
    // A window shows one icon here, and the big one is preferred: a small icon is used only while
    // no big one is set.
    if (r->widget && r->widget->isWindow() && (big || !r->bigIcon)) r->widget->setWindowIcon(uiIcon(icon));
    return before;
}

HICON CWnd::GetIcon(BOOL big) const {
    UiRec *r = rec();
    return r ? (big ? r->bigIcon : r->smallIcon) : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The leading colons pick the free function; without them the call would mean this member.
    return ::SendMessage(GetSafeHwnd(), message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!UiIsGuiThread()) {
        // The caller does not wait and gets 0 instead of the handler's answer. Anything that
        // lParam points to must therefore live until the message is handled.
        QV_LOG_AT(QV_LOG_WARNING, "SendMessage 0x%x off the GUI thread: posted instead", message);
        PostMessage(hwnd, message, wParam, lParam);
        return 0;
    }
    UiRec *r = uiRec(hwnd);
    if (!r) return 0;
    // Goes through the toolkit, because widgets can be painted only within their own paint event.
    if (message == WM_PAINT) {
        if (r->widget) r->widget->repaint();
        return 0;
    }
    return uiDeliver(r, message, wParam, lParam);
}

int CWnd::MessageBox(const char *text, const char *caption, UINT type) {
    return UiMessageBox(this, text, caption, type);
}

// Data exchange: Fail() throws this, UpdateData catches it.
struct UiDdxFailure {};

CWnd *CDataExchange::PrepareCtrl(int id) {
    // Noted before the lookup, so that a failure in the exchange that follows can be traced to
    // this control.
    m_idLastControl = id;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

// Leaves the rest of DoDataExchange unrun. The exception is caught only in UpdateData, so call
// this from within an exchange.
void CDataExchange::Fail() { throw UiDdxFailure{}; }

// Runs the exchange in the direction given by saveAndValidate. After a failure the last prepared
// control gets the focus, an edit with its text selected for retyping, and FALSE is returned.
// Members exchanged before the failing one keep their new values.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    if (uiOffGuiThread("UpdateData")) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const UiDdxFailure &) {
        if (dx.m_idLastControl) {
            if (CWnd *control = GetDlgItem(dx.m_idLastControl)) {
                control->SetFocus();
                if (auto *edit = dynamic_cast<CEdit *>(control)) edit->SetSel(0, -1);
            }
        }
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange *dx) { (void)dx; }

void CWnd::UpdateDialogControls(CCmdTarget *target, BOOL disableIfNoHandler) {
    UiRec *r = uiRecChecked(this, "UpdateDialogControls");
    if (!r) return;
    // A copy, since an updater may create or destroy controls and so change the list.
    std::vector<HWND> kids = r->children;
    for (HWND h : kids) {
        UiRec *c = uiRec(h);
        // Windows of their own, and controls with an id of 0 or 0xFFFF, have no command and are
        // passed over.
        if (!c || c->kind == UI_DIALOG || c->kind == UI_WINDOW || c->id == 0 || c->id == 0xFFFF) continue;
        CCmdUI ui;
        ui.m_nID = c->id;
        ui.m_pOther = uiWrapper(c);
        // This window's updaters come first, then the target's; the first that answers decides
        // alone, and the automatic disabling is skipped.
        if (OnUpdateCmdUI(&ui)) continue;
        if (target && target != this && target->OnUpdateCmdUI(&ui)) continue;
        bool pushButton = c->kind == UI_BUTTON || c->kind == UI_DEFBUTTON;
        if (!disableIfNoHandler || !pushButton) continue;
        bool handled = HasCommandHandler(c->id) || (target && target->HasCommandHandler(c->id));
        // A click handler registered for the control itself also makes a button useful, although
        // HasCommandHandler does not know it.
        for (const Control &k : controls_) handled = handled || (k.code == BN_CLICKED && c->id >= k.first && c->id <= k.last);
        // Nothing here enables a button again; that takes an updater or the program.
        if (!handled) ui.Enable(FALSE);
    }
}

bool CWnd::dispatchControl(UINT code, UINT id) {
    for (const Control &c : controls_) {
        // The code has to match as well as the id range, as one control sends several codes.
        if (c.code == code && id >= c.first && id <= c.last) {
            c.run(id);
            return true;
        }
    }
    return false;
}

bool CWnd::dispatchNotify(NMHDR *header, LRESULT *result) {
    for (const Notify &n : notifies_) {
        // Unlike commands, notifications match one exact id and no range.
        if (n.code == header->code && n.id == header->idFrom) {
            n.run(header, result);
            return true;
        }
    }
    return false;
}

bool CWnd::hasMessageHandler(UINT message) const {
    for (const Message &m : messages_) {
        if (m.message == message) return true;
    }
    return false;
}

// Tells the sender by the parameters: a control passes its handle in lParam, a menu command has
// code 0 and an accelerator code 1 with lParam 0. A button click tries the control handlers and
// then the commands, so a button can share a handler with a menu item.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (lParam != 0 || code > 1) {
        if (dispatchControl(code, id)) return TRUE;
        // Only a click can continue as a command; an EN_CHANGE or a CBN_SELCHANGE without handler
        // ends here, or its id would start a command.
        if (code != BN_CLICKED) return FALSE;
    }
    if (OnCmdMsg(id)) return TRUE;
    if (code <= 1) {
        UiRec *r = rec();
        bool top = r && r->widget && r->widget->isWindow();
        // The application is asked last, and only from a top-level window, so inner windows do not
        // pass commands past the window around them.
        if (top && AfxGetApp() && AfxGetApp()->OnCmdMsg(id)) return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
    (void)wParam;
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    if (!header) return FALSE;
    return dispatchNotify(header, result) ? TRUE : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG *msg) {
    (void)msg;
    return FALSE;
}

// Repeats the current message with its original parameters, so a handler cannot change what the
// default sees by altering its own arguments. Outside a message it does nothing.
LRESULT CWnd::Default() {
    UiMessageContext *ctx = uiCurrentMessage();
    if (!ctx) return 0;
    return DefWindowProc(ctx->message, ctx->wParam, ctx->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    UiMessageContext *ctx = uiCurrentMessage();
    // This mark is what uiDeliverToolkit returns. It is set only for the message being handled, so
    // passing on a different one does not let the toolkit handle this one.
    if (ctx && ctx->message == message) ctx->defaultAsked = true;
    if (message == WM_CLOSE) {
        UiRec *r = rec();
        // Just plain top-level windows are destroyed by default; other kinds remain.
        if (r && r->kind == UI_WINDOW && r->widget && r->widget->isWindow()) DestroyWindow();
    }
    if (message == WM_SYSCOMMAND) {
        UiRec *r = rec();
        if (r && r->widget && r->widget->isWindow()) {
            switch (wParam & 0xFFF0) {
            case SC_MAXIMIZE: r->widget->showMaximized(); break;
            case SC_MINIMIZE: r->widget->showMinimized(); break;
            case SC_RESTORE: r->widget->showNormal(); break;
            // Sent as WM_CLOSE and not carried out directly, so OnClose can still keep the window
            // open.
            case SC_CLOSE: uiDeliver(r, WM_CLOSE, 0, 0); break;
            default: break;
            }
        }
    }
    return 0;
}

// A handler registered for the message replaces the virtual method completely. Otherwise the
// parameters are unpacked for the matching On method, and messages without one go to
// DefWindowProc.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const Message &m : messages_) {
        if (m.message == message) return m.run(wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND: return OnCommand(wParam, lParam);
    case WM_NOTIFY: {
        // Stays 0 unless the handler sets it; whether one was found is not passed on.
        LRESULT result = 0;
        OnNotify(wParam, lParam, &result);
        return result;
    }
    case WM_CREATE: return OnCreate();
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), CPoint(lParam)); return 0;
    case WM_MOUSEWHEEL:
        // The high word is cast to short because turning the wheel toward the user gives a
        // negative distance.
        return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), CPoint(lParam));
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_SETCURSOR:
        // Handles become objects here; a window that is gone becomes null, so handlers must expect
        // that. The same holds for the focus and scroll messages below.
        return OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_MENUSELECT: OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CMenu *>(lParam)); return 0;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<CMenu *>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;
    default: return DefWindowProc(message, wParam, lParam);
    }
}

int CWnd::OnCreate() { return 0; }
void CWnd::OnDestroy() {}
// Asks for the default, so the widget draws itself; an override that leaves this call out takes
// over the drawing.
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnShowWindow(BOOL, UINT) {}
void CWnd::OnClose() {
    // An override that does not get here keeps the window open.
    Default();
}
void CWnd::OnTimer(UINT_PTR) {}
// The base mouse methods ask for the default, which lets the toolkit process the click. An
// override that swallows it stops, for instance, a button from reacting.
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
// The value itself is 0; what counts for the toolkit is that the default was asked for.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd *, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd *) {}
void CWnd::OnKillFocus(CWnd *) {}
void CWnd::OnHScroll(UINT, UINT, CWnd *) {}
void CWnd::OnVScroll(UINT, UINT, CWnd *) {}
void CWnd::OnMenuSelect(UINT, UINT, CMenu *) {}
void CWnd::OnInitMenuPopup(CMenu *, UINT, BOOL) {}
// An override has to pass on requests it does not know, or minimise, restore and close stop
// working.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
