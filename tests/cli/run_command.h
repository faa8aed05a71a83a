// SPDX-License-Identifier: MIT
#pragma once

// The command run in-process, as the program runs it, with what it writes caught.
#include "cli/qt_arguments.h"
#include "cli/scan_command.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryFile>

struct Run
{
    QByteArray out;
    QByteArray err;
    int code = -1;
    // What a terminal would be told beside the answer.
    QByteArray note;
};

// Runs the command as the program would, in workingFolder when one is given.
inline Run run(const QStringList &args, const QString &workingFolder = QString())
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    Run r;
    cli::Console console;
    console.out = file.handle();
    console.error = [&r](const std::string &line) {
        r.err += QByteArray::fromStdString(line) + '\n';
    };
    console.note = [&r](const std::string &line) {
        r.note += QByteArray::fromStdString(line) + '\n';
    };
    const QString before = QDir::currentPath();
    if (!workingFolder.isEmpty())
        QDir::setCurrent(workingFolder);
    r.code = cli::runScan(cli::argumentBytes(QStringList{QStringLiteral("morvent-scan")} + args),
                          console);
    QDir::setCurrent(before);
    file.seek(0);
    r.out = file.readAll();
    return r;
}
