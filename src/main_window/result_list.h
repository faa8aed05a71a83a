#pragma once

#include <QAbstractListModel>
#include <QAbstractScrollArea>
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

// A one-column, single-selection list over a ResultModel, drawn row by row with one row height
// for every item, so its cost does not grow with the number of names.
class ResultList : public QAbstractScrollArea
{
    Q_OBJECT
  public:
    explicit ResultList(QWidget *parent = nullptr);

    ResultModel *model() const { return m_model; }
    qsizetype count() const { return m_model->count(); }
    QString item(qsizetype row) const { return m_model->at(row); }
    void clear() { m_model->clear(); }
    void addItem(const QString &name) { m_model->append(name); }

    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    int rowHeight() const;
    int visibleRows() const;
    int topRow() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void rowsChanged();
    void modelReset();
    void updateScrollRange();

    ResultModel *m_model;
    int m_current = -1;
};
