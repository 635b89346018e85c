#pragma once

#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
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

// Runs `work` on a thread of its own and waits for its answer at most `limit`: for a look the
// window cannot go on without yet (the start-up's), where a share that does not answer must
// not keep the program from starting. Without an answer in time, none is given, and the
// thread is left to end whenever the share lets it. `work` must not throw.
template <typename Work>
std::optional<std::invoke_result_t<Work&>> answerWithin(std::chrono::milliseconds limit, Work work)
{
    using Result = std::invoke_result_t<Work&>;
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<Result> result;
    };
    auto answer = std::make_shared<Answer>();
    auto shared = std::make_shared<Work>(std::move(work));
    try {
        std::thread([answer, shared] {
            Result result = (*shared)();
            const std::lock_guard lock(answer->mutex);
            answer->result.emplace(std::move(result));
            answer->given.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return (*shared)(); // no thread to be had: the look is made here, as it was before
    }
    std::unique_lock lock(answer->mutex);
    answer->given.wait_for(lock, limit, [&answer] { return answer->result.has_value(); });
    return answer->result;
}
