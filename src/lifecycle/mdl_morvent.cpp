#include "lifecycle/mdl_morvent.h"

#include "main_window/frm_main.h"
#include "platform/app_info.h"
#include "platform/application.h"
#include "platform/failure.h"
#include "platform/runtime.h"

namespace mdlMorvent {

using platform::rt;

QString gstrPendingErr;

namespace {

void recordCurrentFailure(QStringView tag)
{
    const platform::Failure failure = platform::currentFailure();
    recordPending(errorRecord(failure.number(), failure.description(), tag));
}

// Whatever escapes an event handler past its procedure's guard is recorded, not unwound.
void recordEscapedFailure()
{
    recordCurrentFailure(u"Morvent,EventHandler");
}

} // namespace

QString errorRecord(std::int32_t number, const QString &description, QStringView tag)
{
    return QString::number(number) + QStringLiteral("\r\n") + description +
           QStringLiteral("\r\n\r\n") + tag.toString();
}

void recordPending(const QString &record)
{
    if (gstrPendingErr.isEmpty())
        gstrPendingErr = record;
}

void reporting(QStringView tag, PointerOnError pointer, const std::function<void()> &body,
               const std::function<void()> &beforeRecord)
{
    try {
        body();
    } catch (...) {
        if (beforeRecord)
            beforeRecord();
        recordCurrentFailure(tag);
        if (pointer == PointerOnError::ResetApp)
            rt().setAppPointer(platform::DefaultPointer);
        rt().msgBox(gstrPendingErr, platform::CriticalBox, platform::appTitle());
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

void Main()
{
    platform::setEscapedFailureHook(recordEscapedFailure);
    reporting(u"mdlMorvent,Main", PointerOnError::ResetApp, [] {
        if (rt().prevInstance()) {
            rt().msgBox(QStringLiteral("複数起動できません。\r\n終了します。"),
                        platform::TopmostWarningBox, platform::appTitle());
            rt().endProgram();
            return;
        }
        rt().setAppPointer(platform::Hourglass);
        gstrPendingErr.clear();
        rt().setAppPointer(platform::DefaultPointer);
        frmMain::instance().showModeless();
    });
}

void subEnd()
{
    rt().endProgram();
}

} // namespace mdlMorvent
