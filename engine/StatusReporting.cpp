#include "engine/StatusReporting.h"

#include "engine/ReportBackOff.h"
#include "engine/WebLocationOptions.h"
#include "platform/FileAccess.h"
#include "platform/web/WebClient.h"
#include "store/PathRules.h"
#include "store/RecordText.h"
#include "store/TextFile.h"
#include "store/UpdateHistory.h"
#include "store/UpdateLocation.h"
#include "store/VisibleText.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <exception>

Q_LOGGING_CATEGORY(reportLog, "updater.report", QtWarningMsg)

namespace {

// A periodic check runs every minute: one line in the log is enough to tell the
// administrator's helpdesk why a machine is missing from the fleet.
std::atomic_bool failureLogged{false};

void logFailure(const QString& text)
{
    if (!failureLogged.exchange(true))
        qCWarning(reportLog, "The status could not be reported: %s", qPrintable(visibleText(text)));
}

QString userName()
{
    // The name only tells reports apart: anyone who may write to "reports/" may write any
    // name there, so it is taken from where it costs nothing to find.
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"})
        if (const QString name = qEnvironmentVariable(variable); !name.isEmpty())
            return name;
    const QString home = QDir(QDir::homePath()).dirName();
    return home.isEmpty() ? QStringLiteral("unknown") : home;
}

// The last result the history holds for each program, by the name the history shows.
struct LastResult {
    ProgramResult result = ProgramResult::None;
    QString reason;
    QDateTime time;
};

// What this process knows across its checks: when it last read each location's list, which
// servers refused reports outright, whose answer will not change at the next tick, which
// failed them for now, and what it last wrote in each status file.
struct Memory {
    std::mutex mutex;
    QHash<QString, QDateTime> lastChecks;
    QSet<QString> refusingServers;
    QHash<QString, ReportBackOff> failingServers;
    QHash<QString, MachineStatus> written;
};
Memory& memory()
{
    static Memory shared;
    return shared;
}

QDateTime lastCheckOf(const QString& location)
{
    const std::lock_guard lock(memory().mutex);
    return memory().lastChecks.value(location);
}

void rememberCheck(const QString& location, const QDateTime& time)
{
    const std::lock_guard lock(memory().mutex);
    memory().lastChecks.insert(location, time);
}

std::optional<MachineStatus> writtenStatus(const QString& fileName)
{
    const std::lock_guard lock(memory().mutex);
    if (const auto found = memory().written.constFind(fileName); found != memory().written.cend())
        return *found;
    return std::nullopt;
}

void rememberWritten(const QString& fileName, const MachineStatus& status)
{
    const std::lock_guard lock(memory().mutex);
    memory().written.insert(fileName, status);
}

// Whether `reports` on a web server is to be sent nothing at `now`: it refused outright, or
// failed lately.
bool serverPassedOver(const QString& reports, const QDateTime& now)
{
    const std::lock_guard lock(memory().mutex);
    return memory().refusingServers.contains(reports) || !memory().failingServers.value(reports).mayTry(now);
}

// A server without WebDAV's PUT (405), one that does not let this client write (401, 403),
// or one without "reports/" (404, or 409 from WebDAV) answers the same until its
// administrator changes it: asked once per process, as a share without "reports/" is
// written nothing. Any other failure may pass (a server restarting, a network down, or
// "reports/" made at last where nginx answered 500): asked again after a wait (ReportBackOff).
void putStatus(const QString& reports, const QUrl& url, const QByteArray& bytes, const web::WebOptions& options,
               const QDateTime& now)
{
    try {
        web::WebClient(options).put(url, bytes);
    } catch (const web::WebError& error) {
        const std::lock_guard lock(memory().mutex);
        if (error.kind() == web::WebError::Kind::Status &&
            (error.status() == 401 || error.status() == 403 || error.status() == 404 || error.status() == 405 ||
             error.status() == 409))
            memory().refusingServers.insert(reports);
        else
            memory().failingServers[reports].failed(now);
        throw;
    }
    const std::lock_guard lock(memory().mutex);
    memory().failingServers.remove(reports);
}

} // namespace

bool reportingEnabled(const QStringList& systemFolders)
{
    for (const QString& folder : systemFolders) {
        const QString fileName = folder + QLatin1String(ReportingSwitchFile);
        if (!platform::fileExists(systemPath(fileName)))
            continue;
        try {
            return readFirstLine(fileName).trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
        } catch (const std::exception& error) {
            logFailure(QString::fromUtf8(error.what()));
            return true;
        }
    }
    return true;
}

MachineStatus statusOf(const std::vector<ProgramRecord>& programs, const QStringList& historyLines,
                       const QDateTime& lastCheck, const QString& refusal, const QDateTime& now)
{
    QHash<QString, LastResult> results;
    std::optional<LastResult> listRefused; // newer than every program's line that follows none
    for (const QString& line : historyLines) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 5 && fields.size() != 6) // the sixth: what an update moved
            continue;
        const QDateTime time = QDateTime::fromString(fields[0], Qt::ISODate);
        LastResult last{fields[3] == QLatin1String("updated") ? ProgramResult::Updated : ProgramResult::NotUpdated,
                        fields[3] == QLatin1String("stopped") ? QStringLiteral("stopped by the user") : fields[4], time};
        // The line of a list refused for its signature names the list, not a program.
        if (fields[1] == QLatin1String("update.conf") && fields[2] == QLatin1String(" -> ")) {
            last.result = ProgramResult::SignatureRefused;
            listRefused = last;
            results.clear();
            continue;
        }
        results.insert(fields[1], last);
    }
    if (!refusal.isEmpty()) {
        listRefused = LastResult{ProgramResult::SignatureRefused, refusal, now};
        results.clear();
    }

    MachineStatus status{QSysInfo::machineHostName(), userName(), QStringLiteral(UPDATER_VERSION), lastCheck, {}};
    for (const ProgramRecord& program : programs) {
        const QString name = readText(program.name);
        const LastResult last = results.value(visibleText(name), listRefused.value_or(LastResult{}));
        status.programs.push_back({name, readText(program.version), last.result, last.reason, last.time});
    }
    return status;
}

bool statusNeedsWriting(const std::optional<MachineStatus>& written, const MachineStatus& next, qint64 boundSeconds)
{
    if (!written || !written->lastCheck.isValid() || !next.lastCheck.isValid())
        return true;
    // Times alone move on at every tick (a list refused again is refused "now"): they are
    // brought up to date with the rest, or at the bound.
    MachineStatus same = *written;
    same.lastCheck = next.lastCheck;
    if (same.programs.size() == next.programs.size())
        for (std::size_t i = 0; i < same.programs.size(); ++i)
            same.programs[i].resultTime = next.programs[i].resultTime;
    // Either way: a clock set back must not keep a stale time in the file.
    return !(same == next) || std::abs(written->lastCheck.secsTo(next.lastCheck)) > boundSeconds;
}

void reportStatus(const StatusReportRequest& request) noexcept { reportStatus(request, QDateTime::currentDateTime()); }

void reportStatus(const StatusReportRequest& request, const QDateTime& now) noexcept
{
    try {
        if (request.updateFolder.isEmpty() || !reportingEnabled(request.systemFolders))
            return;
        const bool web = isWebLocation(request.updateFolder);
        const QString reports = request.updateFolder + QStringLiteral("reports") + (web ? u'/' : QDir::separator());
        if (web ? serverPassedOver(reports, now) : !platform::directoryExists(systemPath(reports)))
            return;
        MachineStatus status = statusOf(request.programs, UpdateHistory(request.settingsFolder).lastLines(),
                                        request.listRead ? now : lastCheckOf(request.updateFolder), request.refusal,
                                        now);
        const QString fileName = reports + statusFileName(status.machine, status.user);
        // What this process wrote last, or else what the share holds: reading a small file
        // costs a share less than replacing it.
        std::optional<MachineStatus> before = writtenStatus(fileName);
        if (!before && !web && platform::fileExists(systemPath(fileName)))
            before = readStatusFile(fileName).status;
        // An update run reads no list: the last check is what this client said before.
        if (!status.lastCheck.isValid() && before)
            status.lastCheck = before->lastCheck;
        if (request.listRead)
            rememberCheck(request.updateFolder, now);
        if (!statusNeedsWriting(before, status))
            return;
        if (web)
            putStatus(reports, QUrl(fileName), statusBytes(status), webOptionsFor(request.settingsFolder), now);
        else
            writeStatusFile(fileName, status);
        rememberWritten(fileName, status);
    } catch (const std::exception& error) {
        logFailure(QString::fromUtf8(error.what()));
    } catch (...) {
        logFailure(QStringLiteral("an unknown error"));
    }
}
