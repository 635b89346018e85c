#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// What became of one program in one update run.
enum class HistoryOutcome { Updated, NotUpdated, Stopped };

struct HistoryEntry {
    QDateTime time;
    QString program;
    QString oldVersion;
    QString newVersion;
    HistoryOutcome outcome = HistoryOutcome::Updated;
    QString reason; // why it was not updated; empty when it was
    QString moved;  // updated: how much of it was moved ("moved 1.00 MiB of 200 MiB"), when known
};

// One line of the history, without its line end: the local time with its offset (ISO 8601),
// the program, "OLD -> NEW", "updated" / "not updated" / "stopped" and the reason, separated
// by tabs (a tab or line end inside a field becomes a blank), so that scripts can cut it;
// an update that tells what it moved has that as a sixth field, after the five.
QString historyLine(const HistoryEntry& entry);

// "history.log" in the folder of "programs.conf": one line per program per update run, the
// newest last. Each line is appended with one write, so a process killed meanwhile leaves
// whole lines; a line torn by a power cut is passed over when read and never joins the next.
// The file keeps the last `keptLines` lines: past a tenth more, the older ones are dropped
// (the file is replaced whole, so a crash then leaves the old or the new file).
class UpdateHistory {
public:
    static constexpr int DefaultKeptLines = 5000;

    explicit UpdateHistory(const QString& folder, int keptLines = DefaultKeptLines);

    // Appends the entries and logs each line under the category "updater.history". Throws
    // platform::IoError.
    void append(const std::vector<HistoryEntry>& entries) const;
    // The last `count` complete lines, oldest first; all of them for a negative count. No
    // file gives none. Throws platform::IoError.
    QStringList lastLines(int count = -1) const;

    QString fileName() const { return fileName_; }

private:
    QString fileName_;
    int keptLines_;
};
