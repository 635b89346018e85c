#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The update location is a folder (a share mounted here) or the address of a web server
// that serves what an export writes into a folder: "updater.conf" holds either as its line.

// Whether `location` names a web server (it begins with "http://" or "https://", in any case).
bool isWebLocation(const QString& location);

// Why `location` is no usable web address (no host, a user name or password in it, a query or
// a fragment, characters a URL cannot hold); nothing when it is one.
std::optional<QString> webLocationProblem(const QString& location);

// The address as it is kept: its path ends with "/", so that names are appended to it as
// they are to a folder ending with its separator.
QString normalizedWebLocation(const QString& location);

// The address of `relativePath` (bytes of names as they are on the server, "/" between them)
// under the web location `location` (ending with "/"): every byte but unreserved ones is
// %XX-encoded, so that any name of any code page reaches the server as it is spelt there.
QUrl webAddressOf(const QString& location, const QByteArray& relativePath);

// The location as "updater.conf" keeps it: a web address with its path ending in "/", a
// folder ending with its separator.
QString keptUpdateLocation(const QString& location);

// Whether the location may be checked now: a folder that exists, or a well-formed web address
// (whether its server answers shows at the check, as a share that is away does).
bool updateLocationAvailable(const QString& location);
