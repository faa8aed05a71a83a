// SPDX-License-Identifier: MIT
#pragma once

#include "engine/name_builder.h"

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>
#include <cstdint>
#include <memory>
#include <vector>

// A fixed number of entries of a result, and each entry's number. The names of one scan are
// mostly its prefix, the number and its suffix: while they are, a block keeps those once and
// the numbers alone (four bytes a name); a name of another shape turns the block into one
// that keeps each name's UTF-8 bytes back to back, and where each ends.
struct ResultBlock
{
    static constexpr qsizetype kEntries = 16384;

    std::unique_ptr<std::int32_t[]> numbers{new std::int32_t[kEntries]};
    qsizetype used = 0;
    // The names as prefix + number + suffix, while templated.
    bool templated = false;
    QByteArray prefix;
    QByteArray suffix;
    int figure = 0;
    // The names written out.
    std::vector<char> bytes;
    std::unique_ptr<quint32[]> ends;

    // The UTF-8 name of entry i; scratch holds it when it has to be made.
    QByteArrayView name(qsizetype i, QByteArray &scratch) const
    {
        if (templated) {
            scratch.resize(0);
            scratch += prefix;
            engine::NameBuilder::appendNumber(scratch, numbers[i], figure);
            scratch += suffix;
            return scratch;
        }
        const quint32 begin = i == 0 ? 0 : ends[i - 1];
        return QByteArrayView(bytes.data() + begin, qsizetype(ends[i] - begin));
    }
    qsizetype allocated() const
    {
        return qsizetype(bytes.capacity()) + prefix.capacity() + suffix.capacity() +
               kEntries * qsizetype(sizeof(qint32) + (ends ? sizeof(quint32) : 0));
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
        QByteArray scratch;
        for (qsizetype row = qMax<qsizetype>(first, 0); row < end; ++row) {
            const ResultBlock &b = *blocks[size_t(row / ResultBlock::kEntries)];
            const qsizetype i = row % ResultBlock::kEntries;
            f(b.name(i, scratch), b.numbers[i]);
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
    // Adds the entry prefix + number written with figure digits (the names' rule) + suffix.
    // A scan hands in the same texts name after name: while they are those of the run being
    // filled, the entry is its number stored in the run's block, and the block's own count and
    // the views are brought up to date once for the run, not once a name.
    void appendNumbered(const QString &prefix, std::int32_t number, int figure,
                        const QString &suffix)
    {
        if (m_runLeft > 0 && figure == m_runFigure && sameText(prefix, m_prefix) &&
            sameText(suffix, m_suffix)) {
            *m_runNext++ = number;
            --m_runLeft;
            ++m_count;
            return;
        }
        appendNumberedAnew(prefix, number, figure, suffix);
    }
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
    // The same text: one held here shares it, so the same data is the same text.
    static bool sameText(const QString &a, const QString &b)
    {
        return a.constData() == b.constData() && a.size() == b.size();
    }
    void appendNumberedAnew(const QString &prefix, std::int32_t number, int figure,
                            const QString &suffix);
    // The run's entries counted in its block; the next append starts a run anew.
    void endRun();
    ResultBlock &blockWithRoomFor(qsizetype length);
    // The last block with room for one more entry; a new one when it is full.
    ResultBlock &blockWithRoom();
    // Turns a templated block into one that holds its names written out.
    void writeOut(ResultBlock &block);
    void added();

    std::vector<std::shared_ptr<ResultBlock>> m_blocks;
    qsizetype m_count = 0;
    qsizetype m_published = 0;
    qsizetype m_bytesUsed = 0;
    qsizetype m_budget;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_scratch;
    // The parts of the last templated append, and their UTF-8.
    QString m_prefix, m_suffix;
    QByteArray m_prefixUtf8, m_suffixUtf8;
    QBasicTimer m_publishTimer;
    // The run being filled: the last block's next free number, how many it still takes, and
    // the figure of its names (the parts are m_prefix and m_suffix).
    std::int32_t *m_runNext = nullptr;
    qsizetype m_runLeft = 0;
    int m_runFigure = 0;
};
