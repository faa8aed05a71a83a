// SPDX-License-Identifier: MIT
#pragma once

#include "platform/event_pump.h"
#include "platform/runtime.h"

#include <optional>

namespace platform {

// The runtime on Qt: QMessageBox, the override cursor, the instance lock and _exit.
class QtRuntime : public Runtime
{
  public:
    void msgBox(const QString &text, int style, const QString &caption) override;
    void setAppPointer(int code) override;
    void setWindowPointer(QWidget *window, int code) override;
    void doEvents() override;
    // In a sanitizer build, first checks for leaks: the status is kLeakedExitStatus when
    // there are any.
    void endProgram() override;
    static constexpr int kLeakedExitStatus = 23; // LeakSanitizer's own
    bool prevInstance() override;
    QString appPath() const override;
    QSizeF screenTwips() const override;
    FolderDialogApi &folderDialog() override;

  private:
    std::optional<bool> m_prev;
    EventPump m_pump;
};

} // namespace platform
