// SPDX-License-Identifier: MIT
#include "main_window/result_list_accessible.h"

#include "main_window/display_rate.h"
#include "main_window/result_list.h"
#include "main_window/result_model.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// Presents the result list to accessibility clients as a list whose children are its rows. The
// list interface makes a row's item the first time it is asked for and keeps its id, so the same
// row is answered with the same object until the items are forgotten. An item holds no text of its
// own: it keeps a row number and a guarded pointer, and reads name, place and selection from the
// list at each call. Qt reaches all this through the factory, which has to be installed first.
class ResultItemAccessible : public QAccessibleInterface
{
  public:
    ResultItemAccessible(ResultList *list, int row) : m_list(list), m_row(row) {}
    // Goes by the published rows, so an item whose row is gone after a clear turns invalid, as
    // does one whose list was destroyed and left the pointer null.
    bool isValid() const override { return m_list && m_row < m_list->model()->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_list);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_list ? m_list->model()->at(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_list)
            return QRect();
        // Relative to the viewport: with row 12, top row 10 and a height of 20, y is 40. Rows
        // scrolled off the top get a negative y.
        const int y = (m_row - m_list->topRow()) * m_list->rowHeight();
        const QRect r(0, y, m_list->viewport()->width(), m_list->rowHeight());
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = m_list && m_list->currentRow() == m_row;
        return s;
    }
    int row() const { return m_row; }

  private:
    QPointer<ResultList> m_list;
    int m_row;
};

class ResultListAccessible : public QAccessibleWidget
{
  public:
    explicit ResultListAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::List) {}
    ~ResultListAccessible() override { forgetChildren(); }

    ResultList *list() const { return static_cast<ResultList *>(widget()); }
    int childCount() const override { return list()->model()->rowCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto it = m_children.constFind(index);
        if (it != m_children.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *item = new ResultItemAccessible(list(), index);
        // Registering hands the item to Qt's accessibility cache, which owns it from then on; only
        // the id is kept here. The hash is mutable because child() is const.
        m_children.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->role() == QAccessible::ListItem)
            return static_cast<const ResultItemAccessible *>(child)->row();
        return -1;
    }
    void forgetChildren()
    {
        // The items are deleted through their ids, since Qt owns them; clearing the hash alone
        // would leave them registered.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

  private:
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface *resultListFactory(const QString &className, QObject *object)
{
    // Null for any other class lets Qt go on to its other factories.
    if (className == QLatin1String("ResultList") && object && object->isWidgetType())
        return new ResultListAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void installResultListAccessibility()
{
    installAccessibleFactoryOnce(resultListFactory);
}

void forgetResultItems(ResultList *list)
{
    // The cast relies on resultListFactory being installed, as it decides which class Qt hands
    // back for the list.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list))
        static_cast<ResultListAccessible *>(iface)->forgetChildren();
}
