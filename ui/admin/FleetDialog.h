#pragma once

#include "engine/FleetTable.h"

#include <QDateTime>
#include <QDialog>

class GridColumnFilter;
class GridSearchBar;
class QLabel;
class QTableWidget;

// "Fleet": what every client reports in the update location's "reports/", one row per
// machine and program, filtered by the values of a column from its header and searched as
// the Programs grid is. Machines that have not read the update list for more than
// `silentDays` days stand out. The reports are read on a thread of their own, so a share of
// thousands of them, or one that hangs, never holds up the window.
class FleetDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int DefaultSilentDays = 7;

    FleetDialog(const QString& updateLocation, const QString& settingsFolder, QWidget* parent = nullptr,
                int silentDays = DefaultSilentDays);

    // Fills the grid with `fleet`, judged against `now`.
    void showFleet(const Fleet& fleet, const QDateTime& now = QDateTime::currentDateTime());
    // Whether the row stands out as a machine that has been silent too long.
    bool isSilent(int row) const;
    bool isReading() const { return reading_; }

    QTableWidget* grid;
    GridColumnFilter* columnFilter;
    GridSearchBar* searchBar;
    QLabel* summary;

signals:
    void fleetShown();

private:
    void showFailure(const QString& text);

    int silentDays_;
    bool reading_ = true;
};
