// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <QStringBuilder>
#include <functional>

namespace cli {

// Output could not be written (a full disk, a closed pipe): never mistaken for an answer.
struct OutputError
{
    int systemError;
    // The reader of a pipe went away (head -1): it wants no more, and no word of it.
    bool readerGone() const;
};

// Buffered output to a file descriptor, written as the answer grows. A write that fails throws
// OutputError, so a full disk is told apart from "something is missing".
class Output
{
  public:
    explicit Output(int fd) : m_fd(fd) {}
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void write(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        flushWhenFull();
    }
    void write(char c) { m_buffer.append(c); }
    void write(const QByteArray &bytes) { write(QByteArrayView(bytes)); }
    template <typename A, typename B> void write(const QStringBuilder<A, B> &text)
    {
        write(QByteArray(text));
    }
    // Writes what is buffered; throws OutputError when it cannot.
    void flush();
    // For writers that build text in place; flushed when large.
    QByteArray &buffer() { return m_buffer; }
    void flushWhenFull()
    {
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

  private:
    static constexpr qsizetype kFlushAt = 1 << 16;
    int m_fd;
    QByteArray m_buffer;
    bool m_failed = false;
};

// A one-line progress display, redrawn at most ten times a second, for a terminal's stderr.
class Progress
{
  public:
    // draw gets the line to show, or the empty text to clear it.
    Progress(qint64 total, std::function<void(const QString &)> draw);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(qint64 tested, qint64 missing);

  private:
    qint64 m_total;
    std::function<void(const QString &)> m_draw;
    bool m_drew = false;
    qint64 m_drawnAt = -1000;
    QElapsedTimer m_clock;
};

} // namespace cli
