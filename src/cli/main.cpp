// morvent-scan: the window's check of a numbered series, for scripts, render farms and servers
// without a display. Same name-building rule, same presence test; the answer goes to stdout.
#include "cli/scan_command.h"
#include "core/app_info.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <unistd.h>

namespace {

void loadTranslations(QCoreApplication &app)
{
    if (QLocale().language() != QLocale::Japanese)
        return;
    auto *own = new QTranslator(&app);
    if (own->load(QStringLiteral(":/i18n/morvent-scan_ja.qm")))
        QCoreApplication::installTranslator(own);
    auto *qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvent-scan"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVENT_VERSION_STRING));
    loadTranslations(app);
    cli::Console console;
    console.out = STDOUT_FILENO;
    console.error = [](const QString &message) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    };
    if (::isatty(STDERR_FILENO)) {
        console.progress = [](const QString &line) {
            std::fprintf(stderr, "\r%s\033[K", line.toLocal8Bit().constData());
            std::fflush(stderr);
        };
    }
    return cli::runScan(QCoreApplication::arguments(), console);
}
