// The HTTP(S) client of a web update location, against a real nginx on loopback: what a
// server, a network or a certificate can do wrong must end in a named failure, and a cut
// download must resume where it stopped.
#include "platform/web/WebClient.h"
#include "tests/support/FaultyLink.h"
#include "tests/support/WebServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using web::Document;
using web::WebError;

// Registered so that QTest can hold a WebServer::Tls value in a data column, as the certificate
// test's rows do.
Q_DECLARE_METATYPE(WebServer::Tls)

namespace {

// The QVERIFY and QCOMPARE inside return from this helper only: a failure marks the running test
// as failed, but the caller goes on past the call.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate matters when a file is written again. After "list bytes, new" the shorter "list
    // bytes" must not keep the old tail, or later rows would see a 15-byte list.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Bytes that differ at every position, so that a resumed download put together wrongly shows.
QByteArray patterned(qsizetype size)
{
    // Left uninitialized because the loop below sets every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // The i*7 term alone would repeat every 256 bytes, and the i/251 term makes bytes 256 apart
    // differ. Traced: i=0 gives 0, while i=256 gives (1792+1)&0xff = 1.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A download kept in memory.
struct Received {
    // Grows with each chunk handed to the sink, in order. It is emptied whenever the client starts
    // the file again from its first byte.
    QByteArray bytes;
    // Counts the sink's second callback, one per time the client drops what it had and restarts
    // the file.
    int restarts = 0;
    // Returned by the third callback, which the client polls. Only the stop test sets it, from a
    // timer, while a download is in progress.
    bool stop = false;

    // The three callbacks capture this, so a Received must outlive the download call it is given
    // to. Each test keeps one on its stack around that call.
    web::DownloadSink sink()
    {
        return {[this](const char* data, std::size_t length) { bytes.append(data, qsizetype(length)); },
                [this] {
                    bytes.clear();
                    ++restarts;
                },
                [this] { return stop; }};
    }
};

// Short waits for tests that expect a failure, so a stall is given up after half a second rather
// than the default. The first pause is 20 ms.
web::WebOptions quick()
{
    web::WebOptions options;
    options.stallTimeout = std::chrono::milliseconds(500);
    options.firstPause = std::chrono::milliseconds(20);
    return options;
}

// For the tests of cut connections: no stall on a loaded machine ends a connection before
// the link cuts it, so the first connection is always cut.
web::WebOptions patient()
{
    // Built on quick() so the 20 ms first pause stays, and only the stall timeout grows to 30 s.
    web::WebOptions options = quick();
    options.stallTimeout = std::chrono::seconds(30);
    return options;
}

} // namespace

// One test server serves every test from a temporary root. Tests that need a broken network put a
// FaultyLink in front of the server's port and fetch through the link's location instead.
class WebClientTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Made in initTestCase and kept for the whole run, so requests it logs pile up until
    // takeRequests drains them.
    std::unique_ptr<WebServer> server_;
    // The same bytes are written as large.bin, so a download can be compared byte for byte. At 3
    // MiB plus 17 bytes, it is larger than the 1 MiB handed to each cutting FaultyLink.
    QByteArray large_ = patterned(3 * 1024 * 1024 + 17);

    // Joined by plain concatenation, so location() must end in '/' and paths are passed without a
    // leading one. The server logs "GET /update.conf" for "update.conf".
    QUrl at(const QString& path) const { return QUrl(server_->location() + path); }

private slots:
    // Runs once before all tests. If the server did not start, the run stops here with its error
    // text instead of failing every test on a refused connection.
    void initTestCase()
    {
        server_ = std::make_unique<WebServer>(root_.path());
        QVERIFY2(server_->ok(), qPrintable(server_->error()));
        // The list body is 10 bytes, the count the "with 10 bytes" download row expects to find in
        // its error.
        writeFile(root_.filePath("update.conf"), "list bytes");
        writeFile(root_.filePath("large.bin"), large_);
        writeFile(root_.filePath("medium.bin"), patterned(64 * 1024));
    }

    void aListIsFetchedThenAskedAfterOnlyIfChanged()
    {
        web::WebClient client(quick());
        // Drains requests left by nothing earlier in this run, so that the comparison below sees
        // exactly this test's two requests.
        server_->takeRequests();
        // The third argument is a byte limit, well above these 10 bytes. The "larger than asked
        // for" row uses the same 1000 on the 3 MiB large.bin.
        const Document first = client.fetch(at("update.conf"), {}, 1000);
        QCOMPARE(first.state, Document::State::Fetched);
        QCOMPARE(first.body, QByteArray("list bytes"));
        QVERIFY(!first.validators.etag.isEmpty() && !first.validators.lastModified.isEmpty());
        // The first answer's validators go back with the request, so the server can answer 304.
        // The client turns that into Unchanged, with an empty body.
        const Document again = client.fetch(at("update.conf"), first.validators, 1000);
        QCOMPARE(again.state, Document::State::Unchanged);
        QVERIFY(again.body.isEmpty());
        QCOMPARE(server_->takeRequests(), (QStringList{"GET /update.conf 200", "GET /update.conf 304"}));

        // Published again, a second later (nginx's validators count seconds).
        QTest::qWait(1100);
        writeFile(root_.filePath("update.conf"), "list bytes, new");
        // The stale validators are sent again. Since the file was rewritten more than a second
        // later with a new size, they no longer match and a full 200 answer comes back.
        const Document changed = client.fetch(at("update.conf"), first.validators, 1000);
        QCOMPARE(changed.state, Document::State::Fetched);
        QCOMPARE(changed.body, QByteArray("list bytes, new"));
        QVERIFY(changed.validators != first.validators);
        // Restores the original body, which later tests compare against and whose 10-byte size the
        // short-download row relies on.
        writeFile(root_.filePath("update.conf"), "list bytes");
    }

    // The folder prefixes select the answers the test server gives, as the row names show: none/
    // is absent, busy/ answers 429, failing/ answers 500, and so on.
    void answersThatAreNoDocument_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind"); // -1: missing, no failure
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("retryAfter"); // seconds, -1: none
        // Kind -1 means the fetch must return a Missing document rather than throw.
        QTest::addRow("not there") << "none/update.conf" << -1 << "" << -1;
        QTest::addRow("busy, with Retry-After") << "busy/update.conf" << int(WebError::Kind::Status) << "429" << 120;
        // The wait the server asks for is capped at a day: 86400 s = 24 × 3600.
        QTest::addRow("unavailable for 31 years, read as a day")
            << "unavailable/update.conf" << int(WebError::Kind::Status) << "503" << 86400;
        QTest::addRow("a server error") << "failing/update.conf" << int(WebError::Kind::Status) << "500" << -1;
        QTest::addRow("sent on to another host")
            << "elsewhere/update.conf" << int(WebError::Kind::Redirect) << "another server" << -1;
        // Fetched with the 1000-byte limit that every row uses, against a file of over 3 MiB.
        QTest::addRow("larger than asked for") << "large.bin" << int(WebError::Kind::TooLarge) << "larger than" << -1;
    }

    void answersThatAreNoDocument()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, retryAfter);
        web::WebClient client(quick());
        // A row takes exactly one branch. A returned document passes only when kind is -1, and a
        // throw must match the kind, the status text and the path.
        try {
            const Document document = client.fetch(at(path), {}, 1000);
            QCOMPARE(kind, -1);
            QCOMPARE(document.state, Document::State::Missing);
        } catch (const WebError& error) {
            QCOMPARE(int(error.kind()), kind);
            const QString what = QString::fromUtf8(error.what());
            QVERIFY2(what.contains(message) && what.contains(path), qPrintable(what));
            // A missing Retry-After is mapped to -1, so rows without one compare equal.
            QCOMPARE(error.retryAfter() ? int(error.retryAfter()->count()) : -1, retryAfter);
        }
    }

    void certificatesAreCheckedWithoutExceptions_data()
    {
        QTest::addColumn<WebServer::Tls>("certificate");
        QTest::addColumn<bool>("trustTestAuthority");
        // The reason is matched as a substring of the error text, case ignored. An empty reason
        // means the fetch must succeed.
        QTest::addColumn<QString>("reason"); // empty: fetched
        QTest::addRow("valid, its authority trusted") << WebServer::Tls::Valid << true << "";
        // The certificate is sound, but without caFile the client is not given the test authority,
        // so its check of the issuer fails.
        QTest::addRow("valid, its authority not trusted") << WebServer::Tls::Valid << false << "issuer";
        QTest::addRow("expired") << WebServer::Tls::Expired << true << "expired";
        QTest::addRow("for another host") << WebServer::Tls::WrongHost << true << "host name";
        QTest::addRow("signed by no authority") << WebServer::Tls::UnknownAuthority << true << "self-signed";
    }

    void certificatesAreCheckedWithoutExceptions()
    {
        QFETCH(WebServer::Tls, certificate);
        QFETCH(bool, trustTestAuthority);
        QFETCH(QString, reason);
        web::WebOptions options = quick();
        // Only rows that trust the test authority hand its file to the client.
        if (trustTestAuthority)
            options.caFile = server_->caFile();
        web::WebClient client(options);
        const QUrl address(server_->tlsLocation(certificate) + "update.conf");
        try {
            const Document document = client.fetch(address, {}, 1000);
            // Reaching this line with a reason set means a certificate that should have failed was
            // accepted.
            QVERIFY2(reason.isEmpty(), "a certificate that should have been refused was accepted");
            QCOMPARE(document.body, QByteArray("list bytes"));
        } catch (const WebError& error) {
            const QString what = QString::fromUtf8(error.what());
            QVERIFY2(!reason.isEmpty(), qPrintable(what));
            QCOMPARE(error.kind(), WebError::Kind::Tls);
            // The refused address must be in the message, in the form toDisplayString gives it.
            QVERIFY2(what.contains(reason, Qt::CaseInsensitive) && what.contains(address.toDisplayString()),
                     qPrintable(what));
        }
    }

    void aCertificateFileThatHoldsNoneIsRefused()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath("update-ca.pem"), "not a certificate");
        web::WebOptions options;
        options.caFile = folder.filePath("update-ca.pem");
        // The braces make this an expression building a temporary client. With parentheses the
        // statement would parse as declaring a variable named options.
        QVERIFY_THROWS_EXCEPTION(WebError, web::WebClient{options});
    }

    void aServerThatIsNotThereFailsAsNetwork()
    {
        web::WebClient client(quick());
        QTcpServer closed;
        // Binding then closing gives a loopback port that nothing answers on, so the connection is
        // refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl address(QStringLiteral("http://127.0.0.1:%1/update.conf").arg(closed.serverPort()));
        closed.close();
        // For the refused port only the exception type is checked. Kind and message are checked on
        // the unresolvable host below.
        QVERIFY_THROWS_EXCEPTION(WebError, client.fetch(address, {}, 1000));
        try {
            // A name under .invalid never resolves, so this fails in the name lookup.
            client.fetch(QUrl("http://no-such-host.invalid/update.conf"), {}, 1000);
            QFAIL("an unknown host was reached");
        } catch (const WebError& error) {
            QCOMPARE(error.kind(), WebError::Kind::Network);
            QVERIFY(QString::fromUtf8(error.what()).contains("no-such-host.invalid"));
        }
    }

    void aDownloadCutShortResumesWhereItStopped_data()
    {
        QTest::addColumn<int>("cuts");
        QTest::addRow("cut once in the middle") << 1;
        QTest::addRow("cut three times, with progress each time") << 3;
    }

    void aDownloadCutShortResumesWhereItStopped()
    {
        QFETCH(int, cuts);
        // Cuts the connection after 1 MiB, once for each of the given number of connections.
        FaultyLink link(server_->port(), FaultyLink::Fault::Cut, 1024 * 1024, cuts);
        // Patient options, so that only the link cuts a connection and the cut count stays under
        // the test's control.
        web::WebClient client(patient());
        server_->takeRequests();
        Received received;
        QVERIFY(client.download(QUrl(link.location() + "large.bin"), large_.size(), received.sink()));
        // Qt may open a connection of its own after a cut, and the link counts connections:
        // on a loaded machine a later cut can fall on one the download never used.
        QVERIFY(link.faultsMade() >= 1);
        // Zero restarts shows that every new connection continued the file instead of starting it
        // over.
        QCOMPARE(received.restarts, 0);
        QVERIFY(received.bytes == large_);
        const QStringList requests = server_->takeRequests();
        // At least the first request and one resumed request. More show up when the link cuts
        // again.
        QVERIFY2(requests.size() >= 2, qPrintable(requests.join('\n')));
        QCOMPARE(requests.first(), QStringLiteral("GET /large.bin 200"));
        // The final request asked for a range and got 206, a partial answer, so the file ended as
        // a continuation.
        QCOMPARE(requests.last(), QStringLiteral("GET /large.bin 206 range"));
    }

    // A server that ignores "Range" sends the whole file again: what came before is dropped,
    // and the file arrives whole, once.
    void aServerWithoutRangesSendsTheFileAgain()
    {
        FaultyLink link(server_->port(), FaultyLink::Fault::Cut, 1024 * 1024, 1);
        web::WebClient client(patient());
        server_->takeRequests();
        Received received;
        // The whole-only/ prefix reaches a location whose server answers a range request with the
        // whole file.
        QVERIFY(client.download(QUrl(link.location() + "whole-only/large.bin"), large_.size(), received.sink()));
        // At least one, since the link may cut again as in the previous test.
        QVERIFY(received.restarts >= 1);
        QVERIFY(received.bytes == large_);
        const QStringList requests = server_->takeRequests();
        QCOMPARE(requests.first(), QStringLiteral("GET /whole-only/large.bin 200"));
        // The last request carried a range, yet the answer was 200 with the whole file, which
        // forced the restart counted above.
        QCOMPARE(requests.last(), QStringLiteral("GET /whole-only/large.bin 200 range"));
    }

    void aDownloadThatCannotBeHadWholeFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // large.bin has over 3 MiB, against 1000 bytes declared.
        QTest::addRow("more bytes than published") << "large.bin" << qint64(1000) << int(WebError::Kind::Content)
                                                   << "more than the 1000 bytes";
        // update.conf holds 10 bytes, against 20 declared.
        QTest::addRow("fewer bytes than published")
            << "update.conf" << qint64(20) << int(WebError::Kind::Content) << "with 10 bytes";
        QTest::addRow("not there") << "none.bin" << qint64(10) << int(WebError::Kind::Status) << "404";
        QTest::addRow("a server that stays in error")
            << "failing/a.bin" << qint64(10) << int(WebError::Kind::Status) << "500";
    }

    void aDownloadThatCannotBeHadWholeFails()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(int, kind);
        QFETCH(QString, message);
        web::WebClient client(quick());
        Received received;
        try {
            client.download(at(path), size, received.sink());
            QFAIL("the download was taken as whole");
        } catch (const WebError& error) {
            QCOMPARE(int(error.kind()), kind);
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
        // Even on failure, the sink must never have been handed more than the declared size. In
        // the first row that means at most 1000 of large.bin's bytes.
        QVERIFY(received.bytes.size() <= size);
    }

    void aStalledDownloadIsCutAndTriedAgain()
    {
        web::WebOptions options = quick();
        // 300 ms with no data counts as a stall.
        options.stallTimeout = std::chrono::milliseconds(300);
        {
            // Stalls once: resumed on the next connection.
            FaultyLink link(server_->port(), FaultyLink::Fault::Stall, 512 * 1024, 1);
            // This link stalls its first connection after 512 KiB, and the client must resume the
            // rest on a new connection.
            web::WebClient client(options);
            Received received;
            QVERIFY(client.download(QUrl(link.location() + "large.bin"), large_.size(), received.sink()));
            QVERIFY(received.bytes == large_);
        }
        {
            // Stalls every time, before any byte of the file: fails, named.
            options.attempts = 2;
            // Stalls before the first byte on up to 100 connections, more than the two attempts
            // allowed, so no attempt ever gets data.
            FaultyLink link(server_->port(), FaultyLink::Fault::Stall, 0, 100);
            web::WebClient client(options);
            Received received;
            try {
                client.download(QUrl(link.location() + "large.bin"), large_.size(), received.sink());
                QFAIL("a server that sends nothing was waited for to the end");
            } catch (const WebError& error) {
                // Named as a stall, not as a network failure.
                QCOMPARE(error.kind(), WebError::Kind::Stalled);
            }
        }
    }

    // A server, or anyone on the path of an http:// location, that trickles: the transfer is
    // cut once the minimum rate is missed over a window, or once the time its size allows is
    // over; a try that only trickled counts as failed, however many bytes it brought.
    void aTricklingTransferEnds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");       // -1: fetched as a list
        QTest::addColumn<qint64>("afterBytes"); // of each answer, before it trickles
        QTest::addColumn<int>("trickleMs");     // a byte every so many milliseconds
        QTest::addColumn<int>("minimumRate");   // bytes a second
        QTest::addColumn<int>("deadlineMs");    // a download's, besides what its size allows
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tries");
        // A byte a second against a 1024 B/s minimum fails once the 1.5 s window has passed. One
        // trickled connection is expected for the list, though two attempts are allowed.
        QTest::addRow("the list, a byte a second")
            << "update.conf" << qint64(-1) << qint64(0) << 1000 << 1024 << 60000 << "too slowly" << 1;
        // Each of the two attempts brings 64 KiB quickly and then trickles, so the link trickles
        // twice and the download still fails.
        QTest::addRow("a file, a byte a second once 64 KiB came, each try")
            << "large.bin" << qint64(large_.size()) << qint64(64 * 1024) << 1000 << 1024 << 60000 << "too slowly"
            << 2;
        // A byte every 5 ms is 200 B/s, above the 100 B/s minimum, so the rate check never fires.
        // The deadline is 1000 ms plus 64 KiB at 1 MiB/s (62.5 ms), while 64 KiB at 200 B/s takes
        // about 328 s.
        QTest::addRow("a file fast enough for the rate, too slow for its size")
            << "medium.bin" << qint64(64 * 1024) << qint64(0) << 5 << 100 << 1000 << "was not had within" << 1;
    }

    void aTricklingTransferEnds()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(qint64, afterBytes);
        QFETCH(int, trickleMs);
        QFETCH(int, minimumRate);
        QFETCH(int, deadlineMs);
        QFETCH(QString, message);
        QFETCH(int, tries);
        FaultyLink link(server_->port(), FaultyLink::Fault::Trickle, afterBytes, 100,
                        std::chrono::milliseconds(trickleMs));
        web::WebOptions options = quick();
        options.stallTimeout = std::chrono::seconds(10); // every byte comes well within it
        options.minimumRate = minimumRate;
        // The rate is judged over 1.5 s windows.
        options.rateWindow = std::chrono::milliseconds(1500);
        options.downloadDeadline = std::chrono::milliseconds(deadlineMs);
        // Together with downloadDeadline, this gives a file its time limit from its size, at 1
        // MiB/s.
        options.downloadDeadlineRate = 1024 * 1024;
        options.attempts = 2;
        web::WebClient client(options);
        const QUrl address(link.location() + path);
        Received received;
        try {
            if (size < 0)
                client.fetch(address, {}, 1000);
            else
                client.download(address, size, received.sink());
            QFAIL("a trickle was waited for to the end");
        } catch (const WebError& error) {
            QCOMPARE(error.kind(), WebError::Kind::TooSlow);
            QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
        }
        // The link counts its trickled connections, so this checks how many tries were made before
        // the client gave up.
        QCOMPARE(link.faultsMade(), tries);
        // The qMax covers the list row: its size is -1 and nothing goes to the sink, so 0 < 1
        // holds.
        QVERIFY(received.bytes.size() < qMax(size, qint64(1)));
    }

    void aStopEndsADownloadAtOnce()
    {
        // Stalls after 256 KiB, with a 30 s stall timeout, so only the stop can end the download
        // quickly.
        FaultyLink link(server_->port(), FaultyLink::Fault::Stall, 256 * 1024, 1);
        web::WebOptions options = quick();
        options.stallTimeout = std::chrono::seconds(30);
        web::WebClient client(options);
        Received received;
        // The single-shot can only fire if the download keeps Qt's event loop running while it
        // waits for data.
        QTimer::singleShot(200, [&] { received.stop = true; });
        QElapsedTimer timer;
        timer.start();
        // A stop makes download return false instead of throwing.
        QVERIFY(!client.download(QUrl(link.location() + "large.bin"), large_.size(), received.sink()));
        // Far below the 30 s stall timeout, so the stop, not the stall, ended it.
        QVERIFY(timer.elapsed() < 10000);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(WebClientTest)
#include "WebClientTest.moc"
