#include "store/UpdateHistory.h"

#include "platform/AppendFile.h"
#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/VisibleText.h"

#include <QLoggingCategory>

#include <string>

Q_LOGGING_CATEGORY(historyLog, "updater.history", QtInfoMsg)

namespace {

// A field never holds a tab or a line end (they separate fields and lines), nor anything
// that a terminal showing the history would take as a command.
QString field(const QString& text) { return visibleText(text); }

QString outcomeWord(HistoryOutcome outcome)
{
    switch (outcome) {
    case HistoryOutcome::Updated: return QStringLiteral("updated");
    case HistoryOutcome::NotUpdated: return QStringLiteral("not updated");
    case HistoryOutcome::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

QByteArray wholeFile(const std::string& path)
{
    if (!platform::fileExists(path))
        return {};
    platform::InputFile file(path);
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    bytes.resize(static_cast<qsizetype>(file.read(bytes.data(), static_cast<std::size_t>(bytes.size()))));
    return bytes;
}

// The complete lines: a last line without its line end was torn and does not count.
QList<QByteArray> completeLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last line end: empty, or a torn line
    lines.removeIf([](const QByteArray& line) {
        const qsizetype tabs = line.count('\t');
        return tabs != 4 && tabs != 5; // five fields, or six where the line tells what was moved
    });
    return lines;
}

} // namespace

QString historyLine(const HistoryEntry& entry)
{
    QStringList fields{entry.time.toOffsetFromUtc(entry.time.offsetFromUtc()).toString(Qt::ISODate),
                       field(entry.program),
                       field(entry.oldVersion) + QStringLiteral(" -> ") + field(entry.newVersion),
                       outcomeWord(entry.outcome), field(entry.reason)};
    // After the five that scripts already cut: a field added never moves one of those.
    if (!entry.moved.isEmpty())
        fields << field(entry.moved);
    return fields.join(u'\t');
}

UpdateHistory::UpdateHistory(const QString& folder, int keptLines)
    : fileName_(folder + QStringLiteral("history.log")), keptLines_(keptLines)
{
}

void UpdateHistory::append(const std::vector<HistoryEntry>& entries) const
{
    if (entries.empty())
        return;
    requireFitsPathLimit(fileName_);
    const std::string path = systemPath(fileName_);
    const QByteArray before = wholeFile(path);
    QByteArray text;
    // A torn last line stays a line of its own.
    if (!before.isEmpty() && !before.endsWith('\n'))
        text += '\n';
    for (const HistoryEntry& entry : entries) {
        const QString line = historyLine(entry);
        qCInfo(historyLog).noquote() << line;
        text += line.toUtf8() + '\n';
    }
    platform::appendToFile(path, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));

    const QList<QByteArray> lines = completeLines(before + text);
    if (lines.size() <= keptLines_ + keptLines_ / 10)
        return;
    QByteArray kept;
    for (qsizetype i = lines.size() - keptLines_; i < lines.size(); ++i)
        kept += lines[i] + '\n';
    platform::ReplacingFile file(path);
    file.write(kept.constData(), static_cast<std::size_t>(kept.size()));
    file.commit();
}

QStringList UpdateHistory::lastLines(int count) const
{
    requireFitsPathLimit(fileName_);
    const QList<QByteArray> lines = completeLines(wholeFile(systemPath(fileName_)));
    const qsizetype first = count < 0 ? 0 : std::max<qsizetype>(0, lines.size() - count);
    QStringList result;
    for (qsizetype i = first; i < lines.size(); ++i)
        result.append(QString::fromUtf8(lines[i]));
    return result;
}
