/*
 * Each outcome is recorded twice: as display text (passed through visibleText) in one of four
 * lists, and as an Item for the history, in call order. The Item keeps the program name and reason
 * as they were passed in. finishedMessage builds the closing text from the four lists only.
 */
#include "engine/UpdateRunReport.h"

#include "store/VisibleText.h"

void UpdateRunReport::applied(const QString& program, const QString& moved)
{
    applied_.append(visibleText(program));
    items_.push_back({program, Item::Kind::Applied, {}, moved});
}

void UpdateRunReport::failed(const QString& program, const QString& reason)
{
    failures_.append(visibleText(program) + QStringLiteral(": ") + visibleText(reason));
    items_.push_back({program, Item::Kind::Failed, reason, {}});
}

void UpdateRunReport::stopped(const QString& program)
{
    stopped_.append(visibleText(program));
    items_.push_back({program, Item::Kind::Stopped, {}, {}});
}

void UpdateRunReport::notStarted(const QString& program)
{
    notStarted_.append(visibleText(program));
    items_.push_back({program, Item::Kind::NotStarted, {}, {}});
}

namespace {

QString listed(const QStringList& programs)
{
    // An empty section reads "none" instead of leaving its heading bare.
    return programs.isEmpty() ? QStringLiteral("none") : programs.join(QLatin1Char('\n'));
}

} // namespace

QString UpdateRunReport::finishedMessage() const
{
    // Success needs no failures, no stopped and no unstarted programs. A run that only left
    // programs unstarted still counts as stopped, because anyStopped also looks at notStarted_.
    if (!anyFailed() && !anyStopped())
        return QStringLiteral("Update Process Finished Succesfully");
    QString text = anyStopped() ? QStringLiteral("The update process was stopped.")
                                : QStringLiteral("The update process finished, but not every update was applied.");
    if (anyFailed())
        text += QStringLiteral("\n\nNot updated (the program keeps its old version):\n") + failures_.join(QLatin1Char('\n'));
    if (!stopped_.isEmpty())
        text += QStringLiteral("\n\nStopped and rolled back (the program keeps its old version):\n") + listed(stopped_);
    // Every stopped run lists this section. For example, one program stopped with none left
    // waiting gives "Not started:" followed by "none".
    if (anyStopped())
        text += QStringLiteral("\n\nNot started:\n") + listed(notStarted_);
    text += QStringLiteral("\n\nUpdated:\n") + listed(applied_);
    return text;
}
