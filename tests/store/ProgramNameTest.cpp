#include "store/ProgramName.h"

#include <QtTest>

class ProgramNameTest : public QObject {
    Q_OBJECT

private slots:
    void nameFollowsTheExecutable_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("onLinux");
        QTest::addColumn<QString>("onWindows");

        QTest::addRow("tool.exe") << "tool.exe" << "tool" << "tool";
        QTest::addRow("a.exe") << "a.exe" << "a" << "a";
        QTest::addRow("a.EXE, any letter case") << "a.EXE" << "a" << "a";
        QTest::addRow("Tool.Exe") << "Tool.Exe" << "Tool" << "Tool";
        QTest::addRow("mytool, no extension") << "mytool" << "mytool" << "my";
        QTest::addRow("x, one letter") << "x" << "x" << "";
        QTest::addRow(".exe alone: nothing before it") << ".exe" << ".exe" << "";
        QTest::addRow("four letters") << "tool" << "tool" << "";
        QTest::addRow("another extension") << "tool.com" << "tool.com" << "tool";
        QTest::addRow(".exe inside the name") << "tool.exe.bak" << "tool.exe.bak" << "tool.exe";
        QTest::addRow("twice .exe") << "tool.exe.exe" << "tool.exe" << "tool.exe";
        QTest::addRow("blanks are kept") << " my tool .exe" << " my tool " << " my tool ";
        QTest::addRow("blank before the extension") << "tool .exe" << "tool " << "tool ";
        QTest::addRow("no dot: texe") << "texe" << "texe" << "";
        QTest::addRow("accents") << "M\u00fcller.exe" << "M\u00fcller" << "M\u00fcller";
        QTest::addRow("empty") << "" << "" << "";
    }

    void nameFollowsTheExecutable()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, onLinux);
        QFETCH(QString, onWindows);
        QCOMPARE(programNameOf(fileName, NameRules::Linux), onLinux);
        QCOMPARE(programNameOf(fileName, NameRules::Windows), onWindows);
    }

    void guardLooksForBothNamesOnLinux()
    {
        QCOMPARE(executableNamesOf("mytool", NameRules::Linux), (QStringList{"mytool.exe", "mytool"}));
        QCOMPARE(executableNamesOf("Tool", NameRules::Windows), QStringList{"Tool.exe"});
    }
};

QTEST_GUILESS_MAIN(ProgramNameTest)
#include "ProgramNameTest.moc"
