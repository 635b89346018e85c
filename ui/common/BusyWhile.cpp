#include "ui/common/BusyWhile.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>

#include <exception>
#include <memory>
#include <thread>

void busyWhile(QWidget* parent, const QString& text, const std::function<void()>& work)
{
    QEventLoop loop;
    QProgressDialog busy(text, QString(), 0, 0, parent); // a range of 0 to 0: a busy bar
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setMinimumDuration(300); // a short piece of work shows nothing
    busy.setAutoClose(false);
    busy.setValue(0);

    // Shared with the thread: it may outlive neither, but it signals through the loop.
    struct Done {
        std::exception_ptr failure;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    std::thread worker([&loop, done, work] {
        try {
            work();
        } catch (...) {
            done->failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, [&loop, done] {
            done->finished = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    while (!done->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    busy.reset();
    if (done->failure)
        std::rethrow_exception(done->failure);
}
