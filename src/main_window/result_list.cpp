#include "main_window/result_list.h"

#include "platform/failure.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFrameIntervalMs = 16;

qsizetype defaultBudget()
{
    qint64 limit = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    struct rlimit rl;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            limit = qMin(limit, qint64(rl.rlim_cur));
    }
    return qsizetype(limit / 2);
}

} // namespace

struct ResultModel::Block
{
    std::vector<char> bytes;
    std::vector<quint32> ends;

    qsizetype allocated() const
    {
        return qsizetype(bytes.capacity() + ends.capacity() * sizeof(quint32));
    }
};

namespace {

// Grows a block's storage by half, at most to what a full block needs, so that a short list
// stays small and a long one never copies more than one block.
template <typename T>
qsizetype grownCapacity(const std::vector<T> &v, qsizetype needed, qsizetype full)
{
    qsizetype capacity = qsizetype(v.capacity());
    if (needed <= capacity)
        return capacity;
    capacity = qMax<qsizetype>(capacity + capacity / 2, qMax<qsizetype>(needed, 256));
    return qMax(needed, qMin(capacity, full));
}

} // namespace

ResultModel::ResultModel(QObject *parent) : QAbstractListModel(parent), m_budget(defaultBudget()) {}

ResultModel::~ResultModel() = default;

void ResultModel::clear()
{
    beginResetModel();
    m_publishTimer.stop();
    m_blocks.clear();
    m_count = 0;
    m_published = 0;
    m_bytesUsed = 0;
    endResetModel();
}

void ResultModel::append(const QString &name)
{
    m_scratch.clear();
    for (QChar c : name) {
        if (c.unicode() >= 0x80) {
            const QByteArray utf8 = name.toUtf8();
            m_scratch.assign(utf8.constData(), size_t(utf8.size()));
            break;
        }
        m_scratch += char(c.unicode());
    }
    const qsizetype length = qsizetype(m_scratch.size());

    if (m_blocks.empty() || qsizetype(m_blocks.back()->ends.size()) == kNamesPerBlock) {
        auto fresh = std::make_unique<Block>();
        if (!m_blocks.empty()) {
            // Names of one scan are much alike: size the block after the last full one.
            const Block &last = *m_blocks.back();
            const qsizetype bytes =
                qsizetype(last.bytes.size()) + qsizetype(last.bytes.size()) / 16;
            if (m_bytesUsed + bytes + kNamesPerBlock * 4 > m_budget)
                platform::raiseFailure(platform::OutOfMemory);
            fresh->bytes.reserve(size_t(bytes));
            fresh->ends.reserve(size_t(kNamesPerBlock));
        }
        m_bytesUsed += fresh->allocated();
        m_blocks.push_back(std::move(fresh));
    }
    Block &block = *m_blocks.back();
    const qsizetype before = block.allocated();
    const qsizetype bytesNeeded = qsizetype(block.bytes.size()) + length;
    if (bytesNeeded > 0xffffffffLL)
        platform::raiseFailure(platform::OutOfMemory);
    const qsizetype bytesCap = grownCapacity(block.bytes, bytesNeeded, length * kNamesPerBlock);
    const qsizetype endsCap =
        grownCapacity(block.ends, qsizetype(block.ends.size()) + 1, kNamesPerBlock);
    const qsizetype growth = (bytesCap - qsizetype(block.bytes.capacity())) +
                             (endsCap - qsizetype(block.ends.capacity())) * 4;
    if (growth > 0 && m_bytesUsed + growth > m_budget)
        platform::raiseFailure(platform::OutOfMemory);
    block.bytes.reserve(size_t(bytesCap));
    block.ends.reserve(size_t(endsCap));
    block.bytes.insert(block.bytes.end(), m_scratch.begin(), m_scratch.end());
    block.ends.push_back(quint32(block.bytes.size()));
    m_bytesUsed += block.allocated() - before;
    ++m_count;
    if (!m_publishTimer.isActive())
        m_publishTimer.start(kFrameIntervalMs, this);
}

QString ResultModel::at(qsizetype row) const
{
    if (row < 0 || row >= m_count)
        return QString();
    const Block &block = *m_blocks[size_t(row / kNamesPerBlock)];
    const size_t i = size_t(row % kNamesPerBlock);
    const quint32 begin = i == 0 ? 0 : block.ends[i - 1];
    return QString::fromUtf8(block.bytes.data() + begin, qsizetype(block.ends[i] - begin));
}

void ResultModel::publish()
{
    m_publishTimer.stop();
    if (m_published == m_count)
        return;
    beginInsertRows(QModelIndex(), int(m_published), int(m_count - 1));
    m_published = m_count;
    endInsertRows();
}

void ResultModel::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_publishTimer.timerId())
        publish();
    else
        QAbstractListModel::timerEvent(event);
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_published);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_published || index.column() != 0)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return at(index.row());
    return QVariant();
}

// Screen readers see a plain list whose items are the names.
namespace {

class ResultItemAccessible : public QAccessibleInterface
{
  public:
    ResultItemAccessible(ResultList *list, int row) : m_list(list), m_row(row) {}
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
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

  private:
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface *resultListFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ResultList") && object && object->isWidgetType())
        return new ResultListAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ResultList::ResultList(QWidget *parent)
    : QAbstractScrollArea(parent), m_model(new ResultModel(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(resultListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Base);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(m_model, &ResultModel::rowsInserted, this, &ResultList::rowsChanged);
    connect(m_model, &ResultModel::modelReset, this, &ResultList::modelReset);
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
    if (auto *iface = QAccessible::queryAccessibleInterface(this))
        static_cast<ResultListAccessible *>(iface)->forgetChildren();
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
