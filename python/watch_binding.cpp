// SPDX-License-Identifier: MIT
// morvent.watch underneath: the command line's watch on a thread of its own, its events as JSON
// lines through a pipe that the Python side reads. Python keeps its signals (Ctrl+C is
// KeyboardInterrupt there); closing the reading end ends the wait.
#include "bindings.h"
#include "convert.h"

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/watch.h"
#include "core/failure.h"
#include "engine/folder.h"

#include <QCommandLineParser>
#include <QStringList>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace pymorvent {
namespace {

class WatchRun
{
  public:
    explicit WatchRun(cli::ScanRequest request) : m_request(std::move(request))
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            raiseSystemError(errno, py::none());
        m_read = ends[0];
        m_write.reset(ends[1]);
        m_request.stopOnSignals = false;
        m_thread = std::thread([this] { run(); });
    }
    ~WatchRun()
    {
        // The watcher needs no GIL: it ends as soon as its reader is gone.
        if (m_read >= 0)
            ::close(std::exchange(m_read, -1));
        try {
            if (m_thread.joinable())
                m_thread.join();
        } catch (...) {
            // Nothing to be done while going.
        }
    }
    WatchRun(const WatchRun &) = delete;
    WatchRun &operator=(const WatchRun &) = delete;

    // The reading end, for Python to own.
    int takeReadEnd() { return std::exchange(m_read, -1); }

    // Waits for the watch to end; raises what made it fail.
    void finish()
    {
        if (m_thread.joinable()) {
            py::gil_scoped_release unlocked;
            m_thread.join();
        }
        if (m_status == cli::QueryFailure) {
            PyErr_SetString(PyExc_OSError, m_message.c_str());
            throw py::error_already_set();
        }
        if (m_status == cli::UsageFailure)
            raiseValueError(m_message);
    }

  private:
    void run()
    {
        // The signals are Python's: its own thread takes them.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        cli::Console console;
        console.out = m_write.get();
        console.error = [this](const std::string &line) {
            std::lock_guard<std::mutex> held(m_lock);
            m_message += line;
        };
        try {
            m_status = cli::runWatch(m_request, console);
        } catch (const cli::QueryError &e) {
            m_status = cli::QueryFailure;
            m_message = e.message;
        } catch (const cli::UsageError &e) {
            m_status = cli::UsageFailure;
            m_message = e.message;
        } catch (const cli::OutputError &) {
            // The reader went: the loop was left.
            m_status = cli::OutputFailure;
        } catch (const core::Failure &f) {
            m_status = cli::QueryFailure;
            m_message = f.description().toStdString();
        }
        m_write.reset();
    }

    cli::ScanRequest m_request;
    int m_read = -1;
    engine::UniqueFd m_write;
    std::thread m_thread;
    std::mutex m_lock;
    int m_status = 0;
    std::string m_message;
};

std::unique_ptr<WatchRun> startWatch(const py::object &pattern, const py::object &folder,
                                     const py::object &frames, const py::object &start,
                                     const py::object &end, const py::object &timeout,
                                     double settle, double interval, bool poll, qint64 minSize,
                                     const py::object &hashWidth)
{
    const PathArgument p = pathArgument(pattern, "pattern");
    const PathArgument f = pathArgument(folder, "folder");
    if (f.bytes.isEmpty())
        raiseSystemError(ENOENT, f.given);
    QStringList arguments{QStringLiteral("morvent-scan"),
                          QStringLiteral("--watch"),
                          QStringLiteral("--format=json"),
                          QStringLiteral("--pattern=") + cli::argumentText(p.bytes),
                          QStringLiteral("--min-size=") + QString::number(minSize),
                          QStringLiteral("--settle=") + QString::number(settle, 'g', 12),
                          QStringLiteral("--interval=") + QString::number(interval, 'g', 12)};
    if (poll)
        arguments << QStringLiteral("--poll");
    if (!hashWidth.is_none())
        arguments << QStringLiteral("--hash-width=") + QString::number(hashWidth.cast<long long>());
    if (!timeout.is_none())
        arguments << QStringLiteral("--timeout=") +
                         QString::number(timeout.cast<double>(), 'g', 12);
    if (!frames.is_none())
        arguments << QStringLiteral("--frames=") + QString::fromLatin1(toFrameSet(frames).text());
    if (!start.is_none())
        arguments << QStringLiteral("--start=") + QString::number(start.cast<long long>());
    if (!end.is_none())
        arguments << QStringLiteral("--end=") + QString::number(end.cast<long long>());
    arguments << QStringLiteral("--") << cli::argumentText(f.bytes);
    const cli::ParsedArguments parsed = cli::parseArguments(cli::argumentBytes(arguments));
    if (parsed.action != cli::ParsedArguments::Action::Scan)
        raiseValueError(parsed.text);
    return std::make_unique<WatchRun>(parsed.request);
}

} // namespace

void addWatch(py::module_ &m)
{
    py::class_<WatchRun>(m, "_WatchRun")
        .def("take_read_end", &WatchRun::takeReadEnd)
        .def("finish", &WatchRun::finish);
    m.def("_watch", &startWatch, py::arg("pattern"), py::arg("folder"), py::arg("frames"),
          py::arg("start"), py::arg("end"), py::arg("timeout"), py::arg("settle"),
          py::arg("interval"), py::arg("poll"), py::arg("min_size"),
          py::arg("hash_width") = py::none());
}

} // namespace pymorvent
