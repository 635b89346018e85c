/*
 * Stands in for the program's dialogs in tests. The constructor registers the object through
 * setPrompts and the destructor clears that registration. Each prompt method first passes a "kind:
 * text" line through show, which appends it to log and runs whileShown. It then answers from the
 * front of its own queue. An empty queue adds one to unanswered and gives a refusal, no value or
 * the initial value. browseForFolder and selectDirectory both dequeue from folderAnswers, so a
 * test queues their answers in the order the two are called.
 */
#include "tests/support/ScriptedPrompts.h"

ScriptedPrompts::ScriptedPrompts() { setPrompts(this); }

ScriptedPrompts::~ScriptedPrompts() { setPrompts(nullptr); }

QStringList ScriptedPrompts::messages() const
{
    // Skips the 9 characters of "message: ", so the entry "message: Saved" yields "Saved". Entries
    // of other kinds are left out.
    QStringList texts;
    for (const QString& entry : log)
        if (entry.startsWith(QLatin1String("message: ")))
            texts << entry.mid(9);
    return texts;
}

void ScriptedPrompts::show(const QString& entry)
{
    log << entry;
    // The entry is logged before the hook runs, so whileShown already finds the prompt being shown
    // at the end of log.
    if (whileShown)
        whileShown();
}

void ScriptedPrompts::showMessage(const QString& text, MessageKind kind)
{
    // Recorded before show, so a whileShown hook already finds this message's kind at the end of
    // messageKinds.
    messageKinds << kind;
    show(QStringLiteral("message: ") + text);
}

bool ScriptedPrompts::confirm(const QString& text)
{
    show(QStringLiteral("confirm: ") + text);
    if (confirmAnswers.isEmpty()) {
        ++unanswered;
        return false;
    }
    // Answers are consumed in the order queued, one per call, so the second confirm gets the
    // second queued bool.
    return confirmAnswers.dequeue();
}

QString ScriptedPrompts::inputBox(const QString& caption, const QString& prompt, const QString& initial)
{
    show(QStringLiteral("input: %1 / %2 [%3]").arg(caption, prompt, initial));
    if (inputAnswers.isEmpty()) {
        ++unanswered;
        return initial;
    }
    const QString answer = inputAnswers.dequeue();
    // A null queued string stands for Cancel and returns initial unchanged. An empty but non-null
    // string is returned as the typed answer.
    return answer.isNull() ? initial : answer;
}

QString ScriptedPrompts::passwordBox(const QString& caption, const QString& prompt)
{
    show(QStringLiteral("password: %1 / %2").arg(caption, prompt));
    if (passwordAnswers.isEmpty()) {
        ++unanswered;
        return {};
    }
    const QString answer = passwordAnswers.dequeue();
    // Null and empty answers both come back as a QString that is empty, so the caller can't tell
    // them apart by isEmpty.
    return answer.isNull() ? QString() : answer;
}

QString ScriptedPrompts::openExecutable(QWidget*)
{
    show(QStringLiteral("open executable"));
    if (executableAnswers.isEmpty()) {
        ++unanswered;
        return {};
    }
    return executableAnswers.dequeue();
}

std::optional<QString> ScriptedPrompts::browseForFolder(QWidget*, const QString& start)
{
    show(QStringLiteral("browse for folder: ") + start);
    if (folderAnswers.isEmpty()) {
        ++unanswered;
        return std::nullopt;
    }
    return folderAnswers.dequeue();
}

std::optional<QString> ScriptedPrompts::selectDirectory(QWidget*, const QString& start)
{
    show(QStringLiteral("select directory: ") + start);
    if (folderAnswers.isEmpty()) {
        ++unanswered;
        return std::nullopt;
    }
    return folderAnswers.dequeue();
}

std::optional<QString> ScriptedPrompts::saveFile(QWidget*, const QString& caption, const QString& suggested)
{
    show(QStringLiteral("save file: ") + caption + QStringLiteral(": ") + suggested);
    if (saveAnswers.isEmpty()) {
        ++unanswered;
        return std::nullopt;
    }
    return saveAnswers.dequeue();
}

std::optional<QString> ScriptedPrompts::openFile(QWidget*, const QString& caption, const QString& start)
{
    show(QStringLiteral("open file: ") + caption + QStringLiteral(": ") + start);
    if (openAnswers.isEmpty()) {
        ++unanswered;
        return std::nullopt;
    }
    return openAnswers.dequeue();
}
