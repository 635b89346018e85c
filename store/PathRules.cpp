/*
 * Splits paths into folder and name at the last separator, which on Windows may be '\', '/' or a
 * drive colon and elsewhere only '/'. The folder-ending and executable-folder helpers build on
 * that split. requireFitsPathLimit refuses names that are too long before any file is touched.
 */
#include "store/PathRules.h"

#include "platform/IoError.h"

namespace {

bool endsFolder(QChar character)
{
#ifdef Q_OS_WIN
    return character == u'\\' || character == u'/' || character == u':';
#else
    return character == u'/';
#endif
}

qsizetype folderLength(const QString& path)
{
    // This returns the length up to and including the last separator. "C:\a\b.exe" gives 5, so the
    // folder is "C:\a\" and the name "b.exe"; a bare "b.exe" gives 0.
    for (qsizetype i = path.size(); i > 0; --i)
        if (endsFolder(path[i - 1]))
            return i;
    return 0;
}

} // namespace

QChar pathSeparator()
{
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

QString folderPart(const QString& path) { return path.left(folderLength(path)); }

QString fileNamePart(const QString& path) { return path.mid(folderLength(path)); }

QString withTrailingSeparator(const QString& folder)
{
    // Windows takes '/' as a separator too; a folder typed or chosen that way has its end.
    if (folder.isEmpty() || folder.endsWith(pathSeparator()) || folder.endsWith(u'/'))
        return folder;
    return folder + pathSeparator();
}

QString applicationPathFrom(const QString& executablePath)
{
    return withTrailingSeparator(folderPart(executablePath));
}

void requireFitsPathLimit(const QString& fileName)
{
    // The count is of UTF-16 units, so a name of 260 units or more is refused.
    if (fileName.size() > 259)
        throw platform::IoError(platform::IoError::PathTooLong, "open", fileName.toStdString());
}

// toStdString gives the text as UTF-8.
std::string systemPath(const QString& fileName) { return fileName.toStdString(); }
