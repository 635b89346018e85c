/*
 * Builds the Fleet window and feeds it from a read of the client reports that runs off the window.
 * The constructor lays out the grid, column filter, search bar, summary and silent-days box, then
 * starts the read through runAwayFromWindow with a progress callback. That callback copies each
 * batch of new rows into a shared Gathered block under its mutex. A 100 ms timer moves those rows
 * into the grid through showGathered while reading_ is true. When the read ends, showFleet or
 * showFailure stops the timer and writes the summary; shown_ keeps the fleet so changeSilentDays
 * can judge it again.
 */
#include "ui/admin/FleetDialog.h"

#include "engine/FleetLocation.h"
#include "engine/WebLocationOptions.h"
#include "store/FleetSettings.h"
#include "store/VisibleText.h"
#include "ui/common/ErrorGuard.h"
#include "ui/admin/GridColumnFilter.h"
#include "ui/admin/GridSearchBar.h"
#include "ui/main/AwayFromWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <variant>

namespace {

// fillRow tints cells 3 and 4 by index, so Installed and Published must stay at those positions.
const QStringList Columns{QStringLiteral("Machine"),   QStringLiteral("User"),
                          QStringLiteral("Program"),   QStringLiteral("Installed"),
                          QStringLiteral("Published"), QStringLiteral("Last result"),
                          QStringLiteral("Last check")};

// Never throws: what fails comes back as its message.
std::variant<Fleet, QString> fleetOrFailure(const QString& location, const QString& settingsFolder,
                                            const FleetProgress& progress)
{
    try {
        // Any std::exception from the read, including a failed location or option lookup, becomes
        // its message, so the window-side lambda only has to tell the two variant alternatives
        // apart.
        return readFleetAt(location, webOptionsFor(settingsFolder), progress);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

FleetDialog::FleetDialog(const QString& updateLocation, const QString& settingsFolder, QWidget* parent)
    : QDialog(parent), settingsFolder_(settingsFolder), silentDays_(loadSilentDays(settingsFolder))
{
    setWindowTitle(QStringLiteral("Fleet"));
    resize(760, 420);
    grid = new QTableWidget(0, static_cast<int>(Columns.size()), this);
    // Created before the header labels are set, because it replaces the grid's horizontal header
    // with its own.
    columnFilter = new GridColumnFilter(grid);
    grid->setHorizontalHeaderLabels(Columns);
    grid->setAccessibleName(QStringLiteral("Fleet"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    searchBar = new GridSearchBar(grid, this);
    summary = new QLabel(QStringLiteral("Reading the reports in %1 ...").arg(visibleText(updateLocation)), this);
    summary->setWordWrap(true);
    silentDaysBox = new QSpinBox(this);
    silentDaysBox->setRange(SilentDays::Fewest, SilentDays::Most);
    silentDaysBox->setValue(silentDays_);
    silentDaysBox->setSuffix(QStringLiteral(" days"));
    silentDaysBox->setAccessibleName(QStringLiteral("Silent after"));
    auto* silentLabel = new QLabel(QStringLiteral("&Silent after more than"), this);
    silentLabel->setBuddy(silentDaysBox);
    connect(silentDaysBox, &QSpinBox::valueChanged, this, &FleetDialog::changeSilentDays);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(silentLabel);
    buttons->addWidget(silentDaysBox);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(searchBar);
    layout->addWidget(summary);
    layout->addLayout(buttons);

    // Thousands of reports on a share take a while: the rows are shown as they come, a few
    // times a second, and in order once all are read.
    gathered_ = std::make_shared<Gathered>();
    gatherTimer_ = new QTimer(this);
    gatherTimer_->setInterval(100);
    connect(gatherTimer_, &QTimer::timeout, this, &FleetDialog::showGathered);
    gatherTimer_->start();
    // Captures a copy of the shared_ptr, not `this`, so the Gathered block outlives the dialog
    // while the read still runs. A false return is how the read is told the dialog is gone.
    const auto progress = [gathered = gathered_](const FleetReader& reader) {
        if (gathered->dialogGone)
            return false;
        const std::vector<FleetRow>& rows = reader.rows();
        const std::lock_guard lock(gathered->mutex);
        // The reader's row list only grows, and handedOver counts how many of its rows were
        // already copied. For example, with 40 rows and handedOver 25, rows 25 to 39 are appended
        // and handedOver becomes 40.
        gathered->rows.insert(gathered->rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(gathered->handedOver),
                              rows.end());
        gathered->handedOver = rows.size();
        return true;
    };
    runAwayFromWindow(
        this, [updateLocation, settingsFolder, progress] { return fleetOrFailure(updateLocation, settingsFolder, progress); },
        [this](std::variant<Fleet, QString>& outcome) {
            if (const Fleet* fleet = std::get_if<Fleet>(&outcome))
                showFleet(*fleet);
            else
                showFailure(std::get<QString>(outcome));
        });
}

// Only the flag is set; the shared_ptr held by the callback keeps the block alive until the read
// drops it.
FleetDialog::~FleetDialog() { gathered_->dialogGone = true; }

void FleetDialog::showGathered()
{
    std::vector<FleetRow> rows;
    {
        const std::lock_guard lock(gathered_->mutex);
        // Swapping under the lock takes every pending row and leaves the shared list empty, so the
        // grid is filled without holding the mutex.
        rows.swap(gathered_->rows);
    }
    // Once showFleet has filled the grid in full, rows still pending from the last batch are
    // dropped instead of being added twice.
    if (rows.empty() || !reading_)
        return;
    const QDateTime silentBefore = QDateTime::currentDateTime().addDays(-silentDays_);
    int row = grid->rowCount();
    // New rows are appended after the existing ones, so the grid grows batch by batch in arrival
    // order.
    grid->setRowCount(row + static_cast<int>(rows.size()));
    for (const FleetRow& entry : rows)
        fillRow(row++, entry, silentBefore);
    summary->setText(QStringLiteral("Reading the reports: %1 rows so far ...").arg(grid->rowCount()));
}

void FleetDialog::fillRow(int row, const FleetRow& entry, const QDateTime& silentBefore)
{
    const QStringList cells{entry.machine,          entry.user,       entry.program, entry.installedVersion,
                            entry.publishedVersion, entry.lastResult, entry.lastCheck};
    // The leading :: picks the namespace-level isSilent(entry, time), not the member isSilent(int
    // row).
    const bool silent = ::isSilent(entry, silentBefore);
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(visibleText(cells[column]));
        // Every cell carries the flag, and isSilent(row) reads it back from column 0.
        item->setData(Qt::UserRole, silent);
        if (silent) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            item->setForeground(palette().color(QPalette::Link));
        }
        if (!entry.upToDate && (column == 3 || column == 4))
            item->setBackground(palette().color(QPalette::AlternateBase));
        grid->setItem(row, column, item);
    }
}

void FleetDialog::showFleet(const Fleet& fleet, const QDateTime& now)
{
    reading_ = false;
    gatherTimer_->stop();
    // When changeSilentDays passes *shown_, `fleet` already is the kept value and is left alone.
    if (!shown_ || &fleet != &*shown_)
        shown_ = fleet;
    // Clearing first drops the rows gathered during reading, so the full fleet replaces them in
    // its own order.
    grid->setRowCount(0);
    grid->setUpdatesEnabled(false);
    grid->setRowCount(static_cast<int>(fleet.rows.size()));
    const QDateTime silentBefore = now.addDays(-silentDays_);
    int silentMachines = 0;
    int behind = 0;
    QString lastMachine;
    // A silent row counts a machine only when its machine-and-user key differs from the previous
    // row's, so consecutive rows of one machine count once. For example, silent rows A, A, B give
    // 2. lastMachine moves on for silent and non-silent rows alike.
    for (int row = 0; row < grid->rowCount(); ++row) {
        const FleetRow& entry = fleet.rows[static_cast<std::size_t>(row)];
        fillRow(row, entry, silentBefore);
        // The newline separator keeps machine "ab" with user "c" apart from machine "a" with user
        // "bc".
        const QString machine = entry.machine + u'\n' + entry.user;
        if (isSilent(row) && machine != lastMachine)
            ++silentMachines;
        lastMachine = machine;
        behind += entry.upToDate ? 0 : 1;
    }
    // Run after the refill so that a filter whose value no row holds any more is dropped and the
    // filtered rows are hidden again.
    columnFilter->reapply();
    grid->resizeColumnsToContents();
    grid->setUpdatesEnabled(true);
    QString text = QStringLiteral("%1 machines; %2 programs behind the published version; %3 machines silent for more "
                                  "than %4 days (in bold).")
                       .arg(fleet.machines)
                       .arg(behind)
                       .arg(silentMachines)
                       .arg(silentDays_);
    if (!fleet.skippedFiles.isEmpty())
        text += QStringLiteral(" Passed over: %1.").arg(visibleText(fleet.skippedFiles.join(QStringLiteral("; "))));
    if (fleet.skippedLines > 0)
        text += QStringLiteral(" %1 lines of the reports were passed over.").arg(fleet.skippedLines);
    summary->setText(text);
    emit fleetShown();
}

bool FleetDialog::isSilent(int row) const
{
    const QTableWidgetItem* item = grid->item(row, 0);
    return item && item->data(Qt::UserRole).toBool();
}

void FleetDialog::showFailure(const QString& text)
{
    // Stopping the timer and clearing reading_ keeps showGathered from overwriting the failure
    // text with a row count.
    reading_ = false;
    gatherTimer_->stop();
    summary->setText(QStringLiteral("The reports could not be read: %1").arg(visibleText(text)));
    emit fleetShown();
}

void FleetDialog::changeSilentDays(int days)
{
    silentDays_ = days;
    // Kept for the next time, and for --fleet; a failure to keep it leaves it set for now.
    guarded([&] { saveSilentDays(settingsFolder_, days); });
    // Nothing is redrawn while the read is still running; the gathered rows keep the days that
    // were set when they arrived.
    if (shown_)
        showFleet(*shown_);
}
