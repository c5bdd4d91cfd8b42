// The GUI thread's loop: posted messages in FIFO order, the toolkit's input events
// turned into window messages, idle work, timers, the waits that keep windows
// painted, and message boxes asked for by worker threads.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/ErrorHandler.h"
#include "ui/UiCommonDialogs.h"
#include "ui/UiInternal.h"

namespace {

// The three events the dispatcher sends itself: kWake takes one entry off the posted queue,
// kBoxWake serves message boxes of worker threads, kIdle runs one idle pass.
constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 701);
constexpr QEvent::Type kBoxWake = static_cast<QEvent::Type>(QEvent::User + 702);
constexpr QEvent::Type kIdle = static_cast<QEvent::Type>(QEvent::User + 703);

// One entry of the posted queue. It is either a plain call or a window message; deliver() looks at
// call first and ignores the other fields when it is set.
struct Posted {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Run in place of the delivery when the window is gone by then, with the same message and
    // parameters, so that the poster can still dispose of what they carry.
    UiDropFunction dropped = nullptr;
    std::function<void()> call;
};

// A worker's question. It lives on the stack of uiAskGuiForBox, and the queue holds only its
// address: the worker stays blocked until done is set, and once done is set and the lock released
// nobody else may touch the request.
struct BoxRequest {
    UiMessageBoxCall call;
    int result = IDCANCEL;
    bool done = false;
};

class Dispatcher;

// The state shared by the GUI thread and the posting threads. The mutex guards the two queues, the
// two wake flags and every write of waitDepth and dispatcher; modals, idlePending and inIdle are
// used without it and belong to the GUI thread.
struct Loop {
    std::mutex mutex;
    std::condition_variable boxAnswered;
    std::deque<Posted> queue;
    std::deque<BoxRequest *> boxes;
    // True while a kWake is on its way, so that a burst of posts costs one event. Adding to the
    // queue therefore always goes with a wakeLocked call.
    bool wakePending = false;
    bool boxWakePending = false;
    bool idlePending = false;
    // Number of nested UiWaitWhile calls on the GUI thread. While it is above zero, posted
    // messages stay queued, timer ticks are dropped and idle work is held back.
    int waitDepth = 0;
    Dispatcher *dispatcher = nullptr;
    std::vector<CDialog *> modals;
    // Set whenever something was handled; the idle hook clears it, so a loop with nothing new to
    // do gets no further idle pass.
    std::atomic<bool> activity{false};
    bool inIdle = false;
};

Loop &loop() {
    // Allocated once and never freed, so threads that still post during process exit find a live
    // mutex.
    static Loop *l = new Loop;
    return *l;
}

// Takes the lock itself, so it must not be called with the lock held: the mutex is not recursive.
void answerPendingBoxes() {
    Loop &l = loop();
    std::lock_guard<std::mutex> lock(l.mutex);
    for (BoxRequest *b : l.boxes) {
        // The mask strips the icon and default-button bits: MB_OK | MB_ICONERROR still answers
        // IDOK, while MB_YESNO answers IDCANCEL. uiAskGuiForBox gives the same answers when there
        // is no dispatcher.
        b->result = (b->call.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
        b->done = true;
    }
    l.boxes.clear();
    l.boxAnswered.notify_all();
}

// Called with the lock held.
void wakeLocked(Loop &l);

// Runs without the lock, since the handlers may post further messages. The window is looked up
// only now, because it may have been destroyed after the message was queued.
void deliver(Posted &p) {
    if (p.call) {
        p.call();
        return;
    }
    UiRec *rec = uiRec(p.hwnd);
    if (!rec) {
        if (p.dropped) p.dropped(p.message, p.wParam, p.lParam);
        return;
    }
    uiNoteActivity();
    // A posted paint becomes an immediate repaint by the toolkit; the window procedure does not
    // receive this WM_PAINT from here.
    if (p.message == WM_PAINT) {
        if (rec->widget) rec->widget->repaint();
        return;
    }
    uiDeliver(rec, p.message, p.wParam, p.lParam);
}

class Dispatcher : public QObject {
public:
    // The application is the parent, so this runs when the application is deleted. Waiting workers
    // get their default answers, and with dispatcher null wakeLocked posts nothing and later box
    // requests are answered at once. The wake flags are reset because events still pending for
    // this object vanish with it.
    ~Dispatcher() override {
        answerPendingBoxes();
        Loop &l = loop();
        std::lock_guard<std::mutex> lock(l.mutex);
        l.dispatcher = nullptr;
        l.wakePending = l.boxWakePending = false;
    }

    bool event(QEvent *e) override {
        Loop &l = loop();
        if (e->type() == kWake) {
            Posted p;
            {
                std::lock_guard<std::mutex> lock(l.mutex);
                // Cleared before the early return below: during a wait the wake is used up and the
                // message stays queued, and UiWaitWhile posts a fresh wake when the outermost wait
                // ends.
                l.wakePending = false;
                if (l.waitDepth > 0 || l.queue.empty()) return true;
                p = std::move(l.queue.front());
                l.queue.pop_front();
                // Each wake takes one message. The next wake is posted before this message is
                // delivered, so a handler that opens a nested event loop, such as a modal dialog,
                // does not stall the rest of the queue.
                if (!l.queue.empty()) wakeLocked(l);
            }
            deliver(p);
            return true;
        }
        if (e->type() == kBoxWake) {
            {
                std::lock_guard<std::mutex> lock(l.mutex);
                // Cleared before serving: a request that arrives from here on is either found by
                // the serving loop or posts an event of its own.
                l.boxWakePending = false;
            }
            uiServeWorkerBoxes();
            return true;
        }
        if (e->type() == kIdle) {
            l.idlePending = false;
            // A wait may have begun between the posting of this event and its arrival; the idle
            // pass is then skipped.
            if (l.waitDepth == 0) UiKickIdle();
            return true;
        }
        return QObject::event(e);
    }
};

// Posts a wake unless one is pending. Without a dispatcher the messages just stay queued, and
// uiInstall wakes for them once it has set one.
void wakeLocked(Loop &l) {
    if (!l.wakePending && l.dispatcher) {
        l.wakePending = true;
        QCoreApplication::postEvent(l.dispatcher, new QEvent(kWake));
    }
}

// Input events of the windows of the layer.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject *object, QEvent *e) override;
};

// Gives 0 for the extra buttons, which routeMouse then leaves to the toolkit. The second press of
// a middle double click is reported as an ordinary WM_MBUTTONDOWN.
UINT buttonMessage(Qt::MouseButton button, QEvent::Type type) {
    bool down = type == QEvent::MouseButtonPress, dbl = type == QEvent::MouseButtonDblClick;
    switch (button) {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return down || dbl ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

// The window whose mouse message is being handled on this thread, and the modifiers of the key
// event being handled. The modifiers count only while t_inKey is true.
thread_local HWND t_mouseWindow = nullptr;
thread_local Qt::KeyboardModifiers t_keyModifiers;
thread_local bool t_inKey = false;

// Puts back the previous window rather than null, so that a mouse event handled inside another
// one's handler leaves the outer one intact.
struct MouseScope {
    HWND before;
    explicit MouseScope(HWND h) : before(t_mouseWindow) { t_mouseWindow = h; }
    ~MouseScope() { t_mouseWindow = before; }
};

// Returns true when the event is used up and the toolkit must not see it. Only the widget that
// stands for a window is translated; inner widgets that share its record pass straight through.
bool routeMouse(QWidget *widget, QEvent *e) {
    UiRec *rec = uiRecOf(widget);
    if (!rec || rec->widget != widget) return false;
    HWND h = rec->hwnd;
    MouseScope scope(h);
    if (e->type() == QEvent::Wheel) {
        auto *we = static_cast<QWheelEvent *>(e);
        UINT flags = uiMouseFlags(we->buttons(), we->modifiers());
        QPoint global = we->globalPosition().toPoint();
        int delta = we->angleDelta().y();
        // The wheel carries screen coordinates, unlike the button messages below, which carry
        // positions within the widget. The delta goes into the high word as 16 bits: one notch
        // towards the user, -120, travels as 0xFF88, and the receiver must read it as signed.
        bool toolkit = uiDeliverToolkit(rec, WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
                                        MAKELPARAM(global.x(), global.y()));
        // A true result leaves the event to the toolkit, so the widget still does its own
        // scrolling.
        if (toolkit) return false;
        e->accept();
        return true;
    }
    auto *me = static_cast<QMouseEvent *>(e);
    UINT flags = uiMouseFlags(me->buttons(), me->modifiers());
    QPoint p = me->position().toPoint();
    LPARAM lp = MAKELPARAM(p.x(), p.y());
    UINT message = e->type() == QEvent::MouseMove ? WM_MOUSEMOVE : buttonMessage(me->button(), e->type());
    if (!message) return false;
    // Moves and presses first ask the window for its cursor; the low word 1 is the client-area hit
    // code and the high word the mouse message that follows. Releases skip this step.
    if (message != WM_LBUTTONUP && message != WM_RBUTTONUP && message != WM_MBUTTONUP) {
        uiDeliverToolkit(rec, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(1, message));
        // The cursor handler may have destroyed the window, so the record is looked up again by
        // handle. If it is gone, the event is swallowed rather than passed to a dead widget.
        if (!(rec = uiRec(h))) return true;
    }
    bool toolkit = uiDeliverToolkit(rec, message, flags, lp);
    return !toolkit;
}

void routeFocus(QWidget *widget, QFocusEvent *fe, bool in) {
    // Opening a menu or a combo list moves the toolkit's focus for a moment; windows are not told,
    // so handlers that act on losing focus do not run for it.
    if (fe->reason() == Qt::PopupFocusReason) return;
    UiRec *rec = uiRecOf(widget);
    if (!rec || rec->widget != widget) return;
    HWND h = rec->hwnd;
    uiDeliver(rec, in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
    // The focus handler may destroy the window; the old record pointer must not be used past this
    // point without a fresh lookup.
    if (!(rec = uiRec(h))) return;
    // After the window message, controls also report the change in the notification code of their
    // own kind. Kinds not listed send nothing more.
    switch (rec->kind) {
    case UI_EDIT: uiNotifyCommand(rec, in ? EN_SETFOCUS : EN_KILLFOCUS); break;
    case UI_COMBO:
    case UI_COMBO_EDIT: uiNotifyCommand(rec, in ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
    case UI_LISTBOX:
    case UI_LISTBOX_MULTI: uiNotifyCommand(rec, in ? LBN_SETFOCUS : LBN_KILLFOCUS); break;
    case UI_LISTCTRL:
    case UI_TREE:
    case UI_DATETIME: {
        NMHDR header{};
        uiNotify(rec, in ? NM_SETFOCUS : NM_KILLFOCUS, &header);
        break;
    }
    default: break;
    }
}

// Dynamic property that ties a content widget to the handle of the window it belongs to;
// uiMarkClientArea writes it and the resize branch of the filter reads it.
const char *const kClientProperty = "qvUiClientOf";

// Installed on the application, so it sees events before their receivers do. Returning true stops
// an event; focus and resize events are only observed and always go on.
bool InputFilter::eventFilter(QObject *object, QEvent *e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        uiNoteActivity();
        if (object->isWidgetType()) return uiHandleKey(static_cast<QWidget *>(object), static_cast<QKeyEvent *>(e));
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        uiNoteActivity();
        if (object->isWidgetType()) return routeMouse(static_cast<QWidget *>(object), e);
        return false;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        uiNoteActivity();
        if (object->isWidgetType())
            routeFocus(static_cast<QWidget *>(object), static_cast<QFocusEvent *>(e), e->type() == QEvent::FocusIn);
        return false;
    case QEvent::Resize: {
        if (!object->isWidgetType()) return false;
        auto *w = static_cast<QWidget *>(object);
        UiRec *rec = uiRecOf(w);
        if (rec && rec->widget == w) {
            uiLayoutWindowBars(rec);
            // The window's own widget sends WM_SIZE only when it is also the content. Otherwise
            // the separate content widget reports its own resize, and the window never takes the
            // outer size for its client size.
            if (rec->content != w) return false;
        } else {
            QVariant v = w->property(kClientProperty);
            // The property holds a handle, not a pointer, so a content widget that outlives its
            // window is noticed here and ignored.
            if (!v.isValid() || !(rec = uiRec(reinterpret_cast<HWND>(v.value<quintptr>())))) return false;
        }
        QWidget *top = rec->widget;
        // The state comes from the window, the size from the resized widget: the content of a
        // maximized window reports SIZE_MAXIMIZED with the content's own width and height.
        UINT kind = (top && top->isWindow() && top->isMaximized()) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        uiDeliver(rec, WM_SIZE, kind, MAKELPARAM(w->width(), w->height()));
        return false;
    }
    default: return false;
    }
}

}  // namespace

void uiMarkClientArea(QWidget *content, HWND owner) {
    content->setProperty(kClientProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(owner)));
}

// Without an application object there is no GUI thread, and the answer is false on every thread.
bool UiIsGuiThread() {
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Debug builds stop here on a wrong thread; builds with NDEBUG log the error and return false, so
// callers have to back out on false.
bool UiCheckGuiThread(const char *function) {
    if (UiIsGuiThread()) return true;
    QV_LOG_AT(QV_LOG_ERROR, "%s: called off the GUI thread", function != nullptr ? function : "?");
#ifndef NDEBUG
    std::abort();
#endif
    return false;
}

// Nobody can answer a box or a menu on the offscreen and minimal platforms, nor before an
// application exists; callers use this to avoid waiting for a user.
bool UiIsUnattended() {
    if (!QCoreApplication::instance()) return true;
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Does its work once, and only on the GUI thread; other calls return without effect. Both objects
// are children of the application and are deleted with it.
void uiInstall() {
    if (!UiIsGuiThread()) return;
    Loop &l = loop();
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto *dispatcher = new Dispatcher;
    dispatcher->setParent(QCoreApplication::instance());
    auto *filter = new InputFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    if (QAbstractEventDispatcher *events = QAbstractEventDispatcher::instance()) {
        QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, dispatcher, []() {
            Loop &lp = loop();
            // Runs each time the event loop is about to sleep. An idle pass is requested only if
            // something happened since the last one and no pass is already pending or running;
            // without the activity test each idle event would cause the next and the loop would
            // never sleep.
            if (!lp.activity.load() || lp.idlePending || lp.waitDepth > 0 || lp.inIdle || !lp.dispatcher) return;
            // Cleared before the pass, so activity noted during the pass earns another one.
            lp.activity.store(false);
            lp.idlePending = true;
            QCoreApplication::postEvent(lp.dispatcher, new QEvent(kIdle), Qt::LowEventPriority);
        });
    }
    // The dispatcher is published last, under the lock: from here on other threads may post events
    // to it. Messages queued earlier have had no wake yet and get it now.
    std::lock_guard<std::mutex> lock(l.mutex);
    l.dispatcher = dispatcher;
    if (!l.queue.empty()) wakeLocked(l);
    if (!l.boxes.empty()) {
        l.boxWakePending = true;
        QCoreApplication::postEvent(dispatcher, new QEvent(kBoxWake));
    }
}

// Relaxed order is enough because the flag stands alone and no other data is read on the strength
// of it.
void uiNoteActivity() { loop().activity.store(true, std::memory_order_relaxed); }

int uiWaitDepth() {
    Loop &l = loop();
    std::lock_guard<std::mutex> lock(l.mutex);
    return l.waitDepth;
}

// May be called from any thread. FALSE means nothing was queued and dropped will not run, so the
// parameters remain the caller's concern. After TRUE the message waits for its turn, and dropped
// runs if the window has gone by then.
BOOL UiPostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UiDropFunction dropped) {
    if (!QCoreApplication::instance() || !uiHandleAlive(hwnd)) return FALSE;
    Loop &l = loop();
    std::lock_guard<std::mutex> lock(l.mutex);
    Posted p;
    p.hwnd = hwnd, p.message = message, p.wParam = wParam, p.lParam = lParam, p.dropped = dropped;
    l.queue.push_back(std::move(p));
    wakeLocked(l);
    return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return UiPostMessage(hwnd, message, wParam, lParam, nullptr);
}

// The call shares the queue with the window messages: it runs after those posted earlier and is
// held back during waits like them. Without an application it is discarded.
void uiRunOnGui(std::function<void()> call) {
    if (!QCoreApplication::instance()) return;
    Loop &l = loop();
    std::lock_guard<std::mutex> lock(l.mutex);
    Posted p;
    p.call = std::move(call);
    l.queue.push_back(std::move(p));
    wakeLocked(l);
}

UINT RegisterWindowMessage(const char *name) {
    static std::mutex &lock = *new std::mutex;  // never destroyed
    static std::map<std::string, UINT> *names = new std::map<std::string, UINT>;
    std::lock_guard<std::mutex> guard(lock);
    std::string key = name ? name : "";
    auto it = names->find(key);
    if (it != names->end()) return it->second;
    // Numbers are handed out in the order of first use: the first name gets 0xC000, the second
    // 0xC001. They hold for this run only and must not be stored.
    UINT id = 0xC000 + static_cast<UINT>(names->size());
    (*names)[key] = id;
    return id;
}

// Worker threads' message boxes.
int uiAskGuiForBox(const UiMessageBoxCall &call) {
    // Blocks until the GUI thread has answered, so the GUI thread itself must not call this: it
    // would wait for its own answer.
    Loop &l = loop();
    BoxRequest request;
    request.call = call;
    std::unique_lock<std::mutex> lock(l.mutex);
    if (!l.dispatcher) {
        QV_LOG_AT(QV_LOG_WARNING, "message box without a GUI thread: %s", call.text.GetString());
        return (call.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    l.boxes.push_back(&request);
    if (!l.boxWakePending) {
        l.boxWakePending = true;
        QCoreApplication::postEvent(l.dispatcher, new QEvent(kBoxWake));
    }
    // The wait releases the lock while it sleeps. An answer wakes all waiting workers, and the
    // test of the request's own flag sends the others back to sleep.
    l.boxAnswered.wait(lock, [&request]() { return request.done; });
    return request.result;
}

int uiShowBox(CWnd *owner, const UiMessageBoxCall &call);

// Shows the waiting boxes one after another until none is left. A request leaves the queue before
// its box opens, so if the box's own event loop comes back here, it finds only the other requests.
void uiServeWorkerBoxes() {
    Loop &l = loop();
    for (;;) {
        BoxRequest *request = nullptr;
        {
            std::lock_guard<std::mutex> lock(l.mutex);
            if (l.boxes.empty()) return;
            request = l.boxes.front();
            l.boxes.pop_front();
        }
        int result = uiShowBox(nullptr, request->call);
        // The lock was free while the box was open, letting other workers queue up. Result and
        // done are set under it together; after its release the worker may return and its request
        // ceases to exist.
        std::lock_guard<std::mutex> lock(l.mutex);
        request->result = result;
        request->done = true;
        l.boxAnswered.notify_all();
    }
}

// True when keepWaiting turned false, false when the time ran out. The condition is tested before
// the clock, so a timeout of 0 tests it exactly once.
bool UiWaitWhile(const std::function<bool()> &keepWaiting, DWORD timeout, DWORD step) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // A step of 0 would make the loops below spin without sleeping.
    if (step == 0) step = 1;
    // Other threads have no windows to keep painted and simply sleep in whole steps. With a
    // timeout of 100 and a step of 30 the clock is checked at about 0, 30, 60, 90 and 120 ms, and
    // the last check gives up.
    if (!UiIsGuiThread()) {
        while (keepWaiting()) {
            auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (timeout != INFINITE && passed >= static_cast<long long>(timeout)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        }
        return true;
    }
    Loop &l = loop();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        ++l.waitDepth;
    }
    bool done = false;
    for (;;) {
        if (!keepWaiting()) {
            done = true;
            break;
        }
        auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (timeout != INFINITE && passed >= static_cast<long long>(timeout)) break;
        // The worker being waited for may itself be blocked on a message box; without serving it
        // here the two threads could wait for each other.
        uiServeWorkerBoxes();
        // Painting and other events go on, while user input is left for later, so no click or key
        // can start new work in the middle of the wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The time the events took counts against the limit.
        passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // The last sleep is cut to the time left: with a timeout of 100 and a step of 30, at 90 ms
        // it sleeps 10. If the events overran the limit the value is negative and the sleep is
        // skipped.
        long long left = timeout == INFINITE ? step : std::min<long long>(step, timeout - passed);
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    std::lock_guard<std::mutex> lock(l.mutex);
    --l.waitDepth;
    // Wakes that arrived during the wait were used up without a delivery, so the outermost wait
    // has to post a new one or the queue would stand still.
    if (l.waitDepth == 0 && !l.queue.empty()) wakeLocked(l);
    return done;
}

void uiRunTimer(HWND hwnd, UINT_PTR id) {
    // A tick that falls into a wait is lost, not queued; the timer's next tick is delivered as
    // usual.
    if (uiWaitDepth() > 0) return;
    UiRec *rec = uiRec(hwnd);
    if (!rec) return;
    uiNoteActivity();
    uiDeliver(rec, WM_TIMER, id, 0);
}

void uiPushModal(CDialog *dialog) { loop().modals.push_back(dialog); }

void uiPopModal(CDialog *dialog) {
    auto &m = loop().modals;
    // Removes the dialog wherever it stands, so dialogs need not close in the reverse order of
    // opening; one that is not in the list is no error.
    m.erase(std::remove(m.begin(), m.end(), dialog), m.end());
}

CDialog *uiTopModal() {
    auto &m = loop().modals;
    return m.empty() ? nullptr : m.back();
}

void UiKickIdle() {
    if (!UiIsGuiThread()) return;
    Loop &l = loop();
    // An idle handler may run an event loop of its own; the flag keeps idle work from starting
    // inside idle work.
    if (l.inIdle) return;
    l.inIdle = true;
    if (CDialog *top = uiTopModal()) {
        UiRec *rec = top->rec();
        QWidget *active = QApplication::activeModalWidget();
        // The dialog gets its idle message only while it is the front modal window. If another
        // modal widget covers it, such as a toolkit dialog, the message is left out.
        if (rec && rec->widget && (!active || active == rec->widget)) top->SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, 0);
    }
    // One call for each pass, with its result ignored: more idle work has to wait for new
    // activity.
    if (CWinApp *app = AfxGetApp()) app->OnIdle(0);
    l.inIdle = false;
}

bool UiEnsureApplication(int argc, char **argv) {
    if (!QCoreApplication::instance()) {
        static int s_argc = 1;
        static char s_name[] = "QVConfig";
        static char *s_argv[] = {s_name, nullptr};
        if (argc > 0 && argv) {
            // QApplication keeps a reference to the count and uses the array for as long as it
            // lives, hence the static copy here; the caller's argv has to last equally long.
            static int given = argc;
            new QApplication(given, argv);
        } else {
            new QApplication(s_argc, s_argv);
        }
    }
    uiInstall();
    return QCoreApplication::instance() != nullptr;
}

// Keys.

UINT uiVirtualKey(int key, Qt::KeyboardModifiers modifiers, bool keypad) {
    (void)modifiers;
    // Letters and digits map by their distance from the first: Key_C is 2 past Key_A and gives 'A'
    // + 2, which is 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    // The keypad has codes of its own for plus and minus. On the main keys plus and equals give
    // the same code.
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    // The toolkit reports Shift+Tab as a key of its own; handlers see VK_TAB and learn the
    // direction from GetKeyState(VK_SHIFT).
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    // 0 means no counterpart, and uiHandleKey then leaves the key to the toolkit.
    default: return 0;
    }
}

// Not an exact inverse of uiVirtualKey: the keypad and main plus both give Key_Plus, and VK_SHIFT,
// VK_CONTROL and VK_MENU give 0.
int uiQtKey(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    switch (vk) {
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_ADD:
    case VK_OEM_PLUS: return Qt::Key_Plus;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_SPACE: return Qt::Key_Space;
    default: return 0;
    }
}

UINT uiMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

short GetKeyState(int vk) {
    // While a key event is handled its own modifiers count, so the answer fits that event even if
    // the keyboard has changed since. Keys other than Shift, Control and Alt are always reported
    // as up.
    Qt::KeyboardModifiers m = t_inKey ? t_keyModifiers : QGuiApplication::keyboardModifiers();
    bool down = (vk == static_cast<int>(VK_SHIFT) && (m & Qt::ShiftModifier)) ||
                (vk == static_cast<int>(VK_CONTROL) && (m & Qt::ControlModifier)) ||
                (vk == static_cast<int>(VK_MENU) && (m & Qt::AltModifier));
    // The top bit makes the short negative, so both a test for less than zero and a mask with
    // 0x8000 see the key as down.
    return down ? static_cast<short>(0x8000) : 0;
}

bool uiHandleKey(QWidget *receiver, QKeyEvent *event) {
    // A key the receiver ignored travels on to its parents: handle it once.
    static thread_local const QKeyEvent *lastEvent = nullptr;
    static thread_local QPointer<QWidget> lastReceiver;
    // The same event seen again at an ancestor of the last receiver is such a repeat. The QPointer
    // turns null if a handler deleted that receiver, so no dead widget is compared.
    if (event == lastEvent && lastReceiver && receiver != lastReceiver && receiver->isAncestorOf(lastReceiver)) return false;
    lastEvent = event;
    lastReceiver = receiver;

    UiRec *nearest = uiNearestRec(receiver);
    if (!nearest) return false;
    bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    UINT vk = uiVirtualKey(event->key(), event->modifiers(), keypad);
    if (!vk) return false;
    struct KeyScope {
        bool before;
        Qt::KeyboardModifiers modsBefore;
        KeyScope(Qt::KeyboardModifiers m) : before(t_inKey), modsBefore(t_keyModifiers) {
            t_inKey = true, t_keyModifiers = m;
        }
        ~KeyScope() { t_inKey = before, t_keyModifiers = modsBefore; }
    } scope(event->modifiers());

    MSG msg{};
    msg.hwnd = nearest->hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    // The low word is 2 for an auto-repeated key and 1 for a first press; the high word, with the
    // scan code and state bits, is always zero.
    msg.lParam = MAKELPARAM(event->isAutoRepeat() ? 2 : 1, 0);
    msg.time = GetTickCount();
    HWND own = nullptr;
    if (UiRec *r = uiRecOf(receiver)) {
        // Set only when the receiver is itself a window's widget. A key typed into an inner
        // toolkit widget still passes the filters below, addressed to the nearest window, but is
        // not sent as WM_KEYDOWN.
        if (r->widget == receiver) own = r->hwnd;
    }
    if (CWinApp *app = AfxGetApp()) {
        if (app->ProcessMessageFilter(MSGF_DIALOGBOX, &msg)) return true;
    }
    // After the application's filter each window from the nearest one up to its top-level window
    // may claim the key; the first that does ends the handling.
    for (UiRec *r = uiRec(msg.hwnd); r && r->widget;) {
        CWnd *w = uiWrapper(r);
        if (w->PreTranslateMessage(&msg)) return true;
        if (r->widget->isWindow()) break;
        r = uiNearestRec(r->widget->parentWidget());
    }
    // Looked up by handle only now, because the filters above may have destroyed the window.
    UiRec *r = uiRec(own);
    if (!r) return false;
    bool toolkit = uiDeliverToolkit(r, WM_KEYDOWN, vk, msg.lParam);
    return !toolkit;
}

// Cursors set while handling a mouse message go to that window.
HWND uiMouseWindow() { return t_mouseWindow; }
