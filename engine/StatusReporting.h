#pragma once

#include "store/MachineStatus.h"
#include "store/Records.h"
#include "store/SettingsFolder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Each client tells the administrator how it stands by writing its status into the folder
// "reports/" of the update folder (MACHINE-USER.status; see store/MachineStatus.h). Only an
// existing "reports/" is written to: the administrator opens a share for reports by making
// the folder, and a client never creates anything in an update folder it was not asked to
// write to. On a web location the status is sent with a PUT to "reports/MACHINE-USER.status"
// under it; a server that refuses it (401, 403, 405) or has no "reports/" (404, 409) is not asked again
// by this process, and one that fails it otherwise (5xx, no connection) is asked again an hour later,
// then after twice as long each time, a day at most, until a report goes through. A report is a courtesy to the administrator: it never fails or holds up a check
// or an update, and its failures are logged once per process (category "updater.report"),
// not shown to the user, who can do nothing about them.

// The file in `systemFolders` that switches reporting off for every user of the machine.
inline constexpr char ReportingSwitchFile[] = "reporting.conf";

// False when the first "reporting.conf" found in `systemFolders` says "off" on its first line
// (letter case and blanks aside). A file that cannot be read leaves reporting on.
bool reportingEnabled(const QStringList& systemFolders = systemSettingsFolders());

// The status of this machine and user: each registered program with its installed version,
// and its last result taken from the update history's lines (oldest first). A list refused
// for its signature, in the history or now (`refusal`), counts for every program.
MachineStatus statusOf(const std::vector<ProgramRecord>& programs, const QStringList& historyLines,
                       const QDateTime& lastCheck, const QString& refusal = {},
                       const QDateTime& now = QDateTime::currentDateTime());

// A status unchanged since it was written is written again only once the last check it
// holds is this old: three hundred clients checking every minute would otherwise rewrite
// three hundred files a minute, and the administrator only needs to tell "checks" from
// "fell silent", which is a matter of days.
inline constexpr qint64 UnchangedStatusRewrittenAfterSeconds = 3600;

// Whether `next` is to be written over `written` (what the file holds, when known): more
// than its times changed, or the last check the file holds is more than `boundSeconds` away
// from `next`'s.
bool statusNeedsWriting(const std::optional<MachineStatus>& written, const MachineStatus& next,
                        qint64 boundSeconds = UnchangedStatusRewrittenAfterSeconds);

struct StatusReportRequest {
    QString updateFolder;   // ends with a separator
    QString settingsFolder; // where "history.log" lies
    std::vector<ProgramRecord> programs;
    bool listRead = false;  // the update list was read just now (or found unchanged)
    QString refusal;        // the list was refused for its signature just now
    QStringList systemFolders = systemSettingsFolders();
};

// Writes this client's status into the update folder's "reports/", when it exists and
// reporting is on. Never throws; may block as long as the share does, so it runs where the
// check or the update run already runs, never on the window's thread.
void reportStatus(const StatusReportRequest& request) noexcept;
// The same at the time `now` rather than the clock's.
void reportStatus(const StatusReportRequest& request, const QDateTime& now) noexcept;
