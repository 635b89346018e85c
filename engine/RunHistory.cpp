/*
 * Turns an update run's report into history lines, one per reported item, each paired with the old
 * and new version found under its program name and all stamped with the same time.
 * historyOfTheRest reuses historyOf and drops the lines whose outcome is Updated. refusedListEntry
 * builds the single line for a list refused before any program was looked at.
 */
#include "engine/RunHistory.h"

std::vector<HistoryEntry> historyOf(const UpdateRunReport& report,
                                    const QHash<QString, std::pair<QString, QString>>& versions, const QDateTime& time)
{
    using Kind = UpdateRunReport::Item::Kind;
    std::vector<HistoryEntry> entries;
    for (const UpdateRunReport::Item& item : report.items()) {
        // A program missing from `versions` gets an empty pair, so its line carries empty old and
        // new versions.
        const std::pair<QString, QString> version = versions.value(item.program);
        // Starts as Updated with no reason; Applied keeps that, and every other kind overwrites
        // outcome and reason below.
        HistoryEntry entry{time, item.program, version.first, version.second, HistoryOutcome::Updated, {}, item.moved};
        switch (item.kind) {
        case Kind::Applied: break;
        case Kind::Failed:
            entry.outcome = HistoryOutcome::NotUpdated;
            entry.reason = item.reason;
            break;
        case Kind::Stopped:
            entry.outcome = HistoryOutcome::Stopped;
            entry.reason = QStringLiteral("stopped during its update; the program keeps its old files");
            break;
        case Kind::NotStarted:
            entry.outcome = HistoryOutcome::Stopped;
            entry.reason = QStringLiteral("the run was stopped before its turn");
            break;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<HistoryEntry> historyOfTheRest(const UpdateRunReport& report,
                                           const QHash<QString, std::pair<QString, QString>>& versions,
                                           const QDateTime& time)
{
    std::vector<HistoryEntry> entries = historyOf(report, versions, time);
    std::erase_if(entries, [](const HistoryEntry& entry) { return entry.outcome == HistoryOutcome::Updated; });
    return entries;
}

HistoryEntry refusedListEntry(const QString& refusal, const QDateTime& time)
{
    // The program field holds the list's file name and both versions stay empty, so the line
    // speaks of the list rather than of a program.
    return {time, QStringLiteral("update.conf"), {}, {}, HistoryOutcome::NotUpdated, refusal, {}};
}
