#pragma once

#include <QString>
#include <QStringList>

// How a program's name follows from its executable. A Windows client keeps the rule the
// shared files were made with; a Linux client also takes programs without an extension.
enum class NameRules { Windows, Linux };

constexpr NameRules hostNameRules()
{
#ifdef Q_OS_WIN
    return NameRules::Windows;
#else
    return NameRules::Linux;
#endif
}

// The program name of an executable's file name. Windows: the file name without its last
// four characters, whatever they are (empty for four characters or fewer). Linux: without a
// trailing ".exe" in any letter case when something comes before it, else the whole name.
QString programNameOf(const QString& executableFileName, NameRules rules = hostNameRules());

// Whether a file name ends in ".exe", in any letter case.
bool hasExeSuffix(const QString& fileName);

// The executable names a running instance of the program may have: "NAME.exe", and on
// Linux the bare NAME as well.
QStringList executableNamesOf(const QString& programName, NameRules rules = hostNameRules());
