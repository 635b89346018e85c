#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where "updater.conf", "updater.ini" and "programs.conf" are kept. The executable's folder,
// as ever, when it can be written; a system-wide install (a package under /opt or /usr)
// keeps them in the user's own configuration folder instead.

// The user's folder for them: $XDG_CONFIG_HOME/Updater/ (an empty or relative
// XDG_CONFIG_HOME counts as unset: ~/.config/Updater/). Ends with a separator.
QString userSettingsFolder();

// The folders an administrator may give defaults in, most important first: Updater/ in each
// folder of $XDG_CONFIG_DIRS (/etc/xdg when unset). Each ends with a separator. None on
// Windows.
QStringList systemSettingsFolders();

// Whether this user may create files in `folder`.
bool folderIsWritable(const QString& folder);

// `applicationFolder` when it can be written, else `userFolder`, which is created when it
// does not exist yet. Throws platform::IoError when it cannot be created.
QString settingsFolderFor(const QString& applicationFolder, const QString& userFolder = userSettingsFolder());

// The update folder named by the first "updater.conf" found in `systemFolders`; nothing
// when there is none. Throws platform::IoError when the file is there but cannot be read.
std::optional<QString> systemDefaultUpdateFolder(const QStringList& systemFolders = systemSettingsFolders());
