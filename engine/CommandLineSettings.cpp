#include "engine/CommandLineSettings.h"

#include "platform/FileAccess.h"
#include "store/PathRules.h"
#include "store/Settings.h"
#include "store/SettingsFolder.h"

#include <QCoreApplication>

#include <optional>

CommandLineSettings loadCommandLineSettings()
{
    CommandLineSettings settings;
    settings.folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    if (!loadConfig(settings.folder, settings.updateFolder)) {
        const std::optional<QString> systemDefault = systemDefaultUpdateFolder();
        if (!systemDefault)
            throw Refusal(QStringLiteral("No update folder is set: start the program once and choose one."));
        settings.updateFolder = withTrailingSeparator(*systemDefault);
    }
    return settings;
}

CommandLineSettings loadReachableSettings()
{
    CommandLineSettings settings = loadCommandLineSettings();
    if (!platform::directoryExists(systemPath(settings.updateFolder)))
        throw Refusal(QStringLiteral("The update folder \"%1\" cannot be reached.").arg(settings.updateFolder));
    return settings;
}
