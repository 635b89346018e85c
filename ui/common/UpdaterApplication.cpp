/*
 * Installs the check-box style once the application exists, and wraps the delivery of every event
 * in guarded.
 */
#include "ui/common/UpdaterApplication.h"

#include "ui/common/ErrorGuard.h"
#include "ui/common/VisibleCheckBoxStyle.h"

UpdaterApplication::UpdaterApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    VisibleCheckBoxStyle::installOnFusion();
}

bool UpdaterApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // A handler that throws leaves handled false, so the event counts as not handled.
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
