#include "engine/CommandLine.h"
#include "ui/common/UpdaterApplication.h"
#include "ui/main/ApplicationIcon.h"
#include "ui/main/SingleInstance.h"
#include "ui/main/MainWindow.h"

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

    SingleInstance instance(SingleInstance::keyFor(MainWindow::runningExecutablePath()));
    if (instance.askRunningInstanceToShow())
        return 0;
    if (!instance.listen())
        qWarning("Updater: a second start of the program will not find this one.");

    // The windows in their order; creating the main window runs the whole start-up.
    MainWindow MainWindow;
    QObject::connect(&instance, &SingleInstance::showRequested, &MainWindow, [&MainWindow] { MainWindow.showFromTray(); });
    QObject::connect(&MainWindow, &MainWindow::ended, &application, [] { QCoreApplication::exit(0); });
    // The dialogs are created afresh each time they open; hidden instances made here would
    // never be shown and would only cost memory while the program waits in the tray.

    if (MainWindow.hasEnded()) // "Exit Application" was chosen during the start-up questions
        return 0;
    MainWindow.show();
    return application.exec();
}
