// Morvent itself, with the real runtime, except that message boxes are written to standard
// output instead of waiting for a click. Tests run it as a real process; MORVENT_PROBE names
// what it does once the main window is open:
//   idle             prints "READY" and waits
//   exit-during-scan starts a scan over a hundred million numbers, clicks Exit while it runs
#include "app/startup.h"
#include "lifecycle/application.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/frm_main.h"
#include "main_window/status_line.h"
#include "platform/qt_runtime.h"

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
    mdlMorvent::Application app(argc, argv);
    mdlMorvent::Main();
    const QByteArray scenario = qgetenv("MORVENT_PROBE");
    QTimer::singleShot(0, [scenario] {
        frmMain &window = frmMain::instance();
        if (scenario == "exit-during-scan") {
            window.txtText(1)->setText(QStringLiteral("0"));
            window.txtText(2)->setText(QStringLiteral("99999999"));
            window.txtText(0)->setText(QStringLiteral("During_"));
            QTimer::singleShot(300, [&window] {
                std::printf("SCANNING %s\n", qPrintable(window.lblStatus()->text()));
                std::fflush(stdout);
                window.cmdBtn(1)->click();
                std::printf("STILL RUNNING\n");
                std::fflush(stdout);
            });
            window.cmdBtn(0)->click();
            std::printf("SCAN ENDED\n");
        } else {
            std::printf("READY\n");
        }
        std::fflush(stdout);
    });
    return app.run();
}
