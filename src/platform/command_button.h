// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace platform {

// A plain push button as the desktop's own dialogs have them: never the default or the cancel
// button, but Enter clicks it while it has the focus, as Space does.
class CommandButton : public QPushButton
{
    Q_OBJECT
  public:
    explicit CommandButton(const QString &text, QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace platform
