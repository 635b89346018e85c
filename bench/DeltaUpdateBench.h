#pragma once

#include <QString>

// The second update of a program after a first, with the update folder changed (one file
// replaced; 1 MiB changed in the middle of a 20 MiB file; 1 KiB inserted near the start of a
// 100 MiB file, which move only their changed chunks; every file replaced) and the record of
// what the first installed at hand, against the same update copying
// every file as an update without a record does, and against `cp -r` over the previous copy
// with one sync; the three alternate in the same process. Registered as MODE-delta/...;
// `sourceRoot` is where the worker reads the update folder (a share's mount), `writeRoot`
// where the bench writes it.
void registerDeltaSets(const QString& mode, int rounds);
