#pragma once

#include <QObject>
#include <QString>

#include <vector>

// What the main window is doing: one activity at a time, and the commands each allows. An
// activity may interrupt another (a periodic check while the Programs dialog is open) and
// gives way to it again when it ends.
enum class Activity {
    Idle,
    Checking,            // a check (or the start-up's recovery before it), or the message of its failure, is in progress
    EditingPrograms,     // the Programs dialog is open
    EditingUpdateFolder, // the Set Update Location dialog is open
    EditingUpdateList,   // the admin console is open
    Running,             // an update run is in progress
    Stopping,            // the user stopped the run; it is winding down
    SessionEnding,       // the session ends during a run; the run is winding down
    Exiting,             // "Exit Application" is writing the list and closing the window
};

enum class Command {
    CheckNow,
    PeriodicCheck,
    UpdateSelected, // also "Update All!"
    Stop,
    ShowPrograms,
    SetUpdateLocation,
    AdminConsole,
    ChangeFrequency,
    CheckAutomatically,
    StartWithSession,
    Exit,
};

// What becomes of a command in an activity.
enum class Verdict {
    Allowed,
    Deferred,  // carried out when the activity ends (an exit during a run)
    Explained, // offered, and refused with a message that says why
    Disabled,  // not offered; refused without a word if it comes all the same (a timer's tick)
};

class WindowState : public QObject {
    Q_OBJECT

public:
    static Verdict verdict(Activity activity, Command command);
    // The message that refuses a command whose verdict is Explained.
    static QString refusal(Activity activity, Command command);

    Activity activity() const { return stack_.back(); }
    Verdict verdict(Command command) const { return verdict(activity(), command); }

    // Begins `activity` over the current one; leave() goes back to the one interrupted.
    void enter(Activity activity);
    void leave();
    // Turns the current activity into `activity` (a run that is being stopped).
    void become(Activity activity);

    // An exit asked for while it was Deferred; carried out when the window is back at rest.
    void deferExit() { exitDeferred_ = true; }
    bool takeDeferredExit();

    // The session is ending: the list has been written, and the application may close the
    // window without asking again. Any command of the user afterwards shows the log-off was
    // cancelled, and forgets it.
    void noteSessionEnd() { sessionEnded_ = true; }
    void forgetSessionEnd() { sessionEnded_ = false; }
    bool sessionEnded() const { return sessionEnded_; }

signals:
    void changed(Activity activity);

private:
    std::vector<Activity> stack_{Activity::Idle};
    bool exitDeferred_ = false;
    bool sessionEnded_ = false;
};

// Enters an activity for the length of a scope.
class ActivityScope {
public:
    ActivityScope(WindowState& state, Activity activity) : state_(state) { state_.enter(activity); }
    ~ActivityScope() { state_.leave(); }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    WindowState& state_;
};
