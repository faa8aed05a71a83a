// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>
#include <cstdint>
#include <memory>
#include <vector>

// A fixed number of entries of a result: their names' UTF-8 bytes back to back, where each
// name ends, and each entry's number.
struct ResultBlock
{
    static constexpr qsizetype kEntries = 16384;

    std::vector<char> bytes;
    std::unique_ptr<quint32[]> ends{new quint32[kEntries]};
    std::unique_ptr<std::int32_t[]> numbers{new std::int32_t[kEntries]};
    qsizetype used = 0;

    QByteArrayView name(qsizetype i) const
    {
        const quint32 begin = i == 0 ? 0 : ends[i - 1];
        return QByteArrayView(bytes.data() + begin, qsizetype(ends[i] - begin));
    }
    qsizetype allocated() const
    {
        return qsizetype(bytes.capacity()) + kEntries * qsizetype(sizeof(quint32) + sizeof(qint32));
    }
};

// The entries of a result as they stood at one moment. It shares the blocks with the list, so
// taking one costs nothing, and it stays as it was when the list is cleared or grows.
struct ResultSnapshot
{
    std::vector<std::shared_ptr<const ResultBlock>> blocks;
    qsizetype count = 0;

    // Calls f(QByteArrayView utf8Name, std::int32_t number) for the entries first..first+n-1.
    template <typename F> void forEach(qsizetype first, qsizetype n, F &&f) const
    {
        const qsizetype end = qMin(count, first + n);
        for (qsizetype row = qMax<qsizetype>(first, 0); row < end; ++row) {
            const ResultBlock &b = *blocks[size_t(row / ResultBlock::kEntries)];
            const qsizetype i = row % ResultBlock::kEntries;
            f(b.name(i), b.numbers[i]);
        }
    }
};

// The entries of a result, packed: blocks of a fixed number of names, so an append costs the
// same at the millionth name as at the first and nothing is ever copied to grow. Views are
// told about new rows at most at display rate, and at once by publish().
class ResultModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    explicit ResultModel(QObject *parent = nullptr);
    ~ResultModel() override;

    void clear();
    // Adds an entry as the new last item. Fails with OutOfMemory, storing nothing, when the
    // list would outgrow its memory budget.
    void append(const QString &name, std::int32_t number = 0);
    void appendUtf8(QByteArrayView name, std::int32_t number);
    qsizetype count() const { return m_count; }
    QString at(qsizetype row) const;
    ResultSnapshot snapshot() const;

    // Tells the views about every row appended so far.
    void publish();

    // The bytes the list may hold; by default half of the memory the process may use.
    void setMemoryBudget(qsizetype bytes) { m_budget = bytes; }
    qsizetype memoryBudget() const { return m_budget; }
    qsizetype bytesUsed() const { return m_bytesUsed; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

  protected:
    void timerEvent(QTimerEvent *event) override;

  private:
    ResultBlock &blockWithRoomFor(qsizetype length);

    std::vector<std::shared_ptr<ResultBlock>> m_blocks;
    qsizetype m_count = 0;
    qsizetype m_published = 0;
    qsizetype m_bytesUsed = 0;
    qsizetype m_budget;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_scratch;
    QBasicTimer m_publishTimer;
};
