// SPDX-License-Identifier: MIT
#include "lifecycle/mdl_morvent.h"

#include "core/app_info.h"
#include "core/code_page.h"
#include "core/qt_bytes.h"
#include "engine/failure.h"
#include "platform/runtime.h"

#include <cstdio>

namespace mdlMorvent {

using platform::rt;

// Holds the one failure record waiting to be shown, and the ways to fill and show it. Guards run a
// body and turn whatever it throws into a record: one shows it at once, the other leaves it
// pending and tells its caller by returning false. What is still pending at the end goes to a
// message box, or to standard error when the system asked for the end.
QString gstrPendingErr;

namespace {

bool g_endRequestedBySystem = false;

// The record as lines of the locale's character set, after the program's name.
QByteArray standardErrorText(const QString &record)
{
    QString text = core::appTitle() + QStringLiteral(": ") + record + u'\n';
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    try {
        // Text that the locale's character set cannot take is written as UTF-8 rather than lost.
        return core::CodePage::system().encode(text);
    } catch (const engine::Failure &) {
        return text.toUtf8();
    }
}

} // namespace

QString errorRecord(std::int32_t number, const QString &description, QStringView tag)
{
    return QString::number(number) + QStringLiteral("\r\n") + description +
           QStringLiteral("\r\n\r\n") + tag.toString();
}

void recordCurrentFailure(QStringView tag)
{
    const engine::Failure failure = engine::currentFailure();
    recordPending(errorRecord(failure.number(), core::descriptionOf(failure), tag));
}

void recordPending(const QString &record)
{
    // The first failure wins: later ones are dropped until the pending record has been shown and
    // cleared.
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
        // This shows an earlier record instead of the new one if one was already pending.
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
        // Runs after the record is made, so a failure it records itself cannot take the place of
        // the first.
        if (afterRecord)
            afterRecord();
        return false;
    }
}

void noteEndRequestedBySystem()
{
    g_endRequestedBySystem = true;
}

void showPendingBeforeTheEnd()
{
    if (gstrPendingErr.isEmpty())
        return;
    if (g_endRequestedBySystem) {
        const QByteArray text = standardErrorText(gstrPendingErr);
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    } else {
        rt().msgBox(gstrPendingErr, platform::CriticalBox, core::appTitle());
    }
    gstrPendingErr.clear();
}

void subEnd()
{
    rt().endProgram();
}

} // namespace mdlMorvent
