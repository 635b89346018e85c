#pragma once

#include "engine/UpdateRunReport.h"
#include "store/UpdateHistory.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <utility>
#include <vector>

// The history lines of one update run: what the report says of each program, with the
// versions it had and was offered (old, new) when the run began.
std::vector<HistoryEntry> historyOf(const UpdateRunReport& report,
                                    const QHash<QString, std::pair<QString, QString>>& versions,
                                    const QDateTime& time = QDateTime::currentDateTime());

// historyOf() without the programs whose update was applied: recordApplied() has written
// their lines the moment their files were in place.
std::vector<HistoryEntry> historyOfTheRest(const UpdateRunReport& report,
                                           const QHash<QString, std::pair<QString, QString>>& versions,
                                           const QDateTime& time = QDateTime::currentDateTime());

// The history line of an update run that looked at no program's update: the update list
// was refused for its signature, `refusal` saying why.
HistoryEntry refusedListEntry(const QString& refusal, const QDateTime& time = QDateTime::currentDateTime());
