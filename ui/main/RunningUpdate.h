#pragma once

#include "engine/UpdateAllAnswer.h"
#include "engine/UpdateJob.h"
#include "engine/UpdateRunReport.h"
#include "engine/WorkerControl.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One update run in progress: the found-updates entries as they were when it started, how
// far it has come, and the worker of the current entry.
struct RunningUpdate {
    enum class EntryState {
        Waiting, // not reached yet, or not started because the run stopped
        Done,    // applied, failed or passed over: it leaves the list
        Stopped  // its update was stopped and rolled back: it stays in the list
    };
    struct Entry {
        bool checked = false;
        QByteArray name; // the program name in the entry's text
        EntryState state = EntryState::Waiting;
    };

    // A run the command line asked for: no one at the desktop is asked anything, and the
    // result goes back to the command line before the closing message shows.
    struct CommandLineRequest {
        bool closeRunning = false;
        std::shared_ptr<UpdateAllReply> reply;
    };

    std::vector<Entry> entries;
    std::size_t current = 0; // the entry being handled
    bool updateAll = false;  // started by "Update All!"
    std::optional<CommandLineRequest> commandLine;
    UpdateRunReport report;
    // For the history: each program's version when the run began, and the version offered.
    QHash<QString, std::pair<QString, QString>> versions;

    std::shared_ptr<WorkerControl> worker; // the current entry's worker, while it runs
    UpdateJob job;                         // what it was given
    QString passedOver; // why the current entry's staged files are discarded, when the user gave it up
    bool untrusted = false; // an update failed because it is not as a trusted publisher signed it
    QStringList recordProblems; // what could not be recorded of the updates applied so far

    RunningUpdate() = default;
    RunningUpdate(const RunningUpdate&) = delete;
    RunningUpdate& operator=(const RunningUpdate&) = delete;
    // A worker waiting at its staged files for a go-ahead that will not come discards them.
    ~RunningUpdate()
    {
        if (worker)
            worker->requestStop();
    }

    int questionsOpen = 0;  // modal questions of this run on the stack
    bool finishing = false; // the closing message is shown or the window is coming to rest
};
