/*
 * Builds the Programs dialog on the stack, fills its grid and totals, places it beside any opener
 * and runs it modally until it closes.
 */
#include "ui/admin/ProgramsDialogOpener.h"

#include "ui/admin/ProgramsDialog.h"
#include "ui/common/BesideOpener.h"
#include "ui/common/OpenInstance.h"

#include <QWidget>

void openProgramsDialog(UpdaterState& state, QWidget* opener)
{
    ProgramsDialog dialog(state);
    const OpenInstance<ProgramsDialog> open(shownProgramsDialog, dialog);
    dialog.fillGrid();
    dialog.showTotals();
    if (opener)
        moveBesideOpener(dialog, *opener);
    dialog.exec();
}
