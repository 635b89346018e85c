#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The state a client reports of itself into the update folder's "reports/", where the
// administrator reads every machine's at once. One file per machine and user, of UTF-8
// "key=value" lines, each ended by LF:
//
//   updater-status=1            always first: what the file is, and its format's version
//   machine=NAME                the machine's host name
//   user=NAME                   the user the client runs as
//   updater=VERSION             the client's own version
//   last-check=TIME             when it last read the update list (ISO 8601), or empty
//   program=NAME                opens the lines of one registered program:
//   installed=VERSION             its installed version
//   result=WORD                   "updated", "not updated", "signature refused", or empty
//   reason=TEXT                   why it was not updated; empty otherwise
//   result-time=TIME              when that result came, or empty
//
// A value runs to the line's end and holds no LF or CR (the writer turns them into blanks).
// The files lie where others may write: readStatus() takes nothing on trust.

enum class ProgramResult { None, Updated, NotUpdated, SignatureRefused };

struct ProgramStatus {
    QString name;
    QString installedVersion;
    ProgramResult result = ProgramResult::None;
    QString reason;
    QDateTime resultTime;
    bool operator==(const ProgramStatus&) const = default;
};

struct MachineStatus {
    QString machine;
    QString user;
    QString updaterVersion;
    QDateTime lastCheck;
    std::vector<ProgramStatus> programs;
    bool operator==(const MachineStatus&) const = default;
};

// Bounds that keep a hostile file from costing the reader more than a glance.
namespace MachineStatusLimits {
constexpr qsizetype FileBytes = 256 * 1024;   // a larger file is refused unread
constexpr qsizetype ValueCharacters = 1024;   // a longer value is cut
constexpr int Programs = 1000;                // the programs past them are skipped
} // namespace MachineStatusLimits

QString resultWord(ProgramResult result);

// The file's bytes for `status`.
QByteArray statusBytes(const MachineStatus& status);

// What readStatus() made of a file: the status, or nothing when the file is none (too
// large, no "updater-status" line first, no machine named); `skippedLines` counts the lines
// passed over (not UTF-8, no "=", a key it does not know or met twice, a line cut short at
// the end of the file, a program past the limit). Values keep every character they hold,
// control characters included: whoever shows them shows them escaped (visibleText).
struct StatusReading {
    std::optional<MachineStatus> status;
    int skippedLines = 0;
    QString refusal; // why there is no status
};
StatusReading readStatus(const QByteArray& bytes);

// Reads the file `fileName`, refusing one larger than FileBytes before reading a byte of it.
// Throws platform::IoError when it cannot be read.
StatusReading readStatusFile(const QString& fileName);

// Writes `status` to `fileName` through a temporary file renamed over it, so that a reader
// sees the old file or the new one whole. Throws platform::IoError.
void writeStatusFile(const QString& fileName, const MachineStatus& status);

// "MACHINE-USER.status": every character but ASCII letters, digits, '.', '_' and '-' as
// '_', so that no name taken from the system leads out of the folder or hides the file.
QString statusFileName(const QString& machine, const QString& user);
