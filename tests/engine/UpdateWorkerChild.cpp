// Applies one update the way the update run does, for the crash-consistency test, which
// runs it with tests/support/FaultShim.c preloaded:
//   update_worker_child UPDATE_FOLDER PROGRAM_FOLDER NAME [SETTINGS_FOLDER]
// UPDATE_FOLDER, PROGRAM_FOLDER and SETTINGS_FOLDER end with a separator; with
// SETTINGS_FOLDER, what the update installed is recorded there and read back by the next.
// Prints "applied", or "failed" and the reason on the next line, then the bytes moved and
// the bytes of the update's files.
#include "engine/WorkerWait.h"
#include "store/RecordText.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s UPDATE_FOLDER PROGRAM_FOLDER NAME [SETTINGS_FOLDER]\n", argv[0]);
        return 2;
    }
    const QString updateFolder = QString::fromLocal8Bit(argv[1]);
    std::vector<ProgramRecord> programs(1, zeroRecord<ProgramRecord>());
    storeText(programs[0].name, QString::fromLocal8Bit(argv[3]));
    storeText(programs[0].path, QString::fromLocal8Bit(argv[2]));
    storeText(programs[0].version, QStringLiteral("1"));
    UpdateRecord update = zeroRecord<UpdateRecord>();
    storeText(update.name, QString::fromLocal8Bit(argv[3]));
    storeText(update.version, QStringLiteral("2"));
    update.complete = 1;

    std::atomic<bool> workerDone{true};
    WorkerContext context(programs, updateFolder, workerDone);
    if (argc == 5)
        context.settingsFolder = QString::fromLocal8Bit(argv[4]);
    const bool applied = runWorkerAndWait(update, context);
    // The version is stamped exactly when the update is reported applied.
    if (applied != (readText(programs[0].version) == QStringLiteral("2")))
        return 3;
    std::printf("%s\n%s\n%lld %lld\n", applied ? "applied" : "failed", qPrintable(context.failure),
                static_cast<long long>(context.movedBytes), static_cast<long long>(context.updateBytes));
    return 0;
}
