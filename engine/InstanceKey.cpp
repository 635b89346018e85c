#include "engine/InstanceKey.h"

#include "platform/UserIdentity.h"
#include "store/PathRules.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace {

// The user as the system knows them, whatever the environment says. On POSIX systems the
// machine too: a home folder shared between machines holds the lock of each one.
QString userIdentity()
{
    QString identity = QString::fromStdString(platform::currentUserIdentity());
#ifdef Q_OS_UNIX
    identity += u'@' + QString::fromLatin1(QSysInfo::machineUniqueId());
#endif
    return identity;
}

} // namespace

QString instanceKeyFor(const QString& executablePath)
{
    const QByteArray identity = (userIdentity() + u'\n' + folderPart(executablePath)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("Updater-") + QString::fromLatin1(digest);
}
