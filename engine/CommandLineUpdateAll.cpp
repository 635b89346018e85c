#include "engine/CommandLineUpdateAll.h"

#include "engine/AppliedRecord.h"
#include "engine/CommandLineSettings.h"
#include "engine/InstanceKey.h"
#include "engine/InterruptedUpdates.h"
#include "engine/RequestNotifier.h"
#include "engine/RunHistory.h"
#include "engine/StatusReporting.h"
#include "engine/UnattendedUpdateRun.h"
#include "engine/UpdateAllAnswer.h"
#include "engine/UpdateCheck.h"
#include "engine/UpdateListCheck.h"
#include "engine/WebLocationOptions.h"
#include "platform/ExecutablePath.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"
#include "store/RecordStores.h"
#include "store/TrustedKeys.h"
#include "store/UpdateHistory.h"
#include "store/VisibleText.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// How long a window instance that holds the lock but does not listen yet (it is starting
// up) is given before the command gives up.
constexpr std::chrono::seconds Patience(10);

const char* const CommandLineRunning = "busy an update started from the command line is in progress";

// Nothing when the other side closed before its first line: it was ending and never took
// the request (a run from the command line answers only while it runs), so asking again
// finds the installation free or its next holder.
std::optional<int> relayAnswer(platform::ChannelConnection& conversation)
{
    std::string line;
    bool answered = false;
    while (conversation.readLine(line) == platform::ChannelConnection::Read::Line) {
        answered = true;
        if (const std::optional<int> exitCode = relayAnswerLine(QString::fromStdString(line)))
            return *exitCode;
    }
    if (!answered)
        return std::nullopt;
    throw Refusal(QStringLiteral("The running Updater ended before it told what it did; --history shows what it "
                                 "recorded."));
}

void printProblem(const QString& text) { std::fprintf(stderr, "updater: %s\n", qPrintable(visibleText(text))); }

int runHere(platform::InstanceChannel& channel, bool closeRunning)
{
    // The history's lines are logged for the session's journal; here standard output carries
    // them already, and standard error is for what went wrong (QT_LOGGING_RULES still rules).
    QLoggingCategory::setFilterRules(QStringLiteral("updater.history.info=false"));
    // Whoever asks meanwhile (a window start, another command line) is told to wait.
    std::unique_ptr<QObject> requests;
    if (channel.listen())
        requests = notifyOnRequests(channel, [&channel] {
            for (platform::InstanceChannel::Request& request : channel.takeRequests())
                request.connection.sendLine(CommandLineRunning);
        });

    const CommandLineSettings settings = loadReachableSettings();
    std::vector<ProgramRecord> programs;
    loadPrograms(programs, settings.folder);
    // An update cut short earlier is made whole before anything looks at the folders.
    for (const QString& problem : recoverInterruptedUpdates(programs, settings.folder))
        printProblem(problem);
    if (programs.empty())
        return UpdateAllExit::Done;
    // Read as the check reads it: where the computer asks for signatures, only a list a
    // trusted publisher signed offers anything.
    const TrustedKeys trusted = loadTrustedKeys(trustedKeyFolders(settings.folder));
    const UpdateListReading reading = readUpdateList(
        {settings.updateFolder + QStringLiteral("update.conf"), programs, UpdateListCheck::RetryFor, trusted,
         webOptionsFor(settings.folder)});
    // Once the history holds what this run did, the administrator hears of it too.
    const auto report = qScopeGuard([&] {
        if (reading.fileRead || !reading.refusal.isEmpty())
            reportStatus({settings.updateFolder, settings.folder, programs, reading.fileRead && !reading.failure,
                          reading.refusal});
    });
    if (!reading.refusal.isEmpty()) {
        printProblem(reading.refusal);
        // No program's update was looked at: the line names the list that was refused.
        try {
            UpdateHistory(settings.folder).append({refusedListEntry(reading.refusal)});
        } catch (const std::exception& error) {
            printProblem(QStringLiteral("The update history could not be written: ") + QString::fromUtf8(error.what()));
        }
        return UpdateAllExit::Untrusted;
    }
    if (reading.failure)
        std::rethrow_exception(reading.failure);
    if (reading.found.empty())
        return UpdateAllExit::Done;

    // Each update is recorded the moment its files are in place, before anything is printed.
    QStringList problems;
    const auto applied = [&](const QString& program, const std::pair<QString, QString>& versions,
                             const QString& moved) {
        problems << recordApplied(programs, settings.folder, program, versions, moved);
    };
    UnattendedRun run = applyUnattended(programs, reading.updates, reading.found, settings.updateFolder, trusted,
                                        closeRunning, webOptionsFor(settings.folder), applied, settings.folder);
    try {
        UpdateHistory(settings.folder).append(historyOfTheRest(run.report, run.versions));
    } catch (const std::exception& error) {
        problems << QStringLiteral("The update history could not be written: ") + QString::fromUtf8(error.what());
    }
    for (const QString& line : updateAllLines(run.report, run.versions))
        std::printf("%s\n", qPrintable(line));
    for (const QString& problem : problems)
        printProblem(problem);
    if (!problems.isEmpty())
        return UpdateAllExit::Failed;
    if (run.untrusted)
        return UpdateAllExit::Untrusted;
    return run.busy ? UpdateAllExit::InProgress : updateAllExitCode(run.report);
}

} // namespace

int updateAllFromCommandLine(bool closeRunning)
{
    const QString executable = QString::fromStdString(platform::executablePath());
    const std::string key = instanceKeyFor(executable).toStdString();
    platform::InstanceLock lock(key);
    platform::InstanceChannel channel(key);
    const std::string request = UpdateAllRequest{closeRunning}.line().toStdString();
    const QDeadlineTimer deadline(Patience);
    for (;;) {
        if (lock.tryLock())
            return runHere(channel, closeRunning);
        if (std::optional<platform::ChannelConnection> conversation = channel.ask(request))
            if (const std::optional<int> exitCode = relayAnswer(*conversation))
                return *exitCode;
        if (deadline.hasExpired()) {
            printProblem(QStringLiteral("Another Updater holds this installation and does not answer."));
            return UpdateAllExit::InProgress;
        }
        QThread::msleep(20);
    }
}
