/*
 * Escapes the text one UTF-16 unit at a time into a new string: tab, line feed, carriage return
 * and NUL get two-character escapes, other C0, DEL and C1 units get two hex digits, and the
 * invisible direction and line-breaking marks get four digits in braces. Surrogates fall in none
 * of these ranges and are copied unchanged.
 */
#include "store/VisibleText.h"

namespace {

bool turnsOrBreaksInvisibly(char16_t c)
{
    // 0x2028 to 0x202E covers the line and paragraph separators and the embeddings and overrides;
    // 0x2066 to 0x2069 covers the isolates.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString hex(unsigned value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')); }

} // namespace

QString visibleText(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        switch (c) {
        case u'\t': shown += QStringLiteral("\\t"); continue;
        case u'\n': shown += QStringLiteral("\\n"); continue;
        case u'\r': shown += QStringLiteral("\\r"); continue;
        case u'\0': shown += QStringLiteral("\\0"); continue;
        default: break;
        }
        // This runs only after the four named escapes. For example ESC (0x1B) becomes "\x1b":
        // arg() pads to two digits and writes hex in lower case.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            shown += QStringLiteral("\\x") + hex(c, 2);
        else if (turnsOrBreaksInvisibly(c))
            shown += QStringLiteral("\\u{") + hex(c, 4) + QLatin1Char('}');
        else
            shown += character;
    }
    return shown;
}
