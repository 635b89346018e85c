/*
 * Shows notifications through the session bus's notification service, and turns a click on the one
 * last shown into the clicked signal. The constructor subscribes to the service's ActionInvoked
 * and NotificationClosed signals. show sends Notify asynchronously and keeps the id from its reply
 * in shownId_, which both slots compare against. Passing shownId_ as the replaces-id lets a new
 * notification take the place of the previous one while that one is still open.
 */
#include "ui/main/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The service counts as available if it is running or if the bus can start it on demand. Both
// lookups wait for the bus daemon's replies.
bool serviceAvailable(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    const QDBusConnectionInterface* daemon = bus.interface();
    return daemon->isServiceRegistered(Service).value() || daemon->activatableServiceNames().value().contains(Service);
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to subscribe to, and show then returns false on its
    // own check.
    if (!bus.isConnected())
        return;
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

bool DesktopNotifications::show(const QString& title, const QString& text, int milliseconds)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!serviceAvailable(bus))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("updater")}};
    // The default action is what a click on the notification invokes; its label is shown by
    // the daemons that draw actions as buttons.
    call << QStringLiteral("Updater") << shownId_ << QStringLiteral("updater") << title << text
         << QStringList{QStringLiteral("default"), QStringLiteral("Update")} << hints << milliseconds;
    // Asynchronous: a daemon that hangs must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The id arrives only here, so a click that comes before this reply finds shownId_ still at
    // its earlier value.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isValid())
            shownId_ = reply.value();
        else
            qWarning("Updater: the notification was not shown: %s", qPrintable(reply.error().message()));
        // deleteLater frees the watcher once the reply is handled; otherwise, as a child of this
        // object, it would live as long as this object does.
        finished->deleteLater();
    });
    return true;
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    // Every program's notifications are announced on the bus: only ours count.
    if (id == shownId_ && id != 0 && action == u"default")
        emit clicked();
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    // Only the current notification's closing resets the id. Once it is 0, a click is ignored.
    if (id == shownId_)
        shownId_ = 0;
}
