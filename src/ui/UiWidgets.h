#pragma once
// The toolkit widgets of the layer's own window kinds (internal).

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include "ui/UiInternal.h"

// A static: text, icon, or painted by its owner (views).
class UiStaticWidget : public QLabel {
public:
    explicit UiStaticWidget(QWidget *parent = nullptr) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain window, the window of a child dialog, and the client area of a dialog.
class UiPanelWidget : public QWidget {
public:
    explicit UiPanelWidget(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

// The window of a modal dialog or of a modeless one without parent.
class UiDialogWidget : public QDialog {
public:
    explicit UiDialogWidget(QWidget *parent = nullptr) : QDialog(parent) {}
    void reject() override;  // Esc or the frame: as IDCANCEL through the dialog's object
    void accept() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

class UiGroupWidget : public QGroupBox {
public:
    explicit UiGroupWidget(QWidget *parent = nullptr) : QGroupBox(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Tab bar over a page area. The strip keeps the height of one row of captions,
// with or without tabs; the pages get the rest.
class UiTabWidget : public QWidget {
public:
    explicit UiTabWidget(QWidget *parent = nullptr);
    QTabBar *bar;
    QWidget *area;
    QGridLayout *areaGrid;
    int stripHeight() const;
    // Where the pages lie, in this widget's coordinates, for a widget of the given size.
    QRect pageRect(QSize size) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void relayout();  // after the captions changed

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    int emptyStrip_ = 0;
};

// Up-down arrows that step a buddy edit.
class UiSpinWidget : public QWidget {
public:
    explicit UiSpinWidget(QWidget *parent = nullptr);
    QToolButton *up;
    QToolButton *down;
};

// Status bar panes.
class UiStatusWidget : public QWidget {
public:
    explicit UiStatusWidget(QWidget *parent = nullptr);
    std::vector<QLabel *> labels;
    void rebuild(UiRec *rec);
};
