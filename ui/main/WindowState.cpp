#include "ui/main/WindowState.h"

namespace {

bool isDialog(Command command)
{
    return command == Command::ShowPrograms || command == Command::SetUpdateLocation || command == Command::AdminConsole;
}

// The settings that change no list, no folder and no run: the interval, the automatic
// check and the start-up entry are open whenever the window answers at all.
bool isSetting(Command command)
{
    return command == Command::ChangeFrequency || command == Command::CheckAutomatically ||
           command == Command::StartWithSession;
}

QString dialogName(Activity activity)
{
    switch (activity) {
    case Activity::EditingPrograms:
        return QStringLiteral("Programs");
    case Activity::EditingUpdateFolder:
        return QStringLiteral("Set Update Location");
    default:
        return QStringLiteral("Admin Console");
    }
}

} // namespace

Verdict WindowState::verdict(Activity activity, Command command)
{
    switch (activity) {
    case Activity::Idle:
        return command == Command::Stop ? Verdict::Disabled : Verdict::Allowed;
    case Activity::Checking:
        // A check may wait minutes for a share that does not answer: the exit does not wait
        // for it, and its outcome, should it come, is dropped.
        if (isSetting(command) || command == Command::Exit)
            return Verdict::Allowed;
        return Verdict::Disabled;
    case Activity::EditingPrograms:
    case Activity::EditingUpdateFolder:
    case Activity::EditingUpdateList:
        if (isSetting(command))
            return Verdict::Allowed;
        if (command == Command::Stop)
            return Verdict::Disabled;
        // A reload of the update list would replace the console's edits before they are exported.
        if (command == Command::CheckNow || command == Command::PeriodicCheck) {
            if (activity != Activity::EditingUpdateList)
                return Verdict::Allowed;
            return command == Command::CheckNow ? Verdict::Explained : Verdict::Disabled;
        }
        return Verdict::Explained; // a run, another dialog, the exit
    case Activity::Running:
        if (isSetting(command) || command == Command::Stop)
            return Verdict::Allowed;
        return command == Command::Exit ? Verdict::Deferred : Verdict::Disabled;
    case Activity::Stopping:
    case Activity::SessionEnding:
        if (isSetting(command))
            return Verdict::Allowed;
        return command == Command::Exit ? Verdict::Deferred : Verdict::Disabled;
    case Activity::Exiting:
        return command == Command::Exit ? Verdict::Allowed : Verdict::Disabled;
    }
    return Verdict::Disabled;
}

QString WindowState::refusal(Activity activity, Command command)
{
    if (verdict(activity, command) != Verdict::Explained)
        return {};
    const QString window = QLatin1Char('"') + dialogName(activity) + QLatin1Char('"');
    if (command == Command::UpdateSelected)
        return QStringLiteral("No update can start while the %1 window is open: it changes what the update "
                              "would use. Close it first, then start the update again.")
            .arg(window);
    if (command == Command::CheckNow)
        return QStringLiteral("The update list is not checked while the %1 window is open: the check would "
                              "reload it and drop edits that are not exported yet. Close it first.")
            .arg(window);
    if (command == Command::Exit)
        return QStringLiteral("Close the %1 window first, then choose \"Exit Application\" again.").arg(window);
    if (isDialog(command))
        return QStringLiteral("The %1 window is open. Close it first.").arg(window);
    return {};
}

void WindowState::enter(Activity activity)
{
    stack_.push_back(activity);
    emit changed(activity);
}

void WindowState::leave()
{
    if (stack_.size() > 1)
        stack_.pop_back();
    emit changed(stack_.back());
}

void WindowState::become(Activity activity)
{
    stack_.back() = activity;
    emit changed(activity);
}

bool WindowState::takeDeferredExit()
{
    if (activity() != Activity::Idle || !exitDeferred_)
        return false;
    exitDeferred_ = false;
    return true;
}
