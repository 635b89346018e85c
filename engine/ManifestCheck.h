#pragma once

#include "engine/PublicationManifest.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// The files one update copied, by their names in the update subfolder, each with the size
// and SHA-256 of the bytes read while it was copied.
using CopiedFiles = std::map<QByteArray, PublishedFile>;

// Why what an update of `program` copied is not what the publisher signed, naming the file;
// nothing when every copied file is in the manifest with its size and digest and, for a
// full-folder update (`wholeFolder`), no file of the manifest was left out.
std::optional<QString> differenceFromManifest(const PublicationManifest& manifest, const QByteArray& program,
                                              const CopiedFiles& copied, bool wholeFolder);

// The published names an update takes: every one for a whole-folder update ("*.*"), else
// those the executable's mask matches.
std::vector<QByteArray> namesMatching(const PublicationManifest::Files& files, const QString& mask);
