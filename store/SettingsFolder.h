#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where "updater.conf", "updater.ini" and "programs.conf" are kept. The executable's folder,
// as ever, when it is a folder of the user's own; a system-wide install (a package under /usr
// or /opt) keeps them in the user's own configuration folder instead, for root too: root may
// write to /usr/bin, yet the package's files are no place for one user's settings.

// The user's folder for them: $XDG_CONFIG_HOME/Updater/ (an empty or relative
// XDG_CONFIG_HOME counts as unset: ~/.config/Updater/). Ends with a separator.
QString userSettingsFolder();

// The folders an administrator may give defaults in, most important first: Updater/ in each
// folder of $XDG_CONFIG_DIRS (/etc/xdg when unset). Each ends with a separator. None on
// Windows.
QStringList systemSettingsFolders();

// Whether this user may create files in `folder`.
bool folderIsWritable(const QString& folder);

// The folders whose contents the system owns: /usr, /opt, /bin and /sbin (the Program Files
// folders on Windows), and the folders named in UPDATER_SYSTEM_FOLDERS (separated like PATH),
// which lets a test treat a folder of its own as one of them. Each without a trailing separator.
QStringList systemFolders();

// Whether `folder` is one of the system's, or inside one: on POSIX systems only when root
// owns it, since a user may be given a folder of their own under /opt.
bool isSystemFolder(const QString& folder, const QStringList& system = systemFolders());

// `applicationFolder` when it can be written and is not a system folder, else `userFolder`,
// which is created when it does not exist yet. Throws platform::IoError when it cannot be
// created.
QString settingsFolderFor(const QString& applicationFolder, const QString& userFolder = userSettingsFolder(),
                          const QStringList& system = systemFolders());

// The update folder named by the first "updater.conf" found in `systemFolders`; nothing
// when there is none. Throws platform::IoError when the file is there but cannot be read.
std::optional<QString> systemDefaultUpdateFolder(const QStringList& systemFolders = systemSettingsFolders());
