#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

// A signed file that breaks a rule of its form; the message names the file and the rule.
class SignedTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the line-based signed files ("update.sig", "update.keys") strictly, line by line:
// every field has one spelling, so that what one client accepts no other reads otherwise.
// Every failure throws SignedTextError, its message beginning with `what` ("The signature
// file") and ending with a full stop.
class SignedTextReader {
public:
    SignedTextReader(const QByteArray& bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

    [[noreturn]] void refuse(const std::string& why) const;

    bool atEnd() const { return at_ >= bytes_.size(); }
    qsizetype position() const { return at_; }
    // Whether the next line begins with "NAME ".
    bool nextIs(const char* name) const;
    // The value of the next line "NAME VALUE".
    QByteArray field(const char* name);
    // A value of exactly `size` bytes, in base64 with no other spelling.
    QByteArray base64(const QByteArray& text, const char* name, qsizetype size) const;
    QByteArray base64Field(const char* name, qsizetype size) { return base64(field(name), name, size); }
    // A whole number from 0 to 2^53, in decimal without leading zeros.
    std::int64_t number(const QByteArray& text, const char* name) const;
    std::int64_t numberField(const char* name) { return number(field(name), name); }
    // A time in UTC as "2027-01-31T12:00:00Z", in seconds since 1970.
    std::int64_t time(const QByteArray& text, const char* name) const;
    std::int64_t timeField(const char* name) { return time(field(name), name); }
    // The next `size` bytes, as they are.
    QByteArray take(qsizetype size, const char* name);

private:
    const QByteArray& bytes_;
    std::string what_;
    qsizetype at_ = 0;
};

// The spelling of a time that SignedTextReader::time reads.
QByteArray signedTimeText(std::int64_t secondsSince1970);
// A time as people read it in a message: "2027-01-31 12:00 UTC".
QString shownTime(std::int64_t secondsSince1970);

// Whether `text` is a SHA-256 digest in lower-case hex.
bool isDigestText(const QByteArray& text);
