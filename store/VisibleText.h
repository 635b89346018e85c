#pragma once

#include <QString>
#include <QStringView>

// `text` with every control character written out, so that a name taken from a share or a
// server (a file name, a program name) cannot break a line of the output, forge one, or
// send a terminal an escape sequence: a tab is "\t", a line end "\n" or "\r", a NUL "\0",
// any other control character "\xHH" (C0, DEL, C1), and the characters that turn text
// around or break lines invisibly (bidirectional overrides, line and paragraph separators)
// "\u{HHHH}". Everything else, the backslash included, stays as it is.
QString visibleText(QStringView text);
