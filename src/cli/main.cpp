// SPDX-License-Identifier: MIT
// morvent-scan: the window's check of a numbered series, for scripts, render farms and servers
// without a display. Same name-building rule, same presence test; the answer goes to stdout.
#include "cli/arguments.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "core/app_info.h"
#include "core/qt_texts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void loadTranslations(QCoreApplication &app)
{
    if (QLocale().language() != QLocale::Japanese)
        return;
    auto *own = new QTranslator(&app);
    if (own->load(QStringLiteral(":/i18n/morvent-scan_ja.qm")))
        QCoreApplication::installTranslator(own);
    core::installJapaneseQtTexts(app);
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away (head -1) makes a write fail with EPIPE, which ends the answer
    // with exit 4 in every mode, rather than the signal ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    // With the standard output closed, the next file opened would take its number and receive
    // the answer: hold the number, and say that the answer cannot be written.
    const bool outputClosed = ::fcntl(STDOUT_FILENO, F_GETFD) == -1;
    if (outputClosed)
        ::open("/dev/null", O_WRONLY);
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
        console.note = console.error;
    }
    if (outputClosed) {
        console.error(QStringLiteral("morvent-scan: ") +
                      cli::MorventScan::tr("cannot write the answer: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(EBADF))));
        return cli::OutputFailure;
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << cli::argumentText(argv[i]);
    return cli::runScan(arguments, console);
}
