// One start of the program as far as the single-instance rule goes, for the stress test:
// claims the instance as the program does and prints what it became. The first instance
// then serves the requests of later starts until its standard input closes.
// Arguments: KEY
#include "ui/main/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    SingleInstance instance(arguments[1]);
    switch (instance.claim(std::chrono::seconds(30))) {
    case SingleInstance::Start::HandedOver:
        std::puts("handed over");
        return 0;
    case SingleInstance::Start::Unanswered:
        std::puts("unanswered");
        return 0;
    case SingleInstance::Start::First:
        std::puts("first");
        std::fflush(stdout);
        break;
    }
    instance.serveRequests([] {});
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return application.exec();
}
