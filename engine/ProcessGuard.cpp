#include "engine/ProcessGuard.h"

#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

QString asciiUpper(QString text)
{
    for (QChar& character : text)
        if (character >= u'a' && character <= u'z')
            character = QChar(character.unicode() - u'a' + u'A');
    return text;
}

qsizetype fileNameStart(const QString& name)
{
    // Windows paths turn up on Linux too (argv[0] of a program run through Wine).
    for (qsizetype i = name.size(); i > 0; --i) {
        const QChar character = name[i - 1];
        if (character == u'\\' || character == u'/' || character == u':')
            return i;
    }
    return 0;
}

// The same file: the same folder, and names that differ at most in the case of ASCII
// letters, as the program's name does everywhere else. Windows does not tell case apart in
// folders either.
bool sameExecutable(const QString& processPath, const QString& installedPath)
{
    const qsizetype processName = fileNameStart(processPath);
    const qsizetype installedName = fileNameStart(installedPath);
#ifdef Q_OS_WIN
    const auto folder = [](const QString& path, qsizetype end) { return asciiUpper(path.left(end)).replace(u'/', u'\\'); };
#else
    const auto folder = [](const QString& path, qsizetype end) { return path.left(end); };
#endif
    return folder(processPath, processName) == folder(installedPath, installedName) &&
           asciiUpper(processPath.mid(processName)) == asciiUpper(installedPath.mid(installedName));
}

bool nameMatches(const platform::ProcessEntry& process, const QString& exeFileName)
{
    if (!process.exeFile.empty() && processNameMatches(QString::fromStdString(process.exeFile), exeFileName))
        return true;
    return std::any_of(process.alternateNames.begin(), process.alternateNames.end(), [&](const std::string& name) {
        return processNameMatches(QString::fromStdString(name), exeFileName);
    });
}

using Handles = std::vector<std::shared_ptr<platform::ProcessHandle>>;

// Waits for `processes` to end on a thread of its own, the calling thread handling its
// events meanwhile, so that the window stays responsive.
bool waitForEnd(platform::ProcessTable& table, const Handles& processes, std::chrono::milliseconds limit)
{
    if (processes.empty())
        return true;
    bool ended = false;
    std::atomic<bool> done{false};
    QEventLoop loop;
    const std::unique_ptr<QThread> waiter(QThread::create([&] {
        ended = table.waitForEnd(processes, limit);
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }));
    waiter->start();
    while (!done.load(std::memory_order_acquire))
        loop.exec();
    waiter->wait();
    return ended;
}

} // namespace

bool processNameMatches(const QString& processName, const QString& exeFileName)
{
    const QString wanted = asciiUpper(exeFileName);
    return asciiUpper(processName.mid(fileNameStart(processName))) == wanted || asciiUpper(processName) == wanted;
}

bool isInstanceOf(const platform::ProcessEntry& process, const GuardedProgram& program)
{
    if (process.pid == platform::currentProcessId())
        return false;
    if (!process.executablePath.empty()) {
        const QString executable = QString::fromStdString(process.executablePath);
        if (std::any_of(program.installedPaths.begin(), program.installedPaths.end(),
                        [&](const QString& installed) { return sameExecutable(executable, installed); }))
            return true;
    }
    return process.ownedByUser &&
           std::any_of(program.executableNames.begin(), program.executableNames.end(),
                       [&](const QString& name) { return nameMatches(process, name); });
}

bool processExists(const GuardedProgram& program, platform::ProcessTable& table)
{
    const auto processes = table.snapshot();
    return std::any_of(processes.begin(), processes.end(),
                       [&](const platform::ProcessEntry& process) { return isInstanceOf(process, program); });
}

bool endInstances(const GuardedProgram& program, platform::ProcessTable& table, const EndingTimes& times)
{
    const auto instances =
        table.snapshot([&](const platform::ProcessEntry& process) { return isInstanceOf(process, program); });
    Handles held;
    bool everyOneHeld = true;
    for (const platform::ProcessEntry& process : instances) {
        if (!isInstanceOf(process, program))
            continue;
        if (process.handle)
            held.push_back(process.handle);
        else
            everyOneHeld = false; // running, but it cannot be reached
    }

    // Asked first, so that it may save its work and let go of its files; those that refuse,
    // or cannot be asked, are ended at once.
    Handles asked;
    Handles toEnd;
    for (const auto& process : held)
        (process->askToEnd() ? asked : toEnd).push_back(process);
    if (!waitForEnd(table, asked, times.grace))
        toEnd.insert(toEnd.end(), asked.begin(), asked.end());

    Handles ending;
    bool everyOneEnding = true;
    for (const auto& process : toEnd) {
        if (process->terminate())
            ending.push_back(process);
        else if (!table.waitForEnd({process}, std::chrono::milliseconds(0)))
            everyOneEnding = false; // refused, and not for having ended already
    }
    // Those asked that ended within the grace period are waited for again at no cost.
    return waitForEnd(table, ending, times.afterTermination) && everyOneHeld && everyOneEnding;
}
