/*
 * Builds the two-arrow control from two tool buttons stacked without margins or spacing, and
 * passes their clicks, the arrow keys and Enter on as signals. The buttons never take focus. The
 * widget itself takes focus by Tab, so that keys reach keyPressEvent.
 */
#include "ui/common/SpinButton.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* arrowButton(Qt::ArrowType arrow, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAccessibleName(name); // an arrow alone says nothing to a screen reader
    // While the button is held down it clicks again and again, and each click emits upClicked or
    // downClicked.
    button->setAutoRepeat(true);
    // Clicking an arrow leaves focus where it was, so keyboard use of the widget carries on.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return button;
}

} // namespace

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), up_(arrowButton(Qt::UpArrow, QStringLiteral("Up"), this)),
      down_(arrowButton(Qt::DownArrow, QStringLiteral("Down"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    setFocusPolicy(Qt::TabFocus);
    connect(up_, &QToolButton::clicked, this, &SpinButton::upClicked);
    connect(down_, &QToolButton::clicked, this, &SpinButton::downClicked);
}

void SpinButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        emit upClicked();
    else if (event->key() == Qt::Key_Down)
        emit downClicked();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit confirmed();
    else
        QWidget::keyPressEvent(event);
}
