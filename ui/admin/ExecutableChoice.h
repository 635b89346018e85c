#pragma once

#include <QString>

#include <optional>

class QWidget;

// What of the executable's path a record keeps: the program's folder (the program list),
// or the path for information only (the update list, whose path no client reads).
enum class KeptPath { ProgramFolder, ForInformation };

// Why the executable at `path` cannot be entered as a program, or nothing: a file that is
// no program (Linux), or a program name, or a program folder that is kept, too long for its
// record field, which would otherwise be cut without a word; for the program list, also a
// folder with characters the computer's code page cannot hold, which the list would keep as
// '?'.
std::optional<QString> programEntryProblem(const QString& path, KeptPath kept);

// The executable the user picks in the open-file dialog. The empty text when they cancel,
// or when the file cannot be entered: they are told why.
QString chooseProgramExecutable(QWidget* parent, KeptPath kept);
