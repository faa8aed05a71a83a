#include "main_window/result_list.h"

#include "main_window/display_rate.h"
#include "main_window/result_list_accessible.h"
#include "main_window/result_model.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

ResultList::ResultList(QWidget *parent)
    : QAbstractScrollArea(parent), m_model(new ResultModel(this))
{
    installResultListAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(m_model, &ResultModel::rowsInserted, this, &ResultList::rowsChanged);
    connect(m_model, &ResultModel::modelReset, this, &ResultList::modelReset);
}

qsizetype ResultList::count() const
{
    return m_model->count();
}

QString ResultList::item(qsizetype row) const
{
    return m_model->at(row);
}

void ResultList::clear()
{
    m_model->clear();
}

void ResultList::addItem(const QString &name)
{
    m_model->append(name);
}

int ResultList::rowHeight() const
{
    return fontMetrics().height() + 2;
}

int ResultList::visibleRows() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

int ResultList::topRow() const
{
    return verticalScrollBar()->value();
}

void ResultList::updateScrollRange()
{
    const int rows = m_model->rowCount();
    const int visible = visibleRows();
    verticalScrollBar()->setRange(0, qMax(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

void ResultList::rowsChanged()
{
    updateScrollRange();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this,
                                               QAccessibleTableModelChangeEvent::RowsInserted);
        QAccessible::updateAccessibility(&event);
    }
}

void ResultList::modelReset()
{
    forgetResultItems(this);
    m_current = -1;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}

void ResultList::setCurrentRow(int row)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    row = qBound(0, row, rows - 1);
    m_current = row;
    if (row < topRow())
        verticalScrollBar()->setValue(row);
    else if (row >= topRow() + visibleRows())
        verticalScrollBar()->setValue(row - visibleRows() + 1);
    viewport()->update();
    if (QAccessible::isActive()) {
        if (auto *iface = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface *item = iface->child(row)) {
                QAccessibleEvent event(item, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
}

void ResultList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int h = rowHeight();
    const int top = topRow();
    const int rows = m_model->rowCount();
    const int width = viewport()->width();
    for (int i = 0; i <= visibleRows() && top + i < rows; ++i) {
        const QRect r(0, i * h, width, h);
        const bool selected = top + i == m_current;
        if (selected) {
            painter.fillRect(r, palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::Text));
        }
        painter.drawText(r.adjusted(2, 0, -2, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_model->at(top + i));
        if (selected && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

void ResultList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void ResultList::mousePressEvent(QMouseEvent *event)
{
    const int row = topRow() + int(event->position().y()) / rowHeight();
    if (row < m_model->rowCount())
        setCurrentRow(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void ResultList::keyPressEvent(QKeyEvent *event)
{
    const int page = visibleRows();
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentRow(m_current < 0 ? 0 : m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrentRow(m_current + 1);
        break;
    case Qt::Key_PageUp:
        setCurrentRow(qMax(0, m_current) - page);
        break;
    case Qt::Key_PageDown:
        setCurrentRow(qMax(0, m_current) + page);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(m_model->rowCount() - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ResultList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ResultList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
