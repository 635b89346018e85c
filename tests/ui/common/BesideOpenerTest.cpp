#include "ui/common/BesideOpener.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace {
// An opener dragged half off the left edge of the screen.
constexpr int offTheLeft = -9999;
}

// Where a dialog opens, measured on the offscreen platform's screen.
class BesideOpenerTest : public QObject {
    Q_OBJECT

private slots:
    void opensBesideItsOpenerAndStaysOnTheScreen_data()
    {
        QTest::addColumn<QPoint>("openerAt");
        QTest::addColumn<QSize>("windowSize");
        // Relative to the screen's available area: a negative coordinate counts from its
        // right or bottom edge, so the rows hold on any screen size.
        QTest::addColumn<QPoint>("expected");

        QTest::newRow("room enough: cascades 10 px") << QPoint(100, 100) << QSize(200, 100) << QPoint(110, 110);
        QTest::newRow("near the right edge: pulled in") << QPoint(-150, 100) << QSize(300, 200) << QPoint(-300, 110);
        QTest::newRow("near the bottom: pulled up") << QPoint(100, -50) << QSize(300, 200) << QPoint(110, -200);
        QTest::newRow("in the corner: both") << QPoint(-20, -20) << QSize(300, 200) << QPoint(-300, -200);
        QTest::newRow("larger than the screen: top left on it") << QPoint(-20, -20) << QSize(5000, 4000) << QPoint(0, 0);
        QTest::newRow("opener off the left: kept on") << QPoint(offTheLeft, 10) << QSize(200, 100) << QPoint(0, 20);
    }

    void opensBesideItsOpenerAndStaysOnTheScreen()
    {
        QFETCH(QPoint, openerAt);
        QFETCH(QSize, windowSize);
        QFETCH(QPoint, expected);
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const auto onScreen = [&room](QPoint point) {
            if (point.x() == offTheLeft)
                return QPoint(room.left() - 200, room.top() + point.y());
            return QPoint(point.x() < 0 ? room.right() + 1 + point.x() : room.left() + point.x(),
                          point.y() < 0 ? room.bottom() + 1 + point.y() : room.top() + point.y());
        };

        QWidget opener;
        opener.resize(400, 300);
        opener.move(onScreen(openerAt));
        QWidget window;
        window.resize(windowSize);
        moveBesideOpener(window, opener);

        QCOMPARE(window.pos(), onScreen(expected));
    }
};

QTEST_MAIN(BesideOpenerTest)
#include "BesideOpenerTest.moc"
