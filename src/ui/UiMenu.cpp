// Menus: a model of items (by command id or position) shown through the toolkit's
// menu bar and popups. A popup of a window's bar first sends WM_MENUSELECT and
// WM_INITMENUPOPUP to the window, then shows the items as they are then.
#include <QAction>
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <mutex>

#include "runtime/ErrorHandler.h"
#include "ui/UiInternal.h"

// An item is a sub-menu exactly when popup is set, and then owns it; the code tests the pointer
// rather than MF_POPUP. Sub-menus are not found by id.
struct UiMenuEntry {
    UINT id = 0;
    CString text;
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    std::unique_ptr<CMenu> popup;
};

// The model behind a CMenu. The items are the truth, and the toolkit objects are filled from them.
// qmenu belongs to the model; qbar is a child of the window's widget, and both are QPointers
// because the toolkit may delete them first.
struct UiMenu {
    bool bar = false;
    bool created = false;
    std::vector<UiMenuEntry> items;
    QPointer<QMenu> qmenu;
    QPointer<QMenuBar> qbar;
    // Window that gets the commands. Clicks and popups use the owner of the topmost menu, which
    // SetMenu sets throughout the tree.
    HWND owner = nullptr;
    // self is the CMenu that holds this model, parent the one whose item opens it; neither is
    // owned.
    CMenu *self = nullptr;
    CMenu *parent = nullptr;
    ~UiMenu() {
        // The popup widget has no parent widget to delete it, and its aboutToShow connection holds
        // a pointer to this model, so it must not outlive it.
        if (qmenu) delete qmenu.data();
    }
};

namespace {

UiHookSlot<UiPopupMenuHook> &popupHook() {
    static auto *slot = new UiHookSlot<UiPopupMenuHook>;
    return *slot;
}

// The entry of an item: by position in this menu, or by command in it or its sub-menus.
struct Found {
    UiMenu *menu = nullptr;
    size_t index = 0;
};

// By command the search goes depth first and skips separators; a sub-menu's own entry never
// matches. With Open (10) followed by a popup holding Copy (20), command 20 gives the popup's
// model and index 0, while position 1 gives this menu and index 1. The index holds only until the
// items change.
Found find(UiMenu *m, UINT item, UINT flags) {
    if (!m) return {};
    if (flags & MF_BYPOSITION) {
        if (item < m->items.size()) return {m, item};
        return {};
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        UiMenuEntry &e = m->items[i];
        if (e.popup) {
            Found inside = find(e.popup->menu(), item, flags);
            if (inside.menu) return inside;
        } else if (!(e.flags & MF_SEPARATOR) && e.id == item) {
            return {m, i};
        }
    }
    return {};
}

void setOwner(UiMenu *m, HWND owner) {
    m->owner = owner;
    for (auto &e : m->items) {
        if (e.popup) setOwner(e.popup->menu(), owner);
    }
}

UiMenu *topOf(UiMenu *m) {
    while (m && m->parent) m = m->parent->menu();
    return m;
}

void rebuildBar(UiMenu *m);
void fillActions(UiMenu *m, QMenu *target);

// Runs before a popup appears. The window may enable, check or change items in its handlers, so
// the widget is filled only afterwards.
void aboutToShow(UiMenu *popup) {
    UiMenu *top = topOf(popup);
    HWND owner = top ? top->owner : nullptr;
    UiRec *rec = uiRec(owner);
    if (rec && popup->parent) {
        UiMenu *parent = popup->parent->menu();
        UINT index = 0;
        for (size_t i = 0; i < parent->items.size(); ++i) {
            // The position is found by identity of the sub-menu, as its entry has no command id.
            if (parent->items[i].popup.get() == popup->self) index = static_cast<UINT>(i);
        }
        uiDeliver(rec, WM_MENUSELECT, MAKEWPARAM(index, MF_POPUP), reinterpret_cast<LPARAM>(popup->parent));
        // The first message may have destroyed the window, hence the second lookup.
        if ((rec = uiRec(owner)))
            uiDeliver(rec, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->self), MAKELPARAM(static_cast<int>(index), 0));
    }
    if (popup->qmenu) fillActions(popup, popup->qmenu);
}

// Creates the widget on first use and then keeps it, so the signal is connected once for each
// widget and a rebuilt bar shows the same popups.
QMenu *qmenuOf(UiMenu *m) {
    if (!m->qmenu) {
        m->qmenu = new QMenu;
        QObject::connect(m->qmenu.data(), &QMenu::aboutToShow, m->qmenu.data(), [m]() { aboutToShow(m); });
    }
    return m->qmenu;
}

void fillActions(UiMenu *m, QMenu *target) {
    target->clear();
    for (auto &e : m->items) {
        if (e.flags & MF_SEPARATOR) {
            target->addSeparator();
            continue;
        }
        if (e.popup) {
            // Only the title and state of a sub-menu are set here; its items are filled when it is
            // about to open itself.
            QMenu *sub = qmenuOf(e.popup->menu());
            sub->setTitle(uiQ(e.text));
            sub->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
            target->addMenu(sub);
            continue;
        }
        QAction *a = target->addAction(uiQ(e.text));
        a->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
        if (e.flags & MF_CHECKED) a->setCheckable(true), a->setChecked(true);
        // TrackPopupMenu and uiOpenMenuPopup read the command back from here.
        a->setData(QVariant::fromValue<uint>(e.id));
        UINT id = e.id;
        UiMenu *top = topOf(m);
        QObject::connect(a, &QAction::triggered, a, [top, id]() {
            // Posted, not sent, so the command runs from the message queue and not inside the
            // toolkit's signal. The owner is read at the time of the click.
            if (top && top->owner) PostMessage(top->owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        });
    }
}

// Empties the bar and builds it anew; popup widgets survive this, since they belong to their
// models. Without a bar widget there is nothing to do.
void rebuildBar(UiMenu *m) {
    if (!m || !m->qbar) return;
    m->qbar->clear();
    for (auto &e : m->items) {
        if (e.popup) {
            QMenu *sub = qmenuOf(e.popup->menu());
            sub->setTitle(uiQ(e.text));
            sub->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
            m->qbar->addMenu(sub);
        } else if (e.flags & MF_SEPARATOR) {
            m->qbar->addSeparator();
        } else {
            QAction *a = m->qbar->addAction(uiQ(e.text));
            a->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
            UINT id = e.id;
            QObject::connect(a, &QAction::triggered, a, [m, id]() {
                if (m->owner) PostMessage(m->owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            });
        }
    }
}

// To be called after each change of the items. Only a bar needs rebuilding at once, since popups
// are refilled whenever they open; off the GUI thread only the model changes.
void changed(UiMenu *m) {
    UiMenu *top = topOf(m);
    if (top && top->bar && UiIsGuiThread()) rebuildBar(top);
}

// Sets the mask's bits of the item to those of flags; the bits it had, or 0xFFFFFFFF when the
// menu has no such item.
UINT setItemBits(UiMenu *menu, UINT item, UINT flags, UINT mask) {
    Found f = find(menu, item, flags);
    if (!f.menu) return 0xFFFFFFFF;
    UiMenuEntry &e = f.menu->items[f.index];
    UINT before = e.flags & mask;
    // Bits outside the mask stay. A checked, disabled item (0xA) set to MF_GRAYED (0x1) under the
    // mask 0x3 becomes 0x9, checked and grayed, and the returned old bits are 0x2.
    e.flags = (e.flags & ~mask) | (flags & mask);
    changed(f.menu);
    return before;
}

UiMenuEntry makeEntry(UINT flags, UINT_PTR id, const char *text) {
    UiMenuEntry e;
    // Keeps only the state bits, so that lookup flags such as MF_BYPOSITION are not stored with
    // the item.
    e.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    e.id = (flags & MF_SEPARATOR) ? 0 : static_cast<UINT>(id);
    e.text = text;
    return e;
}

}  // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// Replaces any earlier model, which frees its items and sub-menus; pointers from GetSubMenu or
// AppendPopup are then invalid.
BOOL CMenu::CreateMenu() {
    m_ = std::make_unique<UiMenu>();
    m_->bar = true, m_->created = true, m_->self = this;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    m_ = std::make_unique<UiMenu>();
    m_->created = true, m_->self = this;
    return TRUE;
}

BOOL CMenu::LoadMenu(const UiMenuItem *items, int count) {
    if (!items || count < 0) return FALSE;
    CreateMenu();
    // levels[n] is the menu that takes items of depth n. After File at level 0 and Recent at level
    // 1, both popups, it holds this menu, File and Recent, so an item of level 2 goes into Recent.
    std::vector<CMenu *> levels{this};
    for (int i = 0; i < count; ++i) {
        const UiMenuItem &item = items[i];
        int level = std::max(0, item.level);
        // An item may be at most one level below a popup directly before it. On failure the items
        // added so far remain in the menu.
        if (level >= static_cast<int>(levels.size())) {
            QV_LOG_AT(QV_LOG_ERROR, "menu table: item %d is below no popup", i);
            return FALSE;
        }
        // Going back to a lower level forgets the deeper popups: an item of level 0 leaves only
        // this menu in the list.
        levels.resize(static_cast<size_t>(level) + 1);
        CMenu *into = levels[static_cast<size_t>(level)];
        if (item.flags & MF_POPUP) {
            CMenu *sub = into->AppendPopup(item.text);
            // AppendPopup takes no flags, so the state is added to the entry it has just put at
            // the end.
            if (item.flags & (MF_GRAYED | MF_DISABLED))
                into->m_->items.back().flags |= item.flags & (MF_GRAYED | MF_DISABLED);
            levels.push_back(sub);
        } else {
            // A table row without text stands for a separator.
            into->AppendMenu(item.text ? (item.flags & ~MF_POPUP) : MF_SEPARATOR, item.id, item.text);
        }
    }
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    m_.reset();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char *text) {
    if (!m_) CreatePopupMenu();
    if (flags & MF_POPUP) {
        QV_LOG_AT(QV_LOG_ERROR, "AppendMenu: use AppendPopup for sub-menus");
        return FALSE;
    }
    m_->items.push_back(makeEntry(flags, id, text));
    changed(m_.get());
    return TRUE;
}

CMenu *CMenu::AppendPopup(const char *text) {
    if (!m_) CreatePopupMenu();
    UiMenuEntry e;
    e.flags = MF_POPUP;
    e.text = text;
    e.popup = std::make_unique<CMenu>();
    // The sub-menu needs a model before its parent and owner can be set; the parent link is what
    // leads topOf to the bar and its window.
    e.popup->CreatePopupMenu();
    e.popup->m_->parent = this;
    e.popup->m_->owner = m_->owner;
    // The result stays owned by this menu. It survives growth of the item list, because the entry
    // holds it by pointer, and is valid until the entry is removed.
    CMenu *sub = e.popup.get();
    m_->items.push_back(std::move(e));
    changed(m_.get());
    return sub;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char *text) {
    if (!m_ || (flags & MF_POPUP)) return FALSE;
    UiMenu *into = m_.get();
    size_t at = into->items.size();
    // A position past the end appends. By command the new item goes in front of the found one, in
    // whichever sub-menu that is, and an unknown command fails.
    if (flags & MF_BYPOSITION) {
        if (position < into->items.size()) at = position;
    } else {
        Found f = find(m_.get(), position, MF_BYCOMMAND);
        if (!f.menu) return FALSE;
        into = f.menu, at = f.index;
    }
    into->items.insert(into->items.begin() + static_cast<std::ptrdiff_t>(at), makeEntry(flags, id, text));
    changed(into);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const char *text) {
    Found f = find(m_.get(), position, flags);
    if (!f.menu || (flags & MF_POPUP)) return FALSE;
    UiMenuEntry &e = f.menu->items[f.index];
    // A sub-menu takes only the new text and keeps its items and state; the id and flags passed in
    // are ignored for it.
    if (e.popup) {
        e.text = text;
    } else {
        UiMenuEntry fresh = makeEntry(flags, id, text);
        e.id = fresh.id, e.text = fresh.text, e.flags = fresh.flags;
    }
    changed(f.menu);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    Found f = find(m_.get(), position, flags);
    if (!f.menu) return FALSE;
    // Erasing a popup's entry frees its whole sub-menu. A command never matches such an entry, so
    // it can be deleted only by position.
    f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
    changed(f.menu);
    return TRUE;
}

// The flags give both the lookup mode and the new state: with neither MF_GRAYED nor MF_DISABLED
// the item becomes enabled. The result is the previous state.
UINT CMenu::EnableMenuItem(UINT item, UINT flags) { return setItemBits(m_.get(), item, flags, MF_GRAYED | MF_DISABLED); }

UINT CMenu::CheckMenuItem(UINT item, UINT flags) { return setItemBits(m_.get(), item, flags, MF_CHECKED); }

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    Found f = find(m_.get(), item, flags);
    if (!f.menu) return 0xFFFFFFFF;
    const UiMenuEntry &e = f.menu->items[f.index];
    return e.flags | (e.popup ? MF_POPUP : 0);
}

int CMenu::GetMenuItemCount() const { return m_ ? static_cast<int>(m_->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
    // 0xFFFFFFFF stands for a bad position and for a sub-menu, whereas a separator gives 0.
    if (!m_ || position < 0 || position >= static_cast<int>(m_->items.size())) return 0xFFFFFFFF;
    const UiMenuEntry &e = m_->items[static_cast<size_t>(position)];
    if (e.popup) return 0xFFFFFFFF;
    return (e.flags & MF_SEPARATOR) ? 0 : e.id;
}

int CMenu::GetMenuString(UINT item, CString &text, UINT flags) const {
    Found f = find(m_.get(), item, flags);
    text = f.menu ? f.menu->items[f.index].text : CString();
    return text.GetLength();
}

CMenu *CMenu::GetSubMenu(int position) const {
    if (!m_ || position < 0 || position >= static_cast<int>(m_->items.size())) return nullptr;
    return m_->items[static_cast<size_t>(position)].popup.get();
}

UiPopupMenuHook UiSetPopupMenuHook(UiPopupMenuHook hook) {
    return popupHook().exchange(std::move(hook));
}

// The choice comes from the hook if one is set, from nobody on an unattended platform, and
// otherwise from a real popup that blocks until it closes.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd *wnd, const RECT *unused) {
    (void)unused;
    if (!m_ || uiOffGuiThread("TrackPopupMenu")) return FALSE;
    UiPopupMenuHook hook = popupHook().get();
    UINT chosen = 0;
    if (hook) {
        chosen = hook(*this, flags, x, y);
        // The hook's answer is checked after it returns: a command that is not in the menu or is
        // disabled counts as no choice.
        Found f = find(m_.get(), chosen, MF_BYCOMMAND);
        if (!f.menu || (f.menu->items[f.index].flags & (MF_GRAYED | MF_DISABLED))) chosen = 0;
    } else if (UiIsUnattended()) {
        QV_LOG_AT(QV_LOG_WARNING, "popup menu on a platform without a user: nothing chosen");
    } else {
        QMenu menu;
        fillActions(m_.get(), &menu);
        // The actions post to the owner themselves only for bars; here the choice is answered.
        for (QAction *a : menu.actions()) QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QPoint at(x, y);
        // x is the left edge unless a flag says otherwise: with x at 300 and a menu 120 wide,
        // centring starts it at 240 and right alignment at 180.
        if (flags & TPM_CENTERALIGN) at.rx() -= menu.sizeHint().width() / 2;
        if (flags & TPM_RIGHTALIGN) at.rx() -= menu.sizeHint().width();
        if (QAction *a = menu.exec(at)) chosen = a->data().value<uint>();
    }
    // With TPM_RETURNCMD the result is the command, 0 for none, and nothing is posted here.
    // Otherwise the command is posted to wnd, and TRUE does not tell whether anything was chosen.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && wnd) wnd->PostMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

BOOL CWnd::SetMenu(CMenu *menu) {
    UiRec *rec = uiRecChecked(this, "SetMenu");
    if (!rec || !rec->widget) return FALSE;
    // The old menu's bar widget goes, but its model stays with its owner. The window keeps only a
    // pointer to the new menu, so that menu must live as long as it is set.
    if (rec->menu && rec->menu->menu() && rec->menu->menu()->qbar) delete rec->menu->menu()->qbar.data();
    rec->menu = menu;
    if (!menu || !menu->menu()) return TRUE;
    UiMenu *m = menu->menu();
    // A menu made as a popup becomes a bar here, so that later changes rebuild it.
    m->bar = true;
    setOwner(m, rec->hwnd);
    auto *bar = new QMenuBar(rec->widget);
    // Keeps the bar inside the window on platforms that would move it to a global menu bar.
    bar->setNativeMenuBar(false);
    m->qbar = bar;
    // A layout reserves room for the bar; without one the bar is placed by hand across the top of
    // the widget.
    if (QLayout *layout = rec->widget->layout())
        layout->setMenuBar(bar);
    else
        bar->setGeometry(0, 0, rec->widget->width(), bar->sizeHint().height());
    // Must follow the setting of qbar, without which rebuildBar returns at once.
    rebuildBar(m);
    return TRUE;
}

CMenu *CWnd::GetMenu() const {
    UiRec *rec = this->rec();
    return rec ? rec->menu : nullptr;
}

void CWnd::DrawMenuBar() {
    UiRec *rec = uiRecChecked(this, "DrawMenuBar");
    if (rec && rec->menu) rebuildBar(rec->menu->menu());
}

// Tests and scripts: open a popup of the window's bar, and choose one of its commands.
void uiOpenMenuPopup(UiRec *owner, int index, UINT command) {
    if (!owner || !owner->menu || !owner->menu->menu()) return;
    CMenu *popup = owner->menu->GetSubMenu(index);
    if (!popup) return;
    UiMenu *m = popup->menu();
    QMenu *q = qmenuOf(m);
    // The widget is never shown here, so its signal does not fire; the direct call sends the
    // window the same messages and fills the actions as a real opening would.
    aboutToShow(m);
    // Command 0 only opens the popup.
    if (!command) return;
    for (QAction *a : q->actions()) {
        if (!a->menu() && !a->isSeparator() && a->data().value<uint>() == command) {
            // A disabled command is found but not run. Triggering an enabled one posts WM_COMMAND,
            // so the window handles it later, from the queue. Nested popups are not searched.
            if (a->isEnabled()) a->trigger();
            return;
        }
    }
}
