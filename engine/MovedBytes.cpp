/*
 * Formats byte counts as three-figure text with binary units, and builds the moved-of-total phrase
 * from two of them.
 */
#include "engine/MovedBytes.h"

#include <QLocale>

QString readableSize(std::int64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Three figures: from 999.5 on, the next unit.
    while (value >= 999.5 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    // The bounds follow rounding: 9.996 with two decimals would read "10.00", so it gets one
    // decimal instead, "10.0".
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    // The C locale always gives a '.' decimal point, whatever the user's locale.
    return QLocale::c().toString(value, 'f', decimals) + u' ' + QLatin1String(units[unit]);
}

QString movedText(std::int64_t moved, std::int64_t total)
{
    return QStringLiteral("moved %1 of %2").arg(readableSize(moved), readableSize(total));
}
