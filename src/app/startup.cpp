// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "core/app_info.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/frm_main.h"
#include "platform/application.h"
#include "platform/runtime.h"

namespace mdlMorvent {

using platform::rt;

void Main()
{
    reporting(u"mdlMorvent,Main", PointerOnError::ResetApp, [] {
        // A second copy warns and stops here, before frmMain::instance() is reached.
        if (rt().prevInstance()) {
            rt().msgBox(QStringLiteral("複数起動できません。\r\n終了します。"),
                        platform::TopmostWarningBox, core::appTitle());
            // The return after this keeps the lambda from showing the window should endProgram()
            // come back.
            rt().endProgram();
            return;
        }
        rt().setAppPointer(platform::Hourglass);
        gstrPendingErr.clear();
        rt().setAppPointer(platform::DefaultPointer);
        frmMain::instance().showModeless();
    });
}

void closeOnQuitRequests(platform::Application &app)
{
    app.catchQuitRequests();
    // app is also the context object, so the connection ends with it.
    QObject::connect(&app, &platform::Application::quitRequested, &app, [] {
        // Noted first, so the mark is set before close() or subEnd() runs.
        noteEndRequestedBySystem();
        frmMain &window = frmMain::instance();
        if (window.isVisible())
            window.close();
        else
            subEnd();
    });
}

} // namespace mdlMorvent
