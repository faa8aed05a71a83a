// SPDX-License-Identifier: MIT
#include "main_window/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

QRect ElidedLabel::textArea() const
{
    // Where QLabel puts the text of a framed label: half an "x" in from the frame.
    const int indent = frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0;
    return contentsRect().adjusted(indent + margin(), margin(), -indent - margin(), -margin());
}

bool ElidedLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > textArea().width();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width());
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    // The frame only: the text is drawn here, shortened.
    QFrame::paintEvent(event); // NOLINT(bugprone-parent-virtual-call)
    QPainter painter(this);
    const QRect area = textArea();
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shownText());
}

QString ElidedLabel::toolTipText() const
{
    if (toolTip().isEmpty())
        return text();
    if (text().isEmpty())
        return toolTip();
    return text() + u'\n' + toolTip();
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = toolTipText();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}
