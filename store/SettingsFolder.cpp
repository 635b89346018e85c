#include "store/SettingsFolder.h"

#include "platform/IoError.h"
#include "store/PathRules.h"
#include "store/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

const QString Subfolder = QStringLiteral("Updater");

QString inFolder(const QString& base)
{
    return withTrailingSeparator(QDir::toNativeSeparators(QDir::cleanPath(base + u'/' + Subfolder)));
}

#ifndef Q_OS_WIN
// The base directory rules ignore an empty or relative setting.
bool usable(const QString& folder) { return folder.startsWith(u'/'); }
#endif

} // namespace

QString userSettingsFolder()
{
#ifdef Q_OS_WIN
    return inFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
#else
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (usable(configured))
        return inFolder(configured);
    return inFolder(QDir::homePath() + QStringLiteral("/.config"));
#endif
}

QStringList systemSettingsFolders()
{
#ifdef Q_OS_WIN
    return {};
#else
    QStringList configured = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    configured.removeIf([](const QString& folder) { return !usable(folder); });
    if (configured.isEmpty())
        configured.append(QStringLiteral("/etc/xdg"));
    QStringList folders;
    for (const QString& folder : configured)
        folders.append(inFolder(folder));
    return folders;
#endif
}

bool folderIsWritable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

QString settingsFolderFor(const QString& applicationFolder, const QString& userFolder)
{
    if (folderIsWritable(applicationFolder))
        return applicationFolder;
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(userFolder.toStdU16String()), failure);
    if (failure)
        throw platform::IoError(failure.value(), "create", userFolder.toStdString());
    return userFolder;
}

std::optional<QString> systemDefaultUpdateFolder(const QStringList& systemFolders)
{
    for (const QString& folder : systemFolders) {
        QString updateFolder;
        if (loadConfig(folder, updateFolder))
            return updateFolder;
    }
    return std::nullopt;
}
