/*
 * Adds a find bar to a QTableWidget. The constructor lays out the bar, installs a delegate on the
 * grid that tints matching cells while Highlight is checked, and binds the Find shortcuts to the
 * grid's window. find walks the cells from the current one in either direction, skipping hidden
 * rows, and makes the first match current. Each change to the text or the check boxes clears the
 * not-found tint and repaints the grid, so the highlights follow the new search.
 */
#include "ui/admin/GridSearchBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// A ground for marks made of the palette's own colours, part `accent` and part `base`: the
// text colour that reads on `base` still reads on it, on light and dark themes alike.
QColor tinted(const QColor& base, const QColor& accent, qreal share)
{
    // A linear blend per channel: a share of 0 gives `base` and 1 gives `accent`. For example, a
    // base channel of 1.0 and an accent channel of 0.0 at share 0.35 give 0.65.
    return QColor::fromRgbF(base.redF() + (accent.redF() - base.redF()) * share,
                            base.greenF() + (accent.greenF() - base.greenF()) * share,
                            base.blueF() + (accent.blueF() - base.blueF()) * share);
}

// Paints the cells the search bar highlights on a ground tinted with the highlight colour,
// lighter than a selected row.
class HighlightDelegate final : public QStyledItemDelegate {
public:
    HighlightDelegate(const GridSearchBar& bar, QObject* parent) : QStyledItemDelegate(parent), bar_(bar) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (bar_.isHighlighted(index))
            option->backgroundBrush =
                tinted(option->palette.color(QPalette::Base), option->palette.color(QPalette::Highlight), 0.35);
    }

private:
    const GridSearchBar& bar_;
};

QPushButton* barButton(const QString& caption, const QString& hint, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    // Not auto-default, so the button does not become the dialog's default: Return in the field
    // reaches findNext only through returnPressed.
    button->setAutoDefault(false);
    return button;
}

} // namespace

GridSearchBar::GridSearchBar(QTableWidget* grid, QWidget* parent)
    : QWidget(parent), CloseButton(new QToolButton(this)), SearchEdit(new QLineEdit(this)),
      FindNextButton(barButton(QStringLiteral("Find &next"), QStringLiteral("Find next occurrence"), this)),
      FindPreviousButton(
          barButton(QStringLiteral("Find &previous"), QStringLiteral("Find previous occurrence"), this)),
      HighlightBox(new QCheckBox(QStringLiteral("Highlight"), this)),
      MatchCaseBox(new QCheckBox(QStringLiteral("Match case"), this)), grid_(grid)
{
    CloseButton->setToolTip(QStringLiteral("Close"));
    CloseButton->setAccessibleName(QStringLiteral("Close search bar"));
    SearchEdit->setAccessibleName(QStringLiteral("Search text"));
    CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    CloseButton->setAutoRaise(true);
    HighlightBox->setToolTip(QStringLiteral("Highlight occurrences"));
    SearchEdit->setClearButtonEnabled(true);

    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 2, 0, 2);
    bar->addWidget(CloseButton);
    bar->addWidget(SearchEdit, 1);
    bar->addWidget(FindNextButton);
    bar->addWidget(FindPreviousButton);
    bar->addWidget(HighlightBox);
    bar->addWidget(MatchCaseBox);

    // The grid owns the delegate. It asks the bar on every paint, so highlights show whatever the
    // bar holds at that moment.
    grid_->setItemDelegate(new HighlightDelegate(*this, grid_));

    connect(CloseButton, &QToolButton::clicked, this, &QWidget::hide);
    connect(FindNextButton, &QPushButton::clicked, this, &GridSearchBar::findNext);
    connect(FindPreviousButton, &QPushButton::clicked, this, &GridSearchBar::findPrevious);
    connect(SearchEdit, &QLineEdit::returnPressed, this, &GridSearchBar::findNext);
    connect(SearchEdit, &QLineEdit::textChanged, this, &GridSearchBar::searchChanged);
    connect(HighlightBox, &QCheckBox::toggled, this, &GridSearchBar::searchChanged);
    connect(MatchCaseBox, &QCheckBox::toggled, this, &GridSearchBar::searchChanged);

    auto* reopen = new QShortcut(QKeySequence::Find, grid_);
    // A window-wide context lets the Find key reopen a closed bar wherever the focus is in the
    // window.
    reopen->setContext(Qt::WindowShortcut);
    connect(reopen, &QShortcut::activated, this, [this] {
        show();
        SearchEdit->setFocus();
        SearchEdit->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, grid_), &QShortcut::activated, this, &GridSearchBar::findNext);
    connect(new QShortcut(QKeySequence::FindPrevious, grid_), &QShortcut::activated, this,
            &GridSearchBar::findPrevious);
}

bool GridSearchBar::findNext() { return find(+1); }

bool GridSearchBar::findPrevious() { return find(-1); }

bool GridSearchBar::isHighlighted(const QModelIndex& index) const
{
    return HighlightBox->isChecked() && matches(index.data().toString());
}

// Walks the cells in reading order (backwards for step -1) from the one after the current
// cell, once round the grid, skipping hidden rows.
bool GridSearchBar::find(int step)
{
    const int columns = grid_->columnCount();
    const int cells = grid_->rowCount() * columns;
    // Empty search text, or a grid without rows or columns, finds nothing, and the field is not
    // tinted.
    if (SearchEdit->text().isEmpty() || cells == 0)
        return false;
    // Without a current row, the start sits just outside the grid: -1 going forward makes cell 0
    // the first one tried, and `cells` going backward makes the last cell the first one tried.
    const int start = grid_->currentRow() < 0 ? (step > 0 ? -1 : cells)
                                              : grid_->currentRow() * columns + std::max(0, grid_->currentColumn());
    for (int k = 1; k <= cells; ++k) {
        // The second modulo turns C++'s negative remainder into a valid index. For example, with
        // 12 cells, start 0 and step -1, k = 1 gives (-1 % 12 + 12) % 12 = 11.
        const int cell = ((start + step * k) % cells + cells) % cells;
        const int row = cell / columns;
        const int column = cell % columns;
        const QTableWidgetItem* item = grid_->item(row, column);
        // Rows hidden by the column filter are passed over, so a hit always lands on a visible
        // row. The current cell itself is tried last, at k == cells.
        if (!grid_->isRowHidden(row) && item && matches(item->text())) {
            grid_->setCurrentCell(row, column);
            grid_->scrollToItem(item);
            showNotFound(false);
            return true;
        }
    }
    showNotFound(true);
    return false;
}

bool GridSearchBar::matches(const QString& cellText) const
{
    const QString text = SearchEdit->text();
    // An empty search matches no cell, so nothing is highlighted.
    return !text.isEmpty() &&
           cellText.contains(text, MatchCaseBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void GridSearchBar::showNotFound(bool notFound)
{
    if (!notFound) {
        // An empty QPalette resets the field to the default colours.
        SearchEdit->setPalette(QPalette());
        return;
    }
    // A reddish tint of the field's own ground, so that its text keeps reading.
    QPalette palette = SearchEdit->palette();
    // Only the Active and Inactive groups get the tint, so the tint stays when the window loses
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base, tinted(palette.color(group, QPalette::Base), QColor(230, 0, 0), 0.3));
    SearchEdit->setPalette(palette);
}

void GridSearchBar::searchChanged()
{
    showNotFound(false);
    // The delegate only asks isHighlighted while painting, so the viewport is repainted for
    // highlights to follow the new text or options.
    grid_->viewport()->update();
}
