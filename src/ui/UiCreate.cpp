// Making the windows of each kind, their toolkit signals turned into the
// notifications of the controls they stand for, and painting through WM_PAINT.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

#include "runtime/ErrorHandler.h"
#include "runtime/QVNumberText.h"
#include "ui/UiWidgets.h"

// Called from createControl once the record exists, since the list control's setup needs both the
// record and its view.
void uiSetupListCtrl(UiRec *rec, QTreeView *view);

namespace {

// These two are set only while uiPaintEvent delivers WM_PAINT on this thread and are put back
// afterwards. The region pointer refers to a local of that call, so it must not be kept beyond the
// delivery.
thread_local UiRec *t_painting = nullptr;
thread_local const QRegion *t_paintRegion = nullptr;

}  // namespace

// Without a widget there is no palette to ask, so a fixed light grey stands in.
QColor uiBackground(QWidget *widget) {
    if (!widget) return QColor(240, 240, 240);
    return widget->palette().color(widget->backgroundRole());
}

// The surface is the picture that lasts between paints; it is remade only when the widget's size
// differs. Growing from 100 x 50 to 120 x 50 keeps the old pixels at the top left and fills the 20
// new columns with the background; shrinking cuts off what no longer fits. The answer points into
// the record, so its lifetime ends with the record's.
QImage *uiSurface(UiRec *rec) {
    if (!rec || !rec->widget) return nullptr;
    // A widget may be 0 pixels wide or high, but an image of that size is null and cannot be
    // painted on, so each side is at least 1.
    QSize size = rec->widget->size().expandedTo(QSize(1, 1));
    if (rec->surface.size() != size) {
        QImage fresh(size, QImage::Format_RGB32);
        fresh.fill(uiBackground(rec->widget));
        if (!rec->surface.isNull()) {
            QPainter p(&fresh);
            p.drawImage(0, 0, rec->surface);
        }
        rec->surface = fresh;
    }
    return &rec->surface;
}

// True only for the record whose WM_PAINT is being delivered right now. While a nested paint of
// another window runs, the outer one answers false. The region is written only when the answer is
// true.
bool uiPaintingNow(UiRec *rec, QRegion *region) {
    if (t_painting != rec || !t_paintRegion) return false;
    if (region) *region = *t_paintRegion;
    return true;
}

// Joins the two ways of painting. WM_PAINT goes to the window first; if the delivery asks for the
// toolkit's own look, toolkitPaint draws it, otherwise what was drawn on the surface is copied to
// the screen.
void uiPaintEvent(QWidget *widget, QPaintEvent *event, const std::function<void()> &toolkitPaint) {
    UiRec *rec = uiRecOf(widget);
    if (!rec || rec->widget != widget) {
        toolkitPaint();
        return;
    }
    QImage *surface = uiSurface(rec);
    // One-shot flag: the surface already holds the wanted picture, so it is only copied. No
    // WM_PAINT is sent, and the erase and pending regions stay as they are for a later paint.
    if (rec->clientDcOnly) {
        rec->clientDcOnly = false;
        QPainter p(widget);
        p.setClipRegion(event->region());
        p.drawImage(0, 0, *surface);
        return;
    }
    // Only what is both marked for erasing and exposed now gets the background; other surface
    // pixels keep their earlier drawing.
    QRegion erase = rec->erase & event->region();
    if (!erase.isEmpty()) {
        QPainter p(surface);
        QColor bg = uiBackground(widget);
        for (const QRect &r : erase) p.fillRect(r, bg);
    }
    // Both regions shrink before the message goes out, so that what the handler invalidates during
    // WM_PAINT stays noted instead of being removed after it.
    rec->erase -= event->region();
    rec->pending -= event->region();
    // The handler may destroy the window, so the handle is kept and the record is looked up again
    // after the delivery.
    HWND h = rec->hwnd;
    // A handler can cause another window to paint before it returns; the outer values are restored
    // afterwards so that uiPaintingNow is right again for the outer window.
    UiRec *outerRec = t_painting;
    const QRegion *outerRegion = t_paintRegion;
    QRegion region = event->region();
    t_painting = rec, t_paintRegion = &region;
    bool toolkit = uiDeliverToolkit(rec, WM_PAINT, 0, 0);
    t_painting = outerRec, t_paintRegion = outerRegion;
    if (toolkit || !(rec = uiRec(h)) || !rec->widget) {
        toolkitPaint();
        return;
    }
    QPainter p(widget);
    p.setClipRegion(event->region());
    // The surface is read through the record looked up after the delivery, not through the pointer
    // taken before the handler ran.
    p.drawImage(0, 0, rec->surface);
}

void UiStaticWidget::paintEvent(QPaintEvent *event) {
    uiPaintEvent(this, event, [this, event]() { QLabel::paintEvent(event); });
}

void UiPanelWidget::paintEvent(QPaintEvent *event) {
    uiPaintEvent(this, event, [this, event]() { QWidget::paintEvent(event); });
}

// The toolkit would hide the window on an accepted close event. Ignoring it leaves the window up,
// and the WM_CLOSE handler decides what happens.
void UiPanelWidget::closeEvent(QCloseEvent *event) {
    event->ignore();
    if (UiRec *rec = uiRecOf(this)) uiDeliver(rec, WM_CLOSE, 0, 0);
}

void UiDialogWidget::paintEvent(QPaintEvent *event) {
    uiPaintEvent(this, event, [this, event]() { QDialog::paintEvent(event); });
}

// As for panels: the dialog stays open until its WM_CLOSE handler ends it.
void UiDialogWidget::closeEvent(QCloseEvent *event) {
    event->ignore();
    if (UiRec *rec = uiRecOf(this)) uiDeliver(rec, WM_CLOSE, 0, 0);
}

// The toolkit calls this for the Escape key. The base method is not called, so the dialog does not
// close here; it gets the same command as from a click on its cancel button.
void UiDialogWidget::reject() {
    if (UiRec *rec = uiRecOf(this)) uiDeliver(rec, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// The counterpart for IDOK: the command handler can still check the input and keep the dialog
// open.
void UiDialogWidget::accept() {
    if (UiRec *rec = uiRecOf(this)) uiDeliver(rec, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void UiGroupWidget::paintEvent(QPaintEvent *event) {
    uiPaintEvent(this, event, [this, event]() { QGroupBox::paintEvent(event); });
}

UiTabWidget::UiTabWidget(QWidget *parent) : QWidget(parent) {
    bar = new QTabBar(this);
    bar->setDrawBase(true);
    bar->setExpanding(false);
    // An empty bar asks for no room: measure one caption once.
    bar->addTab(QStringLiteral("X"));
    // Becomes the least height of the strip; it has to be known before place() runs at the end of
    // the constructor.
    emptyStrip_ = bar->sizeHint().height();
    bar->removeTab(0);
    area = new QFrame(this);
    static_cast<QFrame *>(area)->setFrameShape(QFrame::StyledPanel);
    areaGrid = new QGridLayout(area);
    areaGrid->setContentsMargins(4, 4, 4, 4);
    place();
}

// The strip is never lower than one caption, so the page area does not jump when the first tab is
// added or the last one removed.
int UiTabWidget::stripHeight() const {
    return bar->count() > 0 ? std::max(bar->sizeHint().height(), emptyStrip_) : emptyStrip_;
}

// Works for a size the widget need not have yet. With a strip of 24, a frame of 1 and the grid's
// margin of 4, a size of 200 x 100 gives first (0, 24) 200 x 76, then (1, 25) 198 x 74 and last
// (5, 29) 190 x 66.
QRect UiTabWidget::pageRect(QSize size) const {
    QRect r(0, stripHeight(), size.width(), size.height() - stripHeight());
    return r.marginsRemoved(area->contentsMargins()).marginsRemoved(areaGrid->contentsMargins());
}

// Bar and area lie one above the other: the wider one decides the width, and the heights add up.
QSize UiTabWidget::sizeHint() const {
    QSize page = area->sizeHint();
    return QSize(std::max(bar->sizeHint().width(), page.width()), stripHeight() + page.height());
}

QSize UiTabWidget::minimumSizeHint() const {
    QSize page = area->minimumSizeHint();
    return QSize(std::max(bar->minimumSizeHint().width(), page.width()), stripHeight() + page.height());
}

// updateGeometry only tells the parent's layout that the hints changed. If the outer size stays
// the same no resize follows, so the children are placed here as well.
void UiTabWidget::relayout() {
    updateGeometry();
    place();
}

// Bar and area are in no layout of this widget, so a change of size or strip height has to come
// through here. A widget lower than its strip leaves the area a height of 0, not a negative one.
void UiTabWidget::place() {
    int strip = stripHeight();
    bar->setGeometry(0, 0, width(), strip);
    area->setGeometry(0, strip, width(), std::max(0, height() - strip));
}

bool UiTabWidget::event(QEvent *event) {
    // The bar's captions or the pages' sizes changed: the parent's layout asks again.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

void UiTabWidget::resizeEvent(QResizeEvent *event) {
    place();
    QWidget::resizeEvent(event);
}

// Two 16 x 11 arrows, one above the other. With auto-repeat a held arrow keeps sending clicks, and
// wireSpin turns each into one step.
UiSpinWidget::UiSpinWidget(QWidget *parent) : QWidget(parent) {
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    up = new QToolButton(this);
    down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setAutoRepeat(true);
    down->setAutoRepeat(true);
    up->setFixedSize(16, 11);
    down->setFixedSize(16, 11);
    v->addWidget(up);
    v->addWidget(down);
}

// Starts without panes; rebuild adds the labels to this layout.
UiStatusWidget::UiStatusWidget(QWidget *parent) : QWidget(parent) {
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(2, 1, 2, 1);
    h->setSpacing(2);
    setFixedHeight(20);
}

// Brings the labels in line with the record's panes. Labels are added and removed at the end only,
// so the remaining panes keep their texts. paneStyles must have an entry for each pane, because
// both lists are read with the same index.
void UiStatusWidget::rebuild(UiRec *rec) {
    auto *h = static_cast<QHBoxLayout *>(layout());
    while (labels.size() > rec->panes.size()) {
        // Deleting the label also takes it out of the layout and the parent; only the vector has
        // to be shortened by hand.
        delete labels.back();
        labels.pop_back();
    }
    while (labels.size() < rec->panes.size()) {
        auto *label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setText(QStringLiteral(" "));
        h->addWidget(label);
        labels.push_back(label);
    }
    for (size_t i = 0; i < labels.size(); ++i) {
        int width = rec->panes[i].second;
        // A pane of width 80 is fixed at 80; with SBPS_STRETCH it is at least 80 and takes spare
        // room; a width of -1 stretches from 0 even without the style.
        bool stretch = (rec->paneStyles[i] & SBPS_STRETCH) != 0 || width < 0;
        h->setStretchFactor(labels[i], stretch ? 1 : 0);
        if (stretch) {
            labels[i]->setMinimumWidth(width > 0 ? width : 0);
            // setFixedWidth sets the maximum too, so a pane that was fixed before could not grow
            // without this reset.
            labels[i]->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            labels[i]->setFixedWidth(width);
        }
    }
}

namespace {

// Win32 marks mnemonics with '&' as the toolkit does; labels without buddy show it literally.
QString labelText(const QString &text) {
    // A double mark gives one '&' and a single one is dropped, also at the end of the text: "Save
    // && &Exit" becomes "Save & Exit".
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

Qt::Alignment staticAlignment(DWORD style) {
    // The mask leaves only the type, so borders and other style bits do not disturb the choice.
    // Types not listed are aligned left.
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
    case SS_ICON: return Qt::AlignHCenter | Qt::AlignVCenter;
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The handlers in the wire functions capture the window handle, not the record, and look the
// record up at each signal: once the window is gone the lookup gives null and nothing is sent. A
// non-zero programmatic count marks changes made by the program, which send no click.
void wireButton(UiRec *rec, QAbstractButton *button) {
    HWND h = rec->hwnd;
    QObject::connect(button, &QAbstractButton::clicked, button, [h]() {
        UiRec *r = uiRec(h);
        if (r && !r->programmatic) uiNotifyCommand(r, BN_CLICKED);
    });
}

// There is no test of programmatic here: EN_CHANGE also follows a text set by the program. A
// handler that sets the text of its own edit is therefore entered again, until the text no longer
// changes.
void wireEdit(UiRec *rec, QLineEdit *edit) {
    HWND h = rec->hwnd;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [h]() {
        if (UiRec *r = uiRec(h)) uiNotifyCommand(r, EN_CHANGE);
    });
}

void wireCombo(UiRec *rec, QComboBox *combo) {
    HWND h = rec->hwnd;
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [h]() {
        UiRec *r = uiRec(h);
        if (r && !r->programmatic) uiNotifyCommand(r, CBN_SELCHANGE);
    });
    // Read once, at wiring: the combo must have been made editable before, as createControl does,
    // or CBN_EDITCHANGE is never sent.
    if (combo->isEditable()) {
        QObject::connect(combo, &QComboBox::editTextChanged, combo, [h]() {
            UiRec *r = uiRec(h);
            if (r && !r->programmatic) uiNotifyCommand(r, CBN_EDITCHANGE);
        });
    }
}

void wireListBox(UiRec *rec, QListWidget *list) {
    HWND h = rec->hwnd;
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [h]() {
        UiRec *r = uiRec(h);
        if (r && !r->programmatic) uiNotifyCommand(r, LBN_SELCHANGE);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [h]() {
        if (UiRec *r = uiRec(h)) uiNotifyCommand(r, LBN_DBLCLK);
    });
}

// Unlike the list box, the tree also notifies about changes made by the program; the action tells
// them apart, TVC_UNKNOWN for the program and TVC_BYMOUSE for the rest. The item handles are the
// toolkit's item pointers, null where there is no item.
void wireTree(UiRec *rec, QTreeWidget *tree) {
    HWND h = rec->hwnd;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree,
                     [h](QTreeWidgetItem *now, QTreeWidgetItem *before) {
                         UiRec *r = uiRec(h);
                         if (!r) return;
                         NMTREEVIEW nm{};
                         nm.action = r->programmatic ? TVC_UNKNOWN : TVC_BYMOUSE;
                         nm.itemOld = reinterpret_cast<HTREEITEM>(before);
                         nm.itemNew = reinterpret_cast<HTREEITEM>(now);
                         uiNotify(r, TVN_SELCHANGED, &nm.hdr);
                     });
}

// The toolkit signals after the bar has already switched, so the question TCN_SELCHANGING comes
// late and a refusal has to switch back. lastTab remembers where to. Going from tab 0 to 2 with a
// refusal: before is 0, the bar returns to 0 and TCN_SELCHANGE is not sent.
void wireTab(UiRec *rec, UiTabWidget *tab) {
    HWND h = rec->hwnd;
    QObject::connect(tab->bar, &QTabBar::currentChanged, tab, [h, tab](int index) {
        UiRec *r = uiRec(h);
        if (!r) return;
        // Nothing is sent, but lastTab must follow, or a later refusal would return to an outdated
        // tab.
        if (r->programmatic) {
            r->lastTab = index;
            return;
        }
        int before = r->lastTab;
        NMHDR changing{};
        LRESULT refused = uiNotify(r, TCN_SELCHANGING, &changing);
        // The handler may have destroyed the window; neither the record nor the tab may be touched
        // before this lookup.
        if (!(r = uiRec(h))) return;
        if (refused) {
            // Switching back raises this same signal again; the count sends that inner call down
            // the quiet branch above. It is a counter so that program changes can nest.
            ++r->programmatic;
            tab->bar->setCurrentIndex(before);
            --r->programmatic;
            r->lastTab = before;
            return;
        }
        // Set before the notification: if the handler selects yet another tab, the value stored by
        // that inner change is not overwritten here.
        r->lastTab = index;
        NMHDR changed{};
        uiNotify(r, TCN_SELCHANGE, &changed);
    });
}

void wireDateTime(UiRec *rec, QDateTimeEdit *edit) {
    HWND h = rec->hwnd;
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [h]() {
        UiRec *r = uiRec(h);
        if (!r || r->programmatic) return;
        // The notification carries a header and no time, so a handler asks the control for the new
        // value.
        NMHDR header{};
        uiNotify(r, DTN_DATETIMECHANGE, &header);
    });
}

// The toolkit's "add" steps go to larger values, which the messages call down. Dragging, like any
// action not listed, counts as thumb tracking.
UINT sliderCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return TB_TOP;
    case QAbstractSlider::SliderToMaximum: return TB_BOTTOM;
    default: return TB_THUMBTRACK;
    }
}

// Sends a control's scroll message to its parent. The message has room for only 16 bits of
// position: 70000 arrives as 4464 and -1 as 65535. The control's handle goes along, so a handler
// can ask it for the full position. Spin buttons count as vertical.
void sendScroll(UiRec *control, UINT code, int pos) {
    UiRec *parent = uiRec(control->parent);
    if (!parent) return;
    bool vertical = control->kind == UI_VSCROLLBAR || control->kind == UI_SPIN ||
                    (control->kind == UI_SLIDER && (control->style & TBS_VERT));
    uiNoteActivity();
    uiDeliver(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<UINT>(pos) & 0xFFFF),
              reinterpret_cast<LPARAM>(control->hwnd));
}

void wireSlider(UiRec *rec, QSlider *slider) {
    HWND h = rec->hwnd;
    // Shared by the two handlers below, because valueChanged does not tell what caused it.
    // actionTriggered comes first and leaves the code: a page step from 10 to 20 stores
    // TB_PAGEDOWN, then valueChanged sends it with 20 and returns to TB_THUMBTRACK.
    auto code = std::make_shared<UINT>(TB_THUMBTRACK);
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [code](int action) { *code = sliderCode(action); });
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [h, code](int value) {
        UiRec *r = uiRec(h);
        if (!r || r->programmatic) return;
        sendScroll(r, *code, value);
        *code = TB_THUMBTRACK;
    });
    // The end of a drag sends two messages, the final position and then TB_ENDTRACK.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [h, slider]() {
        UiRec *r = uiRec(h);
        if (!r || r->programmatic) return;
        sendScroll(r, TB_THUMBPOSITION, slider->value());
        // Looked up again, because the first message may have closed the dialog.
        if ((r = uiRec(h))) sendScroll(r, TB_ENDTRACK, slider->value());
    });
}

// One step of a spin button: reads the number in the buddy's text, moves it by one within the
// range, writes it back and tells the parent.
void stepBuddy(HWND spin, int direction) {
    UiRec *r = uiRec(spin);
    if (!r) return;
    CWnd *buddy = CWnd::FromHandle(r->buddy);
    int lower = std::min(r->spinLower, r->spinUpper), upper = std::max(r->spinLower, r->spinUpper);
    // The up arrow goes towards spinUpper, even if that is the smaller bound. With lower 100 and
    // upper 0, up turns 40 into 39.
    int sign = r->spinUpper >= r->spinLower ? 1 : -1;
    BOOL ok = FALSE;
    int value = 0;
    if (buddy) {
        CString text;
        buddy->GetWindowText(text);
        ok = qv_read_int_in_range(text, INT_MIN, INT_MAX, &value) ? TRUE : FALSE;
        // Text that does not read as a number counts as the smaller bound, and the step is made
        // from there.
        if (!ok) value = lower;
    }
    // A number outside the range is pulled in by the step: with 0 to 100, up turns 500 into 100.
    int next = std::clamp(value + direction * sign, lower, upper);
    if (buddy) {
        CString text;
        text.Format("%d", next);
        buddy->SetWindowText(text);
    }
    // Writing the text can send EN_CHANGE, whose handler may destroy the spin button, hence the
    // new lookup.
    if ((r = uiRec(spin))) sendScroll(r, SB_THUMBPOSITION, next);
}

void wireSpin(UiRec *rec, UiSpinWidget *spin) {
    HWND h = rec->hwnd;
    QObject::connect(spin->up, &QToolButton::clicked, spin, [h]() { stepBuddy(h, +1); });
    QObject::connect(spin->down, &QToolButton::clicked, spin, [h]() { stepBuddy(h, -1); });
}

QString windowsFormatToQt(const QString &format) {
    // Windows picker formats: quoted literals, "tt" for AM/PM, otherwise the same letters.
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text is copied with its quotes, so its letters are not read as fields. A
            // quote left open runs to the end of the format and is closed there.
            int end = format.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) end = format.size();
            out += QLatin1Char('\'') + format.mid(i + 1, end - i - 1) + QLatin1Char('\'');
            // i now stands on the closing quote, and the loop's own step goes past it.
            i = end;
        } else if (c == QLatin1Char('t')) {
            // A run of 't' gives a single AM/PM field: "hh:mm tt" becomes "hh:mm AP".
            out += QStringLiteral("AP");
            while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t')) ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

namespace {

// The C library's patterns ("%H:%M:%S", which the runtime gives for the locale's time).
QString strftimeToQt(const QString &format) {
    // Plain characters gather in literal and are put in quotes before the next field, since the
    // toolkit would read letters such as 'h' or 'm' as fields. "%Hh%M" becomes "HH'h'mm".
    QString out, literal;
    auto flush = [&]() {
        if (!literal.isEmpty()) out += QLatin1Char('\'') + literal + QLatin1Char('\''), literal.clear();
    };
    for (int i = 0; i < format.size(); ++i) {
        // A '%' at the very end has no conversion letter and stays as plain text.
        if (format[i] != QLatin1Char('%') || i + 1 >= format.size()) {
            literal += format[i];
            continue;
        }
        QChar c = format[++i];
        // The modifiers E and O only choose another way of writing, so they are skipped: "%Ey" is
        // treated as "%y".
        if (c == QLatin1Char('E') || c == QLatin1Char('O')) {
            if (i + 1 >= format.size()) break;
            c = format[++i];
        }
        const char *q = nullptr;
        switch (c.toLatin1()) {
        case 'H': q = "HH"; break;
        case 'k': q = "H"; break;
        case 'I': q = "hh"; break;
        case 'l': q = "h"; break;
        case 'M': q = "mm"; break;
        case 'S': q = "ss"; break;
        case 'p':
        case 'P': q = "AP"; break;
        case 'T': q = "HH:mm:ss"; break;
        case 'R': q = "HH:mm"; break;
        case 'r': q = "hh:mm:ss AP"; break;
        case 'Y': q = "yyyy"; break;
        case 'y': q = "yy"; break;
        case 'm': q = "MM"; break;
        case 'd': q = "dd"; break;
        case 'e': q = "d"; break;
        case 'b':
        case 'h': q = "MMM"; break;
        case 'B': q = "MMMM"; break;
        case 'a': q = "ddd"; break;
        case 'A': q = "dddd"; break;
        case 'D': q = "MM/dd/yy"; break;
        case 'F': q = "yyyy-MM-dd"; break;
        // Joins the running literal without a flush, so it ends up inside the same quotes as its
        // neighbours.
        case '%': literal += QLatin1Char('%'); continue;
        // A conversion without a counterpart here is left out of the result.
        default: continue;
        }
        flush();
        out += QLatin1String(q);
    }
    flush();
    return out;
}

}  // namespace

QString uiDateFormat(const char *format) {
    // A percent sign alone decides which of the two notations the format is in.
    QString f = uiQ(format);
    return f.contains(QLatin1Char('%')) ? strftimeToQt(f) : windowsFormatToQt(f);
}

// Creates one control window. owner: the dialog (the logical parent that gets the
// notifications); area: the record whose client area holds it.
static UiRec *createControl(UiRec *owner, UiRec *area, const UiDlgItem &item, const CString &text, bool absolute,
                            const QRect *geometry) {
    // Four stages follow: make the toolkit widget, register it, wire its signals, place it. Wiring
    // needs the handle that registering gives, and values set before wiring send no notification.
    // owner may be null, which leaves the record without a parent; area may not.
    QWidget *parentWidget = uiChildArea(area);
    QWidget *w = nullptr;
    QFrame *outerFrame = nullptr;
    const QString q = uiQ(text);
    switch (item.kind) {
    case UI_STATIC: {
        auto *label = new UiStaticWidget(parentWidget);
        // Only labels need their marks converted; buttons, check boxes and group titles get the
        // raw text, as the toolkit handles '&' there.
        label->setText(labelText(q));
        label->setAlignment(staticAlignment(item.style));
        w = label;
        break;
    }
    case UI_PICTURE: {
        // A border lies outside the client area: a frame holds the picture.
        QFrame *frame = nullptr;
        if (item.style & WS_BORDER) {
            frame = new QFrame(parentWidget);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            frame->setLineWidth(1);
            auto *inside = new QVBoxLayout(frame);
            inside->setContentsMargins(0, 0, 0, 0);
        }
        auto *label = new UiStaticWidget(frame ? frame : parentWidget);
        if (frame) frame->layout()->addWidget(label);
        label->setAlignment(Qt::AlignCenter);
        // With tracking the picture gets mouse moves while no button is held, and the focus policy
        // lets a click give it the keyboard.
        label->setMouseTracking(true);
        label->setFocusPolicy(Qt::ClickFocus);
        label->setMinimumSize(8, 8);
        w = label;
        outerFrame = frame;
        break;
    }
    case UI_BUTTON:
    case UI_DEFBUTTON: {
        auto *b = new QPushButton(q, parentWidget);
        // In a dialog the toolkit lets a focused push button take the Enter key. With this off,
        // only the UI_DEFBUTTON is the default.
        b->setAutoDefault(false);
        if (item.kind == UI_DEFBUTTON) b->setDefault(true);
        w = b;
        break;
    }
    case UI_CHECK: w = new QCheckBox(q, parentWidget); break;
    case UI_RADIO: w = new QRadioButton(q, parentWidget); break;
    case UI_GROUP: {
        auto *g = new UiGroupWidget(parentWidget);
        g->setTitle(q);
        w = g;
        break;
    }
    case UI_FRAME: w = new UiPanelWidget(parentWidget); break;
    case UI_SCROLLAREA: {
        // This local hides the parameter of the same name within the block. The inner panel is
        // made without a parent because setWidget takes it over.
        auto *area = new QScrollArea(parentWidget);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(new UiPanelWidget);
        w = area;
        break;
    }
    case UI_EDIT: {
        auto *e = new QLineEdit(q, parentWidget);
        if (item.style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        if (item.style & ES_READONLY) e->setReadOnly(true);
        if (item.style & ES_NUMBER)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        w = e;
        break;
    }
    case UI_COMBO:
    case UI_COMBO_EDIT: {
        auto *c = new QComboBox(parentWidget);
        if (item.kind == UI_COMBO_EDIT) {
            c->setEditable(true);
            // Typed text is not added to the list on Enter, and without a completer it is not
            // completed while typing.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
        }
        c->setMaxVisibleItems(12);
        // The width does not depend on the entries, so filling the combo later does not shift the
        // layout.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(8);
        w = c;
        break;
    }
    case UI_LISTBOX:
    case UI_LISTBOX_MULTI: {
        auto *l = new QListWidget(parentWidget);
        // In the multiple mode each click toggles its row, with no need for a modifier key.
        l->setSelectionMode(item.kind == UI_LISTBOX_MULTI ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
        w = l;
        break;
    }
    case UI_LISTCTRL: w = new QTreeView(parentWidget); break;
    case UI_TREE: {
        auto *t = new QTreeWidget(parentWidget);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        w = t;
        break;
    }
    case UI_TAB: w = new UiTabWidget(parentWidget); break;
    case UI_DATETIME: {
        auto *d = new QDateTimeEdit(parentWidget);
        // DTS_TIMEFORMAT has more than one bit, one of them shared with the up-down style, so the
        // whole value is compared.
        if ((item.style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) {
            d->setDisplayFormat(QStringLiteral("HH:mm"));
        } else {
            d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            d->setCalendarPopup(true);
        }
        d->setDateTime(QDateTime::currentDateTime());
        w = d;
        break;
    }
    case UI_SPIN: w = new UiSpinWidget(parentWidget); break;
    case UI_SLIDER: {
        auto *s = new QSlider((item.style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parentWidget);
        s->setTickPosition(QSlider::TicksBelow);
        w = s;
        break;
    }
    case UI_PROGRESS: {
        auto *p = new QProgressBar(parentWidget);
        p->setTextVisible(false);
        p->setRange(0, 100);
        p->setValue(0);
        w = p;
        break;
    }
    case UI_HSCROLLBAR:
    case UI_VSCROLLBAR:
        w = new QScrollBar(item.kind == UI_HSCROLLBAR ? Qt::Horizontal : Qt::Vertical, parentWidget);
        break;
    default: w = new UiPanelWidget(parentWidget); break;
    }
    UiRec *rec = uiRegister(w, item.kind, item.id, owner ? owner->hwnd : nullptr, item.style);
    // Set only for a picture with a border, null otherwise; placing and hiding must act on the
    // frame, not on the picture inside it.
    rec->frame = outerFrame;
    switch (item.kind) {
    case UI_BUTTON:
    case UI_DEFBUTTON:
    case UI_CHECK:
    case UI_RADIO: wireButton(rec, static_cast<QAbstractButton *>(w)); break;
    case UI_GROUP:
    case UI_FRAME: {
        // A grid of its own makes the control a possible area for further controls. A group keeps
        // the default margins; a plain frame adds none.
        auto *grid = new QGridLayout(w);
        if (item.kind == UI_FRAME) grid->setContentsMargins(0, 0, 0, 0);
        rec->grid = grid;
        break;
    }
    case UI_SCROLLAREA: {
        QWidget *inner = static_cast<QScrollArea *>(w)->widget();
        auto *grid = new QGridLayout(inner);
        grid->setContentsMargins(0, 0, 0, 0);
        // Children belong on the inner panel, which scrolls, not on the scroll area itself.
        rec->content = inner;
        rec->grid = grid;
        break;
    }
    case UI_EDIT: wireEdit(rec, static_cast<QLineEdit *>(w)); break;
    case UI_COMBO:
    case UI_COMBO_EDIT: wireCombo(rec, static_cast<QComboBox *>(w)); break;
    case UI_LISTBOX:
    case UI_LISTBOX_MULTI: wireListBox(rec, static_cast<QListWidget *>(w)); break;
    case UI_LISTCTRL: uiSetupListCtrl(rec, static_cast<QTreeView *>(w)); break;
    case UI_TREE: wireTree(rec, static_cast<QTreeWidget *>(w)); break;
    case UI_TAB: {
        auto *tab = static_cast<UiTabWidget *>(w);
        // Controls made with the tab as area go into the page grid below the strip.
        rec->content = tab->area;
        rec->grid = tab->areaGrid;
        wireTab(rec, tab);
        break;
    }
    case UI_DATETIME: wireDateTime(rec, static_cast<QDateTimeEdit *>(w)); break;
    case UI_SPIN: wireSpin(rec, static_cast<UiSpinWidget *>(w)); break;
    case UI_SLIDER: wireSlider(rec, static_cast<QSlider *>(w)); break;
    case UI_HSCROLLBAR:
    case UI_VSCROLLBAR: {
        auto *bar = static_cast<QScrollBar *>(w);
        uiConnectScrollBar(bar, rec->hwnd, SB_CTL, true);
        uiApplyScrollModel(bar, rec->scroll, true);
        break;
    }
    default: break;
    }
    // From here placed is the outermost widget, while w stays the control itself.
    QWidget *placed = uiOuter(rec);
    // A size of 0 leaves that direction's minimum alone, and a smaller size does not undercut one
    // set before, such as the picture's 8 x 8.
    if (item.cx > 0 || item.cy > 0)
        placed->setMinimumSize(std::max(item.cx, placed->minimumWidth()), std::max(item.cy, placed->minimumHeight()));
    if (geometry) {
        placed->setGeometry(*geometry);
    } else if (absolute || !area->grid) {
        // Without a grid cell, col and row are read as x and y in pixels, and a missing size comes
        // from the size hint.
        placed->setGeometry(item.col, item.row, item.cx > 0 ? item.cx : placed->sizeHint().width(),
                            item.cy > 0 ? item.cy : placed->sizeHint().height());
    } else {
        // A span of 0 counts as 1.
        area->grid->addWidget(placed, item.row, item.col, std::max(1, item.rowSpan), std::max(1, item.colSpan));
        if (item.style & UI_STRETCH_COL) area->grid->setColumnStretch(item.col, 1);
        if (item.style & UI_STRETCH_ROW) area->grid->setRowStretch(item.row, 1);
        QSizePolicy policy = placed->sizePolicy();
        // A hidden control keeps its cell's room, so the others do not move when it is shown or
        // hidden; UI_COLLAPSE gives the room up.
        policy.setRetainSizeWhenHidden((item.style & UI_COLLAPSE) == 0);
        placed->setSizePolicy(policy);
        rec->inLayout = true;
    }
    if (item.style & WS_DISABLED) w->setEnabled(false);
    if (item.style & UI_HIDDEN) placed->setVisible(false);
    return rec;
}

// The usual case: the window that holds the control also gets its notifications.
UiRec *uiCreateControl(UiRec *parent, const UiDlgItem &item, const CString &text, bool absolute) {
    return createControl(parent, parent, item, text, absolute, nullptr);
}

// For controls that lie in a group, frame or tab page but report to the dialog.
UiRec *uiCreateControlIn(UiRec *owner, UiRec *area, const UiDlgItem &item, const CString &text, bool absolute) {
    return createControl(owner, area, item, text, absolute, nullptr);
}

UiRec *uiCreateControlAt(UiRec *parent, UiKind kind, const char *text, DWORD style, const RECT &rect, UINT id) {
    UiDlgItem item;
    // WS_VISIBLE is taken out here and applied only after the control has its place.
    item.id = id, item.kind = kind, item.style = style & ~WS_VISIBLE;
    QRect geometry = uiRect(rect);
    UiRec *rec = createControl(parent, parent, item, CString(text), true, &geometry);
    if (QWidget *placed = uiOuter(rec)) {
        placed->setVisible((style & WS_VISIBLE) != 0);
        // A control made at run time goes above the siblings already there.
        placed->raise();
    }
    return rec;
}

// Window scroll bars.

int UiScrollModel::limit() const {
    // With min 0, max 99 and a page of 10 the last position is 90, where 90 to 99 are in view. A
    // page of 0 or 1 allows max itself. A page larger than the range gives min, so the limit is
    // never below min.
    int p = page > 0 ? static_cast<int>(page) - 1 : 0;
    return std::max(min, max - p);
}

// std::clamp needs its lower bound not above the upper one, which limit() ensures.
int UiScrollModel::clamp(int p) const { return std::clamp(p, min, limit()); }

namespace {

// Null when the window is gone or has no bars of its own. A scroll bar control keeps its model in
// the record; for window bars, which is the index.
UiScrollModel *modelOf(HWND owner, int which) {
    UiRec *rec = uiRec(owner);
    if (!rec) return nullptr;
    if (which == SB_CTL) return &rec->scroll;
    return rec->bars ? &rec->bars->model[which] : nullptr;
}

// As sliderCode, but with a drag named explicitly and other actions ending as SB_ENDSCROLL.
UINT barCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
    }
}

// A request from a scroll bar: to the control's dialog, or to the window that owns the bar.
void sendBarRequest(HWND owner, int which, UINT code, int pos) {
    // Every request looks its window up by handle, so a second request is dropped if the handler
    // of the first destroyed the window.
    UiRec *rec = uiRec(owner);
    if (!rec) return;
    uiNoteActivity();
    if (which == SB_CTL) {
        UiRec *parent = uiRec(rec->parent);
        if (!parent) return;
        UINT message = rec->kind == UI_VSCROLLBAR ? WM_VSCROLL : WM_HSCROLL;
        // A control passes its handle as lParam, while a window's own bar passes 0; that is how a
        // handler tells them apart.
        uiDeliver(parent, message, MAKEWPARAM(code, static_cast<UINT>(pos) & 0xFFFF), reinterpret_cast<LPARAM>(owner));
    } else {
        uiDeliver(rec, which == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<UINT>(pos) & 0xFFFF), 0);
    }
}

}  // namespace

void uiApplyScrollModel(QScrollBar *bar, const UiScrollModel &model, bool control) {
    if (!bar) return;
    // Positions set by the program must not come back as requests to the owner.
    QSignalBlocker block(bar);
    // The range comes before the value, because the toolkit limits the value to the range in
    // force.
    bar->setRange(model.min, model.limit());
    bar->setPageStep(std::max<int>(1, static_cast<int>(model.page)));
    bar->setSingleStep(1);
    bar->setValue(model.clamp(model.pos));
    bar->setSliderPosition(model.clamp(model.pos));
    if (control) {
        bool inert = !model.scrollable();
        if (inert && model.disableNoScroll)
            bar->setEnabled(false);
        else if (!inert && bar->property("qvUiModelDisabled").toBool())
            bar->setEnabled(true);
        // Remembers that the model disabled the bar. Only then may a later scrollable range enable
        // it; a bar disabled for another reason stays so.
        bar->setProperty("qvUiModelDisabled", inert && model.disableNoScroll);
    }
}

void uiConnectScrollBar(QScrollBar *bar, HWND owner, int which, bool control) {
    (void)control;
    // At this signal the toolkit has only proposed the new position and not yet taken it as the
    // value. For a line down at 10 the proposal 11 is put back to 10, SB_LINEDOWN goes to the
    // owner, and its handler sets the new position.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, owner, which](int action) {
        UiScrollModel *m = modelOf(owner, which);
        if (!m) return;
        UINT code = barCode(action);
        if (code == SB_THUMBTRACK) {
            // While dragging, the thumb follows the mouse and its place is kept in track; pos
            // changes only when the owner sets it.
            m->track = bar->sliderPosition();
            sendBarRequest(owner, which, SB_THUMBTRACK, m->track);
            return;
        }
        // The bar does not move by itself: the owner sets the position.
        bar->setSliderPosition(m->pos);
        sendBarRequest(owner, which, code, m->pos);
        sendBarRequest(owner, which, SB_ENDSCROLL, 0);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, owner, which]() {
        UiScrollModel *m = modelOf(owner, which);
        if (!m) return;
        m->track = bar->sliderPosition();
        sendBarRequest(owner, which, SB_THUMBPOSITION, m->track);
        sendBarRequest(owner, which, SB_ENDSCROLL, 0);
        // The handlers may have changed the position or destroyed the window. The thumb is put
        // where the model now stands, so it jumps back if the owner did not take the new position.
        if ((m = modelOf(owner, which))) {
            QSignalBlocker block(bar);
            bar->setValue(m->pos);
            bar->setSliderPosition(m->pos);
        }
    });
}

void uiLayoutWindowBars(UiRec *rec) {
    if (!rec || !rec->bars || !rec->widget) return;
    QWidget *client = rec->content ? rec->content : rec->widget.data();
    // The bars lie over the edges of the client area: the whole widget, or the content's rectangle
    // when the client is a separate child.
    QRect area = client == rec->widget ? rec->widget->rect() : client->geometry();
    int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    UiWindowBars &b = *rec->bars;
    for (int which = 0; which < 2; ++which) {
        QScrollBar *bar = b.bar[which];
        if (!bar) continue;
        if (!b.shown[which]) {
            bar->hide();
            continue;
        }
        // With both bars shown each one stops short of the corner. In an area of 200 x 100 with an
        // extent of 16, the horizontal bar lies at (0, 84) with 184 x 16 and the vertical one at
        // (184, 0) with 16 x 84. The added 1 is needed because bottom() and right() name the last
        // pixel inside.
        bool other = b.shown[1 - which];
        if (which == SB_HORZ)
            bar->setGeometry(area.left(), area.bottom() + 1 - extent, area.width() - (other ? extent : 0), extent);
        else
            bar->setGeometry(area.right() + 1 - extent, area.top(), extent, area.height() - (other ? extent : 0));
        // Children made later would otherwise cover the bar.
        bar->raise();
        bar->show();
    }
}
