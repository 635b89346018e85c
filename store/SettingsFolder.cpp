/*
 * Decides where the updater's settings live and where administrators' defaults are read from. On
 * POSIX systems, userSettingsFolder and systemSettingsFolders follow the XDG base directory
 * variables, and every result ends with a separator. systemFolders lists the folders the system
 * owns, and isSystemFolder tests a folder against them after resolving links. settingsFolderFor
 * combines these: it picks the application folder, or else the user folder, which it creates when
 * needed. systemDefaultUpdateFolder asks each system settings folder's "updater.conf" in turn.
 */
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
    // cleanPath collapses doubled and trailing slashes before the separators are made native and
    // one trailing separator is added, so "/home/u/.config/" gives "/home/u/.config/Updater/".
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
    // split has already dropped the empty parts of "a::b"; relative parts go here. When nothing is
    // left, /etc/xdg stands in: XDG_CONFIG_DIRS="etc:" yields only /etc/xdg/Updater/.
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
    // A path that does not exist is no folder, so it counts as not writable.
    return info.isDir() && info.isWritable();
}

QStringList systemFolders()
{
    QStringList folders;
#ifdef Q_OS_WIN
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        folders.append(qEnvironmentVariable(name));
    const QChar separator = u';';
#else
    folders = QStringList{QStringLiteral("/usr"), QStringLiteral("/opt"), QStringLiteral("/bin"), QStringLiteral("/sbin")};
    const QChar separator = u':';
#endif
    folders.append(qEnvironmentVariable("UPDATER_SYSTEM_FOLDERS").split(separator));
    // Empty entries (an unset variable, or a doubled separator in UPDATER_SYSTEM_FOLDERS) and
    // relative ones are dropped before cleaning.
    folders.removeIf([](const QString& folder) { return QDir::isRelativePath(folder); });
    for (QString& folder : folders)
        folder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    folders.removeDuplicates();
    return folders;
}

bool isSystemFolder(const QString& folder, const QStringList& system)
{
    // Through links as the system resolves them: /bin may be /usr/bin, /opt a link elsewhere.
    const auto resolved = [](const QString& path) {
        // canonicalFilePath is empty for a path that does not exist; such a path is compared as
        // cleaned text.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QDir::fromNativeSeparators(path)) : canonical;
    };
    const QString candidate = resolved(folder);
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
    // The owner is taken from the resolved path, so for a link it is the owner of the link's
    // target that counts.
    if (QFileInfo(candidate).ownerId() != 0)
        return false;
#endif
    for (const QString& systemFolder : system) {
        const QString prefix = resolved(systemFolder);
        // The candidate must equal the prefix or continue after a "/": with prefix /usr, /usr/bin
        // matches and /usrlocal does not. A prefix that already ends in "/", such as the root
        // itself, gets no second slash.
        if (candidate.compare(prefix, sensitivity) == 0 ||
            candidate.startsWith(prefix.endsWith(u'/') ? prefix : prefix + u'/', sensitivity))
            return true;
    }
    return false;
}

QString settingsFolderFor(const QString& applicationFolder, const QString& userFolder, const QStringList& system)
{
    // Both tests must pass; otherwise the settings go to the user folder, for root as well.
    if (folderIsWritable(applicationFolder) && !isSystemFolder(applicationFolder, system))
        return applicationFolder;
    std::error_code failure;
    // create_directories succeeds when the folder already exists. This overload reports failure
    // through the error_code instead of throwing, and the failure is turned into platform::IoError
    // naming the folder.
    std::filesystem::create_directories(std::filesystem::path(userFolder.toStdU16String()), failure);
    if (failure)
        throw platform::IoError(failure.value(), "create", userFolder.toStdString());
    return userFolder;
}

std::optional<QString> systemDefaultUpdateFolder(const QStringList& systemFolders)
{
    for (const QString& folder : systemFolders) {
        QString updateFolder;
        // The first folder holding an "updater.conf" decides, even when its line is empty; later
        // folders are not asked.
        if (loadConfig(folder, updateFolder))
            return updateFolder;
    }
    return std::nullopt;
}
