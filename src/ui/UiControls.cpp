// The control classes: views over the control windows made by the layout tables
// (or at run time), and the scroll bars of windows.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVNumberText.h"
#include "ui/UiWidgets.h"

namespace {

// Changes made by the program send none of the user-only notifications.
struct Programmatic {
    UiRec *rec;
    // Accepts null, so a method can build the guard before it knows whether a record exists. The
    // record must outlive the guard, because the destructor writes to it again.
    explicit Programmatic(UiRec *r) : rec(r) {
        // A counter and not a flag, so that when one guarded call runs inside another, the end of
        // the inner one does not end the protection of the outer one.
        if (rec) ++rec->programmatic;
    }
    ~Programmatic() {
        if (rec) --rec->programmatic;
    }
};

// Gives null both when the window has no record and when its widget is of another class than W, so
// one null test in the caller covers both. recOut is filled before the cast and can be non-null
// while the result is null: callers test the widget first and only then use the record. The text
// in what is the name of the calling method.
template <class W>
W *widgetOf(const CWnd *wnd, const char *what, UiRec **recOut = nullptr) {
    UiRec *rec = uiRecChecked(wnd, what);
    if (recOut) *recOut = rec;
    return rec ? qobject_cast<W *>(rec->widget.data()) : nullptr;
}

// Ordered like strcmp: negative when a sorts before b, zero when they match. The sorted inserts
// rely on the sign, the exact searches on zero.
int compareText(const QString &a, const CString &b) {
    return qv_ascii_casecmp(a.toUtf8().constData(), b.GetString());
}

// The item text is turned into UTF-8 first because the prefix length is counted in bytes, not in
// QString's UTF-16 units.
bool prefixNoCase(const QString &text, const CString &prefix) {
    QByteArray t = text.toUtf8();
    return qv_ascii_ncasecmp(t.constData(), prefix.GetString(), static_cast<size_t>(prefix.GetLength())) == 0;
}

// Index of the first item (after start, wrapping) that matches.
template <class Get>
int findFrom(int count, int start, Get matches) {
    // An empty list ends here, which also keeps the modulo below from dividing by zero.
    if (count <= 0) return -1;
    // A start outside the list, such as the usual -1, begins at item 0. With 5 items and start 3
    // the order is 4, 0, 1, 2, 3, so the start item itself is tried last. With start 4, first
    // becomes 5 and the modulo brings it back to 0.
    int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        int i = (first + n) % count;
        if (matches(i)) return i;
    }
    // The same -1 as CB_ERR and LB_ERR, so the Find methods hand it on unchanged.
    return -1;
}

}  // namespace

// Statics.

BOOL CStatic::Create(const char *text, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
    // Refused off the GUI thread, without a parent, or when this object already has a window; a
    // second Create would otherwise replace the handle it holds.
    if (uiOffGuiThread("CStatic::Create") || !parent || GetSafeHwnd()) return FALSE;
    UiRec *parentRec = parent->rec();
    if (!parentRec) return FALSE;
    // The type is a field of several bits, not a single flag, so it has to be masked out and
    // compared as a whole.
    UiKind kind = (style & SS_TYPEMASK) == SS_ICON ? UI_PICTURE : UI_STATIC;
    UiRec *rec = uiCreateControlAt(parentRec, kind, text, style, rect, id);
    if (!rec) return FALSE;
    if (auto *label = qobject_cast<QLabel *>(rec->widget.data())) {
        if (style & WS_BORDER) label->setFrameShape(QFrame::Box);
    }
    // Attached before WM_CREATE goes out, so that a handler already finds the window through this
    // object.
    Attach(rec->hwnd);
    setOwnsWindow(true);
    // A handler that answers -1 vetoes the creation. The window is then destroyed again and the
    // caller sees the same FALSE as for a failed precondition.
    if (uiDeliver(rec, WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

// Returns the icon handle that was set before, or null when there was none or the window is no
// label.
HICON CStatic::SetIcon(HICON icon) {
    UiRec *rec = nullptr;
    auto *label = widgetOf<QLabel>(this, "CStatic::SetIcon", &rec);
    if (!label) return nullptr;
    HICON before = rec->icon;
    rec->icon = icon;
    // The type bits are replaced, not added to, so a text static turns into an icon static and its
    // other style bits stay.
    rec->style = (rec->style & ~SS_TYPEMASK) | SS_ICON;
    QIcon q = uiIcon(icon);
    QList<QSize> sizes = q.availableSizes();
    // The first size the icon offers decides the picture size; an icon that lists no sizes is
    // drawn at 32 by 32.
    QSize size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    // The text is emptied before the pixmap is set. A QLabel shows one or the other, so the
    // opposite order would wipe the new picture.
    label->setText(QString());
    label->setPixmap(q.isNull() ? QPixmap() : q.pixmap(size));
    label->setAlignment(Qt::AlignCenter);
    return before;
}

// Reads the handle stored by SetIcon, not the picture in the label.
HICON CStatic::GetIcon() const {
    UiRec *rec = this->rec();
    return rec ? rec->icon : nullptr;
}

// Changes just these two palette roles; the other colors of the widget are kept.
void CStatic::SetColors(COLORREF background, COLORREF text) {
    UiRec *rec = uiRecChecked(this, "CStatic::SetColors");
    if (!rec || !rec->widget) return;
    QPalette p = rec->widget->palette();
    p.setColor(QPalette::Window, uiColor(background));
    p.setColor(QPalette::WindowText, uiColor(text));
    rec->widget->setPalette(p);
    // Without this a child widget lets its parent show through and the Window color above would
    // not be painted.
    rec->widget->setAutoFillBackground(true);
}

// Buttons.

BOOL CButton::Create(const char *text, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
    if (uiOffGuiThread("CButton::Create") || !parent || GetSafeHwnd()) return FALSE;
    UiRec *parentRec = parent->rec();
    if (!parentRec) return FALSE;
    UiKind kind = UI_BUTTON;
    // The low four bits hold the button type as a number, so they are compared as a whole and not
    // tested bit by bit. A style of 0x50010009 leaves 0x9 and makes a radio button; 0x50010000
    // leaves 0 and falls to the default, a plain push button.
    switch (style & 0xF) {
    case 0x3: kind = UI_CHECK; break;
    case 0x7: kind = UI_GROUP; break;
    case 0x9: kind = UI_RADIO; break;
    case 0x1: kind = UI_DEFBUTTON; break;
    default: break;
    }
    UiRec *rec = uiCreateControlAt(parentRec, kind, text, style, rect, id);
    if (!rec) return FALSE;
    Attach(rec->hwnd);
    setOwnsWindow(true);
    return TRUE;
}

// Answers with two states only. A missing button reads as unchecked, like one that is off.
int CButton::GetCheck() const {
    auto *b = widgetOf<QAbstractButton>(this, "CButton::GetCheck");
    return (b && b->isChecked()) ? BST_CHECKED : BST_UNCHECKED;
}

// Any value other than BST_UNCHECKED checks the button.
void CButton::SetCheck(int check) {
    UiRec *rec = nullptr;
    auto *b = widgetOf<QAbstractButton>(this, "CButton::SetCheck", &rec);
    if (!b) return;
    Programmatic guard(rec);
    QButtonGroup *group = b->group();
    bool exclusive = group && group->exclusive();
    // An exclusive QButtonGroup refuses to uncheck its checked button, since one must stay on.
    // Exclusivity is lifted for the one call and restored after it, which lets the program leave a
    // radio group with nothing chosen. Checking needs no such step: the group then clears the
    // other button by itself.
    if (exclusive && check == BST_UNCHECKED) group->setExclusive(false);
    b->setChecked(check != BST_UNCHECKED);
    if (exclusive && check == BST_UNCHECKED) group->setExclusive(true);
}

HICON CButton::SetIcon(HICON icon) {
    UiRec *rec = nullptr;
    auto *b = widgetOf<QAbstractButton>(this, "CButton::SetIcon", &rec);
    if (!b) return nullptr;
    HICON before = rec->icon;
    rec->icon = icon;
    QIcon q = uiIcon(icon);
    QList<QSize> sizes = q.availableSizes();
    b->setIcon(q);
    // The icon size must be set along with the icon, because the button otherwise scales to its
    // own default. An icon that lists no sizes gets 16 by 16, half of what CStatic::SetIcon falls
    // back to.
    b->setIconSize(sizes.isEmpty() ? QSize(16, 16) : sizes.first());
    return before;
}

HICON CButton::GetIcon() const {
    UiRec *rec = this->rec();
    return rec ? rec->icon : nullptr;
}

// Edits.

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    (void)noScroll;
    auto *e = widgetOf<QLineEdit>(this, "CEdit::SetSel");
    if (!e) return;
    // The pair 0 and -1 is the request for the whole text and must be tested before the general
    // case; a start of -1 removes the selection whatever the end is.
    if (start == 0 && end == -1) {
        e->selectAll();
    } else if (start == -1) {
        e->deselect();
    } else {
        int length = e->text().size();
        start = std::clamp(start, 0, length);
        // An end below zero or past the text means the end of the text. With 5 characters,
        // SetSel(2, -1) gives start 2 and end 5, a selection of 3.
        end = (end < 0 || end > length) ? length : end;
        // Qt wants a length, not an end. An end before the start, as in SetSel(4, 2), gives -2,
        // which is raised to 0 so that nothing is selected backwards.
        e->setSelection(start, std::max(0, end - start));
    }
}

void CEdit::SetLimitText(UINT max) {
    // A limit of 0 means no special limit and goes back to 32767, the default of QLineEdit.
    if (auto *e = widgetOf<QLineEdit>(this, "CEdit::SetLimitText")) e->setMaxLength(max ? static_cast<int>(max) : 32767);
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    auto *e = widgetOf<QLineEdit>(this, "CEdit::SetReadOnly");
    if (!e) return FALSE;
    e->setReadOnly(readOnly != FALSE);
    return TRUE;
}

// Combo boxes.

namespace {

// Walks past entries that sort before the text or equal it, so a duplicate lands after its equals.
// With Ant, bee, cat, the new text Bee passes the first two and returns 2. The result only makes
// sense while the existing items are in order.
int sortedPosition(QComboBox *c, const CString &text) {
    int i = 0;
    while (i < c->count() && compareText(c->itemText(i), text) <= 0) ++i;
    return i;
}

}  // namespace

int CComboBox::AddString(const char *text) {
    UiRec *rec = nullptr;
    auto *c = widgetOf<QComboBox>(this, "CComboBox::AddString", &rec);
    if (!c) return CB_ERR;
    Programmatic guard(rec);
    CString t(text);
    // Without CBS_SORT the new item goes to the end. The returned index is the real place, which
    // in a sorted box is often not the last one.
    int at = (rec->style & CBS_SORT) ? sortedPosition(c, t) : c->count();
    int keep = c->currentIndex();
    // Each new item starts with item data 0, stored in the type that GetItemData reads back.
    c->insertItem(at, uiQ(t), QVariant::fromValue<qulonglong>(0));
    // A QComboBox that is not editable selects the first item put into an empty list by itself. If
    // nothing was selected before, that choice is undone, so filling a box leaves it without a
    // selection.
    if (keep < 0 && c->currentIndex() >= 0 && !c->isEditable()) c->setCurrentIndex(-1);
    return at;
}

// Puts the text exactly where asked, without looking at CBS_SORT. A negative index appends, and an
// index equal to the count does the same; a larger one is refused.
int CComboBox::InsertString(int index, const char *text) {
    UiRec *rec = nullptr;
    auto *c = widgetOf<QComboBox>(this, "CComboBox::InsertString", &rec);
    if (!c) return CB_ERR;
    if (index > c->count()) return CB_ERR;
    Programmatic guard(rec);
    int at = index < 0 ? c->count() : index;
    int keep = c->currentIndex();
    c->insertItem(at, uiQ(text), QVariant::fromValue<qulonglong>(0));
    // Undoes Qt's automatic selection of the first item, as in AddString.
    if (keep < 0 && c->currentIndex() >= 0 && !c->isEditable()) c->setCurrentIndex(-1);
    return at;
}

int CComboBox::DeleteString(UINT index) {
    UiRec *rec = nullptr;
    auto *c = widgetOf<QComboBox>(this, "CComboBox::DeleteString", &rec);
    if (!c || static_cast<int>(index) >= c->count()) return CB_ERR;
    Programmatic guard(rec);
    // Noted before the removal, since Qt moves the selection to a neighbor when the current item
    // goes away. Deleting the selected item must leave no selection; deleting another one keeps
    // the selection on its item, whose index may shift.
    bool wasCurrent = c->currentIndex() == static_cast<int>(index);
    c->removeItem(static_cast<int>(index));
    if (wasCurrent) c->setCurrentIndex(-1);
    // Success is reported as the number of items left, so 0 means that the last one was removed.
    return c->count();
}

void CComboBox::ResetContent() {
    UiRec *rec = nullptr;
    auto *c = widgetOf<QComboBox>(this, "CComboBox::ResetContent", &rec);
    if (!c) return;
    Programmatic guard(rec);
    c->clear();
    // Text typed by the user belongs to no item, so an editable box has its edit line emptied as
    // well.
    if (c->isEditable()) c->setEditText(QString());
}

int CComboBox::GetCount() const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::GetCount");
    return c ? c->count() : 0;
}

// -1 when nothing is selected, the same value as for a missing combo box.
int CComboBox::GetCurSel() const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::GetCurSel");
    return c ? c->currentIndex() : CB_ERR;
}

// An index out of range clears the selection and the edit text. CB_ERR is returned then even if
// clearing was the purpose, as with SetCurSel(-1), so it does not mean that nothing was done.
int CComboBox::SetCurSel(int index) {
    UiRec *rec = nullptr;
    auto *c = widgetOf<QComboBox>(this, "CComboBox::SetCurSel", &rec);
    if (!c) return CB_ERR;
    Programmatic guard(rec);
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        if (c->isEditable()) c->setEditText(QString());
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

// text is always overwritten: a bad index leaves it empty instead of keeping what the caller had
// in it.
void CComboBox::GetLBText(int index, CString &text) const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::GetLBText");
    text = (c && index >= 0 && index < c->count()) ? uiC(c->itemText(index)) : CString();
}

int CComboBox::GetLBTextLen(int index) const {
    CString text;
    GetLBText(index, text);
    auto *c = widgetOf<QComboBox>(this, "CComboBox::GetLBTextLen");
    // The index is checked again because GetLBText gives an empty string both for an empty item
    // and for a bad index; only the first may return 0. The length is that of the converted
    // CString, not of the QString.
    return (c && index >= 0 && index < c->count()) ? text.GetLength() : CB_ERR;
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::SetItemData");
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

// An error comes back as CB_ERR cast to the unsigned type, so an item that stores this very value
// cannot be told from a failure.
DWORD_PTR CComboBox::GetItemData(int index) const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::GetItemData");
    if (!c || index < 0 || index >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(c->itemData(index).value<qulonglong>());
}

// Compares the whole text and wraps around as findFrom does; pass -1 to search from the first
// item.
int CComboBox::FindStringExact(int start, const char *text) const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::FindStringExact");
    if (!c) return CB_ERR;
    CString t(text);
    return findFrom(c->count(), start, [&](int i) { return compareText(c->itemText(i), t) == 0; });
}

int CComboBox::FindString(int start, const char *prefix) const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::FindString");
    if (!c) return CB_ERR;
    CString p(prefix);
    return findFrom(c->count(), start, [&](int i) { return prefixNoCase(c->itemText(i), p); });
}

// Without a match the selection stays as it was. The search works through FindString, so the item
// at start is considered last, and SetCurSel supplies the guard against notifications.
int CComboBox::SelectString(int start, const char *prefix) {
    int i = FindString(start, prefix);
    if (i < 0) return CB_ERR;
    return SetCurSel(i);
}

void CComboBox::ShowDropDown(BOOL show) {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::ShowDropDown");
    if (!c) return;
    if (show)
        c->showPopup();
    else
        c->hidePopup();
}

// Asks the popup list itself whether it is visible, so no separate flag has to follow the user
// opening and closing it.
BOOL CComboBox::GetDroppedState() const {
    auto *c = widgetOf<QComboBox>(this, "CComboBox::GetDroppedState");
    return (c && c->view() && c->view()->isVisible()) ? TRUE : FALSE;
}

// List boxes.

int CListBox::AddString(const char *text) {
    UiRec *rec = nullptr;
    auto *l = widgetOf<QListWidget>(this, "CListBox::AddString", &rec);
    if (!l) return LB_ERR;
    Programmatic guard(rec);
    CString t(text);
    int at = l->count();
    if (rec->style & LBS_SORT) {
        // The same order rule as for sorted combo boxes: equal texts are passed, so a duplicate is
        // placed after the ones already there.
        at = 0;
        while (at < l->count() && compareText(l->item(at)->text(), t) <= 0) ++at;
    }
    auto *item = new QListWidgetItem(uiQ(t));
    // Set while the item is in no list yet, so the widget reports no item change for it. From
    // insertItem on, the list owns the item and deletes it.
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    l->insertItem(at, item);
    return at;
}

int CListBox::InsertString(int index, const char *text) {
    UiRec *rec = nullptr;
    auto *l = widgetOf<QListWidget>(this, "CListBox::InsertString", &rec);
    // An index equal to the count is allowed and appends, as does a negative one. LBS_SORT is not
    // considered here.
    if (!l || index > l->count()) return LB_ERR;
    Programmatic guard(rec);
    int at = index < 0 ? l->count() : index;
    auto *item = new QListWidgetItem(uiQ(text));
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    l->insertItem(at, item);
    return at;
}

int CListBox::DeleteString(UINT index) {
    UiRec *rec = nullptr;
    auto *l = widgetOf<QListWidget>(this, "CListBox::DeleteString", &rec);
    if (!l || static_cast<int>(index) >= l->count()) return LB_ERR;
    Programmatic guard(rec);
    // takeItem removes the row and gives up ownership, so the item has to be deleted here or it
    // would leak.
    delete l->takeItem(static_cast<int>(index));
    return l->count();
}

void CListBox::ResetContent() {
    UiRec *rec = nullptr;
    auto *l = widgetOf<QListWidget>(this, "CListBox::ResetContent", &rec);
    if (!l) return;
    Programmatic guard(rec);
    l->clear();
}

int CListBox::GetCount() const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetCount");
    return l ? l->count() : 0;
}

int CListBox::GetCurSel() const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetCurSel");
    if (!l) return LB_ERR;
    QListWidgetItem *item = l->currentItem();
    // Qt keeps a current item, the one with the keyboard focus, apart from the selection. A
    // current item that is not selected counts as no selection, otherwise a row would be reported
    // that the user does not see marked.
    return (item && item->isSelected()) ? l->row(item) : LB_ERR;
}

int CListBox::SetCurSel(int index) {
    UiRec *rec = nullptr;
    auto *l = widgetOf<QListWidget>(this, "CListBox::SetCurSel", &rec);
    if (!l) return LB_ERR;
    Programmatic guard(rec);
    // As in the combo box, an index out of range removes the selection and returns LB_ERR, even
    // when the caller wanted that.
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        // The current row is dropped as well as the selection marks, so no row stays behind as the
        // current one.
        l->setCurrentRow(-1, QItemSelectionModel::Clear);
        return LB_ERR;
    }
    // ClearAndSelect makes this row the only selected one, also in a list that allows several.
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

int CListBox::GetSel(int index) const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetSel");
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}

// A negative index applies the state to every row; any other index changes that one row. Returns 0
// on success, not the former state.
int CListBox::SetSel(int index, BOOL select) {
    UiRec *rec = nullptr;
    auto *l = widgetOf<QListWidget>(this, "CListBox::SetSel", &rec);
    if (!l || index >= l->count()) return LB_ERR;
    Programmatic guard(rec);
    if (index < 0) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select != FALSE);
    } else {
        l->item(index)->setSelected(select != FALSE);
    }
    return 0;
}

int CListBox::GetSelCount() const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetSelCount");
    if (!l) return LB_ERR;
    int n = 0;
    // The rows are counted one by one in a full pass, so the cost grows with the length of the
    // list.
    for (int i = 0; i < l->count(); ++i) n += l->item(i)->isSelected() ? 1 : 0;
    return n;
}

// Writes the selected row numbers in ascending order and stops at max, which must not exceed the
// size of the array. The result is the number written, which can be less than GetSelCount.
int CListBox::GetSelItems(int max, int *indexes) const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetSelItems");
    if (!l || !indexes) return LB_ERR;
    int n = 0;
    for (int i = 0; i < l->count() && n < max; ++i) {
        if (l->item(i)->isSelected()) indexes[n++] = i;
    }
    return n;
}

void CListBox::GetText(int index, CString &text) const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetText");
    text = (l && index >= 0 && index < l->count()) ? uiC(l->item(index)->text()) : CString();
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    auto *l = widgetOf<QListWidget>(this, "CListBox::SetItemData");
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    // The number lives in the UserRole of the item itself, so it moves with the row when others
    // are inserted or removed before it.
    l->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::GetItemData");
    // LB_ERR as an unsigned value marks the error, so stored data of that same value looks like a
    // failure.
    if (!l || index < 0 || index >= l->count()) return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(l->item(index)->data(Qt::UserRole).value<qulonglong>());
}

int CListBox::FindStringExact(int start, const char *text) const {
    auto *l = widgetOf<QListWidget>(this, "CListBox::FindStringExact");
    if (!l) return LB_ERR;
    CString t(text);
    return findFrom(l->count(), start, [&](int i) { return compareText(l->item(i)->text(), t) == 0; });
}

// Trees.

namespace {

// A tree handle is simply the address of the item, with no table between them. It stays valid
// until the item is deleted, and the special values such as TVI_ROOT must be sorted out before
// this cast, since there is no item behind them.
QTreeWidgetItem *itemOf(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem *>(h); }
HTREEITEM handleOf(QTreeWidgetItem *item) { return reinterpret_cast<HTREEITEM>(item); }
// Null counts as the root too, so callers can leave the parent out.
bool isRoot(HTREEITEM h) { return h == nullptr || h == TVI_ROOT; }

}  // namespace

HTREEITEM CTreeCtrl::InsertItem(const char *text, HTREEITEM parent, HTREEITEM after) {
    UiRec *rec = nullptr;
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::InsertItem", &rec);
    if (!t) return nullptr;
    Programmatic guard(rec);
    auto *item = new QTreeWidgetItem(QStringList(uiQ(text)));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(0));
    // Null stands for the top level from here on. Qt has no item for the invisible root, so each
    // step below has one form for a parent item and one for the tree.
    QTreeWidgetItem *p = isRoot(parent) ? nullptr : itemOf(parent);
    int count = p ? p->childCount() : t->topLevelItemCount();
    int at = count;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after != TVI_LAST && after) {
        // The new item goes right behind the given sibling: if that is child 1 of 4, the place is
        // 2. A sibling that is not under this parent yields -1 and leaves the place at the end, as
        // do TVI_LAST and null.
        QTreeWidgetItem *a = itemOf(after);
        int i = p ? p->indexOfChild(a) : t->indexOfTopLevelItem(a);
        if (i >= 0) at = i + 1;
    }
    if (p)
        p->insertChild(at, item);
    else
        t->insertTopLevelItem(at, item);
    return handleOf(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    UiRec *rec = nullptr;
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::DeleteItem", &rec);
    if (!t || !item) return FALSE;
    Programmatic guard(rec);
    // The root is no real item, so deleting it means emptying the tree. This test must come before
    // the cast below.
    if (item == TVI_ROOT) {
        t->clear();
        return TRUE;
    }
    // The destructor of the item takes it out of the tree and deletes its whole subtree, so the
    // handles of all its descendants become invalid with it.
    delete itemOf(item);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    UiRec *rec = nullptr;
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::DeleteAllItems", &rec);
    if (!t) return FALSE;
    Programmatic guard(rec);
    // Read before clear(), because afterwards the tree has no current item and it could not be
    // told whether a selection was lost.
    QTreeWidgetItem *before = t->currentItem();
    t->clear();
    if (before) {
        NMTREEVIEW nm{};
        // Neither mouse nor keyboard caused the change. The rest of the structure is zeroed, so
        // the new item reads as null. A tree that had no current item sends nothing.
        nm.action = TVC_UNKNOWN;
        nm.itemOld = handleOf(before);
        uiNotify(rec, TVN_SELCHANGED, &nm.hdr);
    }
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    // Null and the root carry no data. The widget lookup only proves that this window is a tree;
    // the handle must be that of a living item.
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::SetItemData")) return FALSE;
    itemOf(item)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    // Returns 0 for a bad handle, which is also the value of an item whose data was never set.
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::GetItemData")) return 0;
    return static_cast<DWORD_PTR>(itemOf(item)->data(0, Qt::UserRole).value<qulonglong>());
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::GetItemText")) return CString();
    return uiC(itemOf(item)->text(0));
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char *text) {
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::SetItemText")) return FALSE;
    itemOf(item)->setText(0, uiQ(text));
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::Expand")) return FALSE;
    // Only TVE_EXPAND opens the item; each other code closes it.
    itemOf(item)->setExpanded(code == TVE_EXPAND);
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    UiRec *rec = nullptr;
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::SelectItem", &rec);
    if (!t) return FALSE;
    Programmatic guard(rec);
    // No item means no selection: both the marks and the current item are cleared, since
    // GetSelectedItem reads the latter.
    if (!item || isRoot(item)) {
        t->clearSelection();
        t->setCurrentItem(nullptr);
    } else {
        t->setCurrentItem(itemOf(item));
        // Making an item current selects it only in some selection modes, so the mark is set
        // explicitly.
        itemOf(item)->setSelected(true);
    }
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::GetSelectedItem");
    // The current item stands for the selection here; unlike CListBox::GetCurSel, it is not tested
    // for being marked. An empty choice gives null.
    return t ? handleOf(t->currentItem()) : nullptr;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::GetRootItem");
    return (t && t->topLevelItemCount() > 0) ? handleOf(t->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::GetParentItem")) return nullptr;
    // A top-level item has no parent in Qt, so null ends a walk up the tree, and TVI_ROOT is never
    // returned.
    return handleOf(itemOf(item)->parent());
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::GetChildItem");
    if (!t) return nullptr;
    // The children of the root are the top-level items, so a walk over the whole tree can start
    // with null or TVI_ROOT. Below that, an item without children returns null.
    if (isRoot(item)) return GetRootItem();
    QTreeWidgetItem *i = itemOf(item);
    return i->childCount() > 0 ? handleOf(i->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::GetNextSiblingItem");
    if (!t || !item || isRoot(item)) return nullptr;
    QTreeWidgetItem *i = itemOf(item);
    // Siblings are found through the parent, and for top-level items, which have none, through the
    // tree. With three children, the one at 1 leads to 2; the one at 2 gives 3, which is past the
    // end, so null is returned.
    if (QTreeWidgetItem *p = i->parent()) {
        int at = p->indexOfChild(i) + 1;
        return at < p->childCount() ? handleOf(p->child(at)) : nullptr;
    }
    int at = t->indexOfTopLevelItem(i) + 1;
    return at < t->topLevelItemCount() ? handleOf(t->topLevelItem(at)) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    if (!item || isRoot(item) || !widgetOf<QTreeWidget>(this, "CTreeCtrl::ItemHasChildren")) return FALSE;
    return itemOf(item)->childCount() > 0 ? TRUE : FALSE;
}

UINT CTreeCtrl::GetCount() const {
    auto *t = widgetOf<QTreeWidget>(this, "CTreeCtrl::GetCount");
    if (!t) return 0;
    UINT n = 0;
    // Counts an item and then each of its children in the same way, so all levels are included,
    // collapsed ones too: two top-level items, one with three children, make 5. It is a
    // std::function because a lambda needs a name to call itself.
    std::function<void(QTreeWidgetItem *)> count = [&](QTreeWidgetItem *i) {
        ++n;
        for (int c = 0; c < i->childCount(); ++c) count(i->child(c));
    };
    for (int i = 0; i < t->topLevelItemCount(); ++i) count(t->topLevelItem(i));
    return n;
}

// Tab controls.

namespace {

// Decides by the kind in the record and then casts without a check, so UI_TAB may be given only to
// windows whose widget is a UiTabWidget. The record is handed out even when the result is null.
UiTabWidget *tabOf(const CWnd *wnd, const char *what, UiRec **recOut) {
    UiRec *rec = uiRecChecked(wnd, what);
    *recOut = rec;
    return (rec && rec->kind == UI_TAB && rec->widget) ? static_cast<UiTabWidget *>(rec->widget.data()) : nullptr;
}

}  // namespace

int CTabCtrl::InsertItem(int index, const char *text) {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::InsertItem", &rec);
    if (!tab) return -1;
    Programmatic guard(rec);
    int at = tab->bar->insertTab(index < 0 ? tab->bar->count() : index, uiQ(text));
    // Read back from the bar because inserting can move the current tab: with tab 1 current, a new
    // tab at 0 makes it 2, and the first tab of an empty bar becomes current by itself. GetCurSel
    // answers from lastTab, so the two must agree.
    rec->lastTab = tab->bar->currentIndex();
    tab->relayout();
    return at;
}

BOOL CTabCtrl::DeleteItem(int index) {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::DeleteItem", &rec);
    if (!tab || index < 0 || index >= tab->bar->count()) return FALSE;
    Programmatic guard(rec);
    tab->bar->removeTab(index);
    // Removing a tab before the current one lowers its index, and removing the current one makes
    // Qt choose another, so the value is taken from the bar again.
    rec->lastTab = tab->bar->currentIndex();
    tab->relayout();
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::DeleteAllItems", &rec);
    if (!tab) return FALSE;
    Programmatic guard(rec);
    while (tab->bar->count() > 0) tab->bar->removeTab(0);
    // Set by hand once the bar is empty; -1 is what GetCurSel reports for no tab.
    rec->lastTab = -1;
    tab->relayout();
    return TRUE;
}

int CTabCtrl::GetItemCount() const {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::GetItemCount", &rec);
    return tab ? tab->bar->count() : 0;
}

int CTabCtrl::GetCurSel() const {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::GetCurSel", &rec);
    // Answers from the record, not from the bar, so each method that changes the tabs has to keep
    // lastTab up to date.
    return tab ? rec->lastTab : -1;
}

int CTabCtrl::SetCurSel(int index) {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::SetCurSel", &rec);
    if (!tab || index < 0 || index >= tab->bar->count()) return -1;
    // Taken before the change, as it is the return value. -1 comes back for a bad index and also
    // when no tab was selected before.
    int before = rec->lastTab;
    Programmatic guard(rec);
    tab->bar->setCurrentIndex(index);
    rec->lastTab = index;
    return before;
}

CString CTabCtrl::GetItemText(int index) const {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::GetItemText", &rec);
    return tab ? uiC(tab->bar->tabText(index)) : CString();
}

// Converts between the outer rectangle of the control and that of its page: larger grows a page
// rectangle to the control, otherwise a control rectangle shrinks to the page. The rectangle is
// changed in place.
void CTabCtrl::AdjustRect(BOOL larger, RECT *rect) const {
    UiRec *rec = nullptr;
    UiTabWidget *tab = tabOf(this, "CTabCtrl::AdjustRect", &rec);
    if (!tab || !rect) return;
    QRect page = tab->pageRect(tab->size());
    int top = page.top(), left = page.left();
    // Margins between page and control. A control of 200 by 100 with its page at 4, 24 sized 192
    // by 72 gives 4 on the left, 24 on top, 4 on the right and 4 below. Left plus width is used
    // because QRect::right() is one less than that.
    int right = tab->width() - (page.left() + page.width());
    int bottom = tab->height() - (page.top() + page.height());
    // The sign turns the same four margins inward or outward. With those numbers, 0, 0, 200, 100
    // shrinks to 4, 24, 196, 96, and larger leads back from there.
    int sign = larger ? -1 : 1;
    rect->left += sign * left, rect->top += sign * top;
    rect->right -= sign * right, rect->bottom -= sign * bottom;
}

// Date and time pickers.

BOOL CDateTimeCtrl::SetFormat(const char *format) {
    auto *d = widgetOf<QDateTimeEdit>(this, "CDateTimeCtrl::SetFormat");
    if (!d || !format) return FALSE;
    // The format is given in the caller's notation and goes through uiDateFormat before Qt sees
    // it. A null format is refused and leaves the display as it was.
    d->setDisplayFormat(uiDateFormat(format));
    return TRUE;
}

DWORD CDateTimeCtrl::GetTime(CTime &time) const {
    auto *d = widgetOf<QDateTimeEdit>(this, "CDateTimeCtrl::GetTime");
    // time is left untouched in this case, so the caller must look at the result before using it.
    if (!d) return GDT_NONE;
    time = CTime(static_cast<int64_t>(d->dateTime().toSecsSinceEpoch()));
    return GDT_VALID;
}

BOOL CDateTimeCtrl::SetTime(const CTime &time) {
    UiRec *rec = nullptr;
    auto *d = widgetOf<QDateTimeEdit>(this, "CDateTimeCtrl::SetTime", &rec);
    if (!d) return FALSE;
    Programmatic guard(rec);
    d->setDateTime(QDateTime::fromSecsSinceEpoch(time.GetTime()));
    return TRUE;
}

// Up-down buddies.

void CSpinButtonCtrl::SetRange(int lower, int upper) {
    // The ends are stored as given and not put in order; lower may be the larger one, which GetPos
    // allows for.
    if (UiRec *rec = uiRecChecked(this, "CSpinButtonCtrl::SetRange")) rec->spinLower = lower, rec->spinUpper = upper;
}

void CSpinButtonCtrl::GetRange(int &lower, int &upper) const {
    UiRec *rec = this->rec();
    lower = rec ? rec->spinLower : 0;
    upper = rec ? rec->spinUpper : 0;
}

int CSpinButtonCtrl::SetPos(int pos) {
    // Read before the text is replaced, since the old position exists nowhere but in the buddy's
    // text.
    int before = GetPos();
    UiRec *rec = uiRecChecked(this, "CSpinButtonCtrl::SetPos");
    if (!rec) return before;
    // The position is written as the text of the buddy and not limited to the range. Without a
    // buddy nothing is stored, and GetPos goes on returning 0.
    if (CWnd *buddy = CWnd::FromHandle(rec->buddy)) {
        CString text;
        text.Format("%d", pos);
        buddy->SetWindowText(text);
    }
    return before;
}

int CSpinButtonCtrl::GetPos() const {
    UiRec *rec = uiRecChecked(this, "CSpinButtonCtrl::GetPos");
    if (!rec) return 0;
    CWnd *buddy = CWnd::FromHandle(rec->buddy);
    if (!buddy) return 0;
    CString text;
    buddy->GetWindowText(text);
    // A text that is no whole number in range reads as the lower end of the range.
    int value = 0;
    // The limits here are those of int, not of the spin range, so with a range of 0 to 100 a typed
    // 250 is returned as 250. The smaller end is used because the range may be given downward:
    // with 100 to 0, unreadable text gives 0.
    if (!qv_read_int_in_range(text, INT_MIN, INT_MAX, &value)) value = std::min(rec->spinLower, rec->spinUpper);
    return value;
}

CWnd *CSpinButtonCtrl::SetBuddy(CWnd *buddy) {
    UiRec *rec = uiRecChecked(this, "CSpinButtonCtrl::SetBuddy");
    if (!rec) return nullptr;
    CWnd *before = CWnd::FromHandle(rec->buddy);
    // Only the handle is kept, and it is looked up anew at each use. Null releases the buddy.
    rec->buddy = buddy ? buddy->GetSafeHwnd() : nullptr;
    return before;
}

// Sliders.

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL redraw) {
    (void)redraw;
    UiRec *rec = nullptr;
    auto *s = widgetOf<QSlider>(this, "CSliderCtrl::SetRange", &rec);
    if (!s) return;
    // A narrower range can push the value to its edge, which makes Qt report a change; the guard
    // marks it as made by the program.
    Programmatic guard(rec);
    s->setRange(minPos, maxPos);
}

void CSliderCtrl::GetRange(int &minPos, int &maxPos) const {
    auto *s = widgetOf<QSlider>(this, "CSliderCtrl::GetRange");
    minPos = s ? s->minimum() : 0;
    maxPos = s ? s->maximum() : 0;
}

void CSliderCtrl::SetPos(int pos) {
    UiRec *rec = nullptr;
    auto *s = widgetOf<QSlider>(this, "CSliderCtrl::SetPos", &rec);
    if (!s) return;
    Programmatic guard(rec);
    // QSlider itself keeps the value within its range, so a position outside ends up at the nearer
    // end.
    s->setValue(pos);
}

int CSliderCtrl::GetPos() const {
    auto *s = widgetOf<QSlider>(this, "CSliderCtrl::GetPos");
    return s ? s->value() : 0;
}

void CSliderCtrl::SetTicFreq(int frequency) {
    if (auto *s = widgetOf<QSlider>(this, "CSliderCtrl::SetTicFreq")) s->setTickInterval(frequency);
}

void CSliderCtrl::SetPageSize(int size) {
    if (auto *s = widgetOf<QSlider>(this, "CSliderCtrl::SetPageSize")) s->setPageStep(size);
}

// Progress bars.

void CProgressCtrl::SetRange(short lower, short upper) { SetRange32(lower, upper); }

void CProgressCtrl::SetRange32(int lower, int upper) {
    if (auto *p = widgetOf<QProgressBar>(this, "CProgressCtrl::SetRange")) p->setRange(lower, upper);
}

int CProgressCtrl::SetPos(int pos) {
    auto *p = widgetOf<QProgressBar>(this, "CProgressCtrl::SetPos");
    if (!p) return 0;
    int before = p->value();
    // QProgressBar ignores a value outside its range, which would leave the bar standing still.
    // Limited first, 130 in a range of 0 to 100 fills the bar.
    p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
    return before;
}

int CProgressCtrl::GetPos() const {
    auto *p = widgetOf<QProgressBar>(this, "CProgressCtrl::GetPos");
    return p ? p->value() : 0;
}

// Scroll bar controls and the scroll bars of windows share the platform's model.

namespace {

// Takes over only the fields named in the mask and then makes the model consistent. The order
// matters: the range is settled first, the page is fitted to it, and the position comes last.
// Returns the position that results.
int applyInfo(UiScrollModel &m, const SCROLLINFO *info) {
    if (info->fMask & SIF_RANGE) m.min = info->nMin, m.max = info->nMax;
    if (info->fMask & SIF_PAGE) m.page = info->nPage;
    if (info->fMask & SIF_POS) m.pos = info->nPos;
    // Taken from this call alone: a call without the flag switches the behavior off again, so
    // whoever wants to keep it has to pass it each time.
    m.disableNoScroll = (info->fMask & SIF_DISABLENOSCROLL) != 0;
    if (m.max < m.min) m.max = m.min;
    // A page can be no longer than the range, whose ends both count: 0 to 99 holds 100 positions,
    // so a page of 200 becomes 100.
    if (m.page > static_cast<UINT>(m.max - m.min + 1)) m.page = static_cast<UINT>(m.max - m.min + 1);
    m.pos = m.clamp(m.pos);
    return m.pos;
}

// Fills only the fields that were asked for and leaves the others as the caller had them. The mask
// in the structure is replaced by the one given here.
void readInfo(const UiScrollModel &m, SCROLLINFO *info, UINT mask) {
    info->fMask = mask;
    if (mask & SIF_RANGE) info->nMin = m.min, info->nMax = m.max;
    if (mask & SIF_PAGE) info->nPage = m.page;
    if (mask & SIF_POS) info->nPos = m.pos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = m.track;
}

}  // namespace

BOOL CScrollBar::SetScrollInfo(SCROLLINFO *info, BOOL redraw) {
    (void)redraw;
    UiRec *rec = nullptr;
    auto *bar = widgetOf<QScrollBar>(this, "CScrollBar::SetScrollInfo", &rec);
    if (!bar || !info) return FALSE;
    int pos = applyInfo(rec->scroll, info);
    uiApplyScrollModel(bar, rec->scroll, true);
    // The result is the position after fitting, not a sign of success, so a valid call that ends
    // at position 0 returns the same value as a failed one.
    return pos;
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO *info, UINT mask) const {
    UiRec *rec = uiRecChecked(this, "CScrollBar::GetScrollInfo");
    if (!rec || !info) return FALSE;
    readInfo(rec->scroll, info, mask);
    return TRUE;
}

int CScrollBar::SetScrollPos(int pos, BOOL redraw) {
    (void)redraw;
    UiRec *rec = nullptr;
    auto *bar = widgetOf<QScrollBar>(this, "CScrollBar::SetScrollPos", &rec);
    if (!bar) return 0;
    int before = rec->scroll.pos;
    // Limited by the model before the bar is touched, so the stored position and the displayed one
    // come from the same number.
    rec->scroll.pos = rec->scroll.clamp(pos);
    uiApplyScrollModel(bar, rec->scroll, true);
    return before;
}

int CScrollBar::GetScrollPos() const {
    UiRec *rec = uiRecChecked(this, "CScrollBar::GetScrollPos");
    return rec ? rec->scroll.pos : 0;
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    UiRec *rec = uiRecChecked(this, "CScrollBar::SetScrollRange");
    // applyInfo would clear the setting if the flag were absent, so a change of the range alone
    // carries it along.
    if (rec && rec->scroll.disableNoScroll) info.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(&info, redraw);
}

void CScrollBar::GetScrollRange(int *minPos, int *maxPos) const {
    UiRec *rec = uiRecChecked(this, "CScrollBar::GetScrollRange");
    // Either pointer may be null when the caller wants one end only. Without a record both ends
    // read as 0.
    if (minPos) *minPos = rec ? rec->scroll.min : 0;
    if (maxPos) *maxPos = rec ? rec->scroll.max : 0;
}

int CScrollBar::GetScrollLimit() const {
    UiRec *rec = uiRecChecked(this, "CScrollBar::GetScrollLimit");
    return rec ? rec->scroll.limit() : 0;
}

BOOL CScrollBar::EnableScrollBar(UINT arrows) {
    // The control is switched as a whole: turning off a single arrow leaves it enabled.
    return EnableWindow(arrows != 3);  // 3: both arrows off
}

namespace {

// Creates the two bars of a window the first time something is to be set on them, so windows that
// never scroll have none. A null record is accepted, which lets callers pass on the result of
// uiRecChecked untested.
UiWindowBars *barsOf(UiRec *rec) {
    if (!rec || !rec->widget) return nullptr;
    if (!rec->bars) {
        rec->bars = std::make_unique<UiWindowBars>();
        for (int which = 0; which < 2; ++which) {
            // The window's widget is the parent and so deletes the bar. The index doubles as the
            // bar number in the arrays, with SB_HORZ as 0 and SB_VERT as 1.
            auto *bar = new QScrollBar(which == SB_HORZ ? Qt::Horizontal : Qt::Vertical, rec->widget);
            // Bars start hidden, so setting only a range or position does not by itself call show
            // on them here.
            bar->hide();
            rec->bars->bar[which] = bar;
            uiConnectScrollBar(bar, rec->hwnd, which, false);
        }
    }
    return rec->bars.get();
}

// Has to follow each change of a window bar's model, since the widget does not see the model
// change by itself.
void refreshBar(UiRec *rec, int which) {
    UiWindowBars *b = barsOf(rec);
    if (!b) return;
    UiScrollModel &m = b->model[which];
    uiApplyScrollModel(b->bar[which], m, false);
    // A bar with nothing to scroll is disabled only if disableNoScroll asks for it.
    b->bar[which]->setEnabled(m.scrollable() || !m.disableNoScroll);
    uiLayoutWindowBars(rec);
}

}  // namespace

void CWnd::ShowScrollBar(UINT bar, BOOL show) {
    UiRec *rec = uiRecChecked(this, "ShowScrollBar");
    UiWindowBars *b = barsOf(rec);
    if (!b) return;
    for (int which = 0; which < 2; ++which) {
        // SB_BOTH sets both flags, a single number just its own; any other value leaves them
        // alone.
        if (bar == static_cast<UINT>(which) || bar == static_cast<UINT>(SB_BOTH)) b->shown[which] = show != FALSE;
    }
    uiLayoutWindowBars(rec);
}

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(bar, &info, redraw);
}

void CWnd::GetScrollRange(int bar, int *minPos, int *maxPos) const {
    // Both ends start at 0, so a failed query gives the caller 0 and 0 and not stray values.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, &info, SIF_RANGE);
    if (minPos) *minPos = info.nMin;
    if (maxPos) *maxPos = info.nMax;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) {
    (void)redraw;
    // SB_CTL means that this window is itself a scroll bar control, whose model lies in its own
    // record and not in the window bars. If the object is no CScrollBar the call does nothing and
    // returns 0.
    if (bar == SB_CTL) {
        auto *control = dynamic_cast<CScrollBar *>(this);
        return control ? control->SetScrollPos(pos) : 0;
    }
    UiRec *rec = uiRecChecked(this, "SetScrollPos");
    UiWindowBars *b = barsOf(rec);
    if (!b || bar < 0 || bar > 1) return 0;
    // Saved before the overwrite, because the caller gets the former position.
    int before = b->model[bar].pos;
    b->model[bar].pos = b->model[bar].clamp(pos);
    refreshBar(rec, bar);
    return before;
}

int CWnd::GetScrollPos(int bar) const {
    if (bar == SB_CTL) {
        auto *control = dynamic_cast<const CScrollBar *>(this);
        return control ? control->GetScrollPos() : 0;
    }
    UiRec *rec = uiRecChecked(this, "GetScrollPos");
    // Reading does not create bars: a window that has none simply answers 0, also for a bar number
    // other than 0 or 1.
    if (!rec || !rec->bars || bar < 0 || bar > 1) return 0;
    return rec->bars->model[bar].pos;
}

BOOL CWnd::SetScrollInfo(int bar, SCROLLINFO *info, BOOL redraw) {
    if (bar == SB_CTL) {
        auto *control = dynamic_cast<CScrollBar *>(this);
        return control ? control->SetScrollInfo(info, redraw) : FALSE;
    }
    UiRec *rec = uiRecChecked(this, "SetScrollInfo");
    UiWindowBars *b = barsOf(rec);
    if (!b || !info || bar < 0 || bar > 1) return FALSE;
    // As with the control, the fitted position is what is returned, so 0 may also stand for a
    // successful call.
    int pos = applyInfo(b->model[bar], info);
    refreshBar(rec, bar);
    return pos;
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO *info, UINT mask) const {
    if (bar == SB_CTL) {
        auto *control = dynamic_cast<const CScrollBar *>(this);
        return control ? control->GetScrollInfo(info, mask) : FALSE;
    }
    UiRec *rec = uiRecChecked(this, "GetScrollInfo");
    if (!info || !rec || bar < 0 || bar > 1) return FALSE;
    // Stands in for a window that has no bars yet, so the caller gets the starting values of a
    // model and the query creates nothing.
    UiScrollModel fresh;
    readInfo(rec->bars ? rec->bars->model[bar] : fresh, info, mask);
    return TRUE;
}

void CWnd::ScrollWindow(int dx, int dy) {
    UiRec *rec = uiRecChecked(this, "ScrollWindow");
    if (!rec || !rec->content) return;
    // Scrolling moves the child controls themselves. The children of a QObject include layouts and
    // other helpers, hence the test for widgets before the cast.
    for (QObject *o : rec->content->children()) {
        if (!o->isWidgetType()) continue;
        auto *w = static_cast<QWidget *>(o);
        // Windows of their own, such as dialogs that have this one as parent, are skipped: their
        // position is on the screen and must not follow the content.
        if (!w->isWindow()) w->move(w->pos() + QPoint(dx, dy));
    }
    rec->content->update();
}

// Status bars.

BOOL CStatusBar::Create(CWnd *parent, DWORD style, UINT id) {
    if (uiOffGuiThread("CStatusBar::Create") || !parent || GetSafeHwnd()) return FALSE;
    UiRec *parentRec = parent->rec();
    if (!parentRec || !parentRec->widget) return FALSE;
    auto *bar = new UiStatusWidget(parentRec->widget);
    UiRec *rec = uiRegister(bar, UI_STATUSBAR, id, parentRec->hwnd, style);
    // With a vertical layout the bar is appended as its last entry and the layout sizes it.
    // Otherwise it is placed by hand as a strip of 20 along the lower edge: in a parent 400 high
    // it starts at 380.
    if (auto *outer = qobject_cast<QVBoxLayout *>(parentRec->widget->layout())) {
        outer->addWidget(bar);
    } else {
        bar->setGeometry(0, parentRec->widget->height() - 20, parentRec->widget->width(), 20);
    }
    bar->setVisible((style & WS_VISIBLE) != 0);
    Attach(rec->hwnd);
    setOwnsWindow(true);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT *ids, int count) {
    UiRec *rec = uiRecChecked(this, "CStatusBar::SetIndicators");
    if (!rec || rec->kind != UI_STATUSBAR || count < 0) return FALSE;
    // panes and paneStyles are read with the same index, so they are cleared and filled together
    // and must stay equally long.
    rec->panes.clear();
    rec->paneStyles.clear();
    for (int i = 0; i < count; ++i) {
        // The first pane gets width -1 and the stretch style, the others 100 each, so three panes
        // are -1, 100, 100. Without an id array the panes still come into being, with id 0.
        rec->panes.push_back({ids ? ids[i] : 0, i == 0 ? -1 : 100});
        rec->paneStyles.push_back(i == 0 ? SBPS_STRETCH : SBPS_NORMAL);
    }
    // The widget has its own labels, so it is rebuilt once the lists are complete.
    static_cast<UiStatusWidget *>(rec->widget.data())->rebuild(rec);
    return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    UiRec *rec = uiRecChecked(this, "CStatusBar::SetPaneInfo");
    if (!rec || rec->kind != UI_STATUSBAR || index < 0 || index >= static_cast<int>(rec->panes.size())) return;
    // A negative width keeps the present one, which allows changing id and style alone; those two
    // are replaced in any case.
    rec->panes[index] = {id, width >= 0 ? width : rec->panes[index].second};
    rec->paneStyles[index] = style;
    static_cast<UiStatusWidget *>(rec->widget.data())->rebuild(rec);
}

void CStatusBar::GetPaneInfo(int index, UINT &id, UINT &style, int &width) const {
    UiRec *rec = uiRecChecked(this, "CStatusBar::GetPaneInfo");
    // Zeroed first, so that a bad index gives defined values.
    id = 0, style = 0, width = 0;
    if (!rec || index < 0 || index >= static_cast<int>(rec->panes.size())) return;
    id = rec->panes[index].first;
    width = rec->panes[index].second;
    style = rec->paneStyles[index];
}

// Can be called from any thread: off the GUI thread the call is passed on, and this method then
// runs a second time over there.
BOOL CStatusBar::SetPaneText(int index, const char *text, BOOL update) {
    HWND h = GetSafeHwnd();
    if (!UiIsGuiThread()) {
        // The caller's buffer may be gone by the time the work runs, so the text is copied into
        // the closure.
        CString copy(text);
        uiRunOnGui([h, index, copy, update]() {
            // The closure holds the handle and not this object, and looks the bar up when it runs;
            // if it no longer exists, nothing happens.
            if (auto *bar = dynamic_cast<CStatusBar *>(CWnd::FromHandle(h))) bar->SetPaneText(index, copy, update);
        });
        // Says only that the call was passed on; whether the index was valid is not known to this
        // caller.
        return TRUE;
    }
    UiRec *rec = uiRec(h);
    if (!rec || rec->kind != UI_STATUSBAR) return FALSE;
    auto *bar = static_cast<UiStatusWidget *>(rec->widget.data());
    // The labels are checked, not the panes in the record, because it is a label that is written
    // to.
    if (index < 0 || index >= static_cast<int>(bar->labels.size())) return FALSE;
    bar->labels[index]->setText(uiQ(text));
    // repaint draws at once instead of waiting for the event loop, so progress text appears even
    // while the program is busy on this thread.
    if (update) bar->labels[index]->repaint();
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    UiRec *rec = uiRecChecked(this, "CStatusBar::GetPaneText");
    if (!rec || rec->kind != UI_STATUSBAR) return CString();
    auto *bar = static_cast<UiStatusWidget *>(rec->widget.data());
    if (index < 0 || index >= static_cast<int>(bar->labels.size())) return CString();
    return uiC(bar->labels[index]->text());
}

void CStatusBar::GetItemRect(int index, RECT *rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    UiRec *rec = uiRecChecked(this, "CStatusBar::GetItemRect");
    if (!rec || rec->kind != UI_STATUSBAR) return;
    auto *bar = static_cast<UiStatusWidget *>(rec->widget.data());
    if (index < 0 || index >= static_cast<int>(bar->labels.size())) return;
    // Qt lays out new labels only later, in the event loop. Activating the layout now gives the
    // real rectangle right after the panes were rebuilt.
    if (bar->layout()) bar->layout()->activate();
    *rect = uiCRect(bar->labels[index]->geometry());
}

int CStatusBar::GetCount() const {
    UiRec *rec = this->rec();
    // Counts the panes in the record, and answers 0 before SetIndicators has been called or
    // without a window.
    return rec ? static_cast<int>(rec->panes.size()) : 0;
}
