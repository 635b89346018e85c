#include "store/IniValues.h"

#include <QFile>
#include <QSettings>

#include <filesystem>
#include <system_error>

bool replaceIniValues(const QString& fileName, const std::vector<std::pair<QString, QString>>& values)
{
    // QSettings reports only the first problem it meets, and an odd line read back from the
    // file would hide a failed write. So the new content is written whole under a name of its
    // own, where nothing can be read first, and put in place by one rename.
    const QString staged = fileName + QStringLiteral(".new");
    QFile::remove(staged); // left by a write that was cut short
    bool written = false;
    {
        const QSettings current(fileName, QSettings::IniFormat);
        QSettings next(staged, QSettings::IniFormat);
        for (const QString& key : current.allKeys())
            next.setValue(key, current.value(key));
        // Kept as text, so that a value read back is never taken for another type.
        for (const auto& [key, value] : values)
            next.setValue(key, value);
        next.sync();
        written = next.status() == QSettings::NoError;
    }
    std::error_code failure;
    if (written)
        std::filesystem::rename(std::filesystem::path(staged.toStdU16String()),
                                std::filesystem::path(fileName.toStdU16String()), failure);
    if (!written || failure) {
        QFile::remove(staged);
        return false;
    }
    return true;
}
