// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QString>
#include <cstdint>

// A one-line label whose text may change far more often than the display can show. Its text is
// always current; making, painting and announcing it to screen readers is held to display rate.
// Screen readers see it as a plain label whose name is the text.
class DisplayRateLabel : public QFrame
{
    Q_OBJECT
  public:
    explicit DisplayRateLabel(QWidget *parent = nullptr);

    // The text as it stands now.
    virtual QString currentText() const = 0;
    // The font that text is drawn in.
    virtual QFont fontFor(const QString &text) const;
    // Where the text is drawn: the contents, clear of the frame on either side.
    QRect textArea() const { return contentsRect().adjusted(2, 0, -2, 0); }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

  protected:
    // The text has changed: it will be shown within one display interval.
    void changed();
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

  private:
    void repaintNow();

    QString m_shown;
    QBasicTimer m_timer;
    QElapsedTimer m_sinceRepaint;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The status line: the name being tested. A scan hands it each name as its parts and number;
// the text is written out only when it is read or shown.
class StatusLine : public DisplayRateLabel
{
    Q_OBJECT
  public:
    using DisplayRateLabel::DisplayRateLabel;

    void setText(const QString &text)
    {
        m_named = false;
        m_text = text;
        changed();
    }
    // The name of number n: prefix, the number written with the zero pattern, suffix.
    void setName(const QString &prefix, std::int32_t n, const QString &pattern,
                 const QString &suffix)
    {
        keep(m_prefix, prefix);
        keep(m_pattern, pattern);
        keep(m_suffix, suffix);
        m_number = n;
        m_named = true;
        changed();
    }
    QString text() const;
    QString currentText() const override { return text(); }

  private:
    // The text already held is not taken again.
    static void keep(QString &held, const QString &text)
    {
        if (held.constData() != text.constData() || held.size() != text.size())
            held = text;
    }

    mutable QString m_text;
    mutable bool m_named = false;
    QString m_prefix, m_pattern, m_suffix;
    std::int32_t m_number = 0;
};

// The scan's figures: "検査中 120,000 / 1,000,000" while it runs, "欠番 11 件 / 2,000 件" when
// it has ended, "中止 欠番 3 件 / 120 件" when Escape stopped it; "（前の条件）" after them once
// the folder or a field has changed since the scan began. The text is made only when it is
// shown. Figures too wide for the label are
// drawn in a smaller font, never cut.
class ScanCount : public DisplayRateLabel
{
    Q_OBJECT
  public:
    using DisplayRateLabel::DisplayRateLabel;

    void showProgress(qint64 tested, qint64 total)
    {
        m_state = State::Running;
        m_first = tested;
        m_second = total;
        changed();
    }
    void showResult(qint64 missing, qint64 total);
    void showStopped(qint64 missing, qint64 tested);
    void clear();
    // The conditions have changed: the figures shown answer for the earlier ones.
    void markEarlier();
    bool isEarlier() const { return m_earlier; }
    QString text() const { return currentText(); }
    QString currentText() const override;
    // The label's font, made just small enough for the text to fit its width.
    QFont fontFor(const QString &text) const override;

  private:
    enum class State { Empty, Running, Ended, Stopped };
    State m_state = State::Empty;
    bool m_earlier = false;
    qint64 m_first = 0;
    qint64 m_second = 0;
};
