#pragma once

class QAction;
class QMenu;
class QMenuBar;

// The main window's menu bar, left to right, with the items of "Options" top to bottom.
// Each item carries its name as its object name.
struct MainMenuActions {
    QMenuBar* bar;
    QAction* checkForUpdates;
    QAction* updateablePrograms;
    QMenu* options;
    QAction* changeUpdateFrequency;
    QAction* checkAutomatically; // checkable, checked
    QAction* startWithSession;      // checkable
    QAction* firstSeparator;
    QAction* setUpdateLocation;
    QAction* secondSeparator;
    QAction* adminConsole;
    QAction* updateHistory;
    QAction* exitApplication;
};

// The tray icon's popup menu, top to bottom.
struct TrayMenuActions {
    QMenu* menu;
    QAction* checkForUpdatesNow;
    QAction* updateAll; // disabled until updates are found
    QAction* stopUpdate; // shown only during an update run
    QAction* firstSeparator;
    QAction* updateablePrograms;
    QAction* changeUpdateFrequency;
    QAction* setUpdateLocation;
    QAction* secondSeparator;
    QAction* exitApplication;
};

MainMenuActions buildMainMenu(QMenuBar& bar);
TrayMenuActions buildTrayMenu(QMenu& menu);
