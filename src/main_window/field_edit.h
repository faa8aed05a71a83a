#pragma once

#include <QLineEdit>
#include <cstdint>

class frmMain;

// One member of the pattern-field array. It hands its focus moves and the character code of
// each key to the window's shared procedures, which receive the member's index.
class FieldEdit : public QLineEdit
{
    Q_OBJECT
  public:
    FieldEdit(frmMain *owner, std::int16_t index, QWidget *parent);
    std::int16_t index() const { return m_index; }

    // The character code a key delivers: the code of the character it types, a control code
    // for Ctrl with a letter, 8 for Backspace; -1 for a key that produces no text.
    static int characterCode(const QKeyEvent *event);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    static bool isFocusMove(Qt::FocusReason reason);

    frmMain *m_owner;
    std::int16_t m_index;
};
