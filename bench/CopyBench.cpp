/*
 * Helpers the copy benchmarks share: writing file sets, summarising per-round ratios, reading the
 * load average and CPU time, and timing a flush of one file system; none keeps state between
 * calls.
 */
#include "bench/CopyBench.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

void writeFiles(const QString& folder, int count, qint64 size)
{
    QDir().mkpath(folder);
    // One 1 MiB pattern is filled once and reused for every block, with only its first byte
    // changed per block.
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 7919) >> 5);
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file%2.dll").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (count == 1)
            file.setFileName(folder + QStringLiteral("/Big.exe"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qint64 done = 0; done < size;) {
            const qint64 part = std::min<qint64>(size - done, static_cast<qint64>(block.size()));
            block[0] = static_cast<char>(i + done); // no two blocks alike
            file.write(block.data(), part);
            done += part;
        }
    }
}

void printRatios(const std::vector<double>& measured, const std::vector<double>& reference)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < reference.size(); ++i)
        ratios.push_back(measured[i] / reference[i]);
    // Sorted so the front is the minimum, the middle element the median (the upper one for an even
    // count) and the back the maximum: 0.5, 0.8, 1.2, 2.0 prints 0.50x / 1.20x / 2.00x.
    std::sort(ratios.begin(), ratios.end());
    if (ratios.empty())
        return;
    std::printf(" %5.2fx / %5.2fx / %5.2fx", ratios.front(), ratios[ratios.size() / 2], ratios.back());
}

double loadAverage()
{
    double load[1] = {0};
    // getloadavg returns how many samples it filled, so anything but 1 yields -1.
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

double flush(const QString& folder)
{
    const auto start = std::chrono::steady_clock::now();
    // syncfs needs a descriptor on the file system to flush; the folder opened as a read-only
    // directory gives one.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    ::syncfs(descriptor);
    ::close(descriptor);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    // User and system time are summed, seconds plus microseconds scaled by 1e6.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

double threadCpuSeconds() { return cpuSeconds(RUSAGE_THREAD); }
double processCpuSeconds() { return cpuSeconds(RUSAGE_SELF); }
