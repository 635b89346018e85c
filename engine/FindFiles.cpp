/*
 * Lists one folder's files, keeps those the mask matches, and appends their full paths sorted by
 * decoded name without regard to case.
 */
#include "engine/FindFiles.h"

#include "engine/FileMask.h"
#include "platform/FolderListing.h"
#include "store/PathRules.h"

#include <algorithm>

void findFiles(const QString& StartDir, const QString& FileMask, std::vector<std::string>& files)
{
    const std::string folder = systemPath(withTrailingSeparator(StartDir));
    struct Found {
        QString shown; // for matching and ordering only
        std::string name;
    };
    std::vector<Found> found;
    for (std::string& entry : platform::filesIn(folder)) {
        QString shown = QString::fromStdString(entry);
        if (fileMaskMatches(FileMask, shown))
            found.push_back({std::move(shown), std::move(entry)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        // Names equal but for case, such as README and readme, fall back to byte order, so the
        // order is the same on every run.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (const Found& file : found)
        files.push_back(folder + file.name);
}
