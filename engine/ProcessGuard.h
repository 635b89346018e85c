#pragma once

#include "platform/ProcessTable.h"

#include <QString>
#include <QStringList>

#include <chrono>

// Whether a process name stands for the executable `exeFileName`: its file-name part (after
// the last '\', '/' or ':') or the whole name equals it once the ASCII letters of both are
// upper-cased. Nothing is trimmed; other letters must match exactly.
bool processNameMatches(const QString& processName, const QString& exeFileName);

// The program whose running instances the guard looks for.
struct GuardedProgram {
    QStringList executableNames; // "Foo.exe", and on Linux the bare "Foo" as well
    QStringList installedPaths;  // the full paths its executable may be installed under; none when not known
};

// Whether a listed process is an instance of `program`. It is when its executable is the
// installed file (also when that file has been replaced or removed since it was started),
// whoever runs it. A match by name alone (a program run through a loader shows only its name,
// in argv[0] or the kernel's short name) counts only for the user's own processes, so that a
// process of another user that merely calls itself so is never taken for the program. This
// program never counts itself.
bool isInstanceOf(const platform::ProcessEntry& process, const GuardedProgram& program);

// True when a process of a fresh snapshot is an instance of `program`.
bool processExists(const GuardedProgram& program, platform::ProcessTable& table = platform::systemProcessTable());

// How long an instance asked to end is given before it is ended at once, and how long the
// system is then given to end it.
struct EndingTimes {
    std::chrono::milliseconds grace{2000};
    std::chrono::milliseconds afterTermination{2000};
};

// Ends every running instance of `program`, each held from the snapshot that found it: asks
// each to end, gives them the grace period, ends those still there at once and waits for
// them. The waits run on a thread of their own while the calling thread goes on handling its
// events (a QCoreApplication is needed). True when every instance found has ended; false
// when one refused (another user's program, missing rights) or lives on.
bool endInstances(const GuardedProgram& program, platform::ProcessTable& table = platform::systemProcessTable(),
                  const EndingTimes& times = {});
