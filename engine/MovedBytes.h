#pragma once

#include <QString>

#include <cstdint>

// A size as people read it, to three figures: "812 bytes", "12.3 MiB", "200 MiB", "1.50 GiB".
QString readableSize(std::int64_t bytes);

// What an applied update moved, for the history and the command line: "moved 12.3 MiB of
// 200 MiB", the bytes read from the update location and written against those its files
// hold in all.
QString movedText(std::int64_t moved, std::int64_t total);
