// SPDX-License-Identifier: MIT
// morvent.watch underneath: the watch on a thread of its own, its events handed over as values
// and made Python's values on the caller's thread, which waits for them without the GIL. Python
// keeps its signals (Ctrl+C is KeyboardInterrupt there); closing the run stops the wait.
#include "bindings.h"
#include "convert.h"

#include "cli/qt_arguments.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/watch.h"
#include "engine/failure.h"

#include <QCommandLineParser>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace pymorvent {
namespace {

namespace watch = cli::watch;

class WatchRun : public watch::Listener
{
  public:
    WatchRun(watch::Request request, bool asBytes)
        : m_request(std::move(request)), m_asBytes(asBytes)
    {
        m_request.stopOnSignals = false;
        m_thread = std::thread([this] { run(); });
    }
    ~WatchRun() override
    {
        try {
            close();
        } catch (...) {
            // Nothing to be done while going.
        }
    }
    WatchRun(const WatchRun &) = delete;
    WatchRun &operator=(const WatchRun &) = delete;

    // The next event as Python's dict, or None once the wait has ended; raises what made it
    // fail, or what a signal raised while waiting.
    py::object next()
    {
        std::optional<Told> told;
        bool signalled = false;
        {
            py::gil_scoped_release unlocked;
            std::unique_lock<std::mutex> held(m_lock);
            for (;;) {
                if (m_told.empty() && !m_ended) {
                    // A look every 100 ms for a signal, which Python takes on its own thread.
                    if (!m_arrived.wait_for(held, std::chrono::milliseconds(100),
                                            [this] { return !m_told.empty() || m_ended; })) {
                        held.unlock();
                        {
                            py::gil_scoped_acquire locked;
                            signalled = PyErr_CheckSignals() != 0;
                        }
                        if (signalled)
                            break;
                        held.lock();
                        continue;
                    }
                }
                if (!m_told.empty()) {
                    told = std::move(m_told.front());
                    m_told.pop_front();
                }
                break;
            }
        }
        // The exception the signal's handler raised, with the GIL.
        if (signalled)
            throw py::error_already_set();
        if (told)
            return value(*told);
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
        return py::none();
    }

    // Stops the wait, and waits for its thread to end.
    void close()
    {
        m_stop.stop();
        if (m_thread.joinable()) {
            // Its events need no GIL: it ends as soon as it looks at the stop.
            py::gil_scoped_release unlocked;
            m_thread.join();
        }
    }

    void arrived(const watch::FrameEvent &f) override { tell("arrived", f); }
    void gone(const watch::FrameEvent &f) override { tell("gone", f); }
    void writing(const watch::FrameEvent &f) override { tell("writing", f); }
    void bad(const watch::BadEvent &b) override
    {
        Told t;
        t.what = "bad";
        t.frame = {b.frame, b.name, b.count};
        t.bad = b;
        push(std::move(t));
    }
    void done(const watch::DoneEvent &d) override
    {
        Told t;
        t.what = "done";
        t.done = d;
        push(std::move(t));
    }

  private:
    // One event as it was told.
    struct Told
    {
        const char *what = "";
        watch::FrameEvent frame;
        std::optional<watch::BadEvent> bad;
        std::optional<watch::DoneEvent> done;
    };

    void tell(const char *what, const watch::FrameEvent &f)
    {
        Told t;
        t.what = what;
        t.frame = f;
        push(std::move(t));
    }
    void push(Told &&t)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        m_told.push_back(std::move(t));
        m_arrived.notify_one();
    }

    // The event as Python's dict, with the GIL.
    py::object value(const Told &t) const
    {
        py::dict d;
        d["event"] = py::str(t.what);
        if (t.done) {
            // The frames still missing, the bad ones apart, as the wait's JSON counts them.
            engine::FrameSet missing = t.done->missing;
            if (!t.done->bad.empty()) {
                std::vector<std::int32_t> bad;
                for (const watch::BadEvent &b : t.done->bad)
                    bad.push_back(b.frame);
                missing = missing.difference(engine::FrameSet::fromNumbers(std::move(bad)));
            }
            d["missing"] = py::cast(std::move(missing));
            d["tested"] = py::int_(t.done->count.total);
            return d;
        }
        d["frame"] = py::int_(t.frame.frame);
        d["name"] =
            pathOut(QByteArrayView(t.frame.name.data(), qsizetype(t.frame.name.size())), m_asBytes);
        if (t.bad) {
            d["why"] = py::str(engine::faultName(t.bad->fault));
            d["detail"] = py::str(t.bad->detail);
        }
        return d;
    }

    void run()
    {
        // The signals are Python's: its own thread takes them.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        try {
            watch::run(m_request, *this, &m_stop);
        } catch (const watch::Failure &f) {
            m_status = cli::QueryFailure;
            m_message = f.message;
        } catch (const cli::QueryError &e) {
            m_status = cli::QueryFailure;
            m_message = e.message;
        } catch (const cli::UsageError &e) {
            m_status = cli::UsageFailure;
            m_message = e.message;
        } catch (const engine::Failure &f) {
            m_status = cli::QueryFailure;
            m_message = f.description();
        } catch (const std::exception &e) {
            m_status = cli::QueryFailure;
            m_message = e.what();
        }
        const std::lock_guard<std::mutex> held(m_lock);
        m_ended = true;
        m_arrived.notify_one();
    }

    watch::Request m_request;
    bool m_asBytes = false;
    watch::StopToken m_stop;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Told> m_told;
    bool m_ended = false;
    // Read once the thread has ended.
    int m_status = 0;
    std::string m_message;
};

std::unique_ptr<WatchRun> startWatch(const py::object &pattern, const py::object &folder,
                                     const py::object &frames, const py::object &start,
                                     const py::object &end, const py::object &timeout,
                                     double settle, double interval, bool poll, qint64 minSize,
                                     const py::object &hashWidth, bool asBytes)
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
    return std::make_unique<WatchRun>(watch::requestOf(parsed.request), asBytes);
}

} // namespace

void addWatch(py::module_ &m)
{
    py::class_<WatchRun>(m, "_WatchRun")
        .def("next", &WatchRun::next)
        .def("close", &WatchRun::close);
    m.def("_watch", &startWatch, py::arg("pattern"), py::arg("folder"), py::arg("frames"),
          py::arg("start"), py::arg("end"), py::arg("timeout"), py::arg("settle"),
          py::arg("interval"), py::arg("poll"), py::arg("min_size"),
          py::arg("hash_width") = py::none(), py::arg("as_bytes") = false);
}

} // namespace pymorvent
