#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private nginx on loopback, started by a test: it serves `root` as static files over HTTP
// and over HTTPS with certificates made for the test by openssl (a test CA, a certificate
// of it for 127.0.0.1, one that has expired, one for another host, and one no CA signed).
// Some addresses answer as misbehaving servers do (see the paths below). Its access log
// tells which requests came and how each was answered.
class WebServer {
public:
    enum class Tls { Valid, Expired, WrongHost, UnknownAuthority };

    // Starts it; ok() says whether it runs, error() why not.
    explicit WebServer(const QString& root);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    int port() const { return ports_[0]; }
    // "http://127.0.0.1:PORT/", and the same root over HTTPS with the given certificate.
    QString location() const;
    QString tlsLocation(Tls certificate) const;
    // The test CA's certificate, to be trusted besides the system's store.
    QString caFile() const;

    // Under these paths the server answers every request the same way:
    //   /busy/      429 with "Retry-After: 120"
    //   /unavailable/ 503 with "Retry-After: 999999999" (31 years)
    //   /failing/   500
    //   /elsewhere/ a redirect to the same file on "localhost" (another host name)
    //   /html/      200 with a web page, whatever was asked for
    //   /whole-only/ the root again, with "Range" ignored: always the whole file
    //   /dav/       the root again, taking PUT into existing folders (WebDAV's PUT), and
    //               listing folders in JSON (nginx's autoindex_format json)
    //   /forbidden/ 403
    //   /no-reports/ the root again, with 404 for everything under reports/
    //   /conflict/  the root again, with 409 for everything under reports/ (as a WebDAV
    //               server answers a PUT into a folder that does not exist; nginx says 500)
    //   /frozen/    304 "not modified", asked or not
    // Elsewhere a PUT is answered 405.

    // The requests answered since the last call, one line each: "GET /update.conf 304"
    // (with " range" added when the request asked for a range).
    QStringList takeRequests();
    // The same once at least `atLeast` requests are logged (or half a minute has passed): on a
    // busy machine nginx may log a request well after the client has its answer.
    QStringList takeRequests(int atLeast);

private:
    QTemporaryDir prefix_;
    QProcess nginx_;
    int ports_[5] = {};
    QString error_;
    qint64 logRead_ = 0;
};
