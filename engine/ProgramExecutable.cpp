/*
 * Chooses the file name an executable-only update copies by asking whether a folder holds a file
 * matching a mask. Both overloads share one decision; the folder overload only wraps the published
 * folder in a predicate that lists it. A listing error in the program folder counts as the name
 * being absent, while one in the published folder reaches the caller.
 */
#include "engine/ProgramExecutable.h"

#include "engine/FindFiles.h"
#include "platform/IoError.h"

namespace {

bool holds(const QString& folder, const QString& mask)
{
    std::vector<std::string> found;
    findFiles(folder, mask, found);
    return !found.empty();
}

// A program folder that cannot be listed holds neither name here: the copy into it says why
// it fails.
bool installed(const QString& programFolder, const QString& mask)
{
    try {
        return holds(programFolder, mask);
    } catch (const platform::IoError&) {
        return false;
    }
}

} // namespace

QString executableMask(const QString& programName, const QString& programFolder, const QString& publishedFolder,
                       NameRules rules)
{
    return executableMask(
        programName, programFolder, [&](const QString& mask) { return holds(publishedFolder, mask); }, rules);
}

QString executableMask(const QString& programName, const QString& programFolder,
                       const std::function<bool(const QString& mask)>& published, NameRules rules)
{
    const QString withExtension = programName + QStringLiteral(".exe");
    // A Windows client returns before any folder is listed.
    if (rules == NameRules::Windows || installed(programFolder, withExtension))
        return withExtension;
    if (installed(programFolder, programName))
        return programName;
    // Only reached when neither name is installed: a publication holding "NAME.exe" gives
    // "NAME.exe", otherwise the bare NAME, even when the publication holds neither.
    return published(withExtension) ? withExtension : programName;
}
