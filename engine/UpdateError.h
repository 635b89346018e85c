#pragma once

#include <QString>

#include <stdexcept>

// A reason not to apply an update that no failed system call gives: a published file that
// changed while it was copied, names that match more than one file, a link that leads
// outside the update. The message is shown as it stands.
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
