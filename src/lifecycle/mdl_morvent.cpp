#include "lifecycle/mdl_morvent.h"

#include "core/app_info.h"
#include "core/failure.h"
#include "platform/runtime.h"

namespace mdlMorvent {

using platform::rt;

QString gstrPendingErr;

QString errorRecord(std::int32_t number, const QString &description, QStringView tag)
{
    return QString::number(number) + QStringLiteral("\r\n") + description +
           QStringLiteral("\r\n\r\n") + tag.toString();
}

void recordCurrentFailure(QStringView tag)
{
    const core::Failure failure = core::currentFailure();
    recordPending(errorRecord(failure.number(), failure.description(), tag));
}

void recordPending(const QString &record)
{
    if (gstrPendingErr.isEmpty())
        gstrPendingErr = record;
}

void reporting(QStringView tag, PointerOnError pointer, const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        recordCurrentFailure(tag);
        if (pointer == PointerOnError::ResetApp)
            rt().setAppPointer(platform::DefaultPointer);
        rt().msgBox(gstrPendingErr, platform::CriticalBox, core::appTitle());
        gstrPendingErr.clear();
    }
}

bool recording(QStringView tag, const std::function<void()> &body,
               const std::function<void()> &afterRecord)
{
    try {
        body();
        return true;
    } catch (...) {
        recordCurrentFailure(tag);
        if (afterRecord)
            afterRecord();
        return false;
    }
}

void subEnd()
{
    rt().endProgram();
}

} // namespace mdlMorvent
