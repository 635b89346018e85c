/*
 * Converts text between QString and the ANSI code page through the platform's conversions, cutting
 * input to 255 UTF-16 units. It also finds which characters a record would not keep as they are.
 */
#include "store/RecordText.h"

#include "platform/AnsiCodePage.h"

#include <QList>

namespace detail {

std::string ansiForField(const QString& text)
{
    const QString head = text.left(255);
    return platform::toAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(head.utf16()),
                                                static_cast<std::size_t>(head.size())));
}

QString textFromAnsi(std::string_view bytes)
{
    const std::u16string text = platform::fromAnsi(bytes);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

} // namespace detail

QString charactersOutsideCodePage(const QString& text)
{
    QString outside;
    // Each code point goes to the code page and back, and one that does not come back the same is
    // outside. contains() keeps repeats from being listed twice.
    for (const char32_t codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (!outside.contains(character) && detail::textFromAnsi(detail::ansiForField(character)) != character)
            outside += character;
    }
    return outside;
}
