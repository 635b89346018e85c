#include "ui/common/VisibleCheckBoxStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace {

// Six parts text to four parts ground: a contrast of at least 4.5 with the ground of a list
// and of a window, under light and dark palettes alike, yet softer than the text itself.
QColor frameColour(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor ground = palette.color(QPalette::Base);
    const auto mix = [](int a, int b) { return (6 * a + 4 * b) / 10; };
    return {mix(text.red(), ground.red()), mix(text.green(), ground.green()), mix(text.blue(), ground.blue())};
}

} // namespace

void VisibleCheckBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                         const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // List entries and menu items come here too: Fusion draws their boxes as check boxes.
    if (element != PE_IndicatorCheckBox)
        return;
    // A box reached with the keyboard is framed in the highlight colour already.
    if (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange))
        return;
    painter->save();
    // On the same half-pixel grid as Fusion's own frame, so that the new one covers it.
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(frameColour(option->palette));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void VisibleCheckBoxStyle::installOnFusion()
{
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(new VisibleCheckBoxStyle(QStringLiteral("Fusion")));
}
