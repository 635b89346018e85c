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

// A reason of the same kind where the computer trusts publishers: what the update would
// install is not what a trusted publisher signed (a file missing, one too many, another
// size or digest, a link, two names for one file). Told apart so that the command line
// can say so with its own exit code.
class UntrustedPublication : public UpdateError {
public:
    using UpdateError::UpdateError;
};
