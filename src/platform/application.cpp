#include "platform/application.h"

#include "core/app_info.h"

#include <QFont>
#include <QFontDatabase>
#include <QWidget>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

void useJapaneseFont()
{
    // No control sets its own font; the one default must show Japanese text.
    const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
    QFont font = QApplication::font();
    for (const char *preferred : {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "Noto Sans JP"}) {
        if (families.contains(QString::fromLatin1(preferred))) {
            font.setFamily(QString::fromLatin1(preferred));
            break;
        }
    }
    font.setPointSize(9);
    QApplication::setFont(font);
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(core::appTitle());
    setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(core::appMajor).arg(core::appMinor).arg(core::appRevision));
    useJapaneseFont();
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
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *session = std::getenv("XDG_SESSION_TYPE");
    if ((wayland && *wayland) || (session && std::string_view(session) == "wayland"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

} // namespace platform
