/*
 * Puts up the program's real message boxes, input boxes and file and folder choosers using Qt's
 * stock dialogs. Each is parented to the active window or to the widget the caller passes.
 * Messages and confirmations share the title "Updater". The choosers hand back paths in the
 * platform's native separators, and give the empty text or std::nullopt when the user cancels.
 * selectDirectory calls confirm and message on this same object, so a typed folder that does not
 * exist is offered for creation before it is returned.
 */
#include "ui/common/DialogPrompts.h"

#include "ui/common/ExecutableFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// This is the window that has focus, or null when none does; with null, the dialog opens without a
// parent.
QWidget* activeParent() { return QApplication::activeWindow(); }

// Error takes the Critical icon. Information, and any value outside the enum, falls through to the
// Information icon.
QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void DialogPrompts::showMessage(const QString& text, MessageKind kind)
{
    QMessageBox box(iconOf(kind), QStringLiteral("Updater"), text, QMessageBox::Ok, activeParent());
    box.exec();
}

bool DialogPrompts::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Updater"), text, QMessageBox::Yes | QMessageBox::No,
                    activeParent());
    box.setDefaultButton(QMessageBox::Yes);
    // Any answer other than Yes counts as no, including a box closed without a choice.
    return box.exec() == QMessageBox::Yes;
}

QString DialogPrompts::inputBox(const QString& caption, const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(activeParent(), caption, prompt, QLineEdit::Normal, initial, &ok);
    // On Cancel, ok is false and the starting text comes back unchanged, so a caller cannot tell
    // Cancel from an unedited OK.
    return ok ? text : initial;
}

QString DialogPrompts::passwordBox(const QString& caption, const QString& prompt)
{
    bool ok = false;
    const QString text = QInputDialog::getText(activeParent(), caption, prompt, QLineEdit::Password, QString(), &ok);
    // Cancel gives the empty text, which is the same as OK on an empty entry.
    return ok ? text : QString();
}

QString DialogPrompts::openExecutable(QWidget* parent)
{
#ifdef Q_OS_WIN
    // The pattern is matched without regard to case, so TOOL.EXE is offered too.
    QFileDialog dialog(parent, QString(), QString(), QStringLiteral("Executable Files (*.exe)"));
    // Windows keeps the native dialog, whose *.exe pattern does the filtering.
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
#else
    // Programs here mostly have no extension: the execute bit tells them, which no name
    // pattern can, so Qt's own dialog shows them through a filter of ours.
    QFileDialog dialog(parent, QString(), QString(), QStringLiteral("Executable Files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // The dialog owns the filter. The filter drops the files isProgramFile refuses but keeps
    // folders, so the user can still move through the tree.
    dialog.setProxyModel(new ExecutableFilesFilter(&dialog));
#endif
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancel, or an accept with no file selected, gives the empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

std::optional<QString> DialogPrompts::browseForFolder(QWidget* parent, const QString& start)
{
    // getExistingDirectory returns the empty text on Cancel, which becomes nothing here.
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), start);
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

std::optional<QString> DialogPrompts::selectDirectory(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent, QString(), start);
    // AnyFile accepts a typed name that need not exist, while ShowDirsOnly keeps the listing to
    // folders.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    // A missing folder is created, with any missing parents, only after the user says yes. A
    // refusal gives nothing, and so does a failed mkpath, after an error message.
    if (!QDir(folder).exists()) {
        if (!confirm(QStringLiteral("The folder \"%1\" does not exist. Do you wish to create it?").arg(folder)))
            return std::nullopt;
        if (!QDir().mkpath(folder)) {
            message(QStringLiteral("The folder \"%1\" could not be created.").arg(folder), MessageKind::Error);
            return std::nullopt;
        }
    }
    return folder;
}

std::optional<QString> DialogPrompts::saveFile(QWidget* parent, const QString& caption, const QString& suggested)
{
    // Both file choosers return the empty text on Cancel, which becomes nothing here.
    const QString chosen = QFileDialog::getSaveFileName(parent, caption, suggested);
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen);
}

std::optional<QString> DialogPrompts::openFile(QWidget* parent, const QString& caption, const QString& start)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, caption, start);
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen);
}
