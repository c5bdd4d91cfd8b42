// Message boxes, file and colour dialogs, and their test hooks.
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

#include "runtime/ErrorHandler.h"
#include "ui/UiInternal.h"

namespace {

// Shows message boxes, file dialogs and colour dialogs, or lets an installed hook answer in their
// place. Each kind has its own hook slot, and the hook is asked before the thread and platform
// checks, so scripted answers work where no window could be shown. Without a hook, message boxes
// from worker threads are passed to the GUI thread, while file and colour dialogs are cancelled
// there; on an unattended platform a default answer is given and a warning logged. File choices
// from a hook and from the real dialog go through the same checks in settle.
struct Hooks {
    UiHookSlot<UiMessageBoxHook> box;
    UiHookSlot<UiFileDialogHook> file;
    UiHookSlot<UiColorDialogHook> color;
};

Hooks &hooks() {
    static Hooks *h = new Hooks;
    return *h;
}

// The answer when nobody chose: OK for a lone OK button, otherwise the refusing one. Types with a
// cancel button, such as MB_RETRYCANCEL, take the default branch.
int defaultAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

// Looks for a parent in order: the given owner, the running modal dialog, the active window, the
// main window. The modal dialog comes before the active window so that a box stays above the
// dialog that blocks input. Null means no parent.
QWidget *ownerWidget(CWnd *owner) {
    if (owner) {
        if (UiRec *rec = owner->rec(); rec && rec->widget) return rec->widget->window();
    }
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    if (QWidget *active = QApplication::activeWindow()) return active;
    if (CWnd *main = AfxGetMainWnd()) {
        if (UiRec *rec = main->rec(); rec && rec->widget) return rec->widget->window();
    }
    return nullptr;
}

}  // namespace

// Answers the hook it replaces, so that a caller can put it back afterwards.
UiMessageBoxHook UiSetMessageBoxHook(UiMessageBoxHook hook) {
    return hooks().box.exchange(std::move(hook));
}

UiFileDialogHook UiSetFileDialogHook(UiFileDialogHook hook) {
    return hooks().file.exchange(std::move(hook));
}

UiColorDialogHook UiSetColorDialogHook(UiColorDialogHook hook) {
    return hooks().color.exchange(std::move(hook));
}

// Does not ask the hook, which UiMessageBox has already done, and builds widgets, so it must run
// on the GUI thread.
int uiShowBox(CWnd *owner, const UiMessageBoxCall &call) {
    if (UiIsUnattended()) {
        QV_LOG_AT(QV_LOG_WARNING, "message box on a platform without a user: %s", call.text.GetString());
        return defaultAnswer(call.type);
    }
    QMessageBox box(ownerWidget(owner));
    box.setWindowTitle(uiQ(call.caption));
    box.setText(uiQ(call.text));
    switch (call.type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        const char *text;
        QMessageBox::ButtonRole role;
        int answer;
    };
    // Kept in the same order as the buttons made from it; the default button and the answer are
    // both found by that shared index.
    std::vector<Choice> choices;
    switch (call.type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{"OK", QMessageBox::AcceptRole, IDOK}, {"Annuler", QMessageBox::RejectRole, IDCANCEL}}; break;
    case MB_YESNO: choices = {{"Oui", QMessageBox::YesRole, IDYES}, {"Non", QMessageBox::NoRole, IDNO}}; break;
    case MB_YESNOCANCEL:
        choices = {{"Oui", QMessageBox::YesRole, IDYES},
                   {"Non", QMessageBox::NoRole, IDNO},
                   {"Annuler", QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_RETRYCANCEL:
        choices = {{"Réessayer", QMessageBox::AcceptRole, IDRETRY}, {"Annuler", QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {{"Abandonner", QMessageBox::RejectRole, IDABORT},
                   {"Réessayer", QMessageBox::AcceptRole, IDRETRY},
                   {"Ignorer", QMessageBox::AcceptRole, IDIGNORE}};
        break;
    default: choices = {{"OK", QMessageBox::AcceptRole, IDOK}}; break;
    }
    std::vector<QPushButton *> buttons;
    // The labels hold accented letters in UTF-8, hence the explicit conversion.
    for (const Choice &c : choices) buttons.push_back(box.addButton(QString::fromUtf8(c.text), c.role));
    // Turns the default-button bits into an index: MB_DEFBUTTON2 is 0x100, shifted by 8 gives 1,
    // which in a MB_YESNO box is "Non". An index beyond the last button leaves the choice to Qt.
    size_t def = ((call.type & MB_DEFMASK) >> 8);
    if (def < buttons.size()) box.setDefaultButton(buttons[def]);
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return choices[i].answer;
    }
    // Reached when the box closed without one of its buttons being clicked.
    return defaultAnswer(call.type);
}

int UiMessageBox(CWnd *owner, const char *text, const char *caption, UINT type) {
    UiMessageBoxCall call;
    call.text = text;
    CWinApp *app = AfxGetApp();
    // Without a caption the application's name is used, and a fixed name when there is no
    // application object.
    call.caption = caption ? CString(caption) : CString(app && app->m_pszAppName ? app->m_pszAppName : "QVConfig");
    call.type = type;
    call.fromWorkerThread = !UiIsGuiThread();
    UiMessageBoxHook hook = hooks().box.get();
    // Runs on the calling thread, so a hook must cope with worker threads; fromWorkerThread tells
    // it which case it is.
    if (hook) return hook(call);
    // Widgets may only be used on the GUI thread, so the call is handed over. The owner is not
    // passed along.
    if (call.fromWorkerThread) return uiAskGuiForBox(call);
    return uiShowBox(owner, call);
}

int AfxMessageBox(const char *text, UINT type, UINT helpId) {
    (void)helpId;
    return UiMessageBox(nullptr, text, nullptr, type);
}

// File dialogs.

CFileDialog::CFileDialog(BOOL openFileDialog, const char *defaultExtension, const char *fileName, DWORD flags,
                         const char *filter, CWnd *parent)
    : open_(openFileDialog), defExt_(defaultExtension), initialName_(fileName), flags_(flags), filter_(filter),
      parent_(parent) {
    // Accepts ".avi" as well as "avi"; settle puts the dot in itself and would otherwise double
    // it.
    if (defExt_.GetLength() > 0 && defExt_[0] == '.') defExt_ = defExt_.Mid(1);
}

CString CFileDialog::GetFileName() const {
    int slash = path_.ReverseFind('/');
    int back = path_.ReverseFind('\\');
    // Takes the later of the two separators, since a path may mix them. With neither, both are -1
    // and the whole path is the name.
    return path_.Mid(std::max(slash, back) + 1);
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Works on the name alone, so a dot in a folder does not count. "a.tar.gz" gives "gz", and a
    // name without a dot gives an empty text.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

namespace {

// "Desc (*.a;*.b)|*.a;*.b|..." to the toolkit's "Desc (*.a *.b)" filters.
QStringList toolkitFilters(const CString &filter) {
    QStringList out;
    QStringList parts = uiQ(filter).split(QLatin1Char('|'));
    // Takes the parts in pairs. "AVI Files (*.avi)|*.avi|All Files (*.*)|*.*||" splits into six
    // parts; the last pair is empty and ends the list, leaving "AVI Files (*.avi)" and "All Files
    // (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (desc.isEmpty() && patterns.isEmpty()) break;
        QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : list) {
            p = p.trimmed();
            // On Windows "*.*" means every file, but as a Qt wildcard it would hide names without
            // a dot.
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        // Removes the patterns written in the description, as the real ones are appended in their
        // own parentheses. A description that starts with a parenthesis is kept whole.
        int paren = desc.lastIndexOf(QLatin1Char('('));
        if (paren > 0) desc = desc.left(paren).trimmed();
        out << desc + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

}  // namespace

// Completes and checks a chosen path. path_ is set only at the very end, so a refused choice
// leaves the earlier path in place.
INT_PTR CFileDialog::settle(CString chosen) {
    if (chosen.IsEmpty()) return IDCANCEL;
    QFileInfo info(uiQ(chosen));
    // Saving "clip" with default "avi" becomes "clip.avi", while "clip.mpg" stays as it is. When
    // opening, an existing file without an extension is taken as named.
    if (!defExt_.IsEmpty() && info.suffix().isEmpty() && !(open_ && info.exists())) {
        chosen += "." + defExt_;
        // Looked up again so that the checks below test the completed name, not the typed one.
        info = QFileInfo(uiQ(chosen));
    }
    // A folder fails here too, because isFile is true only for files.
    if (open_ && (flags_ & OFN_FILEMUSTEXIST) && !info.isFile()) {
        CString text;
        text.Format("%s\nFichier introuvable.\nVérifiez que le nom du fichier est correct.", chosen.GetString());
        UiMessageBox(parent_, text, nullptr, MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    // Tests the folder that would hold the file; the file itself may be missing.
    if ((flags_ & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) {
        CString text;
        text.Format("%s\nChemin introuvable.", chosen.GetString());
        UiMessageBox(parent_, text, nullptr, MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    // Asked after the extension was added, so the question names the file that would really be
    // replaced. Any answer but Yes refuses the choice.
    if (!open_ && (flags_ & OFN_OVERWRITEPROMPT) && info.exists()) {
        CString text;
        text.Format("%s existe déjà.\nVoulez-vous le remplacer ?", chosen.GetString());
        if (UiMessageBox(parent_, text, nullptr, MB_YESNO | MB_ICONWARNING) != IDYES) return IDCANCEL;
    }
    path_ = chosen;
    return IDOK;
}

INT_PTR CFileDialog::DoModal() {
    UiFileDialogHook hook = hooks().file.get();
    if (hook) {
        CString before = path_;
        // Emptied so that a hook answering IDOK without setting a path counts as a cancel instead
        // of reusing the last choice. The old path is put back before settle decides.
        path_.Empty();
        INT_PTR answer = hook(*this);
        CString chosen = path_;
        path_ = before;
        if (answer != IDOK) return IDCANCEL;
        return settle(chosen);
    }
    if (uiOffGuiThread("CFileDialog")) return IDCANCEL;
    if (UiIsUnattended()) {
        QV_LOG_AT(QV_LOG_WARNING, "file dialog on a platform without a user: cancelled");
        return IDCANCEL;
    }
    QFileDialog dialog(ownerWidget(parent_));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet; settle does the remaining checks.
    dialog.setFileMode(open_ && (flags_ & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The layer asks about overwriting itself (the same question as for scripted answers).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters = toolkitFilters(filter_);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!initialName_.IsEmpty()) dialog.selectFile(uiQ(initialName_));
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
        INT_PTR answer = settle(uiC(dialog.selectedFiles().first()));
        // A choice refused by settle shows the dialog again, and only cancelling it leaves the
        // loop. A refused hook answer, in contrast, ends DoModal with IDCANCEL.
        if (answer == IDOK) return IDOK;
    }
}

// Colour dialog.

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd *parent)
    : initial_(initial & 0xFFFFFF), color_(initial & 0xFFFFFF), parent_(parent) {
    (void)flags;
}

INT_PTR CColorDialog::DoModal() {
    UiColorDialogHook hook = hooks().color.get();
    if (hook) {
        COLORREF before = color_;
        INT_PTR answer = hook(*this);
        if (answer != IDOK) {
            // Undoes any SetColor the hook made before it cancelled.
            color_ = before;
            return IDCANCEL;
        }
        return IDOK;
    }
    if (uiOffGuiThread("CColorDialog")) return IDCANCEL;
    if (UiIsUnattended()) {
        QV_LOG_AT(QV_LOG_WARNING, "colour dialog on a platform without a user: cancelled");
        return IDCANCEL;
    }
    // Starts from initial_, not from the last chosen colour, so running the same object again
    // opens with the constructor's colour.
    QColorDialog dialog(uiColor(initial_), ownerWidget(parent_));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    QColor c = dialog.selectedColor();
    // Reached only after acceptance; a cancelled dialog leaves color_ unchanged.
    color_ = RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
    return IDOK;
}
