// SPDX-License-Identifier: MIT
// morvent-scan: the window's check of a numbered series, for scripts, render farms and servers
// without a display. Same name-building rule, same presence test; the answer goes to stdout.
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/texts.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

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
    // The locale's character set for names, and the system's messages (strerror) in its
    // language; nothing else of the locale is read (numbers, times and order are the
    // program's own, whatever the locale), which spares loading its other categories.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    cli::Console console;
    console.out = STDOUT_FILENO;
    console.error = [](const std::string &message) {
        std::fprintf(stderr, "%s\n", message.c_str());
    };
    if (::isatty(STDERR_FILENO)) {
        console.progress = [](const std::string &line) {
            std::fprintf(stderr, "\r%s\033[K", line.c_str());
            std::fflush(stderr);
        };
        console.note = console.error;
    }
    if (outputClosed) {
        std::fprintf(stderr, "morvent-scan: %s\n",
                     cli::tr("cannot write the answer: %1")
                         .arg(std::string_view(std::strerror(EBADF)))
                         .str()
                         .c_str());
        return cli::OutputFailure;
    }
    return cli::runScan(std::vector<std::string>(argv, argv + argc), console);
}
