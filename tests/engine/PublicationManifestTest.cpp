/*
 * Tests the publication manifest: its exact text form, its round trip through parse, and the
 * reasons parse gives when it refuses malformed text. Each refusal row names a piece of the
 * expected ManifestError message. The builder tests fix which files of a program's folder
 * buildManifest lists, and that a program name leading out of the folder is refused.
 */
#include "engine/ManifestBuilder.h"
#include "engine/PublicationManifest.h"
#include "engine/Sha256.h"
#include "store/RecordText.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// toHex writes lowercase, the only spelling the parser accepts.
QByteArray digestHex(const QByteArray& content) { return Sha256::of(content).toHex(); }

UpdateRecord updateNamed(const QString& name)
{
    // Value-initialised, so only name and version carry text.
    UpdateRecord record{};
    storeText(record.name, name);
    storeText(record.version, QStringLiteral("2"));
    return record;
}

} // namespace

class PublicationManifestTest : public QObject {
    Q_OBJECT

private slots:
    // The text form byte by byte: programs and files in byte order, odd names escaped.
    void textForm()
    {
        PublicationManifest manifest;
        auto& tool = manifest.addProgram("Tool");
        // A file entry is its size and SHA-256; 3 is the length of "abc".
        PublicationManifest::addFile(tool, "tool.exe", {3, Sha256::of("abc")});
        PublicationManifest::addFile(tool, "a b%.txt", {0, Sha256::of("")});
        auto& cafe = manifest.addProgram("Caf\xe9");
        PublicationManifest::addFile(cafe, "read\nme", {1, Sha256::of("x")});

        // Programs and files come out in byte order, whatever order they were added in: "Caf\xe9"
        // before "Tool", and "a b%.txt" before "tool.exe". Each file line is digest, size and
        // escaped name. %, space, newline and non-ASCII bytes are written as % plus two capital
        // hex digits.
        const QByteArray expected = "program Caf%E9\n" + digestHex("x") + " 1 read%0Ame\n" +
                                    "program Tool\n" + digestHex("") + " 0 a%20b%25.txt\n" + digestHex("abc") +
                                    " 3 tool.exe\n";
        QCOMPARE(manifest.toText(), expected);
        // Parsing the text gives back an equal manifest.
        QVERIFY(PublicationManifest::parse(expected) == manifest);
        QVERIFY(PublicationManifest::parse(QByteArray()).programs().empty());
    }

    void badInput_data()
    {
        const QByteArray digest = digestHex("abc");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::addRow("a file named ..") << "program Tool\n" + digest + " 3 ..\n" << "no plain name";
        QTest::addRow("a file name with a slash")
            << "program Tool\n" + digest + " 3 sub%2Ftool.exe\n" << "no plain name";
        QTest::addRow("a file name with a backslash")
            << "program Tool\n" + digest + " 3 ..%5Ctool.exe\n" << "no plain name";
        QTest::addRow("an absolute path") << "program Tool\n" + digest + " 3 %2Fetc%2Fpasswd\n" << "no plain name";
        QTest::addRow("a drive") << "program Tool\n" + digest + " 3 C%3Atool.exe\n" << "no plain name";
        // The message names it whole, the NUL written out, and says why after it.
        QTest::addRow("a NUL in a file name") << "program Tool\n" + digest + " 3 tool%00%1B.exe\n"
                                              << "\"tool\\0\\x1b.exe\", which is no plain name";
        // A slash is refused even unescaped, as text not in the manifest's own form.
        QTest::addRow("a slash written as it is") << "program Tool\n" + digest + " 3 a/b\n" << "form of its own";
        QTest::addRow("a program named ..") << QByteArray("program ..\n") << "no plain name";
        QTest::addRow("a file listed twice")
            << "program Tool\n" + digest + " 3 tool.exe\n" + digest + " 3 tool.exe\n" << "a second time";
        QTest::addRow("a program listed twice") << QByteArray("program Tool\nprogram Tool\n") << "a second time";
        QTest::addRow("a file before any program") << digest + " 3 tool.exe\n" << "before any program";
        // 62 hex digits instead of 64.
        QTest::addRow("a digest cut short") << "program Tool\n" + digest.chopped(2) + " 3 tool.exe\n" << "no SHA-256";
        QTest::addRow("a digest in capitals")
            << "program Tool\n" + digest.toUpper() + " 3 tool.exe\n" << "no SHA-256";
        QTest::addRow("a negative size") << "program Tool\n" + digest + " -3 tool.exe\n" << "no size";
        QTest::addRow("a size with a leading zero") << "program Tool\n" + digest + " 03 tool.exe\n" << "no size";
        // The final line lacks its newline.
        QTest::addRow("the last line cut short") << "program Tool\n" + digest + " 3 tool.e" << "cut short";
        QTest::addRow("an unknown line") << QByteArray("programme Tool\n") << "neither";
        QTest::addRow("a line end of CR LF") << QByteArray("program Tool\r\n") << "form of its own";
    }

    void badInput()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        try {
            PublicationManifest::parse(text);
            // Reached only if parse returned instead of throwing.
            QFAIL("accepted");
        } catch (const ManifestError& error) {
            QVERIFY2(QString::fromStdString(error.what()).contains(reason), error.what());
        }
    }

    // The writer publishes every file directly in each named subfolder, once per name, and
    // a subfolder that is not there yet as empty.
    void builtFromTheUpdateFolder()
    {
        QTemporaryDir root;
        const QString folder = root.path() + u'/';
        QVERIFY(QDir().mkpath(folder + "Tool/nested"));
        writeFile(folder + "Tool/tool.exe", "new program");
        writeFile(folder + "Tool/.hidden", "");
        writeFile(folder + "Tool/nested/ignored.dll", "not copied");
        // Tool appears twice, and Later has no folder.
        const std::vector<UpdateRecord> updates{updateNamed("Tool"), updateNamed("Later"), updateNamed("Tool")};

        const PublicationManifest manifest = buildManifest(folder, updates);
        // Later is listed with no files. Tool is listed once, with .hidden (0 bytes) and tool.exe
        // (the 11 bytes of "new program"). Nothing comes from nested.
        QCOMPARE(manifest.toText(), "program Later\nprogram Tool\n" + digestHex("") + " 0 .hidden\n" +
                                        digestHex("new program") + " 11 tool.exe\n");
    }

    void unsafeProgramNameIsNotSigned()
    {
        QTemporaryDir root;
        // A program name leading outside the folder makes buildManifest throw.
        QVERIFY_THROWS_EXCEPTION(ManifestError, buildManifest(root.path() + u'/', {updateNamed("../Tool")}));
    }
};

QTEST_GUILESS_MAIN(PublicationManifestTest)
#include "PublicationManifestTest.moc"
