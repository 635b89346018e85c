/*
 * Derives a program's name from an executable's file name and back, by the host's rules or by
 * those asked for.
 */
#include "store/ProgramName.h"

#include <algorithm>

namespace {

const QString ExeSuffix = QStringLiteral(".exe");

} // namespace

bool hasExeSuffix(const QString& fileName) { return fileName.endsWith(ExeSuffix, Qt::CaseInsensitive); }

QString programNameOf(const QString& executableFileName, NameRules rules)
{
    // Four characters are cut whatever they are: "Tool.dll" gives "Tool", and "abc" gives an empty
    // name.
    if (rules == NameRules::Windows)
        return executableFileName.left(std::max<qsizetype>(0, executableFileName.size() - 4));
    // A name that is only ".exe" stays whole, since something must come before the suffix;
    // "Tool.EXE" gives "Tool".
    if (executableFileName.size() > ExeSuffix.size() && hasExeSuffix(executableFileName))
        return executableFileName.chopped(ExeSuffix.size());
    return executableFileName;
}

QStringList executableNamesOf(const QString& programName, NameRules rules)
{
    if (rules == NameRules::Windows)
        return {programName + ExeSuffix};
    return {programName + ExeSuffix, programName};
}
