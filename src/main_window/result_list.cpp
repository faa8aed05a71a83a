// SPDX-License-Identifier: MIT
#include "main_window/result_list.h"

#include "main_window/display_rate.h"
#include "main_window/result_export.h"
#include "main_window/result_list_accessible.h"
#include "main_window/result_model.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

// Paints the entries of a result model as a list of one column with a single current row, and
// copies or saves them. The scroll bar counts rows, not pixels: its value is the top row, from
// which painting, mouse hits, tooltips and the menu position are reckoned. The model's signals for
// inserted rows and for a reset drive the scroll range, the repainting and the accessibility
// events. A reset sets the current row to -1, which means none; mouse and keys move it through
// setCurrentRow(). Copying and saving work on a snapshot of the model.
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

// Counts whole rows only: a viewport of 100 pixels with rows of 18 gives 5. At least 1, so that
// paging still moves in a very low window.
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
    // The largest value puts the last row at the bottom: 100 rows with 5 visible scroll from 0 to
    // 95. When all rows fit, the range is 0 to 0.
    verticalScrollBar()->setRange(0, qMax(0, rows - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

void ResultList::rowsChanged(const QModelIndex &, int first, int)
{
    updateScrollRange();
    // Only new rows that can be seen are painted; below the last visible row nothing changes
    // but the scroll bar.
    const int row = first - topRow();
    // The equal case is the row cut off at the bottom edge: with top row 40 and 10 whole rows, an
    // insert at 50 repaints and one at 51 does not. An insert above the top row gives a negative
    // row and repaints the whole viewport.
    if (row <= visibleRows())
        viewport()->update(
            QRect(0, qMax(0, row) * rowHeight(), viewport()->width(), viewport()->height()));
    // The event is built only while an accessibility client is active, so a scan that adds many
    // rows does not pay for it otherwise.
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

// Clamps the row, so the key handler can pass one beyond either end, and scrolls no further than
// needed to show it: with top row 0 and 10 visible rows, row 12 makes the top row 3. An empty list
// returns first, since it has no valid range to clamp to.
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
    // One row more than the whole ones, for the row cut off at the bottom edge.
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
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText(top + i));
        if (selected && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
            // drawRect() with a one-pixel pen reaches one pixel beyond the rectangle's width and
            // height, so the frame is made smaller to stay within its row.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

// The 4 pixels taken off the width are the margins of 2 on each side that paintEvent() leaves
// around the text; the two must change together.
QString ResultList::shownText(int row) const
{
    // A name too long for the row loses its middle, so its number stays in sight.
    return fontMetrics().elidedText(m_model->at(row), Qt::ElideMiddle, viewport()->width() - 4);
}

// The height decides how many whole rows fit, and so both the scroll range and the page step.
void ResultList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void ResultList::mousePressEvent(QMouseEvent *event)
{
    // With top row 40 and rows of 18 pixels, a press at y 50 hits row 42. A press below the last
    // row leaves the current row as it is.
    const int row = topRow() + int(event->position().y()) / rowHeight();
    if (row < m_model->rowCount())
        setCurrentRow(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void ResultList::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelected();
        event->accept();
        return;
    }
    // The Menu key arrives as a context menu event of its own; Shift+F10 does not.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        showContextMenu(menuPosForCurrentRow());
        event->accept();
        return;
    }
    const int page = visibleRows();
    switch (event->key()) {
    case Qt::Key_Up:
        // With no current row, Up starts at the first row; Down gets there too, as -1 + 1 is 0.
        setCurrentRow(m_current < 0 ? 0 : m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrentRow(m_current + 1);
        break;
    case Qt::Key_PageUp:
        // No current row counts as row 0. From row 3 with a page of 10 this asks for -7, which
        // setCurrentRow() turns into 0.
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
        // Keys not used here go to the base class, and the return leaves it to decide whether the
        // event is accepted.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ResultList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The highlight's colours and the dotted frame depend on the focus, so the rows are painted
    // again when it comes or goes.
    viewport()->update();
}

void ResultList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ResultList::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QPoint at = viewport()->mapFromGlobal(event->globalPos());
        const int row = topRow() + at.y() / rowHeight();
        // The division rounds toward zero, so a point just above the viewport would count as the
        // top row without the test of y. The row under the mouse becomes current before the menu
        // is made, so that Copy applies to it.
        if (at.y() >= 0 && row < m_model->rowCount())
            setCurrentRow(row);
        showContextMenu(event->globalPos());
    } else {
        showContextMenu(menuPosForCurrentRow());
    }
    event->accept();
}

QPoint ResultList::menuPosForCurrentRow() const
{
    // Below the selected row, or the first visible one.
    const int row = qMax(0, m_current - topRow());
    return viewport()->mapToGlobal(QPoint(4, (row + 1) * rowHeight()));
}

void ResultList::showContextMenu(const QPoint &globalPos)
{
    QMenu *menu = makeContextMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

QMenu *ResultList::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("resultMenu"));
    const bool any = m_model->rowCount() > 0;
    QAction *copy = menu->addAction(QStringLiteral("コピー(&C)"), this, &ResultList::copySelected);
    copy->setShortcut(QKeySequence::Copy);
    // The enabled states are those of the moment the menu is made; they do not follow the list
    // while the menu is open.
    copy->setEnabled(m_current >= 0 && m_current < m_model->rowCount());
    menu->addAction(QStringLiteral("すべてコピー(&A)"), this, &ResultList::copyAll)
        ->setEnabled(any);
    menu->addAction(QStringLiteral("番号でコピー(&N)"), this, &ResultList::copyFrames)
        ->setEnabled(any);
    menu->addSeparator();
    menu->addAction(QStringLiteral("テキストで保存(&S)..."), this, &ResultList::saveAsText)
        ->setEnabled(any);
    return menu;
}

void ResultList::copyEntries(qsizetype first, qsizetype count, ResultText kind)
{
    // The clipboard takes ownership of the new object. It carries its own snapshot, to which first
    // and count refer, so the text made later does not depend on what the list shows by then.
    QGuiApplication::clipboard()->setMimeData(
        new ResultMimeData(m_model->snapshot(), first, count, kind));
}

void ResultList::copySelected()
{
    // Tested again here, because the copy key comes without the menu's check and the list may have
    // been cleared while the menu was open.
    if (m_current >= 0 && m_current < m_model->rowCount())
        copyEntries(m_current, 1, ResultText::Names);
}

void ResultList::copyAll()
{
    copyEntries(0, m_model->count(), ResultText::Names);
}

void ResultList::copyFrames()
{
    copyEntries(0, m_model->count(), ResultText::Frames);
}

void ResultList::saveAsText()
{
    // What is listed now is saved, whatever a scan adds while the dialog is open.
    saveResultText(window(), m_model->snapshot(), m_folder);
}

bool ResultList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The whole name, for a row too narrow to show it.
        const auto *help = static_cast<QHelpEvent *>(event);
        const int row = topRow() + help->pos().y() / rowHeight();
        if (row >= 0 && row < m_model->rowCount())
            QToolTip::showText(help->globalPos(), m_model->at(row), viewport());
        else
            QToolTip::hideText();
        // Handled also when no row is hit; a tip still shown for another row is hidden then.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
