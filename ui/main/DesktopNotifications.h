#pragma once

#include <QObject>
#include <QString>

// Notifications through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), sent with a default action, so that a click on them reaches the
// program, the program's icon, and its desktop entry's name. Where there is no such service
// (or no session bus, or on Windows) nothing is sent and the caller shows a balloon instead.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // False when the desktop has no notification service.
    bool show(const QString& title, const QString& text, int milliseconds);

signals:
    // The notification last shown was clicked (its default action was invoked).
    void clicked();

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    uint shownId_ = 0; // 0: none shown, or its id not known yet
};
