// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <cstdint>

class QMimeData;

// One member of the pattern-field array. It hands its focus moves and the character code of
// each key on, as signals that carry the member's index, to the window's shared procedures.
class FieldEdit : public QLineEdit
{
    Q_OBJECT
  public:
    FieldEdit(std::int16_t index, QWidget *parent);

    // The character code a key delivers: the code of the character it types, a control code
    // for Ctrl with a letter, 8 for Backspace; -1 for a key that produces no text.
    static int characterCode(const QKeyEvent *event);

    // From now on an edit brings in digits only, whichever way its text arrives: typed,
    // pasted, the mouse's selection, dropped. What the program sets as a whole (setText) is
    // taken as it is.
    void takeDigitsOnly();

  signals:
    void gotFocus(std::int16_t index);
    void lostFocus(std::int16_t index);
    // A receiver may change the code, or set it to 0 to discard the key; connect it directly.
    void keyPress(std::int16_t index, std::int16_t *keyAscii);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // A local file or folder dropped here is the window's drop, not text for the field.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    static bool isFocusMove(Qt::FocusReason reason);
    bool passesDropOn(const QMimeData *data) const;

    std::int16_t m_index;
    bool m_hadFocusWhenWindowLeft = false;
    bool m_digitsOnly = false;
};
