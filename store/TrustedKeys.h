#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The publishers' public keys this computer trusts: a file "trusted-keys" beside
// "updater.conf", and one in each system configuration folder where an administrator rolls
// it out. One key per line, its 32 bytes in base64, optionally followed by a blank and a
// label; blank lines and lines starting with "#" are comments.
struct TrustedKeys {
    std::vector<QByteArray> keys; // 32 bytes each, no duplicates
    // A trusted-keys file was found: every update list must then be signed, also when no
    // line of it held a usable key (the file is what asks for signatures).
    bool required = false;
};

QString trustedKeysFileName(const QString& folder); // folder ends with a separator

// Where a client looks for "trusted-keys": its settings folder, then the system's.
QStringList trustedKeyFolders(const QString& settingsFolder);

// The keys of one file's text. A line that holds no key is skipped with a warning naming
// `fileName` and the line; the others are still used.
std::vector<QByteArray> parseTrustedKeys(const QByteArray& text, const QString& fileName);

// The keys of "trusted-keys" in every one of `folders` (each ending with a separator); a
// folder without the file adds nothing. Throws platform::IoError when a file is there but
// cannot be read: a computer that asks for signatures must not stop asking because of it.
TrustedKeys loadTrustedKeys(const QStringList& folders);
