// Test support: running the loop, acting as the user, scripted answers, pictures.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWheelEvent>

#include <chrono>
#include <thread>

#include "ui/UiTest.h"
#include "ui/UiWidgets.h"

// Lets a test drive the windows as a user would and look at the outcome. An action finds the Qt
// widget behind a CWnd through its UiRec, then either calls the widget's own methods or sends it
// made-up mouse and key events; where no fitting widget exists it does nothing. Events sent this
// way are handled before the call returns, while posted and timed work needs UiPumpUntil or
// UiPumpFor. Pictures and pixels come from uiGrab, and UiScriptedBoxes answers message boxes
// through a hook under its own lock.
void uiOpenMenuPopup(UiRec *owner, int index, UINT command);

bool UiPumpUntil(const std::function<bool()> &done, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // A steady clock, so setting the system time does not change the wait. The limit is looked at
    // between rounds of events; a handler that runs long delays the return.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Waits for events as the application's loop does (so that idle work runs),
    // woken every few milliseconds to look at the condition.
    QTimer tick;
    tick.start(2);
    for (;;) {
        if (done()) return true;
        // The condition gets a last look at the deadline, as it may have come true since the test
        // above.
        if (Clock::now() >= end) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void UiPumpFor(int milliseconds) {
    UiPumpUntil([]() { return false; }, milliseconds);
}

namespace {

template <class W>
W *widgetOf(CWnd *wnd, UiRec **rec = nullptr) {
    UiRec *r = wnd ? wnd->rec() : nullptr;
    if (rec) *rec = r;
    // Null for a missing window, a missing widget or one of another class; *rec is filled in even
    // when the class does not fit.
    return r ? qobject_cast<W *>(r->widget.data()) : nullptr;
}

void activate(QWidget *w) {
    if (!w) return;
    QWidget *top = w->window();
    // Qt gives a widget the keyboard focus only while its window is the active one.
    if (top && top->isVisible() && !top->isActiveWindow()) QApplication::setActiveWindow(top);
}

// Takes only the key bits and leaves the button bits to buttonsOf, so one MK_ value can be handed
// to both.
Qt::KeyboardModifiers modifiersOf(UINT flags) {
    Qt::KeyboardModifiers m;
    if (flags & MK_SHIFT) m |= Qt::ShiftModifier;
    if (flags & MK_CONTROL) m |= Qt::ControlModifier;
    return m;
}

Qt::MouseButtons buttonsOf(UINT flags) {
    Qt::MouseButtons b;
    if (flags & MK_LBUTTON) b |= Qt::LeftButton;
    if (flags & MK_RBUTTON) b |= Qt::RightButton;
    if (flags & MK_MBUTTON) b |= Qt::MiddleButton;
    return b;
}

// button is the one that changed, buttons the state after the event: a left press has LeftButton
// in both, a left release has it in button only. The event can live on the stack because sendEvent
// returns after delivery.
void sendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

void UiUserClick(CWnd *button) {
    if (auto *b = widgetOf<QAbstractButton>(button)) b->click();
}

void UiUserSelect(CComboBox *combo, int index) {
    auto *c = widgetOf<QComboBox>(combo);
    // setCurrentIndex also works on a disabled combo, which a user could not change, hence the
    // test.
    if (!c || !c->isEnabled()) return;
    c->setCurrentIndex(index);
}

void UiUserSelect(CListBox *list, int index) {
    auto *l = widgetOf<QListWidget>(list);
    if (!l || !l->isEnabled() || index < 0 || index >= l->count()) return;
    // In a multiple list a click flips its own row and leaves the others; otherwise the row
    // becomes the current and only selected one.
    if (l->selectionMode() == QAbstractItemView::MultiSelection)
        l->item(index)->setSelected(!l->item(index)->isSelected());
    else
        l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void UiUserType(CWnd *edit, const char *text) {
    UiRec *rec = nullptr;
    if (auto *e = widgetOf<QLineEdit>(edit, &rec)) {
        if (e->isEnabled() && !e->isReadOnly()) e->setText(uiQ(text));
        return;
    }
    if (auto *c = widgetOf<QComboBox>(edit, &rec)) {
        // Only an editable combo has a line edit; for the others the text is dropped.
        if (c->isEnabled() && c->lineEdit()) c->lineEdit()->setText(uiQ(text));
    }
}

void UiUserSelectTab(CTabCtrl *tabs, int index) {
    UiRec *rec = tabs ? tabs->rec() : nullptr;
    // The kind must be tested first, because the static_cast below checks nothing.
    if (!rec || rec->kind != UI_TAB || !rec->widget || !rec->widget->isEnabled()) return;
    QTabBar *bar = static_cast<UiTabWidget *>(rec->widget.data())->bar;
    QRect caption = bar->tabRect(index);
    // tabRect answers an invalid rectangle for an index that has no tab.
    if (!caption.isValid()) return;
    // The click goes to whatever the window shows at the caption's place.
    QWidget *target = bar;
    QPoint at = caption.center();
    QWidget *top = bar->window();
    if (top->isVisible()) {
        QPoint inTop = bar->mapTo(top, at);
        // Anything lying over the caption gets the click, as with a real mouse. With the bar at
        // (10, 30) in the window, caption point (40, 12) is looked up at (50, 42) and, if the bar
        // is hit, mapped back to (40, 12).
        QWidget *hit = top->childAt(inTop);
        target = hit ? hit : top;
        at = target->mapFrom(top, inTop);
    }
    sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

namespace {

QPoint rowPoint(QTreeView *view, int row) {
    // Row -1 stands for empty space: the point 2 pixels in from the bottom right corner, (198, 98)
    // in a 200 by 100 viewport. It is empty only if the rows leave that corner free.
    if (row < 0) return QPoint(view->viewport()->width() - 2, view->viewport()->height() - 2);
    QRect r = view->visualRect(view->model()->index(row, 0));
    return r.center();
}

}  // namespace

void UiUserSelectRow(CListCtrl *list, int row, UINT modifiers) {
    auto *view = widgetOf<QTreeView>(list);
    if (!view || !view->isEnabled()) return;
    // Must come before rowPoint, since a row scrolled out of view has its rectangle outside the
    // viewport.
    if (row >= 0) view->scrollTo(view->model()->index(row, 0));
    QPoint at = rowPoint(view, row);
    // Item views take mouse input on their viewport, and visualRect uses its coordinates too.
    QWidget *port = view->viewport();
    Qt::KeyboardModifiers m = modifiersOf(modifiers);
    sendMouse(port, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, m);
    sendMouse(port, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, m);
}

void UiUserDoubleClickRow(CListCtrl *list, int row) {
    auto *view = widgetOf<QTreeView>(list);
    if (!view || !view->isEnabled() || row < 0) return;
    view->scrollTo(view->model()->index(row, 0));
    QPoint at = rowPoint(view, row);
    QWidget *port = view->viewport();
    // The order Qt delivers for a real double click: the second press arrives as
    // MouseButtonDblClick, so the first click has already selected the row.
    sendMouse(port, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    sendMouse(port, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    sendMouse(port, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    sendMouse(port, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

void UiUserSelect(CTreeCtrl *tree, HTREEITEM item) {
    auto *t = widgetOf<QTreeWidget>(tree);
    if (!t || !t->isEnabled()) return;
    // The handle is the item's address and is not checked, so it must belong to a living item of
    // this tree. Null leaves the tree without a current item.
    auto *i = reinterpret_cast<QTreeWidgetItem *>(item);
    t->setCurrentItem(i);
    if (i) i->setSelected(true);
}

void UiUserSetTime(CDateTimeCtrl *picker, const CTime &time) {
    auto *d = widgetOf<QDateTimeEdit>(picker);
    // Seconds since 1970 UTC become a local QDateTime, so the picker shows the same local fields
    // as CTime's getters.
    if (d && d->isEnabled()) d->setDateTime(QDateTime::fromSecsSinceEpoch(time.GetTime()));
}

void UiUserFocus(CWnd *wnd) {
    UiRec *rec = wnd ? wnd->rec() : nullptr;
    if (!rec || !rec->widget) return;
    // Comes before setFocus, which takes effect at once only in an active window.
    activate(rec->widget);
    rec->widget->setFocus(Qt::MouseFocusReason);
}

void UiUserScroll(CScrollBar *bar, UINT code, int pos) {
    auto *b = widgetOf<QScrollBar>(bar);
    if (!b || !b->isEnabled()) return;
    switch (code) {
    case SB_LINEUP: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_TOP: b->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case SB_BOTTOM: b->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case SB_THUMBTRACK:
        // The thumb stays held after a track request, so several can follow as one drag;
        // SB_THUMBPOSITION lets it go.
        b->setSliderDown(true);
        b->setSliderPosition(pos);
        break;
    case SB_THUMBPOSITION:
        b->setSliderDown(true);
        b->setSliderPosition(pos);
        b->setSliderDown(false);
        break;
    default: break;
    }
}

void UiUserSlide(CSliderCtrl *slider, int pos) {
    auto *s = widgetOf<QSlider>(slider);
    if (!s || !s->isEnabled()) return;
    // Press, move and release, so that the slider's pressed, moved and released signals come as in
    // a drag; setSliderPosition keeps pos within the range.
    s->setSliderDown(true);
    s->setSliderPosition(pos);
    s->setSliderDown(false);
}

void UiUserKey(CWnd *wnd, UINT key, UINT modifiers) {
    QWidget *target = nullptr;
    if (UiRec *rec = wnd ? wnd->rec() : nullptr) {
        target = rec->widget;
        // For a dialog with a content widget the keys go there and not to the outer widget.
        if (rec->kind == UI_DIALOG && rec->content) target = rec->content;
    }
    // Without a window, or when it has no widget, the key goes to whatever holds the focus.
    if (!target) target = QApplication::focusWidget();
    if (!target) return;
    int qtKey = uiQtKey(key);
    if (!qtKey) return;
    Qt::KeyboardModifiers m = modifiersOf(modifiers);
    // Qt tells the plus and minus of the number pad from the main keys by this modifier.
    if (key == VK_ADD || key == VK_SUBTRACT) m |= Qt::KeypadModifier;
    QString text;
    // Only letters without Control carry text: 'A' is 65, plus 32 gives 'a'. Other keys are sent
    // with an empty text.
    if (key >= 'A' && key <= 'Z' && !(modifiers & MK_CONTROL)) text = QChar(static_cast<char16_t>(key + ('a' - 'A')));
    QKeyEvent press(QEvent::KeyPress, qtKey, m, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, m, text);
    QCoreApplication::sendEvent(target, &release);
}

void UiUserMouse(CWnd *wnd, UINT message, CPoint point, UINT flags, int wheelDelta) {
    UiRec *rec = wnd ? wnd->rec() : nullptr;
    if (!rec || !rec->widget) return;
    // Goes straight to this widget, even if another one covers the point.
    QWidget *target = rec->widget;
    QPoint at(point.x, point.y);
    Qt::KeyboardModifiers m = modifiersOf(flags);
    Qt::MouseButtons held = buttonsOf(flags);
    switch (message) {
    case WM_MOUSEMOVE: sendMouse(target, QEvent::MouseMove, at, Qt::NoButton, held, m); break;
    // The button's own bit is added on press and taken out on release, so flags need not agree
    // with the message.
    case WM_LBUTTONDOWN: sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, held | Qt::LeftButton, m); break;
    case WM_LBUTTONUP: sendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, held & ~Qt::LeftButton, m); break;
    case WM_LBUTTONDBLCLK:
        sendMouse(target, QEvent::MouseButtonDblClick, at, Qt::LeftButton, held | Qt::LeftButton, m);
        break;
    case WM_RBUTTONDOWN: sendMouse(target, QEvent::MouseButtonPress, at, Qt::RightButton, held | Qt::RightButton, m); break;
    case WM_RBUTTONUP: sendMouse(target, QEvent::MouseButtonRelease, at, Qt::RightButton, held & ~Qt::RightButton, m); break;
    case WM_MOUSEWHEEL: {
        // wheelDelta goes in as the vertical angle, 120 for one usual wheel notch; the pixel
        // distance stays empty.
        QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, wheelDelta), held, m,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
        break;
    }
    default: break;
    }
}

void UiUserMenu(CWnd *owner, int popupIndex, UINT command) {
    if (UiRec *rec = owner ? owner->rec() : nullptr) uiOpenMenuPopup(rec, popupIndex, command);
}

void UiUserClose(CWnd *wnd) {
    UiRec *rec = wnd ? wnd->rec() : nullptr;
    // For a child this closes the top-level window around it; close() asks the window's close
    // event, which may refuse.
    if (rec && rec->widget) rec->widget->window()->close();
}

QImage uiGrab(UiRec *rec) {
    if (!rec || !rec->widget) return QImage();
    QWidget *w = rec->widget;
    // Applies pending layout changes, so the picture does not show old positions.
    if (w->layout()) w->layout()->activate();
    // A hidden window without a size would give an empty picture, so it first takes its preferred
    // size.
    if (!w->isVisible() && w->size().isEmpty()) w->adjustSize();
    return w->grab().toImage();
}

bool UiGrabWindow(CWnd *wnd, const char *pngPath) {
    QImage image = uiGrab(wnd ? wnd->rec() : nullptr);
    return !image.isNull() && pngPath && image.save(QString::fromUtf8(pngPath), "PNG");
}

COLORREF UiWindowPixel(CWnd *wnd, int x, int y) {
    QImage image = uiGrab(wnd ? wnd->rec() : nullptr);
    if (image.isNull()) return CLR_INVALID;
    qreal ratio = image.devicePixelRatio();
    // The picture is in device pixels: at ratio 2, client point (10, 5) is read at (20, 10).
    int px = static_cast<int>(x * ratio), py = static_cast<int>(y * ratio);
    if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) return CLR_INVALID;
    return uiColorRef(image.pixel(px, py));
}

UiScriptedBoxes::UiScriptedBoxes(int fallback) : fallback_(fallback) {
    // The hook holds this, so the object must stay alive until its destructor puts the previous
    // hook back. The call is recorded first, then the oldest answer is used up: after one
    // Answer(IDNO) the first box gets IDNO and later ones the fallback.
    previous_ = UiSetMessageBoxHook([this](const UiMessageBoxCall &call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        if (answers_.empty()) return fallback_;
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

// Nested objects must end in reverse order of creation, or an older hook replaces one still in
// use.
UiScriptedBoxes::~UiScriptedBoxes() { UiSetMessageBoxHook(std::move(previous_)); }

void UiScriptedBoxes::Answer(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(result);
}

std::vector<UiMessageBoxCall> UiScriptedBoxes::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can read it without the lock while more boxes come in.
    return calls_;
}

size_t UiScriptedBoxes::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
}

void UiScriptedBoxes::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgets only the recorded calls; answers still queued stay for the next boxes.
    calls_.clear();
}
