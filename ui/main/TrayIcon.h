#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>

#include <optional>

class DesktopNotifications;
class QMenu;
class QWidget;

// The program's icon in the notification area and the window it stands for. A single
// click on the icon hides the shown window to the tray or brings the hidden one back; a
// double click counts as one click; a right click opens the popup menu. On a desktop
// without a notification area the window is minimised instead of hidden, so that it stays
// reachable, and no balloon is shown.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(QWidget& window, QMenu& popupMenu, const QIcon& icon);

    // Visible and not minimised.
    bool windowShown() const;
    void hideToTray();
    void showFromTray();

    // A notification through the desktop's notification service where it has one (a click
    // on it counts as a click on the balloon), else a balloon at the icon, without an icon
    // of its own; either closes after `milliseconds`. False when the desktop can show
    // neither.
    bool showBalloon(const QString& title, const QString& text, int milliseconds);

    // The tooltip says how many updates wait.
    void showUpdateCount(int count);

    // Whether the desktop has a notification area now. Tests may answer in place of the
    // desktop; nullopt asks the desktop again.
    static bool available();
    static void assumeAvailable(std::optional<bool> answer);

    QSystemTrayIcon& icon() { return icon_; }

signals:
    void balloonClicked();
    void balloonShown(const QString& title, const QString& text);

private:
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

    QWidget& window_;
    QSystemTrayIcon icon_;
    DesktopNotifications* notifications_;
    QElapsedTimer sinceLastToggle_;
};
