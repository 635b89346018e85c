#include "store/RecordStores.h"

#include "store/InstalledFiles.h"
#include "store/RecordFile.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRecordStores, "updater.store")

bool loadPrograms(std::vector<ProgramRecord>& programs, const QString& settingsFolder)
{
    return loadRecordFile(settingsFolder + QStringLiteral("programs.conf"), programs);
}

void savePrograms(const std::vector<ProgramRecord>& programs, const QString& settingsFolder)
{
    saveRecordFile(settingsFolder + QStringLiteral("programs.conf"), programs);
    // A program removed or pointed at another folder takes what was known of its files
    // along. A record left behind costs nothing but room: it names a program no longer there.
    for (const QString& problem : dropInstalledFilesOfOthers(settingsFolder, programs))
        qCWarning(lcRecordStores, "%s", qPrintable(problem));
}

bool loadUpdateList(std::vector<UpdateRecord>& updates, const QString& updateFolder)
{
    return loadRecordFile(updateFolder + QStringLiteral("update.conf"), updates);
}

void saveUpdateList(const std::vector<UpdateRecord>& updates, const QString& updateFolder)
{
    saveRecordFile(updateFolder + QStringLiteral("update.conf"), updates);
}
