#pragma once

#include <QDialog>
#include <QStringList>

class QTreeWidget;

// "Update History": the lines of "history.log", newest first, to read only.
class UpdateHistoryDialog : public QDialog {
    Q_OBJECT

public:
    // `lines` as the history holds them, oldest first.
    explicit UpdateHistoryDialog(const QStringList& lines, QWidget* parent = nullptr);

    QTreeWidget* entries;
};
