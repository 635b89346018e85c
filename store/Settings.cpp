/*
 * Reads and writes the one-line files the updater keeps: "updater.conf" in the settings folder,
 * which names the update folder, and "version.info" in the folder of a program path, which is
 * created holding "1".
 */
#include "store/Settings.h"

#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/TextFile.h"

namespace {

QString configFile(const QString& settingsFolder) { return settingsFolder + QStringLiteral("updater.conf"); }

} // namespace

bool loadConfig(const QString& settingsFolder, QString& updateFolder)
{
    const QString fileName = configFile(settingsFolder);
    requireFitsPathLimit(fileName);
    // Only a missing file returns false, and only then is updateFolder left as it was.
    if (!platform::fileExists(systemPath(fileName)))
        return false;
    updateFolder = readFirstLine(fileName);
    return true;
}

void saveConfig(const QString& settingsFolder, const QString& updateFolder)
{
    writeLine(configFile(settingsFolder), updateFolder);
}

QString versionFileName(const QString& pathText) { return folderPart(pathText) + QStringLiteral("version.info"); }

QString readVersionInfo(const QString& pathText) { return readFirstLine(versionFileName(pathText)); }

void createVersionInfo(const QString& pathText) { writeLine(versionFileName(pathText), QStringLiteral("1")); }
