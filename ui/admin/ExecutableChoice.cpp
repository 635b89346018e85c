#include "ui/admin/ExecutableChoice.h"

#include "store/PathRules.h"
#include "store/ProgramName.h"
#include "store/RecordText.h"
#include "store/Records.h"
#include "ui/common/ExecutableFiles.h"
#include "ui/common/Prompts.h"

#include <QFileInfo>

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
    return std::nullopt;
}

QString chooseProgramExecutable(QWidget* parent, KeptPath kept)
{
    const QString executable = prompts().openExecutable(parent);
    if (executable.isEmpty())
        return {};
    if (const std::optional<QString> problem = programEntryProblem(executable, kept)) {
        prompts().message(*problem);
        return {};
    }
    return executable;
}
