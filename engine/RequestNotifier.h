#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace platform {
class InstanceChannel;
}

// Calls `arrived` from the calling thread's event loop whenever askers wait on `channel`,
// which listens: a socket notifier on POSIX systems, an event notifier on Windows. Nothing
// is called once the returned object is gone.
std::unique_ptr<QObject> notifyOnRequests(const platform::InstanceChannel& channel, std::function<void()> arrived);

// Lets a notifier made by notifyOnRequests rest (`notifying` false) or wake again; askers that
// came meanwhile are told at once when it wakes.
void setNotifying(QObject& notifier, bool notifying);
