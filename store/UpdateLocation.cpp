/*
 * Checks, normalizes and resolves update locations, each of which is either a folder or an http(s)
 * address. webLocationProblem explains why typed text is unusable. normalizedWebLocation and
 * keptUpdateLocation give the stored form, ending in "/" or in a separator. webAddressOf builds a
 * file's address under a web location from the raw bytes of its names.
 */
#include "store/UpdateLocation.h"

#include "platform/FileAccess.h"
#include "store/PathRules.h"

bool isWebLocation(const QString& location)
{
    return location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

std::optional<QString> webLocationProblem(const QString& location)
{
    const QString trimmed = location.trimmed();
    const auto problem = [&](const QString& why) {
        return QStringLiteral("\"%1\" is not a web address the updates can come from: %2.").arg(trimmed, why);
    };
    if (!isWebLocation(trimmed))
        return problem(QStringLiteral("it must begin with http:// or https://"));
    // Typed by a person: a blank or another character a URL spells as %XX is taken as meant.
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return problem(url.errorString());
    if (url.host().isEmpty())
        return problem(QStringLiteral("it names no server"));
    if (!url.userInfo().isEmpty())
        return problem(QStringLiteral("a user name or password does not belong in it"));
    if (url.hasQuery() || url.hasFragment())
        return problem(QStringLiteral("it must name a folder, without \"?\" or \"#\""));
    return std::nullopt;
}

QString normalizedWebLocation(const QString& location)
{
    QUrl url(location.trimmed(), QUrl::TolerantMode);
    url.setScheme(url.scheme().toLower());
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url.toString(QUrl::FullyEncoded);
}

QUrl webAddressOf(const QString& location, const QByteArray& relativePath)
{
    QByteArray encoded;
    // Each name is percent-encoded on its own and the names are joined by "/", so "a b/c" gives
    // "a%20b/c" and a "/" inside a name can never arise.
    for (const QByteArray& name : relativePath.split('/')) {
        if (!encoded.isEmpty() || relativePath.startsWith('/'))
            encoded += '/';
        encoded += name.toPercentEncoding();
    }
    // The location as kept; a hand-written "updater.conf" may hold it as typed.
    return QUrl::fromEncoded(normalizedWebLocation(location).toUtf8() + encoded, QUrl::StrictMode);
}

QString keptUpdateLocation(const QString& location)
{
    return isWebLocation(location) ? normalizedWebLocation(location) : withTrailingSeparator(location);
}

bool updateLocationAvailable(const QString& location)
{
    if (isWebLocation(location))
        return !webLocationProblem(location);
    // An empty text is never available; any other folder text must name an existing folder now.
    return !location.isEmpty() && platform::directoryExists(systemPath(location));
}
