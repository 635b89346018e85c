#pragma once

#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
class QWinEventNotifier;

// One running instance per user and installation: a later start asks the running one to
// bring its window up and ends, instead of both writing the same files. The running one
// holds the instance lock for its whole life and listens only once it holds it, so no start
// can take its place, whatever the timing.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `settingsFolder` holds the settings file and ends with a separator.
    SingleInstance(const QString& key, const QString& settingsFolder, QObject* parent = nullptr);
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
    // it listens, or until the lock comes free and this start takes it.
    Start claim(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The running instance: `show` answers every request of a later start from now on, and
    // at once (queued) those that came before, while the program was still starting up.
    void serveRequests(std::function<void()> show);

    // Requests taken but not served yet.
    int pendingRequests() const { return pending_; }

private:
    bool listen();
    void requestsArrived();

    platform::InstanceLock lock_;
    platform::InstanceChannel channel_;
    std::function<void()> show_;
    int pending_ = 0;
#ifdef Q_OS_WIN
    std::unique_ptr<QWinEventNotifier> requests_;
#else
    std::unique_ptr<QSocketNotifier> requests_;
#endif
};
