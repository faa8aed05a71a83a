#include "lifecycle/application.h"

#include "core/failure.h"
#include "lifecycle/mdl_morvent.h"

namespace mdlMorvent {

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return platform::Application::notify(receiver, event);
    } catch (...) {
        const core::Failure failure = core::currentFailure();
        recordPending(
            errorRecord(failure.number(), failure.description(), u"Morvent,EventHandler"));
        return true;
    }
}

} // namespace mdlMorvent
