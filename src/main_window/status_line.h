// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <QStringList>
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
    // What is drawn of that text: the text itself, unless a label shortens it to fit.
    virtual QString drawnText(const QString &text) const { return text; }
    // Whether the text is drawn paler (in the placeholder's colour): it no longer holds.
    virtual bool isDimmed() const { return false; }
    // Where the text is drawn: the contents, clear of the frame on either side.
    QRect textArea() const { return contentsRect().adjusted(2, 0, -2, 0); }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

  protected:
    // The text has changed: it will be shown within one display interval. While a showing is
    // already waiting for its time, that is all there is to do.
    void changed()
    {
        if (!m_timer.isActive())
            showSoon();
    }
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

  private:
    void showSoon();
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

// The scan's figures: "検査中 120,000／1,000,000件" while it runs, "欠番11件／2,000件" when it has
// ended, "中止 120／2,000件 欠番3件" (tested of the whole series, then the missing ones) when
// Escape stopped it; "（前回の条件）" after them once the folder or a field has changed since the
// scan began. The text is made only when it is shown. It is always drawn in the label's own font:
// what does not fit is drawn in a shorter form, and the tooltip says it whole. Figures that answer
// for earlier conditions are drawn paler, and the tooltip says what to do.
class ScanCount : public DisplayRateLabel
{
    Q_OBJECT
  public:
    using DisplayRateLabel::DisplayRateLabel;

    void showProgress(qint64 tested, qint64 total)
    {
        m_state = State::Running;
        m_tested = tested;
        m_total = total;
        changed();
    }
    void showResult(qint64 missing, qint64 total);
    void showStopped(qint64 missing, qint64 tested, qint64 total);
    void clear();
    // The conditions have changed: the figures shown answer for the earlier ones.
    void markEarlier();
    bool isEarlier() const { return m_earlier; }
    QString text() const { return currentText(); }
    QString currentText() const override;
    // The longest form of the text that fits the label in its own font.
    QString drawnText(const QString &text) const override;
    bool isDimmed() const override { return m_earlier; }
    // What the tooltip says: the whole text where it is drawn shorter, and what the paler
    // figures mean.
    QString toolTipText() const;

  protected:
    bool event(QEvent *event) override;

  private:
    enum class State { Empty, Running, Ended, Stopped };
    // The forms of the figures, longest first.
    QStringList figureForms() const;

    State m_state = State::Empty;
    bool m_earlier = false;
    qint64 m_missing = 0;
    qint64 m_tested = 0;
    qint64 m_total = 0;
};
