#pragma once

#include <QProxyStyle>

// Qt's Fusion look draws the frame of a check box in a shade of the window colour. On a light
// palette that frame is faint, on a dark one it has the colour of the list it sits in: an
// unticked entry of the found updates shows no box at all. This style draws the frame again
// in a colour between the text and its ground, so that every check box, checkable list entry
// and checkable menu item shows its box under any palette.
class VisibleCheckBoxStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Takes over from the application's style when that is Fusion; other styles, such as the
    // desktop's own, draw boxes that show.
    static void installOnFusion();
};
