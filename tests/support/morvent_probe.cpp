// SPDX-License-Identifier: MIT
// Morvent itself, with the real runtime, except that message boxes are written to standard
// output instead of waiting for a click. Tests run it as a real process; MORVENT_PROBE names
// what it does once the main window is open:
//   idle             prints "READY" and waits
//   exit-during-scan starts a scan over a hundred million numbers, clicks Exit at its first pump
//   scan             starts a scan over a hundred million numbers, prints "SCANNING" at its first
//                    pump and goes on
//   execute          clicks Execute once with the settings as loaded, prints "SCAN ENDED"
//   write-loop       writes FRONT to the settings file over and over, printing "WRITING" first
//   edit             puts "Edited_" into FRONT, prints "READY" and waits
//   edit-and-exit    puts "Edited_" into FRONT and clicks Exit
//   save-loop        saves the six keys as the unload does, over and over, all six "Save_<n>" in
//                    the n-th save, printing "SAVING" first and "SAVE <n>" before each save
#include "app/startup.h"
#include "common/mdl_common.h"
#include "lifecycle/application.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/frm_main.h"
#include "main_window/status_line.h"
#include "platform/qt_runtime.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class ProbeRuntime : public platform::QtRuntime
{
  public:
    void msgBox(const QString &text, int style, const QString &caption) override
    {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
        std::printf("BOX %d %s %s\n", style, qPrintable(caption), qPrintable(shown));
        std::fflush(stdout);
    }
};

} // namespace

namespace platform {
Runtime &rt()
{
    static ProbeRuntime runtime;
    return runtime;
}
} // namespace platform

int main(int argc, char **argv)
{
    mdlMorvent::Application::choosePlatform();
    mdlMorvent::Application app(argc, argv);
    mdlMorvent::closeOnQuitRequests(app);
    mdlMorvent::Main();
    const QByteArray scenario = qgetenv("MORVENT_PROBE");
    QTimer::singleShot(0, [scenario] {
        frmMain &window = frmMain::instance();
        if (scenario == "exit-during-scan") {
            window.txtText(1)->setText(QStringLiteral("0"));
            window.txtText(2)->setText(QStringLiteral("99999999"));
            window.txtText(0)->setText(QStringLiteral("During_"));
            // Due at once: it runs in the scan's first pump, whatever the speed of the machine.
            QTimer::singleShot(0, [&window] {
                std::printf("SCANNING %s\n", qPrintable(window.lblStatus()->text()));
                std::fflush(stdout);
                window.cmdBtn(1)->click();
                std::printf("STILL RUNNING\n");
                std::fflush(stdout);
            });
            window.cmdBtn(0)->click();
            std::printf("SCAN ENDED\n");
        } else if (scenario == "scan") {
            window.txtText(1)->setText(QStringLiteral("0"));
            window.txtText(2)->setText(QStringLiteral("99999999"));
            window.txtText(0)->setText(QStringLiteral("Signalled_"));
            QTimer::singleShot(0, [] {
                std::printf("SCANNING\n");
                std::fflush(stdout);
            });
            window.cmdBtn(0)->click();
            std::printf("SCAN ENDED\n");
        } else if (scenario == "execute") {
            window.cmdBtn(0)->click();
            std::printf("SCAN ENDED\n");
        } else if (scenario == "write-loop") {
            std::printf("WRITING\n");
            std::fflush(stdout);
            const QString ini =
                QCoreApplication::applicationDirPath() + QStringLiteral("/Morvent.ini");
            for (int i = 0;; ++i)
                mdlCommon::fncSetIniString(ini, QStringLiteral("INPUT"), QStringLiteral("FRONT"),
                                           QStringLiteral("Loop_%1").arg(i));
        } else if (scenario == "save-loop") {
            std::printf("SAVING\n");
            std::fflush(stdout);
            const QString ini =
                QCoreApplication::applicationDirPath() + QStringLiteral("/Morvent.ini");
            for (int i = 0;; ++i) {
                std::printf("SAVE %d\n", i);
                std::fflush(stdout);
                const QString value = QStringLiteral("Save_%1").arg(i);
                QList<std::pair<QString, QString>> values;
                for (const char *key : {"FOLDER", "FRONT", "START", "END", "FIGURE", "REAR"})
                    values.append({QLatin1String(key), value});
                mdlCommon::fncSetIniStrings(ini, QStringLiteral("INPUT"), values);
            }
        } else if (scenario == "edit" || scenario == "edit-and-exit") {
            window.txtText(0)->setText(QStringLiteral("Edited_"));
            if (scenario == "edit-and-exit")
                window.cmdBtn(1)->click();
            std::printf("READY\n");
        } else {
            std::printf("READY\n");
        }
        std::fflush(stdout);
    });
    return app.run();
}
