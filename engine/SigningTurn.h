#pragma once

#include "platform/FolderTurn.h"

#include <QString>

#include <chrono>

// One signer at a time replaces "update.sig" in an update folder: an export, a renewal
// (--resign) and a co-signature (--cosign) each read the published signature and write a new
// one, and two of them interleaved would leave only the second, dropping what the first added.
// The turn is a lock of a file of ours in the update folder, given back when it goes.
class SigningTurn {
public:
    // How long a signer waits for another to finish: a co-signature hashes every published
    // file, which takes seconds a GiB on a share.
    static constexpr std::chrono::milliseconds Patience{120000};

    // Waits up to `patience` for the turn of `updateFolder`; throws UpdateError, saying that
    // another signer holds it, when it is not had by then.
    explicit SigningTurn(const QString& updateFolder, std::chrono::milliseconds patience = Patience);

private:
    static platform::FolderTurn take(const QString& updateFolder, std::chrono::milliseconds patience);
    platform::FolderTurn turn_;
};
