/*
 * Keeps one table column filling whatever width the other visible columns leave in the viewport,
 * never below the width it started with. It refits on two events: a resize of the viewport, seen
 * through the event filter, and a resize of any other header section.
 */
#include "ui/common/FreeWidthColumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>

FreeWidthColumn::FreeWidthColumn(QTableView& table, int column)
    : QObject(&table), table_(table), column_(column), least_(table.columnWidth(column))
{
    table.viewport()->installEventFilter(this);
    connect(table.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int resized) { otherColumnResized(resized); });
}

bool FreeWidthColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_.viewport() && event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}

void FreeWidthColumn::otherColumnResized(int column)
{
    // A resize of this column itself, whether by the user or by fit, is left alone. fitting_ also
    // blocks the signal that fit's own setColumnWidth sends back.
    if (column != column_ && !fitting_)
        fit();
}

void FreeWidthColumn::fit()
{
    const QHeaderView& header = *table_.horizontalHeader();
    int others = 0;
    for (int column = 0; column < header.count(); ++column)
        if (column != column_ && !header.isSectionHidden(column))
            others += header.sectionSize(column);
    // For example, a 600-pixel viewport with other columns of 150 and 200 gives 250. If least_ is
    // 300, the width stays 300 and the view scrolls.
    const int width = std::max(least_, table_.viewport()->width() - others);
    if (width == header.sectionSize(column_))
        return;
    // The flag is restored when the scope ends, so it covers only the sectionResized signal this
    // one call raises.
    const QScopedValueRollback<bool> fitting(fitting_, true);
    table_.setColumnWidth(column_, width);
}
