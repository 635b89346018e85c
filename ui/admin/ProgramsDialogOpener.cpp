#include "ui/admin/ProgramsDialogOpener.h"

#include "ui/admin/ProgramsDialog.h"
#include "ui/common/OpenInstance.h"

#include <QPoint>
#include <QWidget>

void openProgramsDialog(UpdaterState& state, QWidget* opener)
{
    ProgramsDialog dialog(state);
    const OpenInstance<ProgramsDialog> open(shownProgramsDialog, dialog);
    dialog.fillGrid();
    dialog.showTotals();
    if (opener)
        dialog.move(opener->pos() + QPoint(10, 10));
    dialog.exec();
}
