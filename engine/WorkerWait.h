#pragma once

#include "engine/WorkerContext.h"
#include "store/Records.h"

#include <chrono>
#include <functional>

// Applies the update `u` with one worker (UpdateWorker) and waits for it on the calling
// thread, handling that thread's events meanwhile: the blocking form for tools and tests;
// the update run itself takes the worker's result as a signal. The worker gets copies of the
// last program named like the update and of the update folder; once it has finished, the
// version is stamped into context.programs here. While waiting, `showProgress` is called
// every `interval`; context.handedBack tells when the outcome came, before the worker
// removed the old files and this returned. Returns true when the update was applied (or no program has its name),
// false when it failed, context.failure saying why. Needs a QCoreApplication.
bool runWorkerAndWait(const UpdateRecord& u, WorkerContext& context,
                      const std::function<void(const CopyProgress&)>& showProgress = {},
                      std::chrono::milliseconds interval = std::chrono::milliseconds(30));
