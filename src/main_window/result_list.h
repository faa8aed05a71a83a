#pragma once

#include <QAbstractScrollArea>
#include <QString>

class ResultModel;

// A one-column, single-selection list over a ResultModel, drawn row by row with one row height
// for every item, so its cost does not grow with the number of names.
class ResultList : public QAbstractScrollArea
{
    Q_OBJECT
  public:
    explicit ResultList(QWidget *parent = nullptr);

    ResultModel *model() const { return m_model; }
    qsizetype count() const;
    QString item(qsizetype row) const;
    void clear();
    void addItem(const QString &name);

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
