#pragma once

#include "engine/WorkerContext.h"
#include "store/Records.h"

#include <QThread>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;

namespace platform {
class ReplacementSet;
}

// Copies are read and written in blocks of this size; the per-file progress moves by them.
constexpr std::size_t CopyBlockSize = 8194;

// The update worker: applies one published update on a thread of its own. It finds the
// registered program of the update's name (the last one of that name), copies the files of
// the program's subfolder of the update folder into the program's folder and stamps the new
// version into its record. The copy is all or nothing: every file is staged complete beside
// its destination before any destination changes, so a failure leaves the program's folder
// as it was and the version unstamped, with the reason in context.failure; a crash leaves a
// journal from which the next start, or the next update of the program, makes the folder
// whole (platform::ReplacementSet). Once every destination holds its new file the update
// has happened and the version is stamped; what goes wrong while the old files are removed
// afterwards is logged under "updater.worker".
class UpdateWorker final : public QThread {
    Q_OBJECT

public:
    // Creates the worker for `u` and starts it at once. It deletes itself when it has
    // finished, and quits `waitingLoop` (queued to the loop's thread) at that moment. The
    // caller sets context.workerDone to false first and must not touch the worker afterwards.
    static void launch(const UpdateRecord& u, WorkerContext& context, QEventLoop& waitingLoop);

protected:
    void run() override;

private:
    UpdateWorker(const UpdateRecord& u, WorkerContext& context);

    void apply();
    void copyFile(const std::string& Source, const std::string& Destination, platform::ReplacementSet& staged);
    std::string contentPathOf(const std::string& source);

    const UpdateRecord update_;
    WorkerContext& context_;
    std::vector<std::string> files;
    std::string subfolder_;                        // the program's update subfolder
    std::optional<std::string> resolvedSubfolder_; // the same with its links followed, once a link needs it
    std::int64_t position = 0;
    std::array<char, CopyBlockSize> buffer_{};
};
