#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// The publisher's private signing key, kept in the administrator's own configuration folder
// (never in the update folder) as "signing-key.pem", readable by its owner alone.

// A key file that must not be used as it is.
class SigningKeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "signing-key.pem" in `userFolder` (ending with a separator; the user's own settings folder
// by default).
QString signingKeyFileName(const QString& userFolder);
QString signingKeyFileName();

// The file's text; nothing when there is no such file. Throws SigningKeyFileError when
// others than its owner may read or change it, and platform::IoError when it cannot be read.
std::optional<QByteArray> readSigningKeyFile(const QString& fileName);

// Writes the key text as a new file, complete or not at all, readable and writable by its
// owner alone; the folder is created when missing. An existing key is never replaced: that
// throws SigningKeyFileError. Throws platform::IoError when it cannot be written.
void writeSigningKeyFile(const QString& fileName, const QByteArray& text);
