#include "engine/CommandLine.h"
#include "ui/common/Prompts.h"
#include "ui/common/UpdaterApplication.h"
#include "ui/main/ApplicationIcon.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SingleInstance.h"

#include <cstdio>
#include <exception>
#include <optional>

int main(int argc, char* argv[])
{
    if (const std::optional<int> exitCode = answerWithoutWindow(argc, argv))
        return *exitCode;

    UpdaterApplication application(argc, argv);
    UpdaterApplication::setApplicationName(QStringLiteral("Updater"));
    UpdaterApplication::setWindowIcon(applicationIcon());
    // The window lives on hidden in the tray, and the dialogs close while it is hidden: the
    // program ends only when the main window closes for good.
    UpdaterApplication::setQuitOnLastWindowClosed(false);

    const QString executable = MainWindow::runningExecutablePath();
    // An update from the command line holds the installation for as long as it runs, and asks
    // no one anything: this start waits for it rather than run beside it, and comes up with
    // its result. A start with the session has no one to tell; a start from a shell is told.
    const auto waiting = [] {
        std::fputs("Updater: an update started from the command line is in progress; the window opens once it "
                   "has finished.\n",
                   stderr);
    };
    std::optional<SingleInstance> instance;
    SingleInstance::Start start = SingleInstance::Start::Unanswered;
    try {
        instance.emplace(SingleInstance::keyFor(executable));
        start = instance->claim(std::chrono::seconds(10), waiting);
    } catch (const std::exception& error) {
        // Run without the lock, it could run beside another start and overwrite its files.
        prompts().message(QString::fromUtf8(error.what()));
        return 1;
    }
    switch (start) {
    case SingleInstance::Start::First:
        break;
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::Unanswered:
        prompts().message(QStringLiteral("Updater is already running from this folder, for another user or "
                                         "without answering, so it is not started a second time."),
                          MessageKind::Warning);
        return 1;
    }

    // The windows in their order; creating the main window runs the whole start-up. A later
    // start meanwhile is kept and answered once the window exists.
    MainWindow MainWindow(executable);
    instance->serveRequests([&MainWindow] { MainWindow.showFromTray(); },
                           [&MainWindow](const UpdateAllRequest& request, const std::shared_ptr<UpdateAllReply>& reply) {
                               MainWindow.updateAllFromCommandLine(request.closeRunning, reply);
                           });
    QObject::connect(&MainWindow, &MainWindow::ended, &application, [] { QCoreApplication::exit(0); });
    // The dialogs are created afresh each time they open; hidden instances made here would
    // never be shown and would only cost memory while the program waits in the tray.

    if (MainWindow.hasEnded()) // "Exit Application" was chosen during the start-up questions
        return 0;
    MainWindow.show();
    return application.exec();
}
