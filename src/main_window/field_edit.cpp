// SPDX-License-Identifier: MIT
#include "main_window/field_edit.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QValidator>

namespace {

bool isDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// What an edit put into the text: the part of after that differs from before, once their
// common start and end are set aside. An edit that brings in digits only always leaves digits
// here, however its text lines up with the text around it.
QStringView addedText(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before[start] == after[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return after.mid(start, after.size() - start - end);
}

// Checks every edit of a field, whichever way its text came: Qt asks the validator before the
// change is kept, and takes the change back when it is refused.
class DigitsArrive final : public QValidator
{
  public:
    explicit DigitsArrive(QLineEdit *edit) : QValidator(edit), m_edit(edit), m_before(edit->text())
    {
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString &text) { m_before = text; });
    }

    State validate(QString &input, int &) const override
    {
        // setText() clears the modified flag: the text is the program's (the defaults, the
        // settings file), taken as it is.
        if (!m_edit->isModified())
            return Acceptable;
        return isDigits(addedText(m_before, input)) ? Acceptable : Invalid;
    }

  private:
    QLineEdit *m_edit;
    QString m_before;
};

// The first local file or folder of a drop, as the window takes it.
bool isTheWindowsDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() && urls.first().isLocalFile();
}

} // namespace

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
    // Select all, in the number fields as in the others: a control key types nothing there.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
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

void FieldEdit::takeDigitsOnly()
{
    m_digitsOnly = true;
    setValidator(new DigitsArrive(this));
}

bool FieldEdit::passesDropOn(const QMimeData *data) const
{
    // Ignored here, a drag goes on to the window. Text that a number field would refuse is
    // refused as a drag, so that a move leaves it where it came from.
    return isTheWindowsDrop(data) || (m_digitsOnly && !(data && isDigits(data->text())));
}

void FieldEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (passesDropOn(event->mimeData()))
        event->ignore();
    else
        QLineEdit::dragEnterEvent(event);
}

void FieldEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (passesDropOn(event->mimeData()))
        event->ignore();
    else
        QLineEdit::dragMoveEvent(event);
}

void FieldEdit::dropEvent(QDropEvent *event)
{
    if (passesDropOn(event->mimeData()))
        event->ignore();
    else
        QLineEdit::dropEvent(event);
}
