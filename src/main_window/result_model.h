#pragma once

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QString>
#include <memory>
#include <vector>

// The names of a result, packed: UTF-8 bytes and one 32-bit end offset a name, in blocks of a
// fixed number of names, so an append costs the same at the millionth name as at the first and
// nothing is ever copied to grow. Views are told about new rows at most about 60 times a
// second, and at once by publish().
class ResultModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    explicit ResultModel(QObject *parent = nullptr);
    ~ResultModel() override;

    void clear();
    // Adds the name as the new last item. Fails with OutOfMemory, storing nothing, when the
    // list would outgrow its memory budget.
    void append(const QString &name);
    qsizetype count() const { return m_count; }
    QString at(qsizetype row) const;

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
    struct Block;
    static constexpr qsizetype kNamesPerBlock = 16384;

    std::vector<std::unique_ptr<Block>> m_blocks;
    qsizetype m_count = 0;
    qsizetype m_published = 0;
    qsizetype m_bytesUsed = 0;
    qsizetype m_budget;
    std::string m_scratch;
    QBasicTimer m_publishTimer;
};
