#include "store/Settings.h"

#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/TextFile.h"

namespace {

QString configFile(const QString& applicationFolder) { return applicationFolder + QStringLiteral("updater.conf"); }

} // namespace

bool loadConfig(const QString& applicationFolder, QString& updateFolder)
{
    const QString fileName = configFile(applicationFolder);
    requireFitsPathLimit(fileName);
    if (!platform::fileExists(systemPath(fileName)))
        return false;
    updateFolder = readFirstLine(fileName);
    return true;
}

void saveConfig(const QString& applicationFolder, const QString& updateFolder)
{
    writeLine(configFile(applicationFolder), updateFolder);
}

QString versionFileName(const QString& pathText) { return folderPart(pathText) + QStringLiteral("version.info"); }

QString readVersionInfo(const QString& pathText) { return readFirstLine(versionFileName(pathText)); }

void createVersionInfo(const QString& pathText) { writeLine(versionFileName(pathText), QStringLiteral("1")); }
