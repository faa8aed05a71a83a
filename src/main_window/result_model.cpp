#include "main_window/result_model.h"

#include "main_window/display_rate.h"

#include "core/failure.h"

#include <QTimerEvent>
#include <sys/resource.h>
#include <unistd.h>

namespace {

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
        return qsizetype(bytes.capacity()) +
               qsizetype(ends.capacity()) * qsizetype(sizeof(quint32));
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
                core::raiseFailure(core::OutOfMemory);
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
        core::raiseFailure(core::OutOfMemory);
    const qsizetype bytesCap = grownCapacity(block.bytes, bytesNeeded, length * kNamesPerBlock);
    const qsizetype endsCap =
        grownCapacity(block.ends, qsizetype(block.ends.size()) + 1, kNamesPerBlock);
    const qsizetype growth = (bytesCap - qsizetype(block.bytes.capacity())) +
                             (endsCap - qsizetype(block.ends.capacity())) * 4;
    if (growth > 0 && m_bytesUsed + growth > m_budget)
        core::raiseFailure(core::OutOfMemory);
    block.bytes.reserve(size_t(bytesCap));
    block.ends.reserve(size_t(endsCap));
    block.bytes.insert(block.bytes.end(), m_scratch.begin(), m_scratch.end());
    block.ends.push_back(quint32(block.bytes.size()));
    m_bytesUsed += block.allocated() - before;
    ++m_count;
    if (!m_publishTimer.isActive())
        m_publishTimer.start(kDisplayIntervalMs, this);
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
