/*
 * Blocking HTTP(S) client built on Qt's network manager. Each call builds a request through
 * Private, which adds the TLS configuration for https. The request is wrapped in an Exchange that
 * runs a local event loop until the reply finishes, and the outcome becomes a Document, a plain
 * return, or a thrown WebError. While it runs, Exchange arms a stall timer, a rate-window timer, a
 * deadline timer and, when given a stop callback, a stop poll; each aborts the reply and sets a
 * flag that transportError reads afterwards. fetch and put make one try. download and downloadPart
 * share transfer, which resumes with Range, doubling its pauses and honouring Retry-After, all
 * within one overall deadline.
 */
#include "platform/web/WebClient.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

namespace web {

// The message becomes what(). A status of 0 means no HTTP status came, and retryAfter is set only
// by statusError.
WebError::WebError(Kind kind, const QString& message, int status, std::optional<std::chrono::seconds> retryAfter)
    : std::runtime_error(message.toStdString()), kind_(kind), status_(status), retryAfter_(retryAfter)
{
}

namespace {

using Clock = std::chrono::steady_clock;

// A body is taken from the network in blocks of this size at most.
constexpr qint64 ReadBlock = qint64(1) << 20;

// How long one exchange may go on.
struct ExchangeLimits {
    // Restarted on every sign of progress; when it runs out, the reply is aborted and counted as
    // stalled.
    std::chrono::milliseconds stallTimeout;
    std::int64_t minimumRate; // bytes a second, averaged over each rateWindow
    std::chrono::milliseconds rateWindow;
    // An absolute time point shared by all tries of one transfer, so a retry never lengthens it.
    Clock::time_point deadline;
    std::chrono::milliseconds allowed; // the whole time the deadline allows, for the message
};

// `allowed` only feeds the error message; the deadline timer counts to `deadline`.
ExchangeLimits limitsOf(const WebOptions& options, std::chrono::milliseconds allowed, Clock::time_point deadline)
{
    return {options.stallTimeout, options.minimumRate, options.rateWindow, deadline, allowed};
}

// A QTimer counts milliseconds in an int: a longer deadline is as good as none.
int timerInterval(Clock::duration remaining)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    // A deadline already past gives 0, so the timer fires on the next turn of the loop; anything
    // beyond INT_MAX milliseconds, about 24.8 days, becomes INT_MAX.
    return int(std::clamp<long long>(milliseconds, 0, INT_MAX));
}

QString secondsOf(std::chrono::milliseconds duration)
{
    // Rounds up to whole seconds, never below 1: 1500 ms gives "2", and 0 ms gives "1".
    return QString::number(std::max<long long>(1, (duration.count() + 999) / 1000));
}

// Drops user name and password, so credentials in a URL never reach a message.
QString shown(const QUrl& url) { return url.toDisplayString(QUrl::RemoveUserInfo); }

std::optional<std::chrono::seconds> retryAfterOf(const QNetworkReply& reply)
{
    const QByteArray value = reply.rawHeader("Retry-After").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // Every result is capped here, so a hint taken from the server stays within a day.
    const qint64 longest = LongestRetryAfterRead.count();
    bool number = false;
    // toULongLong fails on text that is not plain digits and on values beyond 64 bits; a plain
    // number is capped, so 100000 becomes 86400.
    const qulonglong seconds = value.toULongLong(&number);
    if (number)
        return std::chrono::seconds(qint64(std::min<qulonglong>(seconds, qulonglong(longest))));
    // Digits beyond what a number holds are a very long time all the same.
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return LongestRetryAfterRead;
    // Otherwise the value may be an HTTP date, read here as RFC 2822; an unreadable value gives no
    // hint at all.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    // A date already past gives 0 seconds, and one more than a day ahead gives the cap.
    return std::chrono::seconds(std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0, longest));
}

// One request, from sending it to its end, on the calling thread's own event loop.
class Exchange {
public:
    // With `upload`, the request is a PUT of those bytes, else a GET.
    Exchange(QNetworkAccessManager& manager, QNetworkRequest request, const ExchangeLimits& limits,
             std::function<bool()> stopRequested, const QByteArray* upload = nullptr)
        : limits_(limits), stopRequested_(std::move(stopRequested))
    {
        // Kept as sent, before any redirect, both to judge redirect targets and to name the
        // address in messages.
        origin_ = request.url();
        // With this policy Qt signals redirected and follows only after redirectAllowed is
        // emitted, which gives the redirect handler below its say.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        // Nothing is served from a cache, so validators, ranges and lengths are the server's own.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // The bytes as the server holds them: a compressed body could not be resumed or counted.
        request.setRawHeader("Accept-Encoding", "identity");
        // The reply is owned through the Later deleter; with an upload the PUT sends those bytes.
        reply_.reset(upload ? manager.put(request, *upload) : manager.get(request));
        // Caps what Qt holds unread at 4 MiB, while the download loop takes it out in 1 MiB
        // blocks.
        reply_->setReadBufferSize(4 * ReadBlock);
        stall_.setSingleShot(true);
        stall_.setInterval(limits.stallTimeout);
        // With the reply as context object, this handler is disconnected once the reply is
        // destroyed.
        QObject::connect(&stall_, &QTimer::timeout, reply_.get(), [this] {
            stalled_ = true;
            reply_->abort();
        });
        stall_.start();
        // Every byte keeps the stall timer quiet, but only a rate keeps the transfer going: a
        // server that sends a byte a second would otherwise hold it for days.
        rate_.setInterval(limits.rateWindow);
        QObject::connect(&rate_, &QTimer::timeout, reply_.get(), [this] {
            // With the defaults, 1024 bytes a second over 60000 ms gives 61440 bytes that each
            // window must bring.
            const std::int64_t wanted = limits_.minimumRate * limits_.rateWindow.count() / 1000;
            if (received_ - receivedBefore_ < wanted) {
                tooSlow_ = true;
                reply_->abort();
            }
            // The base moves at every tick, so each window is judged on its own bytes only.
            receivedBefore_ = received_;
        });
        rate_.start();
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, reply_.get(), [this] {
            overdue_ = true;
            reply_->abort();
        });
        // Counted from the shared time point, so a later try of a transfer gets only what remains.
        deadline_.start(timerInterval(limits.deadline - Clock::now()));
        // Headers count as progress too, so a server that answers but has not yet sent a body is
        // not cut.
        QObject::connect(reply_.get(), &QNetworkReply::metaDataChanged, reply_.get(), [this] { stall_.start(); });
        // downloadProgress carries the running total for this reply, so received_ counts this
        // answer's body only.
        QObject::connect(reply_.get(), &QNetworkReply::downloadProgress, reply_.get(), [this](qint64 received) {
            received_ = received;
            stall_.start();
        });
        QObject::connect(reply_.get(), &QNetworkReply::redirected, reply_.get(), [this](const QUrl& target) {
            // Only a move within the same server is followed (a folder's address without its
            // "/", say): anywhere else is not where the administrator published.
            const QUrl resolved = origin_.resolved(target);
            // Scheme, host and port must all match; QUrl gives -1 for an absent port, so an
            // address with an explicit default port differs from one without.
            if (resolved.scheme() == origin_.scheme() && resolved.host() == origin_.host() &&
                resolved.port() == origin_.port()) {
                // Lets Qt follow this redirect.
                emit reply_->redirectAllowed();
                return;
            }
            // Recorded so that transportError reports a Redirect rather than the cancel caused by
            // the abort.
            redirectedTo_ = resolved;
            reply_->abort();
        });
        // Nothing here ignores these errors, so Qt fails the handshake; their texts are kept only
        // for the message.
        QObject::connect(reply_.get(), &QNetworkReply::sslErrors, reply_.get(), [this](const QList<QSslError>& errors) {
            for (const QSslError& error : errors)
                sslErrors_ << error.errorString();
        });
        // Polled every 100 ms, and only when a stop callback was given; fetch and put pass none.
        if (stopRequested_) {
            stopPoll_.setInterval(100);
            QObject::connect(&stopPoll_, &QTimer::timeout, reply_.get(), [this] {
                if (stopRequested_()) {
                    stopped_ = true;
                    reply_->abort();
                }
            });
            stopPoll_.start();
        }
    }

    QNetworkReply& reply() { return *reply_; }
    void stop()
    {
        stopped_ = true;
        reply_->abort();
    }
    // Ends the exchange with `error` thrown after the loop: the connection is closed at once.
    void fail(WebError error)
    {
        // Stored before the abort, so the readyRead handler hands on no more bytes and the caller
        // throws this error rather than the cancel.
        failure_ = std::move(error);
        reply_->abort();
    }

    // Runs until the reply has finished; `arrived` is called whenever body bytes are there.
    void run(const std::function<void()>& arrived)
    {
        QEventLoop loop;
        // Once a failure or stop is set, any bytes still arriving are left unread.
        QObject::connect(reply_.get(), &QNetworkReply::readyRead, &loop, [&] {
            if (!failure_ && !stopped_)
                arrived();
        });
        QObject::connect(reply_.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not signal finished again, so exec would wait for
        // ever.
        if (!reply_->isFinished())
            loop.exec();
        // Stopped so that no timer aborts or flags the reply after it has ended.
        stall_.stop();
        rate_.stop();
        deadline_.stop();
        stopPoll_.stop();
        // Bytes still buffered after the last readyRead are handed on once more, so the end of the
        // body is never lost.
        if (!failure_ && !stopped_ && reply_->bytesAvailable() > 0)
            arrived();
    }

    bool stopped() const { return stopped_; }
    const std::optional<WebError>& failure() const { return failure_; }
    // 0 when no HTTP answer came, since the absent attribute converts to 0.
    int status() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // What went wrong on the way, as a WebError; nothing when the exchange ended with an answer.
    std::optional<WebError> transportError() const
    {
        // The flags are checked before reply_->error(), since each of their aborts shows there
        // only as a cancel.
        const QString address = shown(origin_);
        if (redirectedTo_)
            return WebError(WebError::Kind::Redirect,
                            QStringLiteral("The web server sent the request for \"%1\" on to \"%2\", another server: "
                                           "updates are taken only from the server named as the update location.")
                                .arg(address, shown(*redirectedTo_)));
        if (overdue_)
            return WebError(WebError::Kind::TooSlow,
                            QStringLiteral("\"%1\" was not had within %2 seconds, the time allowed for it: the web "
                                           "server or the network is too slow.")
                                .arg(address, secondsOf(limits_.allowed)));
        if (tooSlow_)
            return WebError(WebError::Kind::TooSlow,
                            QStringLiteral("The web server sends \"%1\" too slowly: fewer than %2 bytes came in %3 "
                                           "seconds.")
                                .arg(address)
                                .arg(limits_.minimumRate * limits_.rateWindow.count() / 1000)
                                .arg(secondsOf(limits_.rateWindow)));
        if (stalled_)
            return WebError(WebError::Kind::Stalled,
                            QStringLiteral("The web server stopped sending \"%1\": nothing came for %2 seconds.")
                                .arg(address)
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(stall_.intervalAsDuration()).count()));
        const QNetworkReply::NetworkError error = reply_->error();
        // Qt's codes from ContentAccessDenied upward include those it gives for HTTP error
        // statuses; when a status came, the caller judges by that status instead.
        if (error == QNetworkReply::NoError || (error >= QNetworkReply::ContentAccessDenied && status() != 0))
            return std::nullopt; // an HTTP answer: its status tells
        // Either recorded certificate errors or a failed handshake make this a Tls error; the
        // recorded texts are preferred for the message.
        if (!sslErrors_.isEmpty() || error == QNetworkReply::SslHandshakeFailedError)
            return WebError(WebError::Kind::Tls,
                            QStringLiteral("The secure connection to \"%1\" was refused: %2")
                                .arg(address, sslErrors_.isEmpty() ? reply_->errorString()
                                                                   : sslErrors_.join(QStringLiteral("; "))));
        return WebError(WebError::Kind::Network,
                        QStringLiteral("\"%1\" could not be fetched: %2").arg(address, reply_->errorString()));
    }

    // Builds the error for an HTTP status that is no answer the caller can use, with the status
    // code attached.
    WebError statusError() const
    {
        const int code = status();
        const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // Retry-After is read only for 429 and 503; for any other status retryAfter stays empty.
        return WebError(WebError::Kind::Status,
                        QStringLiteral("The web server answered \"%1\" with %2 %3.")
                            .arg(shown(origin_))
                            .arg(code)
                            .arg(reason.isEmpty() ? QStringLiteral("(an error)") : reason),
                        code, code == 429 || code == 503 ? retryAfterOf(*reply_) : std::nullopt);
    }

private:
    // Hands the reply to deleteLater instead of deleting it directly, leaving the deletion to the
    // event loop.
    struct Later {
        void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, Later> reply_;
    QUrl origin_;
    // A copy, so the exchange does not depend on the options object staying alive.
    ExchangeLimits limits_;
    QTimer stall_;
    QTimer rate_;
    QTimer deadline_;
    QTimer stopPoll_;
    std::int64_t received_ = 0;       // body bytes of this answer so far
    std::int64_t receivedBefore_ = 0; // at the start of the current rate window
    std::function<bool()> stopRequested_;
    // Set only for a redirect away from the origin.
    std::optional<QUrl> redirectedTo_;
    QStringList sslErrors_;
    std::optional<WebError> failure_;
    bool stalled_ = false;
    bool tooSlow_ = false;
    bool overdue_ = false;
    bool stopped_ = false;
};

// Whether trying again may help: the network, a stall or a trickle, or a server that says it
// is busy.
bool worthRetrying(const WebError& error)
{
    // Redirect, Tls, Content and TooLarge errors are never retried, so they end the download at
    // once.
    switch (error.kind()) {
    case WebError::Kind::Network:
    case WebError::Kind::Stalled:
    case WebError::Kind::TooSlow:
        return true;
    case WebError::Kind::Status:
        // 5xx, 429 and 408 only; any other 4xx fails at once.
        return error.status() >= 500 || error.status() == 429 || error.status() == 408;
    default:
        return false;
    }
}

} // namespace

struct WebClient::Private {
    WebOptions options;
    QNetworkAccessManager manager;
    QSslConfiguration tls;

    QNetworkRequest request(const QUrl& url) const
    {
        QNetworkRequest request(url);
        // Only https requests get the configuration, which includes any certificates from caFile.
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            request.setSslConfiguration(tls);
        return request;
    }
};

WebClient::WebClient(WebOptions options) : d_(std::make_unique<Private>())
{
    // The process-wide proxy setting is made only once, even when clients are built on several
    // threads.
    static std::once_flag proxies;
    std::call_once(proxies, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
    d_->options = std::move(options);
    d_->tls = QSslConfiguration::defaultConfiguration();
    if (!d_->options.caFile.isEmpty()) {
        // Fails when the file yields no certificate that could be read, so a wrong path ends
        // construction instead of a later handshake.
        if (!d_->tls.addCaCertificates(d_->options.caFile))
            throw WebError(WebError::Kind::Tls,
                           QStringLiteral("The certificate file \"%1\" holds no certificate that could be read.")
                               .arg(d_->options.caFile));
    }
}

WebClient::~WebClient() = default;

void WebClient::put(const QUrl& url, const QByteArray& body)
{
    QNetworkRequest request = d_->request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    const std::chrono::milliseconds allowed = d_->options.fetchDeadline;
    // One try, with no stop callback, and the fetch deadline counted from now.
    Exchange exchange(d_->manager, request, limitsOf(d_->options, allowed, Clock::now() + allowed), {}, &body);
    // Any response body is read and dropped, so the capped read buffer never fills while the PUT
    // is answered.
    exchange.run([&] { (void)exchange.reply().readAll(); });
    // A failure set during the run is checked first, then the transport, then the status, which
    // must be 2xx.
    if (exchange.failure())
        throw *exchange.failure();
    if (std::optional<WebError> error = exchange.transportError())
        throw *error;
    const int status = exchange.status();
    if (status < 200 || status > 299)
        throw exchange.statusError();
}

Document WebClient::fetch(const QUrl& url, const Validators& since, std::int64_t limit)
{
    QNetworkRequest request = d_->request(url);
    // Only validators that are present are sent, so an empty Validators gives an unconditional
    // GET.
    if (!since.etag.isEmpty())
        request.setRawHeader("If-None-Match", since.etag);
    if (!since.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", since.lastModified);
    const std::chrono::milliseconds allowed = d_->options.fetchDeadline;
    Exchange exchange(d_->manager, request, limitsOf(d_->options, allowed, Clock::now() + allowed), {});
    Document document;
    exchange.run([&] {
        // The body of any non-200 answer is drained and dropped.
        if (exchange.status() != 200)
            return (void)exchange.reply().readAll();
        // Reads at most one byte past the limit, which is enough to notice an excess: with a limit
        // of 100 and 60 bytes held, up to 41 are read, and reaching 101 fails.
        document.body += exchange.reply().read(limit + 1 - document.body.size());
        if (document.body.size() > limit)
            exchange.fail(WebError(WebError::Kind::TooLarge,
                                   QStringLiteral("\"%1\" is larger than %2 bytes: it is not what was asked for.")
                                       .arg(shown(url))
                                       .arg(limit)));
    });
    if (exchange.failure())
        throw *exchange.failure();
    if (std::optional<WebError> error = exchange.transportError())
        throw *error;
    switch (exchange.status()) {
    case 200: {
        const QVariant length = exchange.reply().header(QNetworkRequest::ContentLengthHeader);
        // A 200 whose body falls short of its Content-Length means the connection ended early.
        if (length.isValid() && length.toLongLong() != document.body.size())
            throw WebError(WebError::Kind::Network, QStringLiteral("\"%1\" came incomplete: %2 of %3 bytes.")
                                                        .arg(shown(url))
                                                        .arg(document.body.size())
                                                        .arg(length.toLongLong()));
        document.state = Document::State::Fetched;
        // Either header may be absent, which leaves that validator empty.
        document.validators = {exchange.reply().rawHeader("ETag"), exchange.reply().rawHeader("Last-Modified")};
        return document;
    }
    case 304:
        document.state = Document::State::Unchanged;
        // The caller's own validators come back, since the server confirmed that version.
        document.validators = since;
        return document;
    case 404:
    case 410:
        document.state = Document::State::Missing;
        // Body and validators stay empty.
        return document;
    default:
        throw exchange.statusError();
    }
}

bool WebClient::download(const QUrl& url, std::int64_t size, const DownloadSink& sink)
{
    // A whole file starts at offset 0 and may accept a 200 answer.
    return transfer(url, 0, size, true, sink);
}

bool WebClient::downloadPart(const QUrl& url, std::int64_t offset, std::int64_t length, const DownloadSink& sink)
{
    return transfer(url, offset, length, false, sink);
}

// `size` bytes from `offset` on: the whole file, or a part of it.
bool WebClient::transfer(const QUrl& url, std::int64_t offset, std::int64_t size, bool whole, const DownloadSink& sink)
{
    // Bytes handed to the sink across all tries; it goes back to 0 only when the file comes again
    // whole.
    std::int64_t written = 0;
    std::chrono::milliseconds pause = d_->options.firstPause;
    // Without a sink callback this is always false.
    const auto stopRequested = [&sink] { return sink.stopRequested && sink.stopRequested(); };
    // The time allowed grows with the size, at a rate below any real link's.
    constexpr double AYear = 365.0 * 24 * 3600 * 1000;
    // Dividing by at least 1 avoids a division by zero. For example, 16 MiB at 16384 bytes a
    // second is 1,024,000 ms, which with the default 600000 gives 1,624,000 ms in all.
    const double sizeTime = 1000.0 * double(size) / double(std::max<std::int64_t>(d_->options.downloadDeadlineRate, 1));
    const std::chrono::milliseconds allowed =
        d_->options.downloadDeadline + std::chrono::milliseconds(std::int64_t(std::min(sizeTime, AYear)));
    const Clock::time_point deadline = Clock::now() + allowed;
    for (int attempt = 1;; ++attempt) {
        const std::int64_t before = written;
        QNetworkRequest request = d_->request(url);
        // A part asks for an exact inclusive range: offset 1000, size 500 and 200 bytes written
        // give "bytes=1200-1499". A resumed whole file asks for an open range, such as
        // "bytes=200-".
        if (!whole)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(qint64(offset + written)) + '-' +
                                              QByteArray::number(qint64(offset + size - 1)));
        else if (written > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(qint64(written)) + '-');
        // Every try counts to the same deadline and gets the sink's stop callback.
        Exchange exchange(d_->manager, request, limitsOf(d_->options, allowed, deadline), stopRequested);
        bool answered = false;
        // Unlike written, this starts at 0 for each answer, so it can be set against that answer's
        // Content-Length.
        std::int64_t received = 0; // bytes of this answer's body
        const auto tooLong = [&] {
            return WebError(WebError::Kind::Content,
                            QStringLiteral("The web server sends more than the %1 bytes the manifest gives for \"%2\": "
                                           "the file on the server is not the one published with the list.")
                                .arg(qint64(size))
                                .arg(shown(url)));
        };
        // The status and the range of the answer are judged before its first byte is kept.
        const auto judge = [&]() -> bool {
            // Set first, so judging happens once per answer, at its first readyRead.
            answered = true;
            const int status = exchange.status();
            QNetworkReply& reply = exchange.reply();
            // A whole file where a part was asked for fails the download, since downloadPart must
            // not take the part from a full body.
            if (status == 200 && !whole) {
                exchange.fail(WebError(WebError::Kind::Content,
                                       QStringLiteral("The web server sends the whole of \"%1\" where a part of it "
                                                      "was asked for.")
                                           .arg(shown(url))));
                return false;
            }
            if (status == 200) {
                // A server that ignores Range resends from byte 0, so the sink drops what it has
                // and the count restarts.
                if (written > 0) {
                    sink.restart(); // the server does not resume: the file comes again whole
                    written = 0;
                }
                const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
                // An announced length over the expected size fails before any byte reaches the
                // sink.
                if (length.isValid() && length.toLongLong() > size) {
                    exchange.fail(tooLong());
                    return false;
                }
                return true;
            }
            if (status == 206) {
                const QByteArray range = reply.rawHeader("Content-Range");
                // The range must start where writing stands: with offset 1000 and 200 bytes
                // written, "bytes 1200-" is required.
                if (!range.startsWith("bytes " + QByteArray::number(qint64(offset + written)) + '-')) {
                    exchange.fail(WebError(WebError::Kind::Content,
                                           QStringLiteral("The web server resumed \"%1\" at the wrong place (%2).")
                                               .arg(shown(url), QString::fromLatin1(range))));
                    return false;
                }
                return true;
            }
            // Returning false makes the caller drain this answer; the status is judged after the
            // loop ends.
            return false; // an error answer: its body is no part of the file
        };
        exchange.run([&] {
            QNetworkReply& reply = exchange.reply();
            if (!answered && !judge()) {
                reply.readAll();
                return;
            }
            // On later calls, the body of any status other than 200 or 206 is drained and dropped.
            if (exchange.status() != 200 && exchange.status() != 206) {
                reply.readAll();
                return;
            }
            while (reply.bytesAvailable() > 0 && !exchange.failure()) {
                const QByteArray block = reply.read(ReadBlock);
                // Checked before writing, so the sink never receives more than `size` bytes.
                if (written + block.size() > size) {
                    exchange.fail(tooLong());
                    return;
                }
                sink.write(block.constData(), static_cast<std::size_t>(block.size()));
                written += block.size();
                received += block.size();
            }
        });
        // A stop is checked first, so the abort it caused is never reported as an error.
        if (exchange.stopped() || stopRequested())
            return false;
        if (exchange.failure())
            throw *exchange.failure();
        std::optional<WebError> error = exchange.transportError();
        const int status = exchange.status();
        if (!error && status != 200 && status != 206) {
            // A resume that starts at the very end draws 416 from the server; all bytes are then
            // already held.
            if (status == 416 && whole && written == size)
                return true; // asked to resume a file that was whole already
            error = exchange.statusError();
        }
        // Success needs no transport error and an exact count.
        if (!error && written == size)
            return true;
        // An answer short of what its own header announced: the connection ended early (Qt
        // does not always tell a cut from an end), which a retry mends.
        const QVariant announced = exchange.reply().header(QNetworkRequest::ContentLengthHeader);
        if (!error && announced.isValid() && received < announced.toLongLong())
            error = WebError(WebError::Kind::Network,
                             QStringLiteral("\"%1\" came incomplete: the connection ended after %2 of %3 bytes.")
                                 .arg(shown(url))
                                 .arg(qint64(received))
                                 .arg(announced.toLongLong()));
        // An answer that ended in good order short of the size: the server holds a shorter
        // file, which no retry mends.
        if (!error)
            throw WebError(WebError::Kind::Content,
                           QStringLiteral("The web server holds \"%1\" with %2 bytes, where the manifest gives %3: the "
                                          "file on the server is not the one published with the list.")
                               .arg(shown(url))
                               .arg(qint64(written))
                               .arg(qint64(size)));
        // The deadline is checked before the count or pause, so nothing is retried once the time
        // is up.
        if (!worthRetrying(*error) || Clock::now() >= deadline)
            throw *error;
        // A try that brought bytes starts the count again: a long file over a poor link gets
        // there piece by piece. One that only trickled counts as failed, whatever it brought.
        if (written > before && error->kind() != WebError::Kind::TooSlow) {
            attempt = 1;
            pause = d_->options.firstPause;
        }
        // With the default 4, a download that makes no headway fails on its fourth try.
        if (attempt >= d_->options.attempts)
            throw *error;
        std::chrono::milliseconds wait = pause;
        // A Retry-After over longestRetryAfter fails the download at once; a shorter one lengthens
        // the pause but never shortens it.
        if (const std::optional<std::chrono::seconds> asked = error->retryAfter()) {
            if (*asked > d_->options.longestRetryAfter)
                throw *error;
            wait = std::max<std::chrono::milliseconds>(wait, *asked);
        }
        // Pauses double from firstPause: 1 s, then 2 s, then 4 s with the defaults.
        pause *= 2;
        // A pause that would end past the deadline fails the download now rather than waiting in
        // vain.
        if (Clock::now() + wait >= deadline)
            throw *error;
        // Sleeps in slices of at most 50 ms, so a stop is noticed during the pause.
        for (const auto until = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < until;) {
            if (stopRequested())
                return false;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(50), until - std::chrono::steady_clock::now()));
        }
    }
}

} // namespace web
