#include "ui/common/DoubleBorderGroupBox.h"

DoubleBorderGroupBox::DoubleBorderGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    // The lines take the text colour of the palette, so they show on dark themes as on light.
    setStyleSheet(QStringLiteral("DoubleBorderGroupBox { border: 3px double palette(window-text); margin-top: 6px; "
                                 "padding-top: 6px; }"
                                 "DoubleBorderGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0; }"));
    // The title's padding blanks keep the lines off the text; a screen reader has no use for them.
    setAccessibleName(title.trimmed());
}
