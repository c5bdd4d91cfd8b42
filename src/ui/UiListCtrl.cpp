// The report list control: columns, stored or virtual rows, selection with
// LVN_ITEMCHANGED for every change (the program's own too), activation.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>
#include <set>

#include "runtime/ErrorHandler.h"
#include "ui/UiInternal.h"

// Stores the rows and columns of a report list in UiListData, shows them in a QTreeView through a
// table model, and puts the CListCtrl calls on top. uiSetupListCtrl must run first: it creates the
// data, the model and the signal connections. The CListCtrl methods then find record and view
// through listOf and give a failure value when it finds none. Row changes are bracketed by the
// model's begin and end calls, and the view reads the result back through data(). Selection lives
// in Qt's selection model, whose changes go out as LVN_ITEMCHANGED unless structural is above
// zero.
class UiListModel : public QAbstractTableModel {
public:
    explicit UiListModel(UiListData *list, QObject *parent) : QAbstractTableModel(parent), list_(list) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        // A valid parent is a row, and rows have no children: the tree view stays a flat list.
        if (parent.isValid()) return 0;
        return list_->virtualRows ? list_->virtualCount : static_cast<int>(list_->rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        if (parent.isValid()) return 0;
        // One column even without headings, so a row inserted before the first column still shows
        // its text and rowsChanged has a last column to name.
        return std::max<int>(1, static_cast<int>(list_->headings.size()));
    }
    QVariant data(const QModelIndex &index, int role) const override {
        int row = index.row(), column = index.column();
        // The rows are indexed unchecked further down, so a stale or foreign row number has to
        // stop here.
        if (!index.isValid() || row < 0 || row >= rowCount()) return QVariant();
        switch (role) {
        case Qt::DisplayRole: return text(row, column);
        case Qt::DecorationRole: {
            if (column != 0 || !list_->images) return QVariant();
            // Virtual rows have no stored Row to take an image number from.
            int image = list_->virtualRows ? -1 : list_->rows[row].image;
            HICON icon = list_->images->GetIcon(image);
            return icon ? QVariant(uiIcon(icon)) : QVariant();
        }
        case Qt::ForegroundRole:
            if (list_->colors) return QBrush(uiColor(list_->colors(row)));
            return QVariant();
        case Qt::TextAlignmentRole: {
            int format = column < static_cast<int>(list_->formats.size()) ? list_->formats[column] : LVCFMT_LEFT;
            // Only the alignment bits are compared, so other flags in the same format value do not
            // disturb the result.
            Qt::Alignment h = (format & 3) == LVCFMT_CENTER ? Qt::AlignHCenter
                              : (format & 3) == LVCFMT_RIGHT ? Qt::AlignRight
                                                             : Qt::AlignLeft;
            return QVariant::fromValue(h | Qt::AlignVCenter);
        }
        default: return QVariant();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        return section < static_cast<int>(list_->headings.size()) ? list_->headings[section] : QString();
    }
    // A text callback wins even over stored rows; a virtual list without one shows empty cells.
    // The row must be in range already (data and GetItemText check it), while a column past the
    // stored texts reads as empty.
    QString text(int row, int column) const {
        if (list_->virtualRows || list_->texts) {
            if (list_->texts) return uiQ(list_->texts(row, column));
            return QString();
        }
        const auto &texts = list_->rows[row].texts;
        return column < static_cast<int>(texts.size()) ? texts[column] : QString();
    }
    // Public doors to Qt's protected calls. The begin call goes before the rows change and the end
    // call after it, because rowCount reads the live data.
    void beginInsert(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
    void endRemove() { endRemoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    // Clamps the range to the rows there are: with 5 rows, 3 to 99 becomes 3 to 4. The empty list
    // leaves first, as std::clamp must not get an upper bound of -1.
    void rowsChanged(int first, int last) {
        if (rowCount() == 0) return;
        first = std::clamp(first, 0, rowCount() - 1), last = std::clamp(last, 0, rowCount() - 1);
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }

private:
    // Borrowed from the record, which owns it through UiRec::list.
    UiListData *list_;
};

namespace {

// The row under a press and whether it was selected before it (two-click activation).
class PressWatcher : public QObject {
public:
    explicit PressWatcher(QTreeView *view) : QObject(view), view_(view) {}
    // Runs before the view handles the press, so wasSelected is the state before this click
    // changes the selection. Answers false so that the view still gets the event.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(e);
            QModelIndex at = view_->indexAt(me->position().toPoint());
            row = at.isValid() ? at.row() : -1;
            wasSelected = at.isValid() && view_->selectionModel()->isRowSelected(at.row(), QModelIndex());
            // Kept because the clicked and doubleClicked signals carry no modifiers.
            modifiers = me->modifiers();
        }
        return false;
    }
    // -1 until the first press, and after a press below the last row.
    int row = -1;
    bool wasSelected = false;
    Qt::KeyboardModifiers modifiers;

private:
    QTreeView *view_;
};

void sendItemChanged(UiRec *rec, int row, UINT oldState, UINT newState) {
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.iSubItem = 0;
    nm.uChanged = LVIF_STATE;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    // lParam carries the row's item data. The row is checked because a handler of an earlier
    // notification may have removed rows; virtual rows send 0.
    nm.lParam = (!rec->list->virtualRows && row >= 0 && row < static_cast<int>(rec->list->rows.size()))
                    ? static_cast<LPARAM>(rec->list->rows[row].data)
                    : 0;
    uiNotify(rec, LVN_ITEMCHANGED, &nm.hdr);
}

// Takes the handle, not the record, so that a window destroyed by an earlier handler is noticed
// here and nothing is sent.
void sendActivate(HWND h, UINT code, int row, int column, Qt::KeyboardModifiers modifiers) {
    UiRec *rec = uiRec(h);
    if (!rec) return;
    NMITEMACTIVATE nm{};
    nm.iItem = row;
    nm.iSubItem = column;
    if (modifiers & Qt::AltModifier) nm.uKeyFlags |= LVKF_ALT;
    if (modifiers & Qt::ControlModifier) nm.uKeyFlags |= LVKF_CONTROL;
    if (modifiers & Qt::ShiftModifier) nm.uKeyFlags |= LVKF_SHIFT;
    uiNotify(rec, code, &nm.hdr);
}

// Flattens Qt's ranges into row numbers, each once and ascending: ranges 2-4 and 4-5 give 2, 3, 4,
// 5.
std::set<int> rowsOf(const QItemSelection &selection) {
    std::set<int> rows;
    for (const QItemSelectionRange &range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r) rows.insert(r);
    }
    return rows;
}

// Adds a whole row to the view's item selection, takes it out, or makes it the only one
// (Qt's item selection model; how is Select, Deselect or ClearAndSelect).
void markRow(QItemSelectionModel *selection, const QModelIndex &row, QItemSelectionModel::SelectionFlags how) {
    // The Rows flag spreads the one index over all columns; isRowSelected and selectedRows count a
    // row only when it is selected across its whole width.
    selection->select(row, how | QItemSelectionModel::Rows);
}

}  // namespace

void uiSetupListCtrl(UiRec *rec, QTreeView *view) {
    rec->list = std::make_unique<UiListData>();
    // The style decides between stored and virtual rows; the methods that edit single rows refuse
    // a virtual list.
    rec->list->virtualRows = (rec->style & LVS_OWNERDATA) != 0;
    // The view is the parent and deletes the model.
    auto *model = new UiListModel(rec->list.get(), view);
    rec->list->model = model;
    // setModel gives the view a new selection model, so the selectionChanged connection has to
    // come after it.
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // The view measures one row and takes its height for all, which keeps big virtual lists from
    // being measured row by row.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode((rec->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                        : QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(16, 16));
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    // The lambdas hold the handle and look the record up at each call, since a handler may destroy
    // the window.
    HWND h = rec->hwnd;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [h](const QItemSelection &selected, const QItemSelection &deselected) {
                         UiRec *r = uiRec(h);
                         if (!r || !r->list || r->list->structural) return;
                         // Deselected rows are reported before selected ones: moving from row 2 to
                         // row 5 sends row 2 losing LVIS_SELECTED, then row 5 gaining it. A row in
                         // both sets did not change overall and is skipped.
                         std::set<int> off = rowsOf(deselected), on = rowsOf(selected);
                         for (int row : off) {
                             if (on.count(row)) continue;
                             // Looked up again for each row, because the handler of the row before
                             // may have closed the window.
                             if (!(r = uiRec(h))) return;
                             sendItemChanged(r, row, LVIS_SELECTED, 0);
                         }
                         for (int row : on) {
                             if (off.count(row)) continue;
                             if (!(r = uiRec(h))) return;
                             sendItemChanged(r, row, 0, LVIS_SELECTED);
                         }
                     });
    auto *watcher = new PressWatcher(view);
    // Mouse events arrive at the viewport, not at the view, and indexAt expects viewport
    // coordinates.
    view->viewport()->installEventFilter(watcher);
    QObject::connect(view, &QAbstractItemView::clicked, view, [h, watcher](const QModelIndex &index) {
        UiRec *r = uiRec(h);
        if (!r || !index.isValid()) return;
        DWORD ex = r->list->extended;
        // One-click style activates on any click. Two-click style needs a press on a row that was
        // selected already: the first click on row 3 only selects it, the second activates it.
        bool activate = (ex & LVS_EX_ONECLICKACTIVATE) ||
                        ((ex & LVS_EX_TWOCLICKACTIVATE) && watcher->row == index.row() && watcher->wasSelected);
        if (activate) sendActivate(h, LVN_ITEMACTIVATE, index.row(), index.column(), watcher->modifiers);
    });
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [h, watcher](const QModelIndex &index) {
        if (!index.isValid()) return;
        sendActivate(h, NM_DBLCLK, index.row(), index.column(), watcher->modifiers);
        UiRec *r = uiRec(h);
        // With either click style the clicked handler does the activation, so a double click adds
        // LVN_ITEMACTIVATE only when neither is set. The record is fetched after NM_DBLCLK, whose
        // handler may have closed the window.
        if (r && !(r->list->extended & (LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE)))
            sendActivate(h, LVN_ITEMACTIVATE, index.row(), index.column(), watcher->modifiers);
    });
}

namespace {

// Finds record and view behind a CListCtrl. The kind check is what makes the cast to QTreeView
// valid. On null, which includes calls off the GUI thread, *view is left untouched.
UiRec *listOf(const CWnd *wnd, const char *what, QTreeView **view) {
    UiRec *rec = uiRecChecked(wnd, what);
    if (!rec || rec->kind != UI_LISTCTRL || !rec->list || !rec->widget) return nullptr;
    *view = static_cast<QTreeView *>(rec->widget.data());
    return rec;
}

int rowCount(UiRec *rec) {
    return rec->list->virtualRows ? rec->list->virtualCount : static_cast<int>(rec->list->rows.size());
}

}  // namespace

int CListCtrl::InsertColumn(int index, const char *heading, int format, int width, int subItem) {
    (void)subItem;
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::InsertColumn", &view);
    if (!rec) return -1;
    UiListData &l = *rec->list;
    // An index past the end appends and a negative one inserts in front; the caller gets the place
    // really used.
    int at = std::clamp(index, 0, static_cast<int>(l.headings.size()));
    l.headings.insert(l.headings.begin() + at, uiQ(heading));
    l.formats.insert(l.formats.begin() + at, format);
    for (auto &row : l.rows) {
        // Only rows with a text at or after the new column shift: at 1, {A, B} becomes {A, empty,
        // B}, while {A} stays, as missing texts read as empty.
        if (static_cast<int>(row.texts.size()) > at) row.texts.insert(row.texts.begin() + at, QString());
    }
    // The reset makes the view read the columns anew and drops the selection; structural keeps
    // selection signals from becoming LVN_ITEMCHANGED meanwhile.
    ++l.structural;
    l.model->beginReset();
    l.model->endReset();
    --l.structural;
    // Comes after the reset, when the header knows the new section. A negative width keeps the
    // default.
    if (width >= 0) view->header()->resizeSection(at, width);
    return at;
}

BOOL CListCtrl::DeleteColumn(int index) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::DeleteColumn", &view);
    if (!rec || index < 0 || index >= static_cast<int>(rec->list->headings.size())) return FALSE;
    UiListData &l = *rec->list;
    l.headings.erase(l.headings.begin() + index);
    l.formats.erase(l.formats.begin() + index);
    for (auto &row : l.rows) {
        // Rows too short to reach the column have nothing to erase; in the others later texts move
        // left, {A, B, C} without column 1 being {A, C}.
        if (static_cast<int>(row.texts.size()) > index) row.texts.erase(row.texts.begin() + index);
    }
    ++l.structural;
    l.model->beginReset();
    l.model->endReset();
    --l.structural;
    return TRUE;
}

int CListCtrl::GetColumnCount() const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetColumnCount", &view);
    return rec ? static_cast<int>(rec->list->headings.size()) : 0;
}

// Replaces all flags, without merging, and returns the previous ones. The click handlers read them
// at each click, so the change works at once.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetExtendedStyle", &view);
    if (!rec) return 0;
    DWORD before = rec->list->extended;
    rec->list->extended = style;
    return before;
}

DWORD CListCtrl::GetExtendedStyle() const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetExtendedStyle", &view);
    return rec ? rec->list->extended : 0;
}

void CListCtrl::SetImageList(CImageList *images, int which) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetImageList", &view);
    if (!rec || which != LVSIL_SMALL) return;
    // Only the pointer is kept, so the image list must outlive its use here or be replaced by
    // null.
    rec->list->images = images;
    if (images) view->setIconSize(QSize(images->GetIconSize().cx, images->GetIconSize().cy));
    view->viewport()->update();
}

// Adds a stored row with its first text; SetItemText fills the other columns. Returns the clamped
// position, or -1 for a virtual list.
int CListCtrl::InsertItem(int index, const char *text, int image) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::InsertItem", &view);
    if (!rec || rec->list->virtualRows) return -1;
    UiListData &l = *rec->list;
    int at = std::clamp(index, 0, static_cast<int>(l.rows.size()));
    UiListData::Row row;
    row.texts.push_back(uiQ(text));
    row.image = image;
    // Announced before the vector changes so that Qt can shift its indexes: inserting at 0 moves a
    // selection on row 2 to row 3.
    l.model->beginInsert(at, at);
    l.rows.insert(l.rows.begin() + at, std::move(row));
    l.model->endInsert();
    return at;
}

BOOL CListCtrl::SetItemText(int index, int subItem, const char *text) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetItemText", &view);
    if (!rec || rec->list->virtualRows || index < 0 || index >= rowCount(rec) || subItem < 0) return FALSE;
    auto &texts = rec->list->rows[index].texts;
    // Fills the gap with empty texts: column 3 of a row holding one text grows it to four.
    if (static_cast<int>(texts.size()) <= subItem) texts.resize(subItem + 1);
    texts[subItem] = uiQ(text);
    rec->list->model->rowsChanged(index, index);
    return TRUE;
}

// Goes through the model, so it also answers for virtual rows and callback texts with what the
// view shows.
CString CListCtrl::GetItemText(int index, int subItem) const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetItemText", &view);
    if (!rec || index < 0 || index >= rowCount(rec)) return CString();
    return uiC(static_cast<UiListModel *>(rec->list->model)->text(index, subItem));
}

BOOL CListCtrl::SetItem(int index, int subItem, const char *text, int image) {
    // Success here means that the control and the index were valid, so neither is tested again
    // below.
    if (!SetItemText(index, subItem, text)) return FALSE;
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetItem", &view);
    // The row has one image, shown in column 0; a negative number keeps the present one.
    if (subItem == 0 && image >= 0) {
        rec->list->rows[index].image = image;
        rec->list->model->rowsChanged(index, index);
    }
    return TRUE;
}

BOOL CListCtrl::DeleteItem(int index) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::DeleteItem", &view);
    if (!rec || rec->list->virtualRows || index < 0 || index >= rowCount(rec)) return FALSE;
    UiListData &l = *rec->list;
    // Removing a selected row must not look like a deselection to the program, so no
    // LVN_ITEMCHANGED goes out.
    ++l.structural;
    l.model->beginRemove(index, index);
    l.rows.erase(l.rows.begin() + index);
    l.model->endRemove();
    --l.structural;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::DeleteAllItems", &view);
    if (!rec) return FALSE;
    UiListData &l = *rec->list;
    ++l.structural;
    l.model->beginReset();
    l.rows.clear();
    // A virtual list has no stored rows, so its count is what empties it.
    if (l.virtualRows) l.virtualCount = 0;
    l.model->endReset();
    --l.structural;
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetItemCount", &view);
    return rec ? rowCount(rec) : 0;
}

void CListCtrl::SetItemCountEx(int count, DWORD flags) {
    (void)flags;
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetItemCount", &view);
    if (!rec || !rec->list->virtualRows) return;
    UiListData &l = *rec->list;
    // The reset forgets selection and current row, so both are saved as row numbers and put back.
    // With rows 2 and 8 selected and a new count of 5, row 2 is selected again and 8 is dropped.
    // All of it happens under structural, so the program sees no LVN_ITEMCHANGED.
    std::vector<int> selected;
    for (const QModelIndex &i : view->selectionModel()->selectedRows()) selected.push_back(i.row());
    int current = view->currentIndex().row();
    ++l.structural;
    l.model->beginReset();
    l.virtualCount = std::max(0, count);
    l.model->endReset();
    for (int row : selected) {
        if (row < l.virtualCount)
            markRow(view->selectionModel(), l.model->index(row, 0), QItemSelectionModel::Select);
    }
    if (current >= 0 && current < l.virtualCount)
        view->selectionModel()->setCurrentIndex(l.model->index(current, 0), QItemSelectionModel::NoUpdate);
    --l.structural;
}

void CListCtrl::SetTextCallback(std::function<CString(int, int)> texts) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetTextCallback", &view);
    if (!rec) return;
    // Called whenever the view needs a cell's text, so it runs during painting. An empty function
    // brings stored texts back.
    rec->list->texts = std::move(texts);
    view->viewport()->update();
}

void CListCtrl::SetRowColorCallback(std::function<COLORREF(int)> colors) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetRowColorCallback", &view);
    if (!rec) return;
    rec->list->colors = std::move(colors);
    // The colors are not part of the model's change signals, so the repaint is asked for here.
    view->viewport()->update();
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetItemData", &view);
    if (!rec || rec->list->virtualRows || index < 0 || index >= rowCount(rec)) return FALSE;
    // Nothing to repaint: the value is not shown, it only travels in the lParam of LVN_ITEMCHANGED
    // and through GetItemData.
    rec->list->rows[index].data = data;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetItemData", &view);
    // A failure gives 0, the same as a row whose data was never set.
    if (!rec || rec->list->virtualRows || index < 0 || index >= rowCount(rec)) return 0;
    return rec->list->rows[index].data;
}

// mask names the bits to change and state their new values; a negative index means every row.
// Selection changes send LVN_ITEMCHANGED before this returns.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::SetItemState", &view);
    if (!rec || index >= rowCount(rec)) return FALSE;
    QItemSelectionModel *sel = view->selectionModel();
    auto apply = [&](int row) {
        QModelIndex i = rec->list->model->index(row, 0);
        if (mask & LVIS_SELECTED) {
            bool on = (state & LVIS_SELECTED) != 0;
            // Rows already in the wanted state are left alone.
            if (on != sel->isRowSelected(row, QModelIndex())) {
                // Qt's selection model does not enforce the view's single selection mode for
                // program calls, so the old row has to be cleared explicitly.
                if (on && view->selectionMode() == QAbstractItemView::SingleSelection)
                    markRow(sel, i, QItemSelectionModel::ClearAndSelect);
                else
                    markRow(sel, i, on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
            }
        }
        // Focus can only be given: a mask with LVIS_FOCUSED and a state without it changes
        // nothing.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) sel->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    };
    if (index < 0) {
        for (int row = 0; row < rowCount(rec); ++row) apply(row);
    } else {
        apply(index);
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetItemState", &view);
    if (!rec || index < 0 || index >= rowCount(rec)) return 0;
    UINT state = 0;
    if (view->selectionModel()->isRowSelected(index, QModelIndex())) state |= LVIS_SELECTED;
    // Focused means the view's current row, whether or not the control has the keyboard focus.
    if (view->currentIndex().row() == index) state |= LVIS_FOCUSED;
    return state & mask;
}

// Searches after start, so feeding each result back walks the list: with rows 2 and 5 selected, -1
// gives 2, 2 gives 5, and 5 gives -1. LVNI_SELECTED is the only flag looked at; without it the
// next row is returned.
int CListCtrl::GetNextItem(int start, int flags) const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetNextItem", &view);
    if (!rec) return -1;
    int count = rowCount(rec);
    for (int row = start < 0 ? 0 : start + 1; row < count; ++row) {
        if (!(flags & LVNI_SELECTED) || view->selectionModel()->isRowSelected(row, QModelIndex())) return row;
    }
    return -1;
}

UINT CListCtrl::GetSelectedCount() const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetSelectedCount", &view);
    return rec ? static_cast<UINT>(view->selectionModel()->selectedRows().size()) : 0;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL partialOk) {
    (void)partialOk;
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::EnsureVisible", &view);
    if (!rec || index < 0 || index >= rowCount(rec)) return FALSE;
    // Scrolls only as far as needed; a row in full view stays where it is.
    view->scrollTo(rec->list->model->index(index, 0));
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int first, int last) {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::RedrawItems", &view);
    if (!rec) return FALSE;
    static_cast<UiListModel *>(rec->list->model)->rowsChanged(first, last);
    // Repaints the whole visible area, so rows outside first to last are refreshed too.
    view->viewport()->update();
    return TRUE;
}

int CListCtrl::GetTopIndex() const {
    QTreeView *view = nullptr;
    UiRec *rec = listOf(this, "CListCtrl::GetTopIndex", &view);
    if (!rec) return 0;
    // Probes just inside the top left corner, so a row partly scrolled out still counts as the top
    // one. An empty list gives 0.
    QModelIndex top = view->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}
