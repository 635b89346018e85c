#pragma once

#include "engine/UpdateAllAnswer.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One running instance per user and installation: a later start asks the running one to
// bring its window up and ends, instead of both writing the same files. The running one
// holds the instance lock for its whole life and listens only once it holds it, so no start
// can take its place, whatever the timing. The command line's --update-all is handed to it
// the same way, and answered when its run is over.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Throws platform::IoError when the user has no private folder for the lock and channel.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The key of the installation whose executable is at `executablePath`, for this user.
    static QString keyFor(const QString& executablePath);

    enum class Start {
        First,      // this is the running instance now
        HandedOver, // the running instance has been asked to show its window
        Unanswered  // another holds the lock but did not answer within the patience given
    };
    // Becomes the running instance, or hands over to the one that is. A running instance
    // still starting up holds the lock before it listens: the request is made again until
    // it listens, or until the lock comes free and this start takes it. An update started
    // from the command line holds the lock for as long as it runs, with no one to ask: this
    // start waits for it, whatever the patience, and `waiting` is called once meanwhile.
    // Throws platform::IoError when the lock cannot be made at all.
    Start claim(std::chrono::milliseconds patience = std::chrono::seconds(10),
                const std::function<void()>& waiting = {});

    using UpdateAll = std::function<void(const UpdateAllRequest&, const std::shared_ptr<UpdateAllReply>&)>;
    // The running instance: `show` and `updateAll` answer every request from now on, and
    // at once (queued) those that came before, while the program was still starting up.
    // Without `updateAll`, a request to update all is refused.
    void serveRequests(std::function<void()> show, UpdateAll updateAll = {});

    // Requests taken but not served yet.
    int pendingRequests() const { return pendingShows_ + static_cast<int>(pendingUpdates_.size()); }

private:
    bool listen();
    void requestsArrived();
    void requestsTaken(std::vector<platform::InstanceChannel::Request>& requests);
    void serve();

    platform::InstanceLock lock_;
    platform::InstanceChannel channel_;
    std::function<void()> show_;
    UpdateAll updateAll_;
    int pendingShows_ = 0;
    std::vector<std::pair<UpdateAllRequest, std::shared_ptr<UpdateAllReply>>> pendingUpdates_;
    std::unique_ptr<QObject> requests_; // wakes requestsArrived() while listening
    // Takes the requests off the channel: an asker may take up to a second to send its line,
    // and the window does not wait for it. The notifier rests while it runs.
    std::unique_ptr<QThread> taker_;
};
