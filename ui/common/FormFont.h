#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

// The forms' type, sized by its character height in pixels on the desktop the forms were
// drawn for: 96 dots per inch and an application font of 9 points. The size is set in points
// and in proportion to the application font, so a desktop set to larger type gets larger
// forms, and at the usual 9 points the forms look as drawn. Tahoma where it is installed,
// the application font's own face elsewhere.
inline QFont formFont(qreal designPixels, bool bold = false)
{
    constexpr qreal designApplicationPoints = 9;
    QFont font = QGuiApplication::font();
    const qreal applicationPoints = font.pointSizeF() > 0 ? font.pointSizeF() : designApplicationPoints;
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    families.prepend(QStringLiteral("Tahoma"));
    font.setFamilies(families);
    font.setPointSizeF(designPixels * 72 / 96 * applicationPoints / designApplicationPoints);
    font.setBold(bold);
    return font;
}
