#include "ui/admin/ExecutableChoice.h"

#include "platform/AnsiCodePage.h"
#include "store/PathRules.h"
#include "store/ProgramName.h"
#include "store/RecordText.h"
#include "store/Records.h"
#include "ui/common/ExecutableFiles.h"
#include "ui/common/Prompts.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// What the program list would lose of the folder, or nothing. The list keeps the folder in the
// code page of the computer, where a character it cannot hold becomes '?': read back, such a
// folder names nothing on disk, and every update of the program would fail as missing.
std::optional<QString> codePageProblem(const QString& folder)
{
    const QString outside = charactersOutsideCodePage(folder);
    if (outside.isEmpty())
        return std::nullopt;
    QStringList characters;
    for (const char32_t codePoint : outside.toUcs4())
        characters << u'"' + QString::fromUcs4(&codePoint, 1) + u'"';
    return QStringLiteral("The folder \"%1\" holds characters that this computer's code page (%2) cannot hold: %3. "
                          "The program list would keep them as \"?\", and no update could find the program. Install "
                          "the program in a folder whose path has only characters of that code page, or switch this "
                          "computer to a language whose code page has them, and register the program again.")
        .arg(folder, QString::number(platform::ansiCodePage()), characters.join(QStringLiteral(", ")));
}

} // namespace

std::optional<QString> programEntryProblem(const QString& path, KeptPath kept)
{
    // The dialog returns existing files only; one that is gone meanwhile is reported when
    // its version file is looked for.
    if (const QFileInfo file(path); file.exists() && !isProgramFile(file))
        return QStringLiteral("\"%1\" is not a program: it has no execute permission and its name does not end "
                              "in \".exe\".").arg(path);
    const ProgramRecord record{};
    const QString name = programNameOf(fileNamePart(path));
    if (!fitsWhole(record.name, name))
        return QStringLiteral("The program name \"%1\" is longer than the 255 characters a program entry holds.")
            .arg(name);
    const QString folder = folderPart(path);
    if (kept == KeptPath::ProgramFolder && !fitsWhole(record.path, folder))
        return QStringLiteral("The folder \"%1\" is longer than the 255 characters a program entry holds.")
            .arg(folder);
    if (kept == KeptPath::ProgramFolder)
        return codePageProblem(folder);
    return std::nullopt;
}

QString chooseProgramExecutable(QWidget* parent, KeptPath kept)
{
    const QString executable = prompts().openExecutable(parent);
    if (executable.isEmpty())
        return {};
    if (const std::optional<QString> problem = programEntryProblem(executable, kept)) {
        prompts().message(*problem, MessageKind::Warning);
        return {};
    }
    return executable;
}
