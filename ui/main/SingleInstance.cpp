#include "ui/main/SingleInstance.h"

#include "store/PathRules.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QWinEventNotifier>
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

SingleInstance::SingleInstance(const QString& key, const QString& settingsFolder, QObject* parent)
    : QObject(parent), lock_(key.toStdString(), settingsFolder.toStdString()), channel_(key.toStdString())
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::keyFor(const QString& executablePath)
{
    const QByteArray identity = (userIdentity() + u'\n' + folderPart(executablePath)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("Updater-") + QString::fromLatin1(digest);
}

SingleInstance::Start SingleInstance::claim(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (lock_.tryLock()) {
            if (!listen())
                qWarning("Updater: a second start of the program will not find this one.");
            return Start::First;
        }
        if (channel_.askRunningInstance())
            return Start::HandedOver;
        if (deadline.hasExpired())
            return Start::Unanswered;
        QThread::msleep(20);
    }
}

bool SingleInstance::listen()
{
    if (!channel_.listen())
        return false;
#ifdef Q_OS_WIN
    // There the channel is an event to wait on, not a socket.
    requests_ = std::make_unique<QWinEventNotifier>(reinterpret_cast<Qt::HANDLE>(channel_.handle()));
    connect(requests_.get(), &QWinEventNotifier::activated, this, &SingleInstance::requestsArrived);
#else
    requests_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(channel_.handle()), QSocketNotifier::Read);
    connect(requests_.get(), &QSocketNotifier::activated, this, &SingleInstance::requestsArrived);
#endif
    return true;
}

void SingleInstance::requestsArrived()
{
    // Taken off the channel at once, also during start-up, so that the notifier rests;
    // served once there is a window to show.
    pending_ += channel_.takeRequests();
    if (show_ && pending_ > 0) {
        pending_ = 0;
        show_();
    }
}

void SingleInstance::serveRequests(std::function<void()> show)
{
    show_ = std::move(show);
    if (pending_ > 0)
        QMetaObject::invokeMethod(this, &SingleInstance::requestsArrived, Qt::QueuedConnection);
}
