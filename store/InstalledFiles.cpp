/*
 * Keeps, for each program, a record of the files last installed: each file's SHA-256, size,
 * modification time and file identity under its name. The record is a text file in installed/
 * under the settings folder, named by a hash of the program's name and folder. It starts with a
 * heading and the program's name and folder, and loading checks these, so a record belonging to a
 * different program is refused. Loading turns any read or parse problem into an empty record.
 * Saving writes the whole text through replaceSmallFile, or removes the record if it would grow
 * too large.
 */
#include "store/InstalledFiles.h"

#include "platform/FileAccess.h"
#include "platform/FolderListing.h"
#include "platform/IoError.h"
#include "platform/TemporaryNames.h"
#include "store/PathRules.h"
#include "store/SmallFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QList>
#include <QStringList>

#include <set>

namespace {

const QByteArray Heading = QByteArrayLiteral("Updater installed files 1");
const QString RecordFolder = QStringLiteral("installed/");
const QString RecordSuffix = QStringLiteral(".files");
// As many files as the largest manifest names, each line some forty bytes longer.
constexpr std::int64_t MaxRecordSize = std::int64_t(64) << 20;

QByteArray bytesOf(const auto& text)
{
    // The raw bytes of the text, with no re-encoding.
    const std::string_view bytes = text.bytes();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The same spelling as the manifest's: one spelling for any byte of any code page.
QByteArray encoded(const QByteArray& name) { return name.toPercentEncoding("!$&'()+,;=@"); }

// Name and folder together: each alone may be shared by two programs.
QString keyOf(const ProgramRecord& program)
{
    // The zero byte between name and folder keeps name "ab" with folder "c" apart from "a" with
    // "bc". Only the first 32 hex digits (128 bits) of the digest are kept.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(bytesOf(program.name));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(bytesOf(program.path));
    return QString::fromLatin1(hash.result().toHex().left(32));
}

QByteArray identityText(const platform::FileStamp& stamp)
{
    // "-" stands for no identity; otherwise volume and file are written in hex, so volume 0x1a and
    // file 0x2f give "1a:2f".
    if (!stamp.hasIdentity)
        return "-";
    return QByteArray::number(qulonglong(stamp.volume), 16) + ':' + QByteArray::number(qulonglong(stamp.file), 16);
}

bool readIdentity(const QByteArray& text, platform::FileStamp& stamp)
{
    // "-" leaves the stamp as it was.
    if (text == "-")
        return true;
    const QList<QByteArray> parts = text.split(':');
    bool volumeRead = false, fileRead = false;
    if (parts.size() != 2)
        return false;
    stamp.hasIdentity = true;
    stamp.volume = parts[0].toULongLong(&volumeRead, 16);
    stamp.file = parts[1].toULongLong(&fileRead, 16);
    return volumeRead && fileRead;
}

std::optional<InstalledFiles> parsed(const QByteArray& text, const ProgramRecord& program)
{
    if (!text.endsWith('\n'))
        return std::nullopt; // cut short
    QList<QByteArray> lines = text.split('\n');
    // Because the text ends in '\n', split leaves an empty last element, which is dropped here.
    lines.removeLast();
    if (lines.size() < 3 || lines[0] != Heading || lines[1] != "program " + encoded(bytesOf(program.name)) ||
        lines[2] != "folder " + encoded(bytesOf(program.path)))
        return std::nullopt;
    InstalledFiles files;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        // Five fields: hash in hex, size, modification time or "-", identity, and the
        // percent-encoded name. A space in a name is always encoded, so it never splits a field.
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 5)
            return std::nullopt;
        InstalledFile file;
        bool sizeRead = false, timeRead = false;
        file.sha256 = QByteArray::fromHex(fields[0]);
        file.stamp.size = fields[1].toLongLong(&sizeRead);
        // "-" stands for UnsureTime and counts as read.
        file.stamp.modified = fields[2] == "-" ? InstalledFile::UnsureTime : fields[2].toLongLong(&timeRead);
        timeRead = timeRead || fields[2] == "-";
        const QByteArray name = QByteArray::fromPercentEncoding(fields[4]);
        // Re-encoding must give back the stored spelling exactly, so any other spelling of the
        // same name is refused. A name listed twice fails emplace and refuses the whole record.
        if (fields[0].size() != 64 || file.sha256.size() != 32 || !sizeRead || file.stamp.size < 0 || !timeRead ||
            !readIdentity(fields[3], file.stamp) || name.isEmpty() || encoded(name) != fields[4] ||
            !files.emplace(name, file).second)
            return std::nullopt;
    }
    return files;
}

} // namespace

QString installedFilesName(const QString& settingsFolder, const ProgramRecord& program)
{
    return settingsFolder + RecordFolder + keyOf(program) + RecordSuffix;
}

InstalledFiles loadInstalledFiles(const QString& settingsFolder, const ProgramRecord& program)
{
    // Exceptions from reading are swallowed like a parse failure, giving an empty record.
    try {
        const std::optional<QByteArray> text =
            readSmallFile(installedFilesName(settingsFolder, program), MaxRecordSize, "it is larger than a record");
        if (text)
            if (std::optional<InstalledFiles> files = parsed(*text, program))
                return std::move(*files);
    } catch (const std::exception&) {
        // Nothing known: the update copies every file, as it would without a record.
    }
    return {};
}

void saveInstalledFiles(const QString& settingsFolder, const ProgramRecord& program, const InstalledFiles& files)
{
    // Lines follow the map's iteration order.
    QByteArray text = Heading + "\nprogram " + encoded(bytesOf(program.name)) + "\nfolder " +
                      encoded(bytesOf(program.path)) + '\n';
    for (const auto& [name, file] : files) {
        text += file.sha256.toHex() + ' ' + QByteArray::number(file.stamp.size) + ' ' +
                (file.stamp.modified == InstalledFile::UnsureTime ? QByteArray("-")
                                                                  : QByteArray::number(file.stamp.modified)) +
                ' ' + identityText(file.stamp) + ' ' + encoded(name) + '\n';
        // Checked after each line is added. Once the text exceeds the limit the record is removed
        // instead, so the next load gives an empty record.
        if (text.size() > MaxRecordSize) {
            forgetInstalledFiles(settingsFolder, program);
            return;
        }
    }
    // A folder that cannot be made fails the write below, with the system's reason.
    QDir().mkpath(settingsFolder + RecordFolder);
    replaceSmallFile(installedFilesName(settingsFolder, program), text);
}

void forgetInstalledFiles(const QString& settingsFolder, const ProgramRecord& program)
{
    const QString fileName = installedFilesName(settingsFolder, program);
    requireFitsPathLimit(fileName);
    platform::removeFile(systemPath(fileName));
}

QStringList dropInstalledFilesOfOthers(const QString& settingsFolder, const std::vector<ProgramRecord>& programs)
{
    QStringList problems;
    const std::string folder = systemPath(settingsFolder + RecordFolder);
    // Without the folder there is nothing to remove and no problem to report.
    if (!platform::directoryExists(folder))
        return problems;
    std::set<std::string> kept;
    for (const ProgramRecord& program : programs)
        kept.insert((keyOf(program) + RecordSuffix).toStdString());
    try {
        // Only names ending in ".files" that belong to no listed program are removed, and other
        // files are left. The first failure stops the loop and becomes the only problem reported.
        for (const std::string& name : platform::filesIn(folder))
            if (QString::fromStdString(name).endsWith(RecordSuffix) && !kept.contains(name))
                platform::removeFile(platform::pathIn(folder, name));
    } catch (const std::exception& error) {
        problems << QString::fromUtf8(error.what());
    }
    return problems;
}
