// SPDX-License-Identifier: MIT
#include "lifecycle/application.h"

#include "lifecycle/mdl_morvent.h"

namespace mdlMorvent {

// Delivers an event through the base class, turning an escaped exception into a pending record and
// reporting the event handled.
bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return platform::Application::notify(receiver, event);
    } catch (...) {
        recordCurrentFailure(u"Morvent,EventHandler");
        return true;
    }
}

} // namespace mdlMorvent
