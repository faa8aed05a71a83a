// SPDX-License-Identifier: MIT
#include "platform/command_button.h"

#include <QKeyEvent>

namespace platform {

CommandButton::CommandButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    // Inside a QDialog a QPushButton is auto-default unless this is turned off, and could become
    // the dialog's default button.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void CommandButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Shows the button pressed for a moment before the click is emitted.
        animateClick();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace platform
