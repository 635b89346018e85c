#pragma once

#include "store/ProgramName.h"

#include <QSortFilterProxyModel>

class QFileInfo;

// Whether a file can be a registered program. Linux: a file with an execute bit, or one
// whose name ends in ".exe" (a program kept for Windows clients, or on a share that carries
// no execute bits). Windows: any file, as the open-file dialog's "*.exe" filter decides.
bool isProgramFile(const QFileInfo& file, NameRules rules = hostNameRules());

// For Qt's own file dialog: shows folders and program files only.
class ExecutableFilesFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
