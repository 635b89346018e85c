#pragma once

#include "store/ProgramName.h"

#include <QString>

#include <functional>

// The file an executable-only update copies, as a search mask for findFiles: "NAME.exe"
// when the program's folder holds it (in any letter case), else the bare NAME when that is
// installed; a program installed under neither name takes the one `publishedFolder` holds,
// "NAME.exe" first. A Windows client always takes "NAME.exe". Throws platform::IoError when
// the published folder has to be looked into and cannot be listed.
QString executableMask(const QString& programName, const QString& programFolder, const QString& publishedFolder,
                       NameRules rules = hostNameRules());
// The same for a publication known by its names (a web server's manifest): `published`
// tells whether it holds a file the mask matches.
QString executableMask(const QString& programName, const QString& programFolder,
                       const std::function<bool(const QString& mask)>& published, NameRules rules = hostNameRules());
