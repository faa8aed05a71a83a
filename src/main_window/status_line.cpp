#include "main_window/status_line.h"

#include "main_window/display_rate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTimerEvent>

namespace {

class StatusLineAccessible : public QAccessibleWidget
{
  public:
    explicit StatusLineAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<StatusLine *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *statusLineFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

StatusLine::StatusLine(QWidget *parent) : QFrame(parent)
{
    installAccessibleFactoryOnce(statusLineFactory);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    m_sinceRepaint.start();
}

void StatusLine::setText(const QString &text)
{
    m_text = text;
    if (m_timer.isActive())
        return;
    const qint64 elapsed = m_sinceRepaint.elapsed();
    if (elapsed >= kDisplayIntervalMs)
        repaintNow();
    else
        m_timer.start(int(kDisplayIntervalMs - elapsed), this);
}

void StatusLine::repaintNow()
{
    m_sinceRepaint.restart();
    if (m_shown == m_text)
        return;
    m_shown = m_text;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void StatusLine::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    m_timer.stop();
    repaintNow();
}

void StatusLine::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    painter.setClipRect(area);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
}
