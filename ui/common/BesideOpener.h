#pragma once

class QWidget;

// Places a window the way our dialogs open: 10 pixels right of and below the window that
// opened it, as a cascade, but never past the edges of the screen the opener is on. A dialog
// opened from a window near the right or bottom edge would otherwise hang off the screen, its
// buttons out of reach (seen on a 1024x768 desktop).
void moveBesideOpener(QWidget& window, const QWidget& opener);
