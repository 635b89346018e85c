/*
 * Walks every entry under the folder recursively, hidden ones included, keyed by its relative
 * path. Folders get a trailing '/' and their permission bits, links (lstat does not follow them)
 * their target after "->", files their bytes then the bits: a 0644 file holding "abc" maps to "abc
 * mode 644".
 */
#include "tests/support/FolderSnapshot.h"

#include "tests/support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

Files contentsOf(const QString& folder)
{
    Files files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        const QByteArray mode = " mode " + QByteArray::number(info.st_mode & 07777, 8);
        if (S_ISDIR(info.st_mode))
            files[relative + '/'] = mode;
        else if (S_ISLNK(info.st_mode))
            files[relative] = "->" + QFile::encodeName(QFileInfo(path).symLinkTarget());
        else
            files[relative] = readFile(path) + mode;
    }
    return files;
}
