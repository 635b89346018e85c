/*
 * Maps each published file name to the installed name it will replace, matching names whatever
 * their letter case. The constructor lists the folder once and groups the names it finds under
 * their folded key. destinationFor looks each published name up in that grouping and records which
 * published name claimed each destination. Clashes between two published names are therefore seen
 * only when one publication's calls all go through the same object.
 */
#include "engine/InstalledNames.h"

#include "engine/UpdateError.h"
#include "platform/FolderListing.h"
#include "platform/TemporaryNames.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>

std::string foldedName(const std::string& name)
{
    // Pure ASCII names skip decoding and get only the byte lowering below: "Ed.EXE" gives
    // "ed.exe".
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        // A name that is not valid UTF-8 fails decoding and falls through to ASCII lowering, with
        // its other bytes kept as they are. A valid one such as "ÉD.exe" folds to "éd.exe".
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
        if (!decoder.hasError())
            return text.toCaseFolded().toStdString();
    }
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

namespace {

QString shown(const std::string& name) { return QString::fromStdString(name); }

} // namespace

InstalledNames::InstalledNames(const std::string& folder, bool signedPublication)
    : folder_(folder), signedPublication_(signedPublication)
{
    for (std::string& name : platform::filesIn(folder)) {
        std::string key = foldedName(name);
        // A folded key that holds more than one name means the folder has names that differ only
        // in letter case.
        byFoldedName_[std::move(key)].push_back(std::move(name));
    }
}

std::string InstalledNames::destinationFor(const std::string& published)
{
    // This is checked before any lookup, so a reserved name is refused even when no installed file
    // matches it.
    if (platform::isReservedName(published)) {
        const QString message =
            QStringLiteral("The published file \"%1\" bears a name Updater keeps for its own files beside the ones "
                           "it replaces; the administrator renames or removes it and exports again. Nothing was "
                           "applied.")
                .arg(shown(published));
        if (signedPublication_)
            throw UntrustedPublication(message);
        throw UpdateError(message);
    }
    std::string destination = published;
    const auto found = byFoldedName_.find(foldedName(published));
    if (found != byFoldedName_.end()) {
        const std::vector<std::string>& installed = found->second;
        // Two installed names fold alike, such as "Ed.exe" and "ED.EXE". Unlike the other two
        // refusals, this one stays an UpdateError for a signed publication too.
        if (installed.size() > 1) {
            throw UpdateError(QStringLiteral("The published file \"%1\" matches %2 installed files in \"%3\" that differ "
                                             "only in letter case (\"%4\" and \"%5\"); remove all but one of them and "
                                             "try again.")
                                  .arg(shown(published))
                                  .arg(installed.size())
                                  .arg(shown(folder_), shown(installed[0]), shown(installed[1])));
        }
        destination = installed.front();
    }
    // The key is the folded destination, and it is recorded even for a file not yet installed. Two
    // published names that differ only in case therefore collide whether or not either is
    // installed. With "ED.EXE" and then "ed.exe" against an installed "Ed.exe", both fold to
    // "ed.exe", so the second call throws.
    const auto [taken, isNew] = publishedBy_.emplace(foldedName(destination), published);
    if (!isNew) {
        const QString message = QStringLiteral("The published files \"%1\" and \"%2\" differ only in letter case and "
                                               "would both replace \"%3\"; remove one of them from the update and try "
                                               "again.")
                                    .arg(shown(taken->second), shown(published), shown(destination));
        if (signedPublication_)
            throw UntrustedPublication(message);
        throw UpdateError(message);
    }
    return destination;
}
