#include "ui/main/SingleInstance.h"

#include "engine/InstanceKey.h"
#include "engine/RequestNotifier.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace {

// How long a running instance is given to take a request to show itself off the channel.
// It answers a show by hanging up; one that is busy a moment longer has the request all the
// same.
constexpr int ShowAnswerWait = 2000;
// How long an update from the command line, once it has said it runs, may go without an
// answer before the start gives up on it.
constexpr std::chrono::milliseconds CommandLineHandOver(10000);

} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), lock_(key.toStdString()), channel_(key.toStdString())
{
}

// A taker still waiting for an asker's line is let finish: the channel goes only after it.
SingleInstance::~SingleInstance()
{
    if (taker_)
        taker_->wait();
}

QString SingleInstance::keyFor(const QString& executablePath) { return instanceKeyFor(executablePath); }

SingleInstance::Start SingleInstance::claim(std::chrono::milliseconds patience, const std::function<void()>& waiting)
{
    QDeadlineTimer deadline(patience);
    bool told = false;
    for (;;) {
        if (lock_.tryLock()) {
            if (!listen())
                qWarning("Updater: a second start of the program will not find this one.");
            return Start::First;
        }
        if (std::optional<platform::ChannelConnection> conversation = channel_.ask("show")) {
            std::string answer;
            if (conversation->readLine(answer, ShowAnswerWait) != platform::ChannelConnection::Read::Line ||
                !answer.starts_with("busy"))
                return Start::HandedOver;
            // The command line's run: no window to show, and no question holds it up.
            if (!told && waiting)
                waiting();
            told = true;
            // Between its last answer and letting go of the lock it answers nothing: that
            // moment does not count against a short patience.
            deadline = QDeadlineTimer(std::max(patience, CommandLineHandOver));
        }
        if (deadline.hasExpired())
            return Start::Unanswered;
        QThread::msleep(told ? 200 : 20);
    }
}

bool SingleInstance::listen()
{
    if (!channel_.listen())
        return false;
    requests_ = notifyOnRequests(channel_, [this] { requestsArrived(); });
    return true;
}

void SingleInstance::requestsArrived()
{
    // Taken off the channel at once, also during start-up, so that the notifier rests;
    // served once there is a window to show. A show is answered by hanging up.
    if (taker_)
        return;
    setNotifying(*requests_, false);
    auto taken = std::make_shared<std::vector<platform::InstanceChannel::Request>>();
    taker_.reset(QThread::create([this, taken] { *taken = channel_.takeRequests(); }));
    connect(
        taker_.get(), &QThread::finished, this,
        [this, taken] {
            taker_->wait();
            taker_.reset();
            setNotifying(*requests_, true);
            requestsTaken(*taken);
        },
        Qt::QueuedConnection);
    taker_->start();
    if (taker_->isRunning() || taker_->isFinished())
        return;
    // The system refused a thread: they are taken here instead.
    taker_.reset();
    setNotifying(*requests_, true);
    std::vector<platform::InstanceChannel::Request> requests = channel_.takeRequests();
    requestsTaken(requests);
}

void SingleInstance::requestsTaken(std::vector<platform::InstanceChannel::Request>& requests)
{
    for (platform::InstanceChannel::Request& request : requests) {
        if (const std::optional<UpdateAllRequest> update = UpdateAllRequest::fromLine(QString::fromStdString(request.line)))
            pendingUpdates_.emplace_back(*update, std::make_shared<UpdateAllReply>(
                                                      std::make_shared<platform::ChannelConnection>(
                                                          std::move(request.connection))));
        else
            ++pendingShows_;
    }
    serve();
}

void SingleInstance::serve()
{
    if (!show_)
        return;
    if (pendingShows_ > 0) {
        pendingShows_ = 0;
        show_();
    }
    // Taken one at a time: the first starts a run, and the window answers the next busy.
    while (!pendingUpdates_.empty()) {
        const auto [request, reply] = pendingUpdates_.front();
        pendingUpdates_.erase(pendingUpdates_.begin());
        if (updateAll_)
            updateAll_(request, reply);
        else
            reply->refuse(QStringLiteral("this Updater does not take updates from the command line"));
    }
}

void SingleInstance::serveRequests(std::function<void()> show, UpdateAll updateAll)
{
    show_ = std::move(show);
    updateAll_ = std::move(updateAll);
    if (pendingRequests() > 0)
        QMetaObject::invokeMethod(this, &SingleInstance::serve, Qt::QueuedConnection);
}
