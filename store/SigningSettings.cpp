/*
 * Reads and saves "signing.conf", the one-line setting for how many days a signed list stays
 * valid. A missing file gives DefaultExpiryDays; a malformed file throws instead of falling back
 * to the default.
 */
#include "store/SigningSettings.h"

#include "store/SmallFile.h"

#include <QDir>

#include <stdexcept>

QString signingSettingsFileName(const QString& userFolder) { return userFolder + QStringLiteral("signing.conf"); }

int listExpiryDays(const QString& userFolder)
{
    const QString fileName = signingSettingsFileName(userFolder);
    const std::optional<QByteArray> text = readSmallFile(fileName, 4096, "it is far larger than its one line");
    if (!text)
        return DefaultExpiryDays;
    bool number = false;
    const QByteArray line = text->trimmed();
    // After trimming, "expiry-days 45\n" gives 45. A bare "expiry-days", trailing text such as "45
    // x", or another first word all leave number false, so the line is refused.
    const int days = line.startsWith("expiry-days ") ? line.sliced(12).toInt(&number) : 0;
    if (!number || days < 1 || days > LongestExpiryDays)
        throw std::runtime_error(QStringLiteral("\"%1\" holds no line \"expiry-days N\" with N from 1 to %2; correct "
                                                "or delete it.")
                                     .arg(fileName)
                                     .arg(LongestExpiryDays)
                                     .toStdString());
    return days;
}

void saveListExpiryDays(const QString& userFolder, int days)
{
    // The folder is made with the signing key; a console without one yet may choose first.
    QDir().mkpath(userFolder);
    replaceSmallFile(signingSettingsFileName(userFolder), "expiry-days " + QByteArray::number(days) + '\n');
}
