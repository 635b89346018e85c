// The update location's text: a folder or a web address, how an address is checked and kept,
// and how published names are appended to it so that any byte of a name reaches the server.
#include "store/UpdateLocation.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Each address row gives the typed text, the text kept, and part of the refusal reason. A null
// kept means the address is refused.
class UpdateLocationTest : public QObject {
    Q_OBJECT

private slots:
    void addressesAreCheckedAndKept_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");    // null: refused
        QTest::addColumn<QString>("problem"); // part of the reason it is refused
        QTest::addRow("https, a folder") << "https://updates.example.com/tools/" << "https://updates.example.com/tools/"
                                         << "";
        // The scheme is lower-cased and a slash is appended to the path.
        QTest::addRow("the slash added, the scheme lower-cased")
            << "HTTP://10.0.0.5:8080/u" << "http://10.0.0.5:8080/u/" << "";
        QTest::addRow("the server's root") << "https://updates.example.com" << "https://updates.example.com/" << "";
        QTest::addRow("blanks around it") << "  https://u.example/x/  " << "https://u.example/x/" << "";
        QTest::addRow("a blank in the path") << "https://u.example/my tools/" << "https://u.example/my%20tools/" << "";
        QTest::addRow("no server") << "http:///updates/" << QString() << "names no server";
        QTest::addRow("a user and password") << "https://admin:pw@u.example/" << QString() << "password";
        QTest::addRow("a query") << "https://u.example/list?x=1" << QString() << "\"?\"";
        QTest::addRow("a fragment") << "https://u.example/list#top" << QString() << "\"#\"";
        QTest::addRow("another scheme") << "ftp://u.example/" << QString() << "http:// or https://";
        // 99999 is above the largest port, 65535, so the text is not accepted as an address.
        QTest::addRow("a bad port") << "http://u.example:99999/" << QString() << "is not a web address";
    }

    // A refused address must give a reason containing the expected words, and must count either as
    // no web location or as unavailable. An accepted one, once trimmed, must count as a web
    // location, keep the expected form, and be reported available even on these invented hosts.
    void addressesAreCheckedAndKept()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, problem);
        const std::optional<QString> refusal = webLocationProblem(typed);
        if (kept.isNull()) {
            QVERIFY2(refusal && refusal->contains(problem), qPrintable(refusal.value_or("accepted")));
            QVERIFY(!isWebLocation(typed) || !updateLocationAvailable(typed));
            return;
        }
        QVERIFY2(!refusal, qPrintable(refusal.value_or("")));
        QVERIFY(isWebLocation(typed.trimmed()));
        QCOMPARE(keptUpdateLocation(typed.trimmed()), kept);
        QVERIFY(updateLocationAvailable(kept));
    }

    void publishedNamesReachTheServerAsSpelt_data()
    {
        QTest::addColumn<QByteArray>("relativePath");
        QTest::addColumn<QString>("address");
        QTest::addRow("plain") << QByteArray("Tool/Tool.exe") << "https://u.example/t/Tool/Tool.exe";
        QTest::addRow("a blank") << QByteArray("My Tool/read me.txt") << "https://u.example/t/My%20Tool/read%20me.txt";
        // '#', '?' and '%' are percent-encoded so the server reads them as part of the name.
        QTest::addRow("characters a URL gives a meaning")
            << QByteArray("Tool/a#b?c%d.txt") << "https://u.example/t/Tool/a%23b%3Fc%25d.txt";
        // A single code-page byte such as 0xE1 becomes %E1, and UTF-8 bytes are encoded one by
        // one. No character set is assumed for the name.
        QTest::addRow("bytes of a code page") << QByteArray("Fut\xe1s/\xe1.exe") << "https://u.example/t/Fut%E1s/%E1.exe";
        QTest::addRow("UTF-8") << QByteArray("T\xc3\xa9l\xc3\xa9/x") << "https://u.example/t/T%C3%A9l%C3%A9/x";
    }

    void publishedNamesReachTheServerAsSpelt()
    {
        QFETCH(QByteArray, relativePath);
        QFETCH(QString, address);
        // After the spelling check, the path is decoded back and compared with "/t/" plus the
        // original bytes.
        const QUrl url = webAddressOf(QStringLiteral("https://u.example/t/"), relativePath);
        QVERIFY(url.isValid());
        QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
        // The server gets back the very bytes.
        QCOMPARE(QByteArray::fromPercentEncoding(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)),
                 "/t/" + relativePath);
    }

    // A folder is kept with a native separator appended. It is available only while it exists, and
    // an empty text is never available.
    void aFolderIsAvailableOnlyWhenItIsThere()
    {
        QTemporaryDir folder;
        QVERIFY(!isWebLocation(folder.path()));
        QCOMPARE(keptUpdateLocation(folder.path()), folder.path() + QDir::separator());
        QVERIFY(updateLocationAvailable(folder.path() + "/"));
        QVERIFY(!updateLocationAvailable(folder.path() + "/missing/"));
        QVERIFY(!updateLocationAvailable(QString()));
        // A folder whose name merely begins with "http" is a folder.
        QVERIFY(!isWebLocation(QStringLiteral("httpdocs/updates/")));
    }
};

QTEST_GUILESS_MAIN(UpdateLocationTest)
#include "UpdateLocationTest.moc"
