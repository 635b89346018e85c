/*
 * Writes the program list and then appends one "Updated" history line stamped with the current
 * time. Each write catches its own exception, so when the first fails the second is still tried.
 * The messages are returned together and the list is empty when both writes succeed.
 */
#include "engine/AppliedRecord.h"

#include "store/RecordStores.h"
#include "store/UpdateHistory.h"

#include <QDateTime>

#include <exception>

QStringList recordApplied(const std::vector<ProgramRecord>& programs, const QString& settingsFolder,
                          const QString& program, const std::pair<QString, QString>& versions,
                          const QString& moved)
{
    QStringList problems;
    try {
        savePrograms(programs, settingsFolder);
    } catch (const std::exception& error) {
        problems << QStringLiteral("The program list could not be written, so the new version of %1 is not "
                                   "recorded: %2")
                        .arg(program, QString::fromUtf8(error.what()));
    }
    try {
        UpdateHistory(settingsFolder)
            .append({{QDateTime::currentDateTime(), program, versions.first, versions.second, HistoryOutcome::Updated, {}, moved}});
    } catch (const std::exception& error) {
        problems << QStringLiteral("The update history could not be written: ") + QString::fromUtf8(error.what());
    }
    return problems;
}
