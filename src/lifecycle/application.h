// SPDX-License-Identifier: MIT
#pragma once

#include "platform/application.h"

namespace mdlMorvent {

// The program's application object. No exception ever leaves an event handler: whatever
// escapes one past its procedure's guard is recorded as pending instead of unwinding through Qt.
class Application : public platform::Application
{
  public:
    using platform::Application::Application;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace mdlMorvent
