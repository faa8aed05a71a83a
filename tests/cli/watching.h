// SPDX-License-Identifier: MIT
#pragma once

// --watch in-process, on a thread of its own, with what it writes and the live line it draws
// caught as they come: the line drawn after each look is where a test knows what the watch has
// seen, whatever the speed of the machine.
#include "cli/qt_arguments.h"
#include "cli/scan_command.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <atomic>
#include <mutex>
#include <thread>

// ms: how long a test waits for what must come. It only bounds a hang: a busy machine, however
// slow, does not fail a test.
constexpr int kLong = 120000;

// The command as the program runs it, with a terminal's live line recorded.
class Watching
{
  public:
    explicit Watching(const QStringList &args)
    {
        if (!m_file.open())
            return;
        m_console.out = m_file.handle();
        m_console.error = [this](const std::string &line) {
            const std::lock_guard lock(m_mutex);
            m_err += QByteArray::fromStdString(line) + '\n';
        };
        m_console.progress = [this](const std::string &line) {
            const std::lock_guard lock(m_mutex);
            m_lines << QString::fromStdString(line);
        };
        // A watch that a failing test leaves behind ends by itself, once every wait of the test
        // would have run out; args that give a --timeout of their own override it.
        const QStringList all = QStringList{"morvent-scan", "--watch", "--timeout", "130s"} + args;
        m_thread = std::thread([this, all] {
            m_code = cli::runScan(cli::argumentBytes(all), m_console);
            m_done = true;
        });
    }
    ~Watching()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    Watching(const Watching &) = delete;
    Watching &operator=(const Watching &) = delete;

    QByteArray out() const
    {
        QFile f(m_file.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray err() const
    {
        const std::lock_guard lock(m_mutex);
        return m_err;
    }
    // The live line as last drawn (the empty text once cleared).
    QString line() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines.isEmpty() ? QStringLiteral("(none)") : m_lines.constLast();
    }
    QStringList lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool done() const { return m_done; }
    // The exit status, once done.
    int code()
    {
        m_thread.join();
        return m_code;
    }

  private:
    QTemporaryFile m_file;
    cli::Console m_console;
    mutable std::mutex m_mutex;
    QByteArray m_err;
    QStringList m_lines;
    std::thread m_thread;
    std::atomic<bool> m_done = false;
    int m_code = -1;
};
