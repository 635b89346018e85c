#pragma once

#include "tests/ui/main/MainWindowFixture.h"
#include "ui/main/UpdaterState.h"

#include <QString>

#include <memory>
#include <vector>

class AdminConsole;
class MainWindow;
class ProgramEntryDialog;
class ProgramsDialog;
class ScriptedPrompts;
class SigningKeyDialog;
class UpdateLocationDialog;

// Every form of the program as a user meets it, filled the way a working installation fills
// it: a main window that found two updates, the Programs dialog with three programs (one of
// them deep in a long folder) and without any, an entry being edited, the update location,
// the admin console with an entry selected and its signing key dialog with a key made. The forms are built under the palette the
// application has when this is made, and shown.
class EveryForm {
public:
    EveryForm();
    ~EveryForm();

    struct Form {
        QString name; // also the file name of its picture
        QWidget* widget;
    };
    std::vector<Form> forms() const;

    MainWindow& mainWindow() { return *main_; }
    ProgramsDialog& programsDialog() { return *programs_; }
    ProgramsDialog& emptyProgramsDialog() { return *emptyPrograms_; }
    ProgramEntryDialog& entryDialog() { return *entry_; }
    UpdateLocationDialog& locationDialog() { return *location_; }
    AdminConsole& adminConsole() { return *console_; }
    SigningKeyDialog& signingKeyDialog() { return *signingKey_; }

    static QString longFolder();

private:
    TestEnvironment environment_;
    InstallFolder install_;
    std::unique_ptr<ScriptedPrompts> prompts_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<ProgramsDialog> programs_;
    std::unique_ptr<ProgramsDialog> emptyPrograms_;
    std::unique_ptr<ProgramEntryDialog> entry_;
    std::unique_ptr<UpdateLocationDialog> location_;
    std::unique_ptr<AdminConsole> console_;
    std::unique_ptr<SigningKeyDialog> signingKey_;
    UpdaterState noPrograms_;
};
