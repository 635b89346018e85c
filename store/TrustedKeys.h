#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The publishers' public keys this computer trusts: a file "trusted-keys" beside
// "updater.conf", and one in each system configuration folder where an administrator rolls
// it out. One key per line, its 32 bytes in base64, optionally followed by a blank and a
// label; blank lines and lines starting with "#" are comments. A line "root KEY" trusts a
// root key: the publisher's offline key, which names the keys that sign (see KeyList).
struct TrustedKeys {
    std::vector<QByteArray> keys; // 32 bytes each, no duplicates
    // A trusted-keys file was found: every update list must then be signed, also when no
    // line of it held a usable key (the file is what asks for signatures).
    bool required = false;
    std::vector<QByteArray> roots; // 32 bytes each, no duplicates
    // Where this computer remembers the signed lists it accepted (its settings folder), so
    // that an older one is refused; empty: it remembers none.
    QString memoryFolder;
};

QString trustedKeysFileName(const QString& folder); // folder ends with a separator

// Where a client looks for "trusted-keys": its settings folder, then the system's.
QStringList trustedKeyFolders(const QString& settingsFolder);

// The keys of one file's text, and its root keys into `roots` when given. A line that holds
// no key is skipped with a warning naming `fileName` and the line; the others are still used.
std::vector<QByteArray> parseTrustedKeys(const QByteArray& text, const QString& fileName,
                                         std::vector<QByteArray>* roots = nullptr);

// The keys of "trusted-keys" in every one of `folders` (each ending with a separator); a
// folder without the file adds nothing; the first folder is where accepted lists are
// remembered. Throws platform::IoError when a file is there but
// cannot be read: a computer that asks for signatures must not stop asking because of it.
TrustedKeys loadTrustedKeys(const QStringList& folders);
