#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// What the copy benchmarks share: their data sets and how they print per-round ratios.

// Writes `count` files of `size` bytes into `folder` (made when missing), no two blocks
// alike: "file00000.dll" and on, or "Big.exe" for a set of one.
void writeFiles(const QString& folder, int count, qint64 size);

// Prints " MIN x / MEDIAN x / MAX x" of the per-round ratios measured[i] / reference[i].
void printRatios(const std::vector<double>& measured, const std::vector<double>& reference);

// The one-minute load average; -1 when it cannot be read.
double loadAverage();

// Flushes what was written to the file system of `folder` (one syncfs, the request the
// worker makes before its renames) and returns the seconds it took.
double flush(const QString& folder);

// CPU seconds, user and system, of the calling thread or of the whole process.
double threadCpuSeconds();
double processCpuSeconds();
