/*
 * Checks toInteger against a table of texts, where each row says whether the text converts and to
 * what value. A text that does not convert must throw ConversionError with a message quoting that
 * text. The rows fix the decimal and hex forms, the handling of signs and blanks, and the 32-bit
 * range.
 */
#include "engine/IntegerConversion.h"

#include <QtTest>

class IntegerConversionTest : public QObject {
    Q_OBJECT

private slots:
    void converts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::addRow("plain") << "5" << true << 5;
        QTest::addRow("leading blank") << " 5" << true << 5;
        QTest::addRow("plus sign") << "+5" << true << 5;
        QTest::addRow("minus sign") << "-4" << true << -4;
        QTest::addRow("leading zero is decimal") << "010" << true << 10;
        QTest::addRow("dollar hex") << "$1F" << true << 31;
        QTest::addRow("0x hex") << "0x1f" << true << 31;
        QTest::addRow("x hex") << "X10" << true << 16;
        QTest::addRow("negative hex") << "-$10" << true << -16;
        // Hex takes the raw 32-bit pattern, so a value with all bits set comes back as -1 rather
        // than out of range.
        QTest::addRow("hex uses all 32 bits") << "$FFFFFFFF" << true << -1;
        QTest::addRow("largest") << "2147483647" << true << 2147483647;
        // Written through long long because 2147483648 alone does not fit an int.
        QTest::addRow("smallest") << "-2147483648" << true << int(-2147483648LL);
        QTest::addRow("letter after number") << "5x" << false << 0;
        QTest::addRow("trailing blank") << "5 " << false << 0;
        QTest::addRow("empty") << "" << false << 0;
        QTest::addRow("blank only") << " " << false << 0;
        QTest::addRow("sign only") << "-" << false << 0;
        QTest::addRow("prefix only") << "$" << false << 0;
        QTest::addRow("above range") << "2147483648" << false << 0;
        QTest::addRow("below range") << "-2147483649" << false << 0;
        QTest::addRow("hex above 32 bits") << "$100000000" << false << 0;
        QTest::addRow("tab is not a blank") << "\t5" << false << 0;
        QTest::addRow("decimal point") << "1.0" << false << 0;
    }
    void converts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        // A returned value must equal the row's value, and the row must be valid. A throw must
        // come from an invalid row. An invalid row whose conversion returns 0 still fails at
        // QVERIFY(valid).
        try {
            QCOMPARE(toInteger(text), value);
            QVERIFY(valid);
        } catch (const ConversionError& error) {
            QVERIFY2(!valid, error.what());
            // The message wraps the text, even an empty or blank one, in two single quotes on each
            // side.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("''%1'' is not a valid integer value").arg(text));
        }
    }
};

QTEST_GUILESS_MAIN(IntegerConversionTest)
#include "IntegerConversionTest.moc"
