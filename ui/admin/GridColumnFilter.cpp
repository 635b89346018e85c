/*
 * Adds drop-down value filters to a grid's column headers. GridColumnFilter installs a
 * FilterHeader that paints a small button on each section. A click on a section opens a menu of
 * the column's distinct values, and choose stores or clears that column's entry in filters_.
 * reapply hides rows that are blank or fail any stored filter, keeps the current cell on a shown
 * row, and repaints the header so the arrow colours follow filters_.
 */
#include "ui/admin/GridColumnFilter.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStyleOption>
#include <QTableWidget>

#include <algorithm>

// A header whose sections carry a drop-down arrow; the arrow of a filtered column is drawn
// in the highlight colour.
class FilterHeader final : public QHeaderView {
public:
    FilterHeader(const GridColumnFilter& filter, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), filter_(filter)
    {
        // Without clickable sections the header emits no sectionClicked, and the menu never opens.
        setSectionsClickable(true);
    }

protected:
    // The caption keeps clear of a small drop-down button at the section's right end, and
    // the section asks for room for both.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        constexpr int Button = GridColumnFilter::ButtonWidth;
        constexpr int Arrow = 8;
        painter->save();
        // The caption is painted in the section narrowed by the button's width, with the painter
        // saved and restored so the button is drawn from the same painter state.
        QHeaderView::paintSection(painter, rect.adjusted(0, 0, -Button, 0), logicalIndex);
        painter->restore();

        QStyleOptionHeader button;
        button.initFrom(this);
        // rect.right() is the last pixel inside the rectangle, hence the +1. For a section at x 0
        // to 99, the button covers x 86 to 99.
        button.rect = QRect(rect.right() - Button + 1, rect.top(), Button, rect.height());
        style()->drawControl(QStyle::CE_HeaderSection, &button, painter, this);

        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(button.rect.center().x() - Arrow / 2, rect.center().y() - Arrow / 2, Arrow, Arrow);
        if (filter_.filterOf(logicalIndex))
            arrow.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        // Widens the size the section asks for by the button, so resizeColumnsToContents leaves
        // the caption clear of it.
        return QHeaderView::sectionSizeFromContents(logicalIndex) + QSize(GridColumnFilter::ButtonWidth, 0);
    }

private:
    const GridColumnFilter& filter_;
};

namespace {

QString cellText(const QTableWidget& grid, int row, int column)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

bool isBlank(const QTableWidget& grid, int row)
{
    for (int column = 0; column < grid.columnCount(); ++column)
        if (!cellText(grid, row, column).isEmpty())
            return false;
    return true;
}

// Integers first, by value (2 before 10), then texts without regard to case.
bool naturalLess(const QString& a, const QString& b)
{
    bool aIsNumber = false;
    bool bIsNumber = false;
    const qlonglong x = a.toLongLong(&aIsNumber);
    const qlonglong y = b.toLongLong(&bIsNumber);
    // Any integer sorts before any text. Equal integers such as "7" and "07", and texts that
    // differ only in case, fall through to a case-insensitive compare and then an exact one, so
    // the order is fixed. For example, "10", "b", "2", "A" sort as 2, 10, A, b.
    if (aIsNumber != bIsNumber)
        return aIsNumber;
    if (aIsNumber && x != y)
        return x < y;
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

} // namespace

GridColumnFilter::GridColumnFilter(QTableWidget* grid)
    : QObject(grid), grid_(grid), header_(new FilterHeader(*this, grid))
{
    grid->setHorizontalHeader(header_);
    connect(header_, &QHeaderView::sectionClicked, this, &GridColumnFilter::showChoices);
}

QStringList GridColumnFilter::choices(int column) const
{
    QSet<QString> distinct;
    for (int row = 0; row < grid_->rowCount(); ++row)
        distinct.insert(cellText(*grid_, row, column));
    // Empty cells offer no choice; blank rows are hidden anyway.
    distinct.remove(QString());
    QStringList values(distinct.begin(), distinct.end());
    std::sort(values.begin(), values.end(), naturalLess);
    values.prepend(all());
    return values;
}

void GridColumnFilter::choose(int column, const QString& choice)
{
    if (choice == all())
        filters_.erase(column);
    else
        filters_[column] = choice;
    reapply();
}

std::optional<QString> GridColumnFilter::filterOf(int column) const
{
    const auto found = filters_.find(column);
    if (found == filters_.end())
        return std::nullopt;
    return found->second;
}

void GridColumnFilter::reapply()
{
    for (auto filter = filters_.begin(); filter != filters_.end();)
        filter = choices(filter->first).contains(filter->second) ? std::next(filter) : filters_.erase(filter);

    int firstShown = -1;
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const bool shown = !isBlank(*grid_, row) && std::all_of(filters_.begin(), filters_.end(), [&](const auto& filter) {
            return cellText(*grid_, row, filter.first) == filter.second;
        });
        grid_->setRowHidden(row, !shown);
        if (shown && firstShown < 0)
            firstShown = row;
    }

    const int current = grid_->currentRow();
    if (current < 0 || grid_->isRowHidden(current)) {
        if (firstShown >= 0) {
            grid_->setCurrentCell(firstShown, std::max(0, grid_->currentColumn()));
        } else {
            // With no row shown, the current index and selection are cleared so that nothing
            // hidden stays selected.
            grid_->setCurrentIndex(QModelIndex());
            grid_->clearSelection();
        }
    }
    // Repainting the header recolours the arrows of filters that were just set, cleared or
    // dropped.
    header_->viewport()->update();
}

void GridColumnFilter::showChoices(int column)
{
    QMenu menu(grid_);
    const std::optional<QString> current = filterOf(column);
    for (const QString& choice : choices(column)) {
        // A '&' is doubled so the menu shows it instead of taking it as a shortcut marker; the
        // action's data keeps the value unchanged for choose.
        QAction* action = menu.addAction(QString(choice).replace(u'&', QStringLiteral("&&")));
        action->setData(choice);
        action->setCheckable(true);
        // Without a filter on the column, "(All)" is the checked choice.
        action->setChecked(current ? *current == choice : choice == all());
    }
    const QPoint below(header_->sectionViewportPosition(column), header_->height());
    if (const QAction* chosen = menu.exec(header_->mapToGlobal(below)))
        choose(column, chosen->data().toString());
}
