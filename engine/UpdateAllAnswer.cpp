/*
 * Speaks the line protocol between the update-all command line and a running window instance. The
 * request line is "update-all", optionally with "close-running". The reply is a series of "out",
 * "err", "busy" and "exit" lines that UpdateAllReply writes to a channel connection and
 * relayAnswerLine prints on the command line's side. Report items become tab-separated lines, with
 * each free-text field passed through visibleText. The exit code comes from the report unless
 * problems or an untrusted publication override it.
 */
#include "engine/UpdateAllAnswer.h"

#include "platform/InstanceChannel.h"
#include "store/VisibleText.h"

#include <cstdio>

namespace {

const QString UpdateAll = QStringLiteral("update-all");
const QString CloseRunning = QStringLiteral("close-running");

// A field holds no tab or line end of its own, and nothing a terminal would obey.
QString field(const QString& text) { return visibleText(text); }

} // namespace

QStringList updateAllLines(const UpdateRunReport& report, const RunVersions& versions)
{
    using Kind = UpdateRunReport::Item::Kind;
    QStringList lines;
    for (const UpdateRunReport::Item& item : report.items()) {
        // A program missing from `versions` gets an empty pair, so an Applied line would read " ->
        // ".
        const std::pair<QString, QString> version = versions.value(item.program);
        QString outcome;
        QString detail;
        switch (item.kind) {
        case Kind::Applied:
            outcome = QStringLiteral("updated");
            detail = version.first + QStringLiteral(" -> ") + version.second;
            break;
        case Kind::Failed:
            outcome = QStringLiteral("not updated");
            detail = item.reason;
            break;
        // Both kinds print the same fixed text; no reason is carried for them.
        case Kind::Stopped:
        case Kind::NotStarted:
            outcome = QStringLiteral("stopped");
            detail = QStringLiteral("the run was stopped; the program keeps its old files");
            break;
        }
        // The outcome word is fixed text, so only the program name, the detail and the moved text
        // are made visible.
        QString line = field(item.program) + u'\t' + outcome + u'\t' + field(detail);
        if (!item.moved.isEmpty())
            line += u'\t' + field(item.moved);
        lines << line;
    }
    return lines;
}

int updateAllExitCode(const UpdateRunReport& report)
{
    // An empty report, where nothing was found to update, exits with Done (0).
    return report.anyFailed() || report.anyStopped() ? UpdateAllExit::NotAll : UpdateAllExit::Done;
}

QString UpdateAllRequest::line() const { return closeRunning ? UpdateAll + u' ' + CloseRunning : UpdateAll; }

std::optional<UpdateAllRequest> UpdateAllRequest::fromLine(const QString& line)
{
    // Blanks in any number are tolerated, and words after the first are looked at only for
    // "close-running". For example, "update-all  close-running" asks to close running programs,
    // "update-all" alone does not, and "show" yields nothing.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.first() != UpdateAll)
        return std::nullopt;
    return UpdateAllRequest{words.contains(CloseRunning)};
}

UpdateAllReply::UpdateAllReply(std::shared_ptr<platform::ChannelConnection> connection)
    : connection_(std::move(connection))
{
}

void UpdateAllReply::refuse(const QString& reason)
{
    // A refusal ends the connection without an "exit" line; the command line takes "busy" itself
    // as InProgress.
    send(QStringLiteral("busy ") + field(reason));
    connection_->close();
}

void UpdateAllReply::fail(const QString& problem, int exitCode)
{
    send(QStringLiteral("err ") + field(problem));
    end(exitCode);
}

void UpdateAllReply::warn(const QString& problem) { send(QStringLiteral("err ") + field(problem)); }

void UpdateAllReply::finish(const UpdateRunReport& report, const RunVersions& versions, const QStringList& problems,
                            bool untrusted)
{
    for (const QString& line : updateAllLines(report, versions))
        send(QStringLiteral("out ") + line);
    for (const QString& problem : problems)
        send(QStringLiteral("err ") + field(problem));
    // Problems override everything else: Failed (2) wins over Untrusted (4) and over the report's
    // own code.
    if (!problems.isEmpty())
        end(UpdateAllExit::Failed);
    else
        end(untrusted ? UpdateAllExit::Untrusted : updateAllExitCode(report));
}

// The command line may have gone meanwhile (its user pressed Ctrl+C): the run happened
// all the same, and the history keeps it.
void UpdateAllReply::send(const QString& line) { connection_->sendLine(line.toStdString()); }

void UpdateAllReply::end(int exitCode)
{
    send(QStringLiteral("exit ") + QString::number(exitCode));
    connection_->close();
}

std::optional<int> relayAnswerLine(const QString& line)
{
    // For a line without a blank, indexOf gives -1 and left(-1) yields the whole line, so the text
    // is empty. A bare "exit" then fails toInt and ends with Failed.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString kind = line.left(blank);
    const QString text = blank < 0 ? QString() : line.mid(blank + 1);
    if (kind == QLatin1String("out")) {
        std::printf("%s\n", qPrintable(text));
    } else if (kind == QLatin1String("err")) {
        std::fprintf(stderr, "updater: %s\n", qPrintable(text));
    } else if (kind == QLatin1String("busy")) {
        std::fprintf(stderr, "updater: %s\n", qPrintable(text));
        return UpdateAllExit::InProgress;
    } else if (kind == QLatin1String("exit")) {
        bool valid = false;
        const int code = text.toInt(&valid);
        return valid ? code : UpdateAllExit::Failed;
    }
    return std::nullopt; // a line of a later version, not meant for this one
}
