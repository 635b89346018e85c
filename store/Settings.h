#pragma once

#include <QString>

// "updater.conf" in the settings folder holds the update folder. loadConfig returns false
// when there is no such file, leaving `updateFolder` as it was; the line is taken unchanged.
bool loadConfig(const QString& settingsFolder, QString& updateFolder);
void saveConfig(const QString& settingsFolder, const QString& updateFolder);

// "version.info" in the folder of the program path text: its name, its first line, and
// creating it holding "1".
QString versionFileName(const QString& pathText);
QString readVersionInfo(const QString& pathText);
void createVersionInfo(const QString& pathText);
