#include "engine/ProgramExecutable.h"

#include "engine/FindFiles.h"

namespace {

bool holds(const QString& folder, const QString& mask)
{
    QStringList found;
    findFiles(folder, mask, found);
    return !found.isEmpty();
}

} // namespace

QString executableMask(const QString& programName, const QString& programFolder, const QString& publishedFolder,
                       NameRules rules)
{
    const QString withExtension = programName + QStringLiteral(".exe");
    if (rules == NameRules::Windows || holds(programFolder, withExtension))
        return withExtension;
    if (holds(programFolder, programName))
        return programName;
    return holds(publishedFolder, withExtension) ? withExtension : programName;
}
