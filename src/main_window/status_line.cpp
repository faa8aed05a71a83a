// SPDX-License-Identifier: MIT
#include "main_window/status_line.h"

#include "core/conversions.h"
#include "core/name_rule.h"
#include "main_window/display_rate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>

namespace {

// Draws labels whose text may change far more often than it can be read. A change goes through
// showSoon(), which repaints at once or sets a timer, and repaintNow() then fetches the current
// text and schedules painting only if it differs from what is shown. Subclasses supply the text
// and may draw a shorter form of it. Screen readers are given the current full text, not what was
// last painted. ScanCount builds its texts from a state and its figures, and marks them when they
// belong to earlier conditions.
class DisplayRateLabelAccessible : public QAccessibleWidget
{
  public:
    explicit DisplayRateLabelAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText)
    {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<DisplayRateLabel *>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *displayRateLabelFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("DisplayRateLabel") && object && object->isWidgetType())
        return new DisplayRateLabelAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

DisplayRateLabel::DisplayRateLabel(QWidget *parent) : QFrame(parent)
{
    installAccessibleFactoryOnce(displayRateLabelFactory);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // It paints its own background, so that showing a new text repaints the label alone, not
    // the window behind it as well.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_sinceRepaint.start();
}

// The wait runs from the last repaint, so repeated calls do not push it back: with an interval of
// 100 ms and 30 ms elapsed, the timer is set to 70.
void DisplayRateLabel::showSoon()
{
    const qint64 elapsed = m_sinceRepaint.elapsed();
    if (elapsed >= kDisplayIntervalMs)
        repaintNow();
    else
        m_timer.start(int(kDisplayIntervalMs - elapsed), this);
}

void DisplayRateLabel::repaintNow()
{
    // Restarted even if the text proves unchanged, so the text is not fetched more often than the
    // interval allows.
    m_sinceRepaint.restart();
    QString text = currentText();
    if (m_shown == text)
        return;
    m_shown = std::move(text);
    // Only the text: the frame around it stays as it was drawn.
    update(textArea());
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void DisplayRateLabel::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped, and one repaint is all that was asked for.
    m_timer.stop();
    repaintNow();
}

void DisplayRateLabel::paintEvent(QPaintEvent *event)
{
    const QRect area = textArea();
    {
        // The braces end this painter before QFrame::paintEvent() opens its own, as a widget takes
        // one painter at a time. The whole exposed area is filled because the opaque attribute
        // keeps Qt from clearing it.
        QPainter background(this);
        background.fillRect(event->rect(), palette().brush(backgroundRole()));
    }
    // A new text repaints the text's area alone, which the frame does not reach.
    if (!area.contains(event->rect()))
        QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setClipRect(area);
    // Paler, as a field's placeholder is, and still easy to read: not the grey of what is off.
    if (isDimmed())
        painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, int(m_alignment) | Qt::TextSingleLine, drawnText(m_shown));
}

QString StatusLine::text() const
{
    // The name is put together only when the text is asked for, so numbers that come and go
    // between two repaints cost no formatting. The result is kept until another name is set.
    if (m_named) {
        m_text = buildName(m_prefix, m_number, m_pattern, m_suffix);
        m_named = false;
    }
    return m_text;
}

namespace {

const QString kEarlier = QStringLiteral("（前回の条件）");
const QString kEarlierShort = QStringLiteral("（前回）");

QString count(qint64 n)
{
    return core::groupedNumber(n) + u'件';
}

QString ofWhole(qint64 part, qint64 whole)
{
    return core::groupedNumber(part) + u'／' + count(whole);
}

// How much of the series was tested, rounded down: 100% only once all of it was, 0% only when
// nothing was.
QString percentOf(qint64 part, qint64 whole)
{
    // 999 of 1000 gives 99, and 3 of 1000 gives 0, which is shown as less than 1%. An empty whole
    // counts as 100, which also avoids dividing by zero.
    const qint64 percent = whole > 0 ? part * 100 / whole : 100;
    if (percent == 0 && part > 0)
        return QStringLiteral("1%未満");
    return QString::number(percent) + u'%';
}

} // namespace

void ScanCount::showResult(qint64 missing, qint64 total)
{
    m_state = State::Ended;
    m_missing = missing;
    m_total = total;
    changed();
}

void ScanCount::showStopped(qint64 missing, qint64 tested, qint64 total)
{
    m_state = State::Stopped;
    m_missing = missing;
    m_tested = tested;
    m_total = total;
    changed();
}

void ScanCount::clear()
{
    m_state = State::Empty;
    m_earlier = false;
    changed();
}

void ScanCount::markEarlier()
{
    // With nothing shown there is nothing to mark, and a second call would only ask for a needless
    // repaint.
    if (m_state == State::Empty || m_earlier)
        return;
    m_earlier = true;
    changed();
}

// The forms run from the fullest to the shortest, and the callers rely on that order: the first is
// the complete text, the last is what remains when nothing fits. A stopped scan goes from figures
// to a percentage to the missing count alone. The empty state has no forms.
QStringList ScanCount::figureForms() const
{
    const QString missing = QStringLiteral("欠番") + count(m_missing);
    switch (m_state) {
    case State::Running:
        return {QStringLiteral("検査中 ") + ofWhole(m_tested, m_total),
                QStringLiteral("検査中 ") + percentOf(m_tested, m_total)};
    case State::Ended:
        return {missing + u'／' + count(m_total), missing};
    case State::Stopped:
        return {QStringLiteral("中止 ") + ofWhole(m_tested, m_total) + u' ' + missing,
                QStringLiteral("中止 ") + percentOf(m_tested, m_total) + u' ' + missing,
                QStringLiteral("中止 ") + missing};
    case State::Empty:
        break;
    }
    return {};
}

// Always the fullest form, whatever the width, so a change in any shown figure is noticed and a
// screen reader gets it all.
QString ScanCount::currentText() const
{
    const QStringList forms = figureForms();
    if (forms.isEmpty())
        return QString();
    return m_earlier ? forms.first() + kEarlier : forms.first();
}

// Chooses by the label's present width at each painting, so a resized label can change its form
// without new figures. The text handed in is not used, as the shorter forms cannot be derived from
// it.
QString ScanCount::drawnText(const QString &) const
{
    const QStringList forms = figureForms();
    if (forms.isEmpty())
        return QString();
    const QFontMetricsF metrics(font(), this);
    const qreal room = textArea().width();
    auto fits = [&](const QString &text) { return metrics.horizontalAdvance(text) <= room; };
    // The whole figures with the marker, as short as it may be; then shorter figures, whose
    // paler colour and tooltip say that they answer for the earlier conditions.
    if (m_earlier) {
        // The long marker is tried before the short one, both with the full figures.
        for (const QString &marker : {kEarlier, kEarlierShort}) {
            if (fits(forms.first() + marker))
                return forms.first() + marker;
        }
    }
    for (const QString &form : forms) {
        if (fits(form))
            return form;
    }
    // May still be too wide; paintEvent() clips it to the text area.
    return forms.last();
}

QString ScanCount::toolTipText() const
{
    QStringList lines;
    // value(0) gives an empty string when there are no forms, where first() would need one to
    // exist.
    const QString whole = figureForms().value(0);
    // A stopped scan is always explained in a sentence. Otherwise the full text is added only when
    // the label had to draw something else, since repeating what can be read there would tell
    // nothing.
    if (m_state == State::Stopped)
        lines << QStringLiteral("中止しました。%1件のうち%2件を検査し、欠番は%3件です。")
                     .arg(core::groupedNumber(m_total), core::groupedNumber(m_tested),
                          core::groupedNumber(m_missing));
    else if (!whole.isEmpty() && drawnText(currentText()) != currentText())
        lines << whole;
    if (m_earlier)
        lines << QStringLiteral("フォルダか入力欄が変わったため、この結果は前回の条件のものです。")
              << QStringLiteral("今の条件で調べるには「実行」を押してください。");
    return lines.join(u'\n');
}

bool ScanCount::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = toolTipText();
        // Hiding also takes away a tip left from before. The event counts as handled either way,
        // so the base class does not show a tip of its own.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return DisplayRateLabel::event(event);
}
