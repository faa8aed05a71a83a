// SPDX-License-Identifier: MIT
#include "main_window/status_line.h"

#include "core/conversions.h"
#include "core/name_rule.h"
#include "main_window/display_rate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>

namespace {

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
    m_sinceRepaint.start();
}

void DisplayRateLabel::changed()
{
    if (m_timer.isActive())
        return;
    const qint64 elapsed = m_sinceRepaint.elapsed();
    if (elapsed >= kDisplayIntervalMs)
        repaintNow();
    else
        m_timer.start(int(kDisplayIntervalMs - elapsed), this);
}

void DisplayRateLabel::repaintNow()
{
    m_sinceRepaint.restart();
    QString text = currentText();
    if (m_shown == text)
        return;
    m_shown = std::move(text);
    update();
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
    m_timer.stop();
    repaintNow();
}

void DisplayRateLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = textArea();
    painter.setClipRect(area);
    painter.setFont(fontFor(m_shown));
    painter.drawText(area, int(m_alignment) | Qt::TextSingleLine, m_shown);
}

QString StatusLine::text() const
{
    if (m_named) {
        m_text = buildName(m_prefix, m_number, m_pattern, m_suffix);
        m_named = false;
    }
    return m_text;
}

QFont DisplayRateLabel::fontFor(const QString &) const
{
    return font();
}

void ScanCount::showResult(qint64 missing, qint64 total)
{
    m_state = State::Ended;
    m_first = missing;
    m_second = total;
    changed();
}

void ScanCount::showStopped(qint64 missing, qint64 tested)
{
    m_state = State::Stopped;
    m_first = missing;
    m_second = tested;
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
    if (m_state == State::Empty || m_earlier)
        return;
    m_earlier = true;
    changed();
}

QString ScanCount::currentText() const
{
    const QString figures = QStringLiteral("欠番 ") + core::groupedNumber(m_first) +
                            QStringLiteral(" 件 / ") + core::groupedNumber(m_second) +
                            QStringLiteral(" 件");
    const QString earlier = m_earlier ? QStringLiteral("（前の条件）") : QString();
    switch (m_state) {
    case State::Running:
        return QStringLiteral("検査中 ") + core::groupedNumber(m_first) + QStringLiteral(" / ") +
               core::groupedNumber(m_second);
    case State::Ended:
        return figures + earlier;
    case State::Stopped:
        return QStringLiteral("中止 ") + figures + earlier;
    case State::Empty:
        break;
    }
    return QString();
}

QFont ScanCount::fontFor(const QString &text) const
{
    QFont shown = font();
    const qreal room = textArea().width();
    const qreal wide = QFontMetricsF(shown, this).horizontalAdvance(text);
    if (wide <= room)
        return shown;
    const bool inPixels = shown.pointSizeF() <= 0;
    const qreal full = inPixels ? shown.pixelSize() : shown.pointSizeF();
    // Hinted glyphs do not shrink in proportion: start from the proportion and step down, 2% a
    // step, to a size of 1 at the least.
    qreal size = full * room / wide;
    for (int step = 0; step < 200 && size > 1; ++step, size *= 0.98) {
        if (inPixels)
            shown.setPixelSize(int(size));
        else
            shown.setPointSizeF(size);
        if (QFontMetricsF(shown, this).horizontalAdvance(text) <= room)
            break;
    }
    return shown;
}
