// The "Update Available" notification through a notification service on a private session
// bus: what is sent, and what a click on it does.
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PeriodicTimer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

namespace {

// The well-known name and object path of the freedesktop notification interface: the fake service
// registers under both, and the click signal below is sent with the same path and name.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// Records the notifications it is asked to show, as a notification daemon would take them.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The arguments of one Notify call as they arrived, kept so each field can be compared on its
    // own.
    struct Call {
        QString appName, icon, summary, body;
        uint replacesId;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;
    // Returned by every Notify; the click test sends it back in ActionInvoked, or one more than it
    // to stand for a notification of another program.
    static constexpr uint Id = 42;

public slots:
    // Callable over the bus because the object is registered with ExportAllSlots; the parameters
    // follow the order of the freedesktop Notify method.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        calls.append({appName, icon, summary, body, replacesId, actions, hints, timeout});
        return Id;
    }
};

class DesktopNotificationsTest : public QObject, MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // "--print-address=1" makes the daemon write its bus address as the first line on its
        // standard output, which is read below.
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY2(daemon_.waitForStarted(), "dbus-daemon is not installed");
        QVERIFY(daemon_.waitForReadyRead(10000));
        const QByteArray address = daemon_.readLine().trimmed();
        // This overrides the unreachable address TestEnvironment set when the fixture was built,
        // so the window made later talks to this private daemon.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A second, named connection, so the fake service is a separate peer on the bus from the
        // program's default session connection.
        fakeBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromUtf8(address), "fake"));
        QVERIFY(fakeBus_->isConnected());
        QVERIFY(fakeBus_->registerObject(Path, &service_, QDBusConnection::ExportAllSlots));
        QVERIFY(fakeBus_->registerService(Service));
    }

    void cleanupTestCase()
    {
        // The connection object goes first, then the named connection is closed, and the daemon is
        // stopped last so nothing is left talking to a dead bus.
        fakeBus_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        daemon_.kill();
        daemon_.waitForFinished();
    }

    void aClickOnTheNotificationActsAsOnTheBalloon_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("shown");
        // Only the id this service returned, paired with the "default" action, counts as a click
        // on this notification.
        QTest::addRow("its default action") << FakeNotificationService::Id << "default" << true;
        QTest::addRow("another program's notification") << FakeNotificationService::Id + 1 << "default" << false;
        QTest::addRow("another action") << FakeNotificationService::Id << "dismiss" << false;
    }
    void aClickOnTheNotificationActsAsOnTheBalloon()
    {
        QFETCH(uint, id);
        QFETCH(QString, action);
        QFETCH(bool, shown);
        // service_ lives across all rows, so earlier rows' calls are cleared to keep the count at
        // one.
        service_.calls.clear();
        MainWindow& form = startWith(updateRecord(1, "Tool", "2"));
        // A quiet start shows it once the window has gone to the tray; the fixture keeps the
        // window where it is.
        form.notifyUpdatesFound();

        // The call crosses the bus asynchronously, so the event loop is run until it arrives.
        QTRY_COMPARE(service_.calls.size(), 1);
        const FakeNotificationService::Call& call = service_.calls.constFirst();
        QCOMPARE(call.summary, QStringLiteral("Update Available"));
        QCOMPARE(call.body, QStringLiteral("There is 1 update available. Click here to update!"));
        QCOMPARE(call.appName, QStringLiteral("Updater"));
        QCOMPARE(call.icon, QStringLiteral("updater"));
        // Actions come as key and label pairs, so "default" needs at least two entries, with its
        // key first.
        QVERIFY(call.actions.size() >= 2 && call.actions[0] == u"default");
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("updater"));
        QCOMPARE(call.timeout, 5000);

        form.hideToTray();
        // Turned on so the row can see whether the click stops the periodic check along with
        // showing the window.
        form.checkTimer->setEnabled(true);
        QVERIFY(!form.isVisible());
        QDBusMessage click = QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
        click << id << action;
        QVERIFY(fakeBus_->send(click));
        if (shown) {
            QTRY_VERIFY(form.isVisible());
            QVERIFY(!form.checkTimer->enabled());
        } else {
            // A row that expects nothing cannot wait for a change, so it gives the signal 300 ms
            // to arrive and then checks that nothing moved.
            QTest::qWait(300);
            QVERIFY(!form.isVisible());
            QVERIFY(form.checkTimer->enabled());
        }
        // Each row starts its own window, so each ends it too.
        stop();
    }

private:
    QProcess daemon_;
    FakeNotificationService service_;
    std::unique_ptr<QDBusConnection> fakeBus_;
};

QTEST_MAIN(DesktopNotificationsTest)
#include "DesktopNotificationsTest.moc"
