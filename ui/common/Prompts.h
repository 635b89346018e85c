#pragma once

#include <QString>

#include <optional>

class QWidget;

// What a message tells the user; its box bears the icon the desktop gives that kind.
enum class MessageKind {
    Information, // something done, or nothing to do
    Warning,     // something refused or left undone, which the user can put right
    Error,       // a failure: what was asked for did not happen
};

// Every question, message, input box and file or folder chooser the program shows goes
// through here, so that tests can answer them in advance.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box with one OK button, titled "Updater".
    void message(const QString& text, MessageKind kind = MessageKind::Information) { showMessage(text, kind); }
    // A Yes/No confirmation, with the question icon; only Yes counts as yes.
    virtual bool confirm(const QString& text) = 0;
    // An input box; Cancel returns the text it started with.
    virtual QString inputBox(const QString& caption, const QString& prompt, const QString& initial) = 0;
    // An input box whose entry is masked; Cancel returns the empty text.
    virtual QString passwordBox(const QString& caption, const QString& prompt) = 0;
    // An open-file dialog for "Executable Files (*.exe)", on Linux for any file with an
    // execute bit too; the empty text on Cancel.
    virtual QString openExecutable(QWidget* parent) = 0;
    // A folder browser starting at `start` (when not empty); nothing on Cancel.
    virtual std::optional<QString> browseForFolder(QWidget* parent, const QString& start) = 0;
    // A directory chooser that also takes a typed folder that does not exist yet, asking
    // before it creates it; nothing on Cancel.
    virtual std::optional<QString> selectDirectory(QWidget* parent, const QString& start) = 0;
    // A save-file dialog titled `caption`, starting at `suggested`, asking before it
    // replaces a file; nothing on Cancel (and wherever no such dialog is to be had).
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& suggested)
    {
        Q_UNUSED(parent) Q_UNUSED(caption) Q_UNUSED(suggested) return std::nullopt;
    }

    // An open-file dialog titled `caption` for an existing file, starting at `start`;
    // nothing on Cancel (and wherever no such dialog is to be had).
    virtual std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& start)
    {
        Q_UNUSED(parent) Q_UNUSED(caption) Q_UNUSED(start) return std::nullopt;
    }

protected:
    virtual void showMessage(const QString& text, MessageKind kind) = 0;
};

// The prompts in use: the real dialogs unless a test has installed its own.
Prompts& prompts();
void setPrompts(Prompts* replacement); // nullptr goes back to the real dialogs
