#include "main_window/field_edit.h"

#include <QKeyEvent>

FieldEdit::FieldEdit(std::int16_t index, QWidget *parent) : QLineEdit(parent), m_index(index) {}

int FieldEdit::characterCode(const QKeyEvent *event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    if (key >= Qt::Key_Escape && key <= Qt::Key_unknown)
        return -1; // arrows, Delete, function keys and the like type nothing
    const QString text = event->text();
    if (text.isEmpty())
        return -1;
    return text.at(0).unicode();
}

void FieldEdit::keyPressEvent(QKeyEvent *event)
{
    const int code = characterCode(event);
    if (code < 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The procedure takes the code as a 16-bit signed value, by reference.
    std::int16_t keyAscii = std::int16_t(code);
    emit keyPress(m_index, &keyAscii);
    if (keyAscii == 0) {
        event->accept();
        return;
    }
    if (keyAscii == std::int16_t(code)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    insert(QString(QChar(char16_t(keyAscii))));
    event->accept();
}

bool FieldEdit::isFocusMove(Qt::FocusReason reason)
{
    // Activation of the window and popup menus are not focus moves inside the program.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void FieldEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // The window coming back is no focus move, unless the focus came here while the window was
    // away (the program moved it while a box had the keyboard).
    const bool movedWhileAway =
        event->reason() == Qt::ActiveWindowFocusReason && !m_hadFocusWhenWindowLeft;
    m_hadFocusWhenWindowLeft = false;
    if (isFocusMove(event->reason()) || movedWhileAway)
        emit gotFocus(m_index);
}

void FieldEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_hadFocusWhenWindowLeft = event->reason() == Qt::ActiveWindowFocusReason;
    if (isFocusMove(event->reason()))
        emit lostFocus(m_index);
}
