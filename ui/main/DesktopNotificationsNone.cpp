#include "ui/main/DesktopNotifications.h"

// Systems without a notification service on a session bus: the tray icon's balloon it is.
DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {}

bool DesktopNotifications::show(const QString&, const QString&, int) { return false; }

void DesktopNotifications::actionInvoked(uint, const QString&) {}

void DesktopNotifications::notificationClosed(uint, uint) {}
