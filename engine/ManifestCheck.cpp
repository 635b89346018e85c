/*
 * Holds the files an update copied against the publisher's signed manifest and picks published
 * names by mask. differenceFromManifest returns the first disagreement as a message. The checks
 * run in order: the program itself, then each copied file's presence, size and digest, then, for
 * whole-folder updates only, signed files left uncopied.
 */
#include "engine/ManifestCheck.h"

#include "engine/FileMask.h"

namespace {

QString shown(const QByteArray& name) { return QString::fromUtf8(name); }

} // namespace

std::optional<QString> differenceFromManifest(const PublicationManifest& manifest, const QByteArray& program,
                                              const CopiedFiles& copied, bool wholeFolder)
{
    const PublicationManifest::Files* published = manifest.filesOf(program);
    if (!published)
        return QStringLiteral("The program \"%1\" is not among the programs the publisher signed; nothing was applied.")
            .arg(shown(program));
    // Every copied file must be signed with equal size and digest, even in an executable-only
    // update; an extra file is refused.
    for (const auto& [name, file] : copied) {
        const auto signedFile = published->find(name);
        if (signedFile == published->end())
            return QStringLiteral("The file \"%1\" of \"%2\" is not among the files the publisher signed; nothing "
                                  "was applied.")
                .arg(shown(name), shown(program));
        if (!(signedFile->second == file))
            return QStringLiteral("The file \"%1\" of \"%2\" differs from the file the publisher signed; nothing "
                                  "was applied.")
                .arg(shown(name), shown(program));
    }
    // Only a whole-folder update must copy everything signed; an executable-only one copies a
    // subset.
    if (wholeFolder) {
        for (const auto& [name, file] : *published)
            if (!copied.contains(name))
                return QStringLiteral("The file \"%1\" of \"%2\" that the publisher signed is missing from the "
                                      "update folder; nothing was applied.")
                    .arg(shown(name), shown(program));
    }
    return std::nullopt;
}

std::vector<QByteArray> namesMatching(const PublicationManifest::Files& files, const QString& mask)
{
    std::vector<QByteArray> chosen;
    for (const auto& [name, file] : files)
        if (fileMaskMatches(mask, QString::fromUtf8(name)))
            chosen.push_back(name);
    return chosen;
}
