#pragma once

#include <QObject>

class QTableView;

// Gives one column of a table the width the other columns leave free in the view, so that no
// empty strip is left beside the last column; never less than the width it had when this was
// made, past which the view scrolls. It follows the view's size and the other columns as the
// user resizes them; a width the user gives the column itself stays until the view's size
// changes.
class FreeWidthColumn final : public QObject {
public:
    FreeWidthColumn(QTableView& table, int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void otherColumnResized(int column);
    void fit();

    QTableView& table_;
    int column_;
    int least_;
    bool fitting_ = false;
};
