/*
 * Recovers each registered program's folder at most once, then cleans the settings folder. Each
 * folder's work runs inside attempt, so one folder's failure becomes a message and the remaining
 * folders are still tried. In a program folder, replacement recovery runs before our own
 * temporaries are removed.
 */
#include "engine/InterruptedUpdates.h"

#include "platform/FileAccess.h"
#include "platform/ReplacementSet.h"
#include "store/PathRules.h"
#include "store/RecordText.h"

#include <QSet>

#include <exception>

namespace {

// Runs `step` for `folder`, keeping its failure as a message.
template <typename Step>
void attempt(const QString& folder, QStringList& problems, Step step)
{
    try {
        // Any std::exception is caught here, including one from systemPath, and only this folder's
        // work stops.
        step(systemPath(folder));
    } catch (const std::exception& error) {
        problems << QStringLiteral("The folder \"%1\" could not be brought back to a whole state after an interrupted "
                                   "update: %2")
                        .arg(folder, QString::fromUtf8(error.what()));
    }
}

void removeLeftTemporariesOf(const std::string& folder, std::initializer_list<const char*> names)
{
    // A folder that is not there is passed over without a message.
    if (!platform::directoryExists(folder))
        return;
    for (const char* name : names)
        platform::removeLeftTemporaries(folder + name);
}

} // namespace

QStringList recoverInterruptedUpdates(const std::vector<ProgramRecord>& programs, const QString& settingsFolder)
{
    QStringList problems;
    QSet<QString> done;
    for (const ProgramRecord& program : programs) {
        const QString folder = withTrailingSeparator(readText(program.path));
        // Programs that share one folder are handled once. A record whose path gives no folder is
        // skipped.
        if (folder.isEmpty() || done.contains(folder))
            continue;
        done.insert(folder);
        attempt(folder, problems, [&problems](const std::string& path) {
            // Each notice from recovery is added to the problems word for word.
            for (const std::string& notice : platform::ReplacementSet::recover(path))
                problems << QString::fromUtf8(notice);
            removeLeftTemporariesOf(path, {"version.info"});
        });
    }
    if (!settingsFolder.isEmpty())
        attempt(withTrailingSeparator(settingsFolder), problems,
                [](const std::string& path) { removeLeftTemporariesOf(path, {"updater.conf", "programs.conf"}); });
    return problems;
}
