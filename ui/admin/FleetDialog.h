#pragma once

#include "engine/FleetTable.h"

#include <QDateTime>
#include <QDialog>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class GridColumnFilter;
class GridSearchBar;
class QLabel;
class QSpinBox;
class QTableWidget;
class QTimer;

// "Fleet": what every client reports in the update location's "reports/", one row per
// machine and program, filtered by the values of a column from its header and searched as
// the Programs grid is. Machines that have not read the update list for more than the days
// the administrator sets here (kept with the console's settings) stand out. The reports are read on a thread of their own, so a share of
// thousands of them, or one that hangs, never holds up the window.
class FleetDialog : public QDialog {
    Q_OBJECT

public:
    FleetDialog(const QString& updateLocation, const QString& settingsFolder, QWidget* parent = nullptr);
    ~FleetDialog() override;

    // Fills the grid with `fleet`, judged against `now`.
    void showFleet(const Fleet& fleet, const QDateTime& now = QDateTime::currentDateTime());
    // Whether the row stands out as a machine that has been silent too long.
    bool isSilent(int row) const;
    bool isReading() const { return reading_; }

    QTableWidget* grid;
    GridColumnFilter* columnFilter;
    GridSearchBar* searchBar;
    QLabel* summary;
    QSpinBox* silentDaysBox;

signals:
    void fleetShown();

private:
    // What the reading thread has gathered and the window not shown yet; the reading stops
    // once the dialog is gone.
    struct Gathered {
        std::mutex mutex;
        std::vector<FleetRow> rows;
        std::size_t handedOver = 0;
        std::atomic_bool dialogGone{false};
    };

    void showFailure(const QString& text);
    void changeSilentDays(int days);
    void showGathered();
    void fillRow(int row, const FleetRow& entry, const QDateTime& silentBefore);

    std::shared_ptr<Gathered> gathered_;
    QTimer* gatherTimer_;

    QString settingsFolder_;
    int silentDays_;
    bool reading_ = true;
    std::optional<Fleet> shown_; // judged again when the days change
};
