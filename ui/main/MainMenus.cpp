/*
 * Builds the main window's menu bar and the tray icon's menu, and returns every action, separator
 * and menu in a struct. Each action is given an object name, so it can also be looked up by name.
 * The bar holds three plain actions and an Options submenu with two checkable items. The tray menu
 * starts with Update All disabled and Stop Update hidden.
 */
#include "ui/main/MainMenus.h"

#include <QMenu>
#include <QMenuBar>

namespace {

// A template, so the same helper adds to either a QMenuBar or a QMenu; both have an addAction that
// takes a caption.
template <typename Menu>
QAction* item(Menu& menu, const char* name, const QString& caption)
{
    QAction* action = menu.addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

// The separator is a QAction too, so naming it lets it be found or hidden like the other items.
QAction* separator(QMenu& menu, const char* name)
{
    QAction* action = menu.addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction* checkItem(QMenu& menu, const char* name, const QString& caption, bool checked)
{
    QAction* action = item(menu, name, caption);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

// Named after the system the user logs on to.
QString startWithSessionCaption()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Start Program With Windows");
#else
    return QStringLiteral("Start Program With Session");
#endif
}

} // namespace

MainMenuActions buildMainMenu(QMenuBar& bar)
{
    bar.setObjectName(QStringLiteral("mainMenu"));
    // Value-initialised, so every pointer starts null before it is filled in below.
    MainMenuActions items{};
    items.bar = &bar;
    // An action added straight to the bar fires on a click without opening a menu.
    items.checkForUpdates = item(bar, "checkForUpdates", QStringLiteral("&Check For Updates"));
    items.updateablePrograms = item(bar, "updateablePrograms", QStringLiteral("Updateable Programs"));
    items.options = bar.addMenu(QStringLiteral("Options"));
    items.options->setObjectName(QStringLiteral("options"));
    QMenu& options = *items.options;
    items.changeUpdateFrequency = item(options, "changeUpdateFrequency", QStringLiteral("Change Update Frequency"));
    // Automatic checking starts ticked and starting with the session starts unticked; these are
    // only starting states.
    items.checkAutomatically =
        checkItem(options, "checkAutomatically", QStringLiteral("Check For Updates Automatically"), true);
    items.startWithSession = checkItem(options, "startWithSession", startWithSessionCaption(), false);
    items.firstSeparator = separator(options, "firstSeparator");
    items.setUpdateLocation = item(options, "setUpdateLocation", QStringLiteral("Set Update Location"));
    items.secondSeparator = separator(options, "secondSeparator");
    items.adminConsole = item(options, "adminConsole", QStringLiteral("Admin Console"));
    items.updateHistory = item(options, "updateHistory", QStringLiteral("Update History"));
    items.exitApplication = item(bar, "exitApplication", QStringLiteral("Exit Application"));
    return items;
}

TrayMenuActions buildTrayMenu(QMenu& menu)
{
    menu.setObjectName(QStringLiteral("trayMenu"));
    TrayMenuActions items{};
    items.menu = &menu;
    items.checkForUpdatesNow = item(menu, "checkForUpdatesNow", QStringLiteral("Check For Updates Now!"));
    items.updateAll = item(menu, "updateAll", QStringLiteral("Update All!"));
    // Update All starts disabled and Stop Update starts hidden; neither is changed again here.
    items.updateAll->setEnabled(false);
    items.stopUpdate = item(menu, "stopUpdate", QStringLiteral("Stop Update"));
    items.stopUpdate->setVisible(false);
    items.firstSeparator = separator(menu, "firstSeparator");
    items.updateablePrograms = item(menu, "updateablePrograms", QStringLiteral("UpdateAble Programs"));
    items.changeUpdateFrequency = item(menu, "changeUpdateFrequency", QStringLiteral("Change Update Frequency"));
    items.setUpdateLocation = item(menu, "setUpdateLocation", QStringLiteral("Set Update Location"));
    items.secondSeparator = separator(menu, "secondSeparator");
    items.exitApplication = item(menu, "exitApplication", QStringLiteral("Exit Application"));
    return items;
}
