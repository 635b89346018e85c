#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>

// What a publication holds: for every published program subfolder, each file with its size
// and SHA-256. Names are kept as the bytes the update list and the folder listing give them
// (a program name in the list's code page, a file name as the file system spells it), so
// that a client compares bytes, never a conversion.
//
// Text form, one line each, ended by a line feed:
//   program NAME
//   SHA256-HEX SIZE NAME
// programs in byte order of their names, each followed by its files in byte order. A name
// is written with every byte but letters, digits and "-._~!$&'()+,;=@" as %XX (upper-case
// hex), so that a name with blanks, line ends or bytes of any code page has one spelling.
struct PublishedFile {
    std::int64_t size = 0;
    QByteArray sha256; // 32 bytes

    bool operator==(const PublishedFile&) const = default;
};

// A manifest text that breaks a rule of the form; the message says which line and why.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PublicationManifest {
public:
    using Files = std::map<QByteArray, PublishedFile>; // by file name

    // Adds a program subfolder, with no files yet. Throws ManifestError for a name that is
    // no plain folder name (see isPlainName) or is there already.
    Files& addProgram(const QByteArray& name);
    // Throws ManifestError for a name that is no plain file name, or a file there already.
    static void addFile(Files& files, const QByteArray& name, const PublishedFile& file);

    // The files published for `program`; nullptr when the manifest has no such subfolder.
    const Files* filesOf(const QByteArray& program) const;
    const std::map<QByteArray, Files>& programs() const { return programs_; }

    QByteArray toText() const;
    // The strict reading of toText(): anything else throws ManifestError.
    static PublicationManifest parse(const QByteArray& text);

    // A name that stays inside its folder: not empty, not "." or "..", without "/", "\",
    // ":" or a NUL byte (so no absolute path, drive or stream name either).
    static bool isPlainName(const QByteArray& name);

    bool operator==(const PublicationManifest&) const = default;

private:
    std::map<QByteArray, Files> programs_;
};

// The manifest every export writes beside "update.conf", signed or not: a web client learns
// from it the files of a program's update, their sizes and digests.
QString publishedManifestName();
