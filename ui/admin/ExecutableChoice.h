#pragma once

#include <QString>

#include <optional>

class QWidget;

// Why the executable at `path` cannot be entered as a program, or nothing: a file that is
// no program (Linux), or a program name or folder too long for its record field, which
// would otherwise be cut without a word.
std::optional<QString> programEntryProblem(const QString& path);

// The executable the user picks in the open-file dialog. The empty text when they cancel,
// or when the file cannot be entered: they are told why.
QString chooseProgramExecutable(QWidget* parent);
