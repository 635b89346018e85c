/*
 * Takes the update folder's signing turn while constructing and holds it for the object's life; a
 * folder still busy when the patience runs out becomes an UpdateError naming the folder.
 */
#include "engine/SigningTurn.h"

#include "engine/UpdateError.h"
#include "store/PathRules.h"

SigningTurn::SigningTurn(const QString& updateFolder, std::chrono::milliseconds patience)
    : turn_(take(updateFolder, patience))
{
}

platform::FolderTurn SigningTurn::take(const QString& updateFolder, std::chrono::milliseconds patience)
{
    try {
        return platform::FolderTurn(systemPath(updateFolder), patience);
    } catch (const platform::FolderBusy&) {
        throw UpdateError(QStringLiteral("Another export or signing of the publication in \"%1\" is in progress; "
                                         "nothing was signed. Try again when it has finished.")
                              .arg(updateFolder));
    }
}
