#include "store/CheckSettings.h"

#include <QFile>
#include <QSettings>

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace {

const QString IntervalKey = QStringLiteral("Check/Interval");
const QString AutomaticKey = QStringLiteral("Check/Automatic");

std::uint32_t intervalFrom(const QVariant& value, std::uint32_t fallback)
{
    bool ok = false;
    const qulonglong interval = value.toString().trimmed().toULongLong(&ok);
    if (!ok || interval > std::numeric_limits<std::uint32_t>::max())
        return fallback;
    return static_cast<std::uint32_t>(interval);
}

bool switchFrom(const QVariant& value, bool fallback)
{
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

} // namespace

QString checkSettingsFile(const QString& settingsFolder) { return settingsFolder + QStringLiteral("updater.ini"); }

CheckSettings loadCheckSettings(const QString& settingsFolder)
{
    const QSettings file(checkSettingsFile(settingsFolder), QSettings::IniFormat);
    CheckSettings settings;
    settings.interval = intervalFrom(file.value(IntervalKey), settings.interval);
    settings.automatic = switchFrom(file.value(AutomaticKey), settings.automatic);
    return settings;
}

void saveCheckSettings(const QString& settingsFolder, const CheckSettings& settings)
{
    const QString fileName = checkSettingsFile(settingsFolder);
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
        next.setValue(IntervalKey, QString::number(settings.interval));
        next.setValue(AutomaticKey, settings.automatic ? QStringLiteral("true") : QStringLiteral("false"));
        next.sync();
        written = next.status() == QSettings::NoError;
    }
    std::error_code failure;
    if (written)
        std::filesystem::rename(std::filesystem::path(staged.toStdU16String()),
                                std::filesystem::path(fileName.toStdU16String()), failure);
    if (!written || failure) {
        QFile::remove(staged);
        throw std::runtime_error("Cannot write \"" + fileName.toStdString() +
                                 "\": the update frequency and the automatic check are kept for this session only.");
    }
}
