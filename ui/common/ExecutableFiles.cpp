/*
 * Decides which files count as programs, and hides the rest from Qt's own file dialog while
 * keeping folders so the user can still move through the tree.
 */
#include "ui/common/ExecutableFiles.h"

#include <QFileInfo>
#include <QFileSystemModel>

bool isProgramFile(const QFileInfo& file, NameRules rules)
{
    if (rules == NameRules::Windows)
        return true;
    // Any one of the owner, group or other execute bits is enough. A folder never passes, even
    // with its bits set.
    constexpr QFile::Permissions AnyExecute = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return file.isFile() && (hasExeSuffix(file.fileName()) || (file.permissions() & AnyExecute));
}

bool ExecutableFilesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // With any other source model there is no file to judge, so every row is shown.
    if (!files)
        return true;
    const QFileInfo file = files->fileInfo(files->index(sourceRow, 0, sourceParent));
    return file.isDir() || isProgramFile(file);
}
