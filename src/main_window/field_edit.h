#pragma once

#include <QLineEdit>
#include <cstdint>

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

  signals:
    void gotFocus(std::int16_t index);
    void lostFocus(std::int16_t index);
    // A receiver may change the code, or set it to 0 to discard the key; connect it directly.
    void keyPress(std::int16_t index, std::int16_t *keyAscii);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    static bool isFocusMove(Qt::FocusReason reason);

    std::int16_t m_index;
    bool m_hadFocusWhenWindowLeft = false;
};
