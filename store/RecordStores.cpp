#include "store/RecordStores.h"

#include "store/RecordFile.h"

bool loadPrograms(std::vector<ProgramRecord>& programs, const QString& settingsFolder)
{
    return loadRecordFile(settingsFolder + QStringLiteral("programs.conf"), programs);
}

void savePrograms(const std::vector<ProgramRecord>& programs, const QString& settingsFolder)
{
    saveRecordFile(settingsFolder + QStringLiteral("programs.conf"), programs);
}

bool loadUpdateList(std::vector<UpdateRecord>& updates, const QString& updateFolder)
{
    return loadRecordFile(updateFolder + QStringLiteral("update.conf"), updates);
}

void saveUpdateList(const std::vector<UpdateRecord>& updates, const QString& updateFolder)
{
    saveRecordFile(updateFolder + QStringLiteral("update.conf"), updates);
}
