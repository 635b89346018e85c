#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` on a thread of its own and hands its result to `done` on the thread of
// `receiver`, queued; once `receiver` is gone, nothing is handed. The window gives it whatever
// may block for as long as a share or a server does, so that it keeps answering meanwhile.
// `work` must not throw. Should the system refuse a thread, the work is done here, and its
// result still comes queued.
template <typename Work, typename Done>
void runAwayFromWindow(QObject* receiver, Work work, Done done)
{
    struct Job {
        Work work;
        std::optional<std::invoke_result_t<Work&>> result;
    };
    auto job = std::make_shared<Job>(Job{std::move(work), std::nullopt});
    const auto handOver = [job, done = std::move(done)] { done(*job->result); };
    QThread* thread = QThread::create([job] { job->result.emplace(job->work()); });
    QObject::connect(thread, &QThread::finished, receiver, handOver, Qt::QueuedConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (thread->isRunning() || thread->isFinished())
        return;
    delete thread;
    job->result.emplace(job->work());
    QMetaObject::invokeMethod(receiver, handOver, Qt::QueuedConnection);
}
