#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Relative path → content; a path ending in '/' is a folder, a content starting with "->"
// a symbolic link to the rest.
using Files = QMap<QString, QByteArray>;

// `size` bytes that differ with `seed`.
QByteArray pattern(int size, int seed = 1);
// `size` bytes without structure (no repeats a chunker could find), the same on every machine.
QByteArray noise(qsizetype size, quint64 seed);

// Creates `files` under `root`, with the folders they need.
void create(const QString& root, const Files& files);
