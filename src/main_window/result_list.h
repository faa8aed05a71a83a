// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>
#include <QString>

class QMenu;
class ResultModel;
enum class ResultText;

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

    // Copies to the clipboard: the selected name, every name, the numbers as a frame list.
    void copySelected();
    void copyAll();
    void copyFrames();
    // Saves every name listed now as text (saveResultText), in a dialog that starts in the
    // folder the list answers for.
    void saveAsText();
    void setFolder(const QString &folder) { m_folder = folder; }
    QString folder() const { return m_folder; }
    // The context menu: コピー(C), すべてコピー(A), 番号でコピー(N), a separator,
    // テキストで保存(S)...
    QMenu *makeContextMenu(QWidget *parent);

    // The text a row shows: its name, with the middle left out when it does not fit.
    QString shownText(int row) const;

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
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

  private:
    void rowsChanged(const QModelIndex &parent, int first, int last);
    void modelReset();
    void updateScrollRange();
    void showContextMenu(const QPoint &globalPos);
    QPoint menuPosForCurrentRow() const;
    void copyEntries(qsizetype first, qsizetype count, ResultText kind);

    ResultModel *m_model;
    int m_current = -1;
    QString m_folder;
};
