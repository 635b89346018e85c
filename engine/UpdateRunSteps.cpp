/*
 * Helpers for the update run: they find records by exact name, describe what the process guard
 * should watch for, and build the texts that ask the user about running programs. Both lookups
 * return the last matching record, so a later duplicate wins.
 */
#include "engine/UpdateRunSteps.h"

#include "store/ProgramName.h"

#include "store/RecordText.h"

#include <QDir>

#include <string_view>

std::optional<std::size_t> lastUpdateNamed(const std::vector<UpdateRecord>& updates, const QByteArray& name)
{
    const std::string_view wanted(name.constData(), static_cast<std::size_t>(name.size()));
    std::optional<std::size_t> found;
    // The scan runs forward and overwrites `found` on each match. With matches at indexes 1 and 4,
    // it returns 4.
    for (std::size_t i = 0; i < updates.size(); ++i)
        if (updates[i].name.bytes() == wanted)
            found = i;
    return found;
}

std::optional<std::size_t> lastProgramNamed(const std::vector<ProgramRecord>& programs, const CountedString<255>& name)
{
    // The scan runs backward and stops at the first hit. This gives the last match, and `i`
    // counting down to 1 keeps the unsigned index from wrapping below zero.
    for (std::size_t i = programs.size(); i > 0; --i)
        if (exactlyEqual(programs[i - 1].name, name))
            return i - 1;
    return std::nullopt;
}

GuardedProgram guardedProgramFor(const UpdateRecord& update, const ProgramRecord* program)
{
    // With no registered program, installedPaths stays empty and the guard matches by executable
    // name alone.
    GuardedProgram guarded{executableNamesOf(readText(update.name)), {}};
    if (program != nullptr) {
        // A running program's executable is reported with every link in its path resolved.
        const QString folder = readText(program->path);
        // canonicalPath is empty when the folder does not exist. In that case the stored path is
        // joined to the name as stored, with no slash added.
        const QString resolved = QDir(folder).canonicalPath();
        for (const QString& name : guarded.executableNames)
            guarded.installedPaths.append(resolved.isEmpty() ? folder + name : resolved + QLatin1Char('/') + name);
    }
    return guarded;
}

QString runningInstanceText(const QString& programName)
{
    return QStringLiteral("The update software found a running instance of the program: ") + programName +
           QStringLiteral("\r\rPlease close the program before you Click OK!");
}

QString cannotCloseText(const QString& programName)
{
    return QStringLiteral("The update software could not close the program: ") + programName +
           QStringLiteral("\n\nIt may belong to another user. Do you wish to skip its update? Choose No to try "
                          "again once it is closed.");
}
