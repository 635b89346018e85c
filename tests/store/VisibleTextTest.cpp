#include "store/VisibleText.h"

#include <QtTest>

class VisibleTextTest : public QObject {
    Q_OBJECT

private slots:
    void controlCharactersAreWrittenOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addRow("plain, accents and a backslash stay") << QString::fromUtf8("C:\\Tools\\Änderung.txt")
                                                             << QString::fromUtf8("C:\\Tools\\Änderung.txt");
        QTest::addRow("tab, line feed, carriage return") << QString("a\tb\nc\rd") << QString(R"(a\tb\nc\rd)");
        // The length 9 is given so that the NUL stays in the string and the text after it is
        // checked too.
        QTest::addRow("a NUL does not cut the rest") << QString::fromUtf16(u"Tool\0.exe", 9) << QString(R"(Tool\0.exe)");
        QTest::addRow("an escape sequence that hides what follows") << QString("x\x1b[8my") << QString(R"(x\x1b[8my)");
        // DEL (0x7f) and the C1 control 0x9b are written as \x7f and \x9b.
        QTest::addRow("DEL and a C1 control") << QString("a") + QChar(0x7f) + "b" + QChar(0x9b) + "c" << QString(R"(a\x7fb\x9bc)");
        QTest::addRow("a right-to-left override") << QString::fromUtf16(u"evil\u202Eexe.txt")
                                                  << QString(R"(evil\u{202e}exe.txt)");
        QTest::addRow("a line separator") << QString::fromUtf16(u"a\u2028b") << QString(R"(a\u{2028}b)");
    }

    void controlCharactersAreWrittenOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(visibleText(text), shown);
    }
};

QTEST_GUILESS_MAIN(VisibleTextTest)
#include "VisibleTextTest.moc"
