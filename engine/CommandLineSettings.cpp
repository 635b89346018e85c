/*
 * Builds the settings a command-line run uses. The settings folder is derived from the running
 * executable's path. The update folder comes from the stored configuration, or else from the
 * system's default. loadReachableSettings then also requires that folder to be reachable.
 */
#include "engine/CommandLineSettings.h"

#include "store/PathRules.h"
#include "store/Settings.h"
#include "store/SettingsFolder.h"
#include "store/UpdateLocation.h"

#include <QCoreApplication>

#include <optional>

CommandLineSettings loadCommandLineSettings()
{
    CommandLineSettings settings;
    settings.folder = settingsFolderFor(applicationPathFrom(QCoreApplication::applicationFilePath()));
    // A false result from loadConfig falls back to the system default; when there is none either,
    // the run refuses rather than guess a folder.
    if (!loadConfig(settings.folder, settings.updateFolder)) {
        const std::optional<QString> systemDefault = systemDefaultUpdateFolder();
        if (!systemDefault)
            throw Refusal(QStringLiteral("No update folder is set: start the program once and choose one."));
        settings.updateFolder = keptUpdateLocation(*systemDefault);
    }
    return settings;
}

CommandLineSettings loadReachableSettings()
{
    CommandLineSettings settings = loadCommandLineSettings();
    if (!updateLocationAvailable(settings.updateFolder))
        throw Refusal(QStringLiteral("The update folder \"%1\" cannot be reached.").arg(settings.updateFolder));
    return settings;
}
