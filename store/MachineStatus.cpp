/*
 * Turns a MachineStatus into the report file's key=value lines and reads such a file back without
 * trusting it. statusBytes writes the opening line and the four machine keys, then one block of
 * five keys per program, writing each key even when its value is empty. readStatus bounds the
 * size, splits the bytes at LF, demands the opening line, decodes each further line as UTF-8 and
 * hands its key and value to StatusParser. StatusParser decides what each line means and counts
 * the lines it passes over. readStatusFile and writeStatusFile wrap these two in the path check
 * and the file services.
 */
#include "store/MachineStatus.h"

#include "platform/FileAccess.h"
#include "platform/IoError.h"
#include "store/PathRules.h"

#include <QStringDecoder>

#include <string>

namespace {

constexpr QByteArrayView Opening = "updater-status";
constexpr int FormatVersion = 1;

QString timeText(const QDateTime& time)
{
    // An invalid time becomes an empty value, which reads back as an invalid QDateTime. A valid
    // one is moved to a fixed offset equal to its own, so the ISO text carries that offset with
    // the same wall-clock time.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

// A line end inside a value would start a line of its own: a forged key.
QByteArray valueBytes(const QString& value)
{
    // The value is cut first, to the same 1024 characters the reader keeps, so a written value
    // never runs longer than what readStatus takes of it.
    QString text = value.left(MachineStatusLimits::ValueCharacters);
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text.toUtf8();
}

void addLine(QByteArray& bytes, QByteArrayView key, const QString& value)
{
    bytes.append(key).append('=').append(valueBytes(value)).append('\n');
}

ProgramResult resultFrom(const QString& word, bool& known)
{
    // An empty word matches None, since resultWord(None) is empty, and counts as known. Any other
    // word outside the four gives None with known false.
    known = true;
    for (const ProgramResult result :
         {ProgramResult::None, ProgramResult::Updated, ProgramResult::NotUpdated, ProgramResult::SignatureRefused})
        if (word == resultWord(result))
            return result;
    known = false;
    return ProgramResult::None;
}

// The keys of the machine, each taken once, and those of one program, once per program.
class StatusParser {
public:
    // finish() fills this with the status when the file named a machine, or else with the refusal.
    // skippedLines grows throughout through skip().
    StatusReading reading;

    // A "program" line starts a new block, and the program keys after it go to that newest block.
    // A key is tried first as a program key and then as a machine key; a key that is neither is
    // skipped.
    void take(const QString& key, const QString& value)
    {
        if (key == QLatin1String("program")) {
            // Past 1000 programs the "program" line is skipped, and ignoringProgram_ makes every
            // key of its block skipped too. Any later "program" line meets the same full list and
            // is skipped the same way.
            if (status_.programs.size() >= static_cast<std::size_t>(MachineStatusLimits::Programs)) {
                ignoringProgram_ = true;
                skip();
                return;
            }
            ignoringProgram_ = false;
            status_.programs.push_back({value, {}, ProgramResult::None, {}, {}});
            // Each program may name each of its keys once; a repeat within the block is skipped
            // and the first value stays.
            programKeys_.clear();
            return;
        }
        if (isProgramKey(key)) {
            // A program key before any "program" line has no block to go to.
            if (ignoringProgram_ || status_.programs.empty() || programKeys_.contains(key)) {
                skip();
                return;
            }
            programKeys_ << key;
            takeProgramKey(status_.programs.back(), key, value);
            return;
        }
        // The first value of a machine key wins. A repeat or an unknown key is skipped, and only a
        // key that was taken is remembered.
        if (machineKeys_.contains(key) || !takeMachineKey(key, value)) {
            skip();
            return;
        }
        machineKeys_ << key;
    }
    void skip() { ++reading.skippedLines; }

    void finish()
    {
        // A status without a nonempty machine name is refused whole, whatever else it held. An
        // unparsable last-check only leaves lastCheck invalid.
        if (!machineKeys_.contains(QStringLiteral("machine")) || status_.machine.isEmpty())
            reading.refusal = QStringLiteral("it names no machine");
        else
            reading.status = std::move(status_);
    }

private:
    static bool isProgramKey(const QString& key)
    {
        return key == QLatin1String("installed") || key == QLatin1String("result") || key == QLatin1String("reason") ||
               key == QLatin1String("result-time");
    }

    bool takeMachineKey(const QString& key, const QString& value)
    {
        if (key == QLatin1String("machine"))
            status_.machine = value;
        else if (key == QLatin1String("user"))
            status_.user = value;
        else if (key == QLatin1String("updater"))
            status_.updaterVersion = value;
        else if (key == QLatin1String("last-check"))
            status_.lastCheck = QDateTime::fromString(value, Qt::ISODate);
        else
            return false;
        return true;
    }

    void takeProgramKey(ProgramStatus& program, const QString& key, const QString& value)
    {
        if (key == QLatin1String("installed")) {
            program.installedVersion = value;
        } else if (key == QLatin1String("result")) {
            bool known = false;
            // An unknown word still uses up the block's "result" key and leaves the result None,
            // and its line is counted as skipped.
            program.result = resultFrom(value, known);
            if (!known)
                skip();
        } else if (key == QLatin1String("reason")) {
            program.reason = value;
        } else {
            // Only "result-time" reaches here, since isProgramKey admits just four keys. Text that
            // is not ISO 8601 leaves an invalid time.
            program.resultTime = QDateTime::fromString(value, Qt::ISODate);
        }
    }

    MachineStatus status_;
    QStringList machineKeys_;
    QStringList programKeys_;
    bool ignoringProgram_ = false;
};

} // namespace

QString resultWord(ProgramResult result)
{
    switch (result) {
    case ProgramResult::None: return {};
    case ProgramResult::Updated: return QStringLiteral("updated");
    case ProgramResult::NotUpdated: return QStringLiteral("not updated");
    case ProgramResult::SignatureRefused: return QStringLiteral("signature refused");
    }
    // This is reached only for a value outside the four enumerators, which writes an empty result.
    return {};
}

QByteArray statusBytes(const MachineStatus& status)
{
    QByteArray bytes;
    addLine(bytes, Opening, QString::number(FormatVersion));
    addLine(bytes, "machine", status.machine);
    addLine(bytes, "user", status.user);
    addLine(bytes, "updater", status.updaterVersion);
    addLine(bytes, "last-check", timeText(status.lastCheck));
    // Writing stops after 1000 blocks, the same bound the reader keeps, so every block written is
    // read back.
    int written = 0;
    for (const ProgramStatus& program : status.programs) {
        if (++written > MachineStatusLimits::Programs)
            break;
        addLine(bytes, "program", program.name);
        addLine(bytes, "installed", program.installedVersion);
        addLine(bytes, "result", resultWord(program.result));
        addLine(bytes, "reason", program.reason);
        addLine(bytes, "result-time", timeText(program.resultTime));
    }
    return bytes;
}

StatusReading readStatus(const QByteArray& bytes)
{
    if (bytes.size() > MachineStatusLimits::FileBytes)
        return {std::nullopt, 0, QStringLiteral("it is larger than a status may be")};
    // Every LF ends a line, so bytes ending with LF split into their lines plus one empty piece
    // after them. An empty input gives that single empty piece and is refused below.
    QList<QByteArray> lines = bytes.split('\n');
    StatusParser parser;
    // After the last line end: nothing, or a line cut short.
    if (!lines.takeLast().isEmpty())
        parser.skip();
    if (lines.isEmpty() || !lines.front().startsWith(Opening.toByteArray() + '='))
        return {std::nullopt, parser.reading.skippedLines, QStringLiteral("it is not a status file")};
    lines.removeFirst();
    for (const QByteArray& line : lines) {
        // A fresh stateless decoder per line keeps an error in one line out of the next, so
        // hasError() speaks for this line alone.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(line);
        const qsizetype equals = text.indexOf(u'=');
        // equals is -1 for a line with no '=' and 0 for a line with an empty key; both are
        // skipped.
        if (utf8.hasError() || equals <= 0) {
            parser.skip();
            continue;
        }
        parser.take(text.left(equals), text.mid(equals + 1).left(MachineStatusLimits::ValueCharacters));
    }
    parser.finish();
    return parser.reading;
}

StatusReading readStatusFile(const QString& fileName)
{
    requireFitsPathLimit(fileName);
    platform::InputFile file(systemPath(fileName));
    // The size told before reading decides the refusal, before anything is allocated. skippedLines
    // is 0 because no line was looked at.
    if (file.size() > MachineStatusLimits::FileBytes)
        return {std::nullopt, 0, QStringLiteral("it is larger than a status may be")};
    // One byte more than allowed tells a file that grew since it was opened.
    QByteArray bytes(MachineStatusLimits::FileBytes + 1, Qt::Uninitialized);
    // resize keeps only what was read. If the file grew past 262144 bytes after size() was asked,
    // 262145 bytes arrive and readStatus refuses them as too large.
    bytes.resize(static_cast<qsizetype>(file.read(bytes.data(), static_cast<std::size_t>(bytes.size()))));
    return readStatus(bytes);
}

void writeStatusFile(const QString& fileName, const MachineStatus& status)
{
    requireFitsPathLimit(fileName);
    const QByteArray bytes = statusBytes(status);
    platform::ReplacingFile file(systemPath(fileName));
    file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // commit() is what puts the new file in place of the old, after every byte has been written.
    file.commit();
}

QString statusFileName(const QString& machine, const QString& user)
{
    QString name = machine + u'-' + user;
    // Machine "PC 1" and user "svc/x" give "PC_1-svc_x.status". Letters outside ASCII become '_'
    // as well, so different names can map to one file.
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'_' && c != u'-')
            c = u'_';
    return name + QStringLiteral(".status");
}
