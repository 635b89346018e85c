#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// One entry of the found-updates list: its text ("7 - Tool | 12") and the update's name
// bytes, so that the update run does not have to parse a name that may contain blanks back
// out of the text.
struct FoundUpdate {
    QString text;
    QByteArray name;

    friend bool operator==(const FoundUpdate&, const FoundUpdate&) = default;
};
using FoundUpdates = std::vector<FoundUpdate>;

// The found-updates list as the update check fills it: ordered text entries, each with a
// check mark.
class FoundUpdatesList {
public:
    virtual ~FoundUpdatesList() = default;
    // True when the list holds exactly `entries`, in this order.
    virtual bool shows(const FoundUpdates& entries) const = 0;
    // Replaces every entry by `entries`, unchecked, in one step.
    virtual void show(const FoundUpdates& entries) = 0;
    virtual int count() const = 0;
    virtual void uncheckAll() = 0;
};
