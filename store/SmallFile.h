#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Whole small files of this computer's own (keys, what it has seen), read and written at once.

// The file's bytes; nothing when there is none. Throws platform::IoError when it cannot be
// read, or is larger than `cap` bytes (then nothing of it is read), `what` saying why.
std::optional<QByteArray> readSmallFile(const QString& fileName, std::int64_t cap, const char* what);

// Replaces the file by `bytes`, complete or not at all. Throws platform::IoError.
void replaceSmallFile(const QString& fileName, const QByteArray& bytes);
