/*
 * Wraps the channel's handle in the platform's Qt notifier and hands it back as a plain QObject.
 * setNotifying casts back to that same type, so it needs an object made by notifyOnRequests.
 */
#include "engine/RequestNotifier.h"

#include "platform/InstanceChannel.h"

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

std::unique_ptr<QObject> notifyOnRequests(const platform::InstanceChannel& channel, std::function<void()> arrived)
{
#ifdef Q_OS_WIN
    auto notifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<Qt::HANDLE>(channel.handle()));
    // The notifier is its own context object, so the connection ends when the notifier is
    // destroyed.
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(), std::move(arrived));
#else
    auto notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(channel.handle()), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), std::move(arrived));
#endif
    return notifier;
}

void setNotifying(QObject& notifier, bool notifying)
{
#ifdef Q_OS_WIN
    static_cast<QWinEventNotifier&>(notifier).setEnabled(notifying);
#else
    static_cast<QSocketNotifier&>(notifier).setEnabled(notifying);
#endif
}
