#include "ui/common/BesideOpener.h"

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void moveBesideOpener(QWidget& window, const QWidget& opener)
{
    QPoint place = opener.pos() + QPoint(10, 10);
    const QScreen* screen = opener.screen();
    if (screen) {
        // Before it is shown a window's frame is not known yet; its title bar and borders are
        // allowed for by the frame the opener has, which the same window manager drew.
        const QSize frame = opener.frameGeometry().size() - opener.geometry().size();
        const QRect room = screen->availableGeometry();
        const QSize outer = window.size() + frame;
        // A window larger than the screen keeps its top left corner, with its title bar, on it.
        place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - outer.width())));
        place.setY(std::max(room.top(), std::min(place.y(), room.bottom() + 1 - outer.height())));
    }
    window.move(place);
}
