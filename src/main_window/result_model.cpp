// SPDX-License-Identifier: MIT
#include "main_window/result_model.h"

#include "main_window/display_rate.h"

#include "engine/failure.h"

#include <QTimerEvent>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Keeps a result in blocks of a fixed number of entries and tells the views about new rows in
// batches. Names come in as text, or as prefix, number and suffix; the latter go into templated
// blocks that store numbers alone. Within a run the inline appendNumbered() writes straight into
// the last block, whose used count lags behind until endRun(), so the other ways to append,
// clear() and publish() call that first. New storage is checked against a budget, by default half
// the smallest of physical memory and the process's finite address space and data limits.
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

ResultModel::ResultModel(QObject *parent) : QAbstractListModel(parent), m_budget(defaultBudget()) {}

ResultModel::~ResultModel() = default;

void ResultModel::endRun()
{
    // The count comes from how far the pointer has moved: a run that has reached numbers + 100
    // gives used = 100. It writes to the last block, so it must come before another block is added
    // or the blocks are dropped.
    if (m_runNext) {
        ResultBlock &block = *m_blocks.back();
        block.used = m_runNext - block.numbers.get();
    }
    m_runNext = nullptr;
    m_runLeft = 0;
}

void ResultModel::clear()
{
    // Must precede m_blocks.clear(), as it reaches into the last block. It also leaves no run
    // open, so the next append cannot write through a pointer into a freed block.
    endRun();
    beginResetModel();
    m_publishTimer.stop();
    m_blocks.clear();
    m_count = 0;
    m_published = 0;
    m_bytesUsed = 0;
    endResetModel();
}

void ResultModel::append(const QString &name, std::int32_t number)
{
    endRun();
    // Encoded into a buffer the model keeps, so an append allocates nothing once it is grown.
    m_scratch.resize(m_encoder.requiredSpace(name.size()));
    const char *end = m_encoder.appendToBuffer(m_scratch.data(), name);
    // requiredSpace() is an upper bound, so the buffer is cut back to what was really written.
    m_scratch.resize(end - m_scratch.constData());
    appendUtf8(m_scratch, number);
}

// Returns a last block that holds written-out names and has capacity for length more bytes. Each
// budget check comes before the allocation it covers.
ResultBlock &ResultModel::blockWithRoomFor(qsizetype length)
{
    if (!m_blocks.empty() && m_blocks.back()->used < ResultBlock::kEntries) {
        if (m_blocks.back()->templated)
            writeOut(*m_blocks.back());
        // Fetched again because writeOut() puts another block in the last place.
        ResultBlock &block = *m_blocks.back();
        const qsizetype needed = qsizetype(block.bytes.size()) + length;
        // The ends are 32-bit offsets, so a block's bytes may not outgrow them.
        if (needed > 0xffffffffLL)
            engine::raiseFailure(engine::OutOfMemory);
        const qsizetype capacity = qsizetype(block.bytes.capacity());
        if (needed > capacity) {
            // Grow by half, and no further than the block's names will need at this length.
            const qsizetype full = needed + length * (ResultBlock::kEntries - block.used - 1);
            // With 100 entries, 990 bytes used of 1000 and a 20-byte name, needed is 1010 and full
            // is 326670, so the block grows to 1500. For a block's last entry full equals needed,
            // which leaves no slack.
            const qsizetype grown =
                qMax(needed, qMin(full, qMax<qsizetype>(capacity * 3 / 2, 256)));
            if (m_bytesUsed + (grown - capacity) > m_budget)
                engine::raiseFailure(engine::OutOfMemory);
            block.bytes.reserve(size_t(grown));
            m_bytesUsed += grown - capacity;
        }
        return block;
    }
    // Names of one scan are much alike: size a new block after the last full one.
    const qsizetype last = m_blocks.empty() ? 0 : qsizetype(m_blocks.back()->bytes.size());
    // A last block of 320000 bytes gives 340000. After a templated block, which has no bytes, the
    // size starts from 256 or the name's length, whichever is larger.
    const qsizetype bytes = qMax(length, qMax<qsizetype>(last + last / 16, 256));
    const qsizetype cost =
        bytes + ResultBlock::kEntries * qsizetype(sizeof(quint32) + sizeof(std::int32_t));
    if (m_bytesUsed + cost > m_budget)
        engine::raiseFailure(engine::OutOfMemory);
    auto fresh = std::make_shared<ResultBlock>();
    fresh->ends.reset(new quint32[ResultBlock::kEntries]);
    fresh->bytes.reserve(size_t(bytes));
    m_bytesUsed += fresh->allocated();
    m_blocks.push_back(std::move(fresh));
    return *m_blocks.back();
}

// Called only when there is no block, or the last one is full or templated, so what it returns is
// always templated. A figure of -1 tells the caller to fill in the parts.
ResultBlock &ResultModel::blockWithRoom()
{
    if (!m_blocks.empty() && m_blocks.back()->used < ResultBlock::kEntries)
        return *m_blocks.back();
    const qsizetype cost = ResultBlock::kEntries * qsizetype(sizeof(std::int32_t));
    if (m_bytesUsed + cost > m_budget)
        engine::raiseFailure(engine::OutOfMemory);
    auto fresh = std::make_shared<ResultBlock>();
    fresh->templated = true;
    fresh->figure = -1; // no parts yet
    m_bytesUsed += fresh->allocated();
    m_blocks.push_back(std::move(fresh));
    return *m_blocks.back();
}

void ResultModel::writeOut(ResultBlock &block)
{
    // A copy takes the place of the block, so that a snapshot holding it reads on unchanged.
    auto raw = std::make_shared<ResultBlock>();
    raw->ends.reset(new quint32[ResultBlock::kEntries]);
    // A buffer of its own, because the name being appended may be a view of m_scratch.
    QByteArray scratch;
    qsizetype length = 0;
    for (qsizetype i = 0; i < block.used; ++i)
        length += block.name(i, scratch).size();
    // The average name, rounded up, is reserved for each free entry: 100 names of 1200 bytes give
    // 13 each. The 32 avoids dividing by zero in an empty block.
    const qsizetype perName = block.used > 0 ? length / block.used + 1 : 32;
    const qsizetype reserved = length + perName * (ResultBlock::kEntries - block.used);
    // The numbers are left out, since the old block's array of the same size leaves the count in
    // exchange.
    const qsizetype growth = reserved + ResultBlock::kEntries * qsizetype(sizeof(quint32));
    if (m_bytesUsed + growth > m_budget)
        engine::raiseFailure(engine::OutOfMemory);
    raw->bytes.reserve(size_t(reserved));
    for (qsizetype i = 0; i < block.used; ++i) {
        const QByteArrayView name = block.name(i, scratch);
        raw->bytes.insert(raw->bytes.end(), name.begin(), name.end());
        raw->ends[i] = quint32(raw->bytes.size());
        raw->numbers[i] = block.numbers[i];
    }
    raw->used = block.used;
    m_bytesUsed += raw->allocated() - block.allocated();
    // Takes the last place, so block must be the last one. If no snapshot holds the old block it
    // is freed here, which is why its size is read before.
    m_blocks.back() = std::move(raw);
}

void ResultModel::added()
{
    ++m_count;
    // A running timer is left alone; restarting it at each append would put off publishing for as
    // long as names keep coming.
    if (!m_publishTimer.isActive())
        m_publishTimer.start(kDisplayIntervalMs, this);
}

void ResultModel::appendUtf8(QByteArrayView name, std::int32_t number)
{
    endRun();
    ResultBlock &block = blockWithRoomFor(name.size());
    block.bytes.insert(block.bytes.end(), name.begin(), name.end());
    // Taken after the insert, so entry i spans from ends[i - 1] to ends[i].
    block.ends[block.used] = quint32(block.bytes.size());
    block.numbers[block.used] = number;
    ++block.used;
    added();
}

void ResultModel::appendNumberedAnew(const QString &prefix, std::int32_t number, int figure,
                                     const QString &suffix)
{
    endRun();
    // Other texts are written out again only when they say something else; the one handed in
    // is kept, so that the next name with it is known by its data alone.
    if (!sameText(prefix, m_prefix) || !sameText(suffix, m_suffix)) {
        if (prefix != m_prefix || suffix != m_suffix) {
            m_prefixUtf8 = prefix.toUtf8();
            m_suffixUtf8 = suffix.toUtf8();
        }
        m_prefix = prefix;
        m_suffix = suffix;
    }
    // A block's parts usually share their data with the model's, so comparing pointers mostly
    // settles it without reading the text.
    auto same = [](const QByteArray &a, const QByteArray &b) {
        return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
    };
    // A last block that is partly filled with written-out names is passed over: names go on being
    // written out there until it is full, and the next block can be templated again.
    if (m_blocks.empty() || m_blocks.back()->used == ResultBlock::kEntries ||
        m_blocks.back()->templated) {
        ResultBlock &block = blockWithRoom();
        if (block.figure < 0) {
            block.prefix = m_prefixUtf8;
            block.suffix = m_suffixUtf8;
            block.figure = figure;
            m_bytesUsed += block.prefix.size() + block.suffix.size();
        }
        if (block.figure == figure && same(block.prefix, m_prefixUtf8) &&
            same(block.suffix, m_suffixUtf8)) {
            block.numbers[block.used] = number;
            ++block.used;
            added();
            // The names that follow with the same texts fill the block as a run.
            m_runNext = block.numbers.get() + block.used;
            // After a new block's first entry 16383 places are left. When the entry filled the
            // block this is 0, so the next append comes back here for a new one.
            m_runLeft = ResultBlock::kEntries - block.used;
            m_runFigure = figure;
            return;
        }
    }
    // Another shape: the name written out.
    m_scratch.resize(0);
    m_scratch += m_prefixUtf8;
    engine::NameBuilder::appendNumber(m_scratch, number, figure);
    m_scratch += m_suffixUtf8;
    appendUtf8(m_scratch, number);
}

QString ResultModel::at(qsizetype row) const
{
    if (row < 0 || row >= m_count)
        return QString();
    // Row 20000 is entry 3616 of block 1. The block's used count is not consulted, so entries of
    // an open run can be read too.
    const ResultBlock &block = *m_blocks[size_t(row / ResultBlock::kEntries)];
    QByteArray scratch;
    return QString::fromUtf8(block.name(row % ResultBlock::kEntries, scratch));
}

// No endRun() is needed, as forEach() goes by count and not by the blocks' used.
ResultSnapshot ResultModel::snapshot() const
{
    ResultSnapshot s;
    s.blocks.assign(m_blocks.begin(), m_blocks.end());
    s.count = m_count;
    return s;
}

// Ending the run matters for the timer: the inline path never starts it, so the next append has to
// pass through added() again.
void ResultModel::publish()
{
    // The next append starts the timer again.
    endRun();
    m_publishTimer.stop();
    if (m_published == m_count)
        return;
    // The last row is inclusive: with 100 published and 250 stored, rows 100 to 249 are announced.
    // m_published changes between the two calls because rowCount() reports it.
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
    // Rows stored but not yet published stay hidden from the views, in step with rowCount().
    if (!index.isValid() || index.row() >= m_published || index.column() != 0)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return at(index.row());
    return QVariant();
}
