#pragma once

#include <QString>

#include <string>
#include <vector>

// Appends to `files` the full path, as the file services take it, of every file directly in
// the folder `StartDir` whose name matches `FileMask` (see fileMaskMatches): hidden files
// included, folders left out, in name order without regard to letter case. A name is kept
// byte for byte as the folder listing gave it, so that a name which is no valid UTF-8 (a
// Latin-1 "café.txt") opens as it is; it is decoded only to be matched and ordered.
// Nothing is cleared. Throws platform::IoError when the folder cannot be listed (missing,
// unreadable, the share gone), so that an update whose files cannot be reached is not
// taken for an update without files.
void findFiles(const QString& StartDir, const QString& FileMask, std::vector<std::string>& files);
