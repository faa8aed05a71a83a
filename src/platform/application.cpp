// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include "core/app_info.h"
#include "core/qt_texts.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"

#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

void useJapaneseFont()
{
    // No control sets its own font. IPA's proportional Gothic matches the desktop's Japanese
    // fonts; without it or its monospaced sibling the desktop's own font stays.
    const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    for (const char *preferred : {"IPAPGothic", "IPAGothic"}) {
        if (families.contains(QLatin1String(preferred))) {
            QFont font = QApplication::font();
            font.setFamily(QLatin1String(preferred));
            font.setPointSize(9);
            QApplication::setFont(font);
            return;
        }
    }
}

// Qt's own texts (standard dialogs, context menus) in Japanese, like the program's own texts,
// whatever the locale says; and what Qt writes in the default locale (the file types of the
// dialogs) too.
void speakJapanese(QCoreApplication *app)
{
    core::installJapaneseQtTexts(*app);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

// The write end of the self-pipe: a signal handler may do nothing but write to it.
int g_signalPipe = -1;

void onQuitSignal(int)
{
    const int saved = errno;
    EventPump::noteSignal();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe, &byte, 1);
    errno = saved;
}

} // namespace

void Application::catchQuitRequests()
{
    int fds[2];
    if (g_signalPipe >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signalPipe = fds[1];
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd = fds[0]] {
        char bytes[64];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        emit quitRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
    connect(this, &QGuiApplication::commitDataRequest, this, &Application::quitRequested);
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // An ASCII name gives the windows the class "Morvent", which desktops match with the
    // desktop entry; the title the program shows stays Japanese.
    setApplicationName(QStringLiteral("Morvent"));
    setDesktopFileName(QStringLiteral("morvent"));
    setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(core::appMajor).arg(core::appMinor).arg(core::appRevision));
    // The program writes nothing but its own settings file: Qt's file dialogs would keep their
    // history in the user's QtProject.conf, and start where it says. "/dev/null" is no folder,
    // so Qt neither reads nor writes such a file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    speakJapanese(this);
    useJapaneseFont();
    installEventFilter(this);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        // Once the modal is gone, activate what is left: queued, so that it runs after the
        // code that opened the modal has gone on (it may open another).
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, this, [] { reactivateAfterModal(); });
    }
    return QApplication::eventFilter(watched, event);
}

int Application::run()
{
    for (const QWidget *w : topLevelWidgets()) {
        if (w->isVisible())
            return exec();
    }
    return 0;
}

void Application::choosePlatform()
{
    // The scan pumps the event queue once or twice for every number; Qt's own event dispatcher
    // does that in a fraction of the time of the GLib one.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // The window class's instance part, whatever the executable is called.
    if (!qEnvironmentVariableIsSet("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", "morvent");
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *session = std::getenv("XDG_SESSION_TYPE");
    if ((wayland && *wayland) || (session && std::string_view(session) == "wayland"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

} // namespace platform
