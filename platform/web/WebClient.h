#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// HTTP(S) for the update location on a web server: blocking calls that run their own event
// loop, so one client belongs to one thread (the check's reading thread, the update worker).
// The system's proxy settings and certificate store are used; no TLS error is ever ignored.
namespace web {

// Every transfer has an end: a server, or anyone on the path of an http:// location, that
// sends a byte now and then must not hold a check or an update for hours. The limits are
// generous for any real link and documented in the README; tests make them short.
struct WebOptions {
    // PEM certificates trusted besides the system's (a company's own CA); empty for none.
    QString caFile;
    // A transfer that receives nothing for this long is cut.
    std::chrono::milliseconds stallTimeout{30000};
    // A transfer that receives fewer than minimumRate bytes a second, averaged over each
    // rateWindow, is cut as too slow.
    std::int64_t minimumRate = 1024;
    std::chrono::milliseconds rateWindow{60000};
    // The longest one request of a check may take, whatever comes.
    std::chrono::milliseconds fetchDeadline{300000};
    // A download, its tries and pauses included, must be done within downloadDeadline plus
    // the time its size takes at downloadDeadlineRate bytes a second.
    std::chrono::milliseconds downloadDeadline{600000};
    std::int64_t downloadDeadlineRate = 16 * 1024;
    // Tries of one download before it fails, with a pause doubling from firstPause between them.
    // A try that only trickled (cut as too slow) counts, however many bytes it brought.
    int attempts = 4;
    std::chrono::milliseconds firstPause{1000};
    // The longest "Retry-After" a download waits for before it tries again; a longer one fails it.
    std::chrono::seconds longestRetryAfter{120};
    // The longest the periodic checks leave a server alone when it asks to with "Retry-After".
    std::chrono::milliseconds longestQuiet{3600000};
};

// A "Retry-After" larger than this is read as this: the figure is the server's, and no time
// arithmetic on it may overflow.
constexpr std::chrono::seconds LongestRetryAfterRead{24 * 3600};

// What a server said of a document's version: sent back to ask "has it changed?".
struct Validators {
    QByteArray etag;
    QByteArray lastModified;

    bool empty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    bool operator==(const Validators&) const = default;
};

struct Document {
    enum class State {
        Fetched,   // 200: `body` holds it whole, `validators` its version
        Unchanged, // 304: as at the fetch `since` was taken from
        Missing,   // 404 or 410
    };
    State state = State::Missing;
    QByteArray body;
    Validators validators;
};

// Why a request failed. The message names the address and says what happened, for the user.
class WebError : public std::runtime_error {
public:
    enum class Kind {
        Network,  // no connection, cut, refused, name not found, proxy
        Tls,      // the server's certificate or the handshake was refused
        Status,   // an HTTP status that is no answer (4xx, 5xx)
        Redirect, // sent to another host or scheme
        Content,  // more or fewer bytes than expected, or not what was asked for
        TooLarge, // a document larger than the fetch allows
        Stalled,  // nothing received for the stall time-out
        TooSlow,  // below the minimum rate, or not done within the time allowed
    };
    WebError(Kind kind, const QString& message, int status = 0,
             std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    Kind kind() const { return kind_; }
    int status() const { return status_; } // the HTTP status, 0 when none came
    // For 429 and 503: how long the server asked to be left alone.
    std::optional<std::chrono::seconds> retryAfter() const { return retryAfter_; }

private:
    Kind kind_;
    int status_;
    std::optional<std::chrono::seconds> retryAfter_;
};

// Where a download's bytes go. `write` gets every byte of the file once, in order;
// `restart` is called when the bytes written so far are to be dropped (a server that
// answered a resumed request with the whole file again); `stopRequested` is asked between
// blocks, and a true answer ends the download at once.
struct DownloadSink {
    std::function<void(const char* data, std::size_t length)> write;
    std::function<void()> restart;
    std::function<bool()> stopRequested;
};

class WebClient {
public:
    explicit WebClient(WebOptions options = {});
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // One GET of a small document, conditional on `since` when it holds validators. A body
    // larger than `limit` bytes fails, and so does one not had within the fetch deadline. No
    // retries: the check asks again at its next tick.
    Document fetch(const QUrl& url, const Validators& since, std::int64_t limit);

    // Stores `body` at `url` with one PUT (a server with WebDAV's PUT), within the fetch
    // deadline; no retries. Throws WebError when the server does not answer with a 2xx.
    void put(const QUrl& url, const QByteArray& body);

    // The file at `url`, which must be `size` bytes long, into `sink`. A cut connection, a
    // stall or a 5xx is tried again after a pause, resuming with "Range" from the bytes
    // already written; 429 and 503 wait for "Retry-After". Returns false when stopped.
    // Throws WebError when the file cannot be had whole, or not within the time its size allows.
    bool download(const QUrl& url, std::int64_t size, const DownloadSink& sink);
    // The `length` bytes from `offset` on of the file at `url`, asked for with "Range", tried
    // again and timed as download() is. A server that answers with the whole file instead
    // fails it (WebError::Kind::Content): the part is not to be had so.
    bool downloadPart(const QUrl& url, std::int64_t offset, std::int64_t length, const DownloadSink& sink);

private:
    bool transfer(const QUrl& url, std::int64_t offset, std::int64_t size, bool whole, const DownloadSink& sink);
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace web
