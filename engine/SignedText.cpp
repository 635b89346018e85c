/*
 * Reads signed text strictly, one field at a time: the reader keeps a position into bytes it only
 * refers to, so they must outlive it, and each field or take call checks the next piece and moves
 * past it. Any deviation throws through refuse, the file's name first. The free functions write
 * and check the one accepted spelling of times and digests.
 */
#include "engine/SignedText.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <algorithm>

namespace {

// 2^53 has 16 decimal digits, so number() rejects any longer text before toLongLong could
// overflow.
constexpr std::int64_t LargestNumber = std::int64_t(1) << 53;

bool allDigits(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void SignedTextReader::refuse(const std::string& why) const { throw SignedTextError(what_ + " " + why + "."); }

bool SignedTextReader::nextIs(const char* name) const
{
    return QByteArrayView(bytes_).sliced(at_).startsWith(QByteArray(name) + ' ');
}

QByteArray SignedTextReader::field(const char* name)
{
    const qsizetype end = bytes_.indexOf('\n', at_);
    if (end < 0)
        refuse("is cut short before its \"" + std::string(name) + "\" line ends");
    const QByteArray line = bytes_.sliced(at_, end - at_);
    const QByteArray prefix = QByteArray(name) + ' ';
    if (!line.startsWith(prefix))
        refuse("has no \"" + std::string(name) + "\" line where it should be");
    at_ = end + 1;
    return line.sliced(prefix.size());
}

QByteArray SignedTextReader::base64(const QByteArray& text, const char* name, qsizetype size) const
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the decoded bytes again and comparing with the text refuses any other spelling of
    // the same bytes.
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64() != text)
        refuse("gives a " + std::string(name) + " that is not " + std::to_string(size) + " bytes in base64");
    return decoded.decoded;
}

std::int64_t SignedTextReader::number(const QByteArray& text, const char* name) const
{
    // For example "007" is refused for its leading zero, while "0" and "9007199254740992" are
    // accepted.
    if (text.isEmpty() || text.size() > 16 || !allDigits(text) || (text.size() > 1 && text.startsWith('0')) ||
        text.toLongLong() > LargestNumber)
        refuse("gives no whole number as its " + std::string(name));
    return text.toLongLong();
}

std::int64_t SignedTextReader::time(const QByteArray& text, const char* name) const
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    // Writing the parsed time back and comparing refuses what Qt's ISO reading would also accept,
    // such as an offset other than Z or a time without seconds.
    if (!parsed.isValid() || signedTimeText(parsed.toSecsSinceEpoch()) != text)
        refuse("gives no time as " + std::string(name) + " (a time in UTC such as 2027-01-31T12:00:00Z)");
    return parsed.toSecsSinceEpoch();
}

QByteArray SignedTextReader::take(qsizetype size, const char* name)
{
    // Compared as the bytes left, so a huge size cannot overflow a sum with at_.
    if (bytes_.size() - at_ < size)
        refuse("is cut short inside its " + std::string(name));
    const QByteArray taken = bytes_.sliced(at_, size);
    at_ += size;
    return taken;
}

QByteArray signedTimeText(std::int64_t secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))
        .toLatin1();
}

QString shownTime(std::int64_t secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
           QStringLiteral(" UTC");
}

bool isDigestText(const QByteArray& text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
