/*
 * Builds a read-only five-column list from tab-separated history lines. It walks them from the
 * last, so the newest shows first, adds a placeholder row when there are none, and ends with a
 * Close button.
 */
#include "ui/main/UpdateHistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

UpdateHistoryDialog::UpdateHistoryDialog(const QStringList& lines, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Update History"));
    resize(720, 360);
    entries = new QTreeWidget(this);
    entries->setObjectName(QStringLiteral("entries"));
    entries->setAccessibleName(QStringLiteral("Update history"));
    entries->setRootIsDecorated(false);
    entries->setSelectionMode(QAbstractItemView::SingleSelection);
    entries->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Program"), QStringLiteral("Version"),
                              QStringLiteral("Result"), QStringLiteral("Reason")});
    // A line with fewer than five fields leaves the later columns empty. The tooltip repeats the
    // reason so that a long one can be read whole.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        auto* item = new QTreeWidgetItem(entries, line->split(u'\t'));
        item->setToolTip(4, item->text(4));
    }
    if (lines.isEmpty())
        new QTreeWidgetItem(entries, {QString(), QString(), QString(), QStringLiteral("No update has been run yet.")});
    // The Reason column keeps its default width, and its full text is in the tooltip.
    for (int column = 0; column < 4; ++column)
        entries->resizeColumnToContents(column);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(entries);
    layout->addWidget(buttons);
}
