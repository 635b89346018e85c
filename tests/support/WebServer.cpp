/*
 * Runs a private nginx for tests. The constructor writes an openssl configuration and makes a CA
 * and four server certificates in a temporary folder. It picks five loopback ports and writes an
 * nginx configuration with one plain HTTP server and one HTTPS server per certificate. It then
 * starts /usr/sbin/nginx and waits until every port accepts connections. A failure at any step
 * stops construction and leaves its text in error_. Index 0 of ports_ is HTTP and indexes 1 to 4
 * follow the Tls enum, which location and tlsLocation rely on. takeRequests reads the access log
 * onward from logRead_, and the destructor stops the process.
 */
#include "tests/support/WebServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

// The openssl configuration of the test's certificates: a CA, and the extensions of each
// server certificate. "openssl ca" is used for the expired one, the only way OpenSSL 3.0
// sets dates in the past.
const char* const OpensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = Updater Test CA
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[loopback]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
[other_host]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = serial
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
)";

// Runs openssl in `folder`; the error output when it fails.
QString openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A run that outlasts 30 s, crashes or exits non-zero counts as a failure. Output and errors
    // are merged, so the returned text holds everything openssl printed, after the arguments.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(process.readAll()));
    return {};
}

QStringList newKey(const QString& keyFile)
{
    // Each key is a new P-256 EC key written unencrypted because of -nodes, so nginx reads
    // server.key without a passphrase.
    return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", keyFile};
}

// Makes the test CA and the four server certificates in `folder`; the first failure.
QString makeCertificates(const QString& folder)
{
    QFile config(folder + "/openssl.cnf");
    if (!config.open(QIODevice::WriteOnly) || config.write(OpensslConfig) < 0)
        return QStringLiteral("cannot write %1").arg(config.fileName());
    config.close();
    // "openssl ca" needs the database file and the serial file named in the [test_ca] section.
    // Both must exist before its step runs.
    QFile(folder + "/index.txt").open(QIODevice::WriteOnly);
    QFile serial(folder + "/serial");
    serial.open(QIODevice::WriteOnly);
    serial.write("1000\n");
    serial.close();
    // Order matters. The CA must exist before anything is signed, and server.csr before the
    // certificates made from it. All four server certificates carry the key in server.key, which
    // is why every nginx server below uses that one key file.
    const QStringList steps[] = {
        QStringList{"req", "-x509", "-config", "openssl.cnf", "-extensions", "ca_ext", "-days", "30", "-out", "ca.pem"} +
            newKey("ca.key"),
        QStringList{"req", "-new", "-config", "openssl.cnf", "-subj", "/CN=127.0.0.1", "-out", "server.csr"} +
            newKey("server.key"),
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-days", "30", "-extfile",
         "openssl.cnf", "-extensions", "loopback", "-out", "valid.pem"},
        {"ca", "-batch", "-config", "openssl.cnf", "-in", "server.csr", "-startdate", "20200101000000Z", "-enddate",
         "20200201000000Z", "-extfile", "openssl.cnf", "-extensions", "loopback", "-notext", "-out", "expired.pem"},
        // Named for the other host in its subject too: nothing in it names 127.0.0.1.
        QStringList{"req", "-new", "-config", "openssl.cnf", "-subj", "/CN=other.example", "-key", "server.key",
                    "-out", "other-host.csr"},
        {"x509", "-req", "-in", "other-host.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-days", "30", "-extfile",
         "openssl.cnf", "-extensions", "other_host", "-out", "other-host.pem"},
        {"x509", "-req", "-in", "server.csr", "-signkey", "server.key", "-days", "30", "-extfile", "openssl.cnf",
         "-extensions", "loopback", "-out", "self-signed.pem"},
    };
    // Stops at the first failing step and returns its text, since later steps read that step's
    // output.
    for (const QStringList& step : steps)
        if (const QString failure = openssl(folder, step); !failure.isEmpty())
            return failure;
    return {};
}

// A port nothing listens on now; nginx takes it a moment later.
int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose an unused port. The probe closes on return, leaving the port
    // for nginx to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // Waits at most 200 ms per attempt. The constructor retries until its own deadline.
    return socket.waitForConnected(200);
}

const char* const CertificateFiles[] = {"valid.pem", "expired.pem", "other-host.pem", "self-signed.pem"};

} // namespace

WebServer::WebServer(const QString& root)
{
    // Everything openssl and nginx write lives in this temporary folder, including the access log
    // that takeRequests reads.
    const QString folder = prefix_.path();
    if (const QString failure = makeCertificates(folder); !failure.isEmpty()) {
        error_ = failure;
        return;
    }
    // The client_body and other temp paths configured below lie under this folder.
    QDir().mkpath(folder + "/temp");
    // Five ports: index 0 for plain HTTP, 1 to 4 for the certificates in CertificateFiles order.
    for (int& port : ports_)
        port = freePort();
    // .arg fills every %1 and %2, so the /elsewhere/ redirect points at this same port under the
    // name localhost. Each alias "%2/" serves the root again under its own prefix.
    QString servers = QStringLiteral(R"(
    server {
        listen 127.0.0.1:%1;
        root "%2";
        location ^~ /busy/ { add_header Retry-After 120 always; return 429; }
        location ^~ /unavailable/ { add_header Retry-After 999999999 always; return 503; }
        location ^~ /failing/ { return 500; }
        location ^~ /elsewhere/ { rewrite ^/elsewhere/(.*)$ http://localhost:%1/$1 redirect; }
        location ^~ /html/ { default_type text/html; return 200 "<html><body>Please sign in</body></html>\n"; }
        location ^~ /whole-only/ { alias "%2/"; max_ranges 0; }
        location ^~ /dav/ { alias "%2/"; dav_methods PUT; dav_access user:rw group:r all:r; autoindex on; autoindex_format json; }
        location ^~ /forbidden/ { return 403; }
        location ^~ /no-reports/ { alias "%2/"; location ^~ /no-reports/reports/ { return 404; } }
        location ^~ /conflict/ { alias "%2/"; location ^~ /conflict/reports/ { return 409; } }
        location ^~ /frozen/ { return 304; }
    }
)")
                          .arg(ports_[0])
                          .arg(root);
    // Pairs ports_[which + 1] with CertificateFiles[which]. For example, Tls::Expired is 1, so
    // nginx serves expired.pem on ports_[2], the port tlsLocation computes for it.
    for (int which = 0; which < 4; ++which)
        servers += QStringLiteral(R"(
    server {
        listen 127.0.0.1:%1 ssl;
        ssl_certificate "%2/%3";
        ssl_certificate_key "%2/server.key";
        root "%4";
    }
)")
                       .arg(ports_[which + 1])
                       .arg(folder, QString::fromLatin1(CertificateFiles[which]), root);
    // Root's nginx would hand the work to "nobody", who may not read a test's private folders.
    const QString user = geteuid() == 0 ? QStringLiteral("user root;") : QString();
    // "daemon off" keeps nginx in the foreground as the child QProcess owns. The log_format writes
    // method, URI, status and the Range header (or "-") separated by spaces, which takeRequests
    // splits. The empty types block makes every file go out as application/octet-stream.
    const QString config = QStringLiteral(R"(%1
daemon off;
worker_processes 1;
pid "%2/nginx.pid";
error_log "%2/error.log";
events { worker_connections 4096; }
http {
    types { }
    default_type application/octet-stream;
    sendfile on;
    log_format lines '$request_method $uri $status $http_range';
    access_log "%2/access.log" lines;
    client_body_temp_path "%2/temp/body";
    proxy_temp_path "%2/temp/proxy";
    fastcgi_temp_path "%2/temp/fastcgi";
    uwsgi_temp_path "%2/temp/uwsgi";
    scgi_temp_path "%2/temp/scgi";
%3
}
)")
                               .arg(user, folder, servers);
    QFile file(folder + "/nginx.conf");
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write %1").arg(file.fileName());
        return;
    }
    file.close();
    // Forwarded channels let nginx's own output reach the test's console instead of an unread
    // pipe.
    nginx_.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx_.start(QStringLiteral("/usr/sbin/nginx"),
                 {"-p", folder, "-c", folder + "/nginx.conf", "-e", folder + "/error.log"});
    if (!nginx_.waitForStarted(5000)) {
        error_ = QStringLiteral("nginx does not start: %1 (is the package nginx-light installed?)")
                     .arg(nginx_.errorString());
        return;
    }
    // One 10 s deadline covers all five ports together. A process that has exited ends the wait at
    // once, and error.log supplies the reason.
    const QDeadlineTimer deadline(10000);
    for (int port : ports_) {
        while (!accepts(port)) {
            if (deadline.hasExpired() || nginx_.state() != QProcess::Running) {
                QFile log(folder + "/error.log");
                log.open(QIODevice::ReadOnly);
                error_ = QStringLiteral("nginx does not listen on port %1: %2").arg(port).arg(QString::fromUtf8(log.readAll()));
                return;
            }
            QThread::msleep(20);
        }
    }
}

WebServer::~WebServer()
{
    // Nothing to stop when construction failed before nginx started, or when it has already
    // exited.
    if (nginx_.state() == QProcess::NotRunning)
        return;
    // terminate asks nginx to quit. kill follows only if it is still running after 5 s.
    nginx_.terminate();
    if (!nginx_.waitForFinished(5000)) {
        nginx_.kill();
        nginx_.waitForFinished(5000);
    }
}

QString WebServer::location() const { return QStringLiteral("http://127.0.0.1:%1/").arg(ports_[0]); }

QString WebServer::tlsLocation(Tls certificate) const
{
    // Tls values 0 to 3 map to ports_[1] to ports_[4].
    return QStringLiteral("https://127.0.0.1:%1/").arg(ports_[1 + int(certificate)]);
}

QString WebServer::caFile() const { return prefix_.path() + "/ca.pem"; }

QStringList WebServer::takeRequests(int atLeast)
{
    // Each takeRequests call sleeps 50 ms, so this polls for up to 30 s. It then returns what it
    // has, which may be fewer than atLeast lines.
    QDeadlineTimer patience(30000);
    QStringList lines = takeRequests();
    while (lines.size() < atLeast && !patience.hasExpired())
        lines += takeRequests();
    return lines;
}

QStringList WebServer::takeRequests()
{
    // nginx logs a request just after its last byte went out: the client may be quicker.
    QThread::msleep(50);
    QFile log(prefix_.path() + "/access.log");
    // A log that does not exist yet yields no lines and leaves logRead_ unchanged.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(logRead_))
        return {};
    const QByteArray text = log.readAll();
    // Only text up to the last newline is consumed. A line nginx is still writing stays after
    // logRead_ for the next call; with no newline at all, complete is 0 and nothing is taken.
    const qsizetype complete = text.lastIndexOf('\n') + 1;
    logRead_ += complete;
    QStringList lines;
    for (const QByteArray& line : text.left(complete).split('\n')) {
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields = line.split(' ');
        // Keeps method, URI and status. For example, "GET /a.bin 206 bytes=0-99" becomes "GET
        // /a.bin 206 range", while "GET /a.bin 200 -" becomes "GET /a.bin 200".
        QString shown = QString::fromUtf8(fields.mid(0, 3).join(' '));
        if (fields.size() > 3 && fields[3] != "-")
            shown += QStringLiteral(" range");
        lines << shown;
    }
    return lines;
}
