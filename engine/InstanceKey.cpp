#include "engine/InstanceKey.h"

#include "store/PathRules.h"

#include <QCryptographicHash>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

QString userIdentity()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

} // namespace

QString instanceKeyFor(const QString& executablePath)
{
    const QByteArray identity = (userIdentity() + u'\n' + folderPart(executablePath)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("Updater-") + QString::fromLatin1(digest);
}
