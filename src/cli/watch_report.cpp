// SPDX-License-Identifier: MIT
#include "cli/watch_report.h"

#include "cli/arguments.h"
#include "cli/json.h"
#include "cli/scan_command.h"
#include "cli/scan_request.h"
#include "cli/writers.h"
#include "core/conversions.h"
#include "core/frame_list.h"

#include <unistd.h>

namespace cli::watch {

namespace {

constexpr std::chrono::milliseconds kLineEvery(100);

QByteArray event(const char *what, std::int32_t n, QByteArrayView name)
{
    JsonObject o;
    o.string("event", what)
        .number("frame", n)
        .name("name", std::string_view(name.data(), size_t(name.size())));
    return QByteArray::fromStdString(o.take() + '\n');
}

} // namespace

Reporter::Reporter(const ScanRequest &request, const Console &console, const MissingFrames &missing)
    : m_request(request), m_console(console), m_missing(missing), m_out(console.out)
{
    const core::Series &s = request.series;
    m_names.setParts(s.folder, s.prefix, s.suffix, s.figure);
    m_outIsTerminal = ::isatty(console.out) == 1;
}

Reporter::~Reporter()
{
    clearLine();
}

void Reporter::arrived(std::int32_t n)
{
    m_names.build(n);
    const QByteArrayView name = m_names.name();
    m_lastArrived = n;
    switch (m_request.format) {
    case Format::Names:
        m_out.write(std::string_view(name.data(), size_t(name.size())));
        m_out.write(m_request.nul ? '\0' : '\n');
        break;
    case Format::Json:
        m_out.write(event("arrived", n, name).toStdString());
        break;
    default:
        break;
    }
    showLine(false);
}

void Reporter::gone(std::int32_t n)
{
    m_names.build(n);
    if (m_request.format == Format::Json)
        m_out.write(event("gone", n, m_names.name()).toStdString());
    else
        say(MorventScan::tr("%1 was removed: it is missing again")
                .arg(argumentText(m_names.name())));
    showLine(false);
}

void Reporter::writing(std::int32_t n)
{
    m_names.build(n);
    if (m_request.format == Format::Json)
        m_out.write(event("writing", n, m_names.name()).toStdString());
    else
        say(MorventScan::tr("%1 is being written again: waiting for it to be closed")
                .arg(argumentText(m_names.name())));
    showLine(false);
}

void Reporter::bad(const BadFrame &b)
{
    if (m_request.format == Format::Json) {
        JsonObject o;
        o.string("event", "bad")
            .number("frame", b.frame)
            .name("name", b.name.toStdString())
            .string("why", engine::faultName(b.fault))
            .string("detail", b.detail.toStdString());
        m_out.write(o.take() + '\n');
    } else {
        say(MorventScan::tr("%1 is bad (%2: %3): waiting for it to be written again")
                .arg(argumentText(b.name), faultWord(b.fault), b.detail));
    }
    showLine(false);
}

void Reporter::say(const QString &message)
{
    const bool shown = m_lineShown;
    clearLine();
    m_console.error(QStringLiteral("morvent-scan: ") + message);
    if (shown)
        showLine(true);
}

void Reporter::showLine(bool now)
{
    if (!m_console.progress)
        return;
    const Clock::time_point t = Clock::now();
    if (!now && m_lineShown && t - m_lineDrawnAt < kLineEvery) {
        m_linePending = true;
        return;
    }
    const QString missing = core::groupedNumber(m_missing.count());
    const QString total = core::groupedNumber(m_missing.size());
    if (m_lastArrived) {
        m_names.build(*m_lastArrived);
        m_console.progress(MorventScan::tr("waiting: %1 of %2 missing … last %3")
                               .arg(missing, total, argumentText(m_names.name())));
    } else {
        m_console.progress(MorventScan::tr("waiting: %1 of %2 missing …").arg(missing, total));
    }
    m_lineShown = true;
    m_linePending = false;
    m_lineDrawnAt = t;
}

bool Reporter::lineDue(Clock::time_point &at) const
{
    if (!m_linePending)
        return false;
    at = m_lineDrawnAt + kLineEvery;
    return true;
}

void Reporter::clearLine()
{
    if (m_lineShown)
        m_console.progress(QString());
    m_lineShown = false;
    m_linePending = false;
}

void Reporter::flush()
{
    if (m_out.buffer().empty())
        return;
    // The answer and the line share a terminal: the line steps aside while the answer is
    // written.
    const bool shown = m_lineShown && m_outIsTerminal;
    if (shown)
        clearLine();
    m_out.flush();
    if (shown)
        showLine(true);
}

int Reporter::finish(Ending ending, const std::vector<BadFrame> &bad)
{
    clearLine();
    const qint64 missing = m_missing.count();
    if (m_request.format == Format::Names) {
        flush();
        if (missing > 0) {
            QByteArray list;
            core::FrameList frames(list);
            m_missing.forEachMissing([&](std::int32_t n) { frames.add(n); });
            frames.finish();
            const QString count = core::groupedNumber(missing);
            const QString total = core::groupedNumber(m_missing.size());
            say(ending == Ending::Stopped
                    ? MorventScan::tr("the wait was stopped: %1 of %2 frames are still missing: %3")
                          .arg(count, total, QString::fromLatin1(list))
                    : MorventScan::tr("the wait timed out: %1 of %2 frames are still missing: %3")
                          .arg(count, total, QString::fromLatin1(list)));
            if (!bad.empty())
                say(MorventScan::tr("of them bad: %1").arg(badFramesText(bad)));
        }
    } else {
        const std::unique_ptr<Writer> writer = makeWriter(m_request, m_out);
        writer->begin();
        // JSON counts the missing apart from the bad; the others give both, to render again.
        const bool apart = m_request.format == Format::Json;
        size_t next = 0;
        m_missing.forEachMissing([&](std::int32_t n) {
            while (next < bad.size() && bad[next].frame < n)
                ++next;
            if (apart && next < bad.size() && bad[next].frame == n)
                return;
            m_names.build(n);
            writer->missing(n, m_names.name());
        });
        if (m_request.check.enabled)
            writer->bad(bad);
        writer->finish(m_missing.size(), apart ? missing - qint64(bad.size()) : missing);
    }
    m_out.flush();
    return missing > 0 ? SomethingMissing : NothingMissing;
}

} // namespace cli::watch
