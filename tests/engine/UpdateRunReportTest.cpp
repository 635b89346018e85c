/*
 * Tests the text UpdateRunReport::finishedMessage builds from a run's outcomes. Each data row
 * encodes the outcomes as short strings in run order. The test turns them into applied, failed,
 * stopped and notStarted calls and compares the whole message.
 */
#include "engine/UpdateRunReport.h"

#include <QtTest>

class UpdateRunReportTest : public QObject {
    Q_OBJECT

private slots:
    void finishedMessage_data()
    {
        // "NAME" applied, "NAME: REASON" failed, "NAME!" stopped and rolled back, "NAME?" not started
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QString>("message");
        // An empty run gets the same success text as one where every update was applied.
        QTest::addRow("nothing applied, nothing failed") << QStringList{} << "Update Process Finished Succesfully";
        QTest::addRow("all applied") << QStringList{"Foo", "Bar"} << "Update Process Finished Succesfully";
        QTest::addRow("one of two failed")
            << QStringList{"Foo: disk full", "Bar"}
            << "The update process finished, but not every update was applied.\n\nNot updated (the program keeps "
               "its old version):\nFoo: disk full\n\nUpdated:\nBar";
        // Each failure gets its own line even for the same program, and an empty Updated section
        // reads "none".
        QTest::addRow("every one failed, one program twice")
            << QStringList{"Foo: disk full", "Foo: in use"}
            << "The update process finished, but not every update was applied.\n\nNot updated (the program keeps "
               "its old version):\nFoo: disk full\nFoo: in use\n\nUpdated:\nnone";
        // When stopped, the order is rolled back, failed, not started, then updated, and sections
        // with nothing in them are left out except Not started and Updated.
        QTest::addRow("stopped during the first of three")
            << QStringList{"Foo!", "Bar?", "Baz?"}
            << "The update process was stopped.\n\nStopped and rolled back (the program keeps its old version):\nFoo"
               "\n\nNot started:\nBar\nBaz\n\nUpdated:\nnone";
        QTest::addRow("stopped between programs, after a failure")
            << QStringList{"Foo", "Bar: disk full", "Baz?"}
            << "The update process was stopped.\n\nNot updated (the program keeps its old version):\nBar: disk full"
               "\n\nNot started:\nBaz\n\nUpdated:\nFoo";
        QTest::addRow("stopped during the last one")
            << QStringList{"Foo", "Bar!"}
            << "The update process was stopped.\n\nStopped and rolled back (the program keeps its old version):\nBar"
               "\n\nNot started:\nnone\n\nUpdated:\nFoo";
    }

    void finishedMessage()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(QString, message);
        UpdateRunReport report;
        for (const QString& outcome : outcomes) {
            // "Foo: disk full" splits into name "Foo" and reason "disk full" (mid skips the colon
            // and space). The '!' and '?' endings are checked first, so they win over a colon.
            const qsizetype colon = outcome.indexOf(QStringLiteral(": "));
            if (outcome.endsWith('!'))
                report.stopped(outcome.chopped(1));
            else if (outcome.endsWith('?'))
                report.notStarted(outcome.chopped(1));
            else if (colon < 0)
                report.applied(outcome);
            else
                report.failed(outcome.left(colon), outcome.mid(colon + 2));
        }
        QCOMPARE(report.finishedMessage(), message);
    }
};

QTEST_GUILESS_MAIN(UpdateRunReportTest)
#include "UpdateRunReportTest.moc"
