// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

namespace engine {
struct FoundSeries;
}

class QFileInfo;
class QLabel;
class QMenu;
class QPushButton;
class FieldEdit;
class QLineEdit;
class StatusLine;
class ScanCount;
class ResultList;

// The main window: the folder, the five pattern fields, the sample name, the result list, the
// status line and the commands Execute, Exit and Version.
class frmMain : public QWidget
{
    Q_OBJECT
  public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The program's one main window.
    static frmMain &instance();

    // Loads the window (its load sequence runs to the end) and shows it modeless.
    void showModeless();

    void Form_Load();
    void Form_Unload(std::int16_t &cancel);
    void cmdBtn_Click(std::int16_t index);
    void cmdSearchFld_Click();
    void txtText_GotFocus(std::int16_t index);
    void txtText_LostFocus(std::int16_t index);
    void txtText_KeyPress(std::int16_t index, std::int16_t &keyAscii);

    // A folder dropped on the window becomes the folder, as if chosen; a file dropped gives its
    // folder and, from its name, FRONT, FIGURE and REAR, and START and END from its series. A
    // series the fields cannot hold is refused with one box that says why, and nothing changes.
    void dropPath(const QString &path);

    // The menu of the series found in the folder (at most kSeriesListed, the largest first);
    // choosing one sets FRONT, FIGURE, REAR, START and END to it. A series the fields cannot
    // hold is shown disabled, with the reason.
    QMenu *makeFolderMenu(QWidget *parent);
    static constexpr int kSeriesListed = 20;
    static constexpr int kSeriesReadMs = 500;

    // Escape stops the running scan: the list keeps what was answered, the count says it was
    // stopped.
    void stopScan() { m_stopRequested = true; }

    QLineEdit *txtText(int index) const;
    QPushButton *cmdBtn(int index) const { return m_cmdBtn.at(size_t(index)); }
    QPushButton *cmdSearchFld() const { return m_cmdSearchFld; }
    QLabel *lblCap(int index) const { return m_lblCap.at(size_t(index)); }
    QLabel *lblFolder() const { return m_lblFolder; }
    QLabel *lblSample() const { return m_lblSample; }
    StatusLine *lblStatus() const { return m_lblStatus; }
    ScanCount *lblCount() const { return m_lblCount; }
    ResultList *lstResult() const { return m_lstResult; }

    // The client area in twips.
    static constexpr float kClientWidth = 9630;
    static constexpr float kClientHeight = 4590;

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    bool fncMorvent();
    bool fncUpdateSample();
    void executeCommand();
    void warnWhenTheFolderIsMissing();
    void warnFolderMissing(const QString &folder);
    bool setFolderAsChosen(const QString &folder);
    void warnPathTooLong();
    std::vector<engine::FoundSeries> seriesIn(const QString &folder, bool *complete) const;
    std::vector<engine::FoundSeries> seriesInFolder(bool *complete) const;
    QString folderText() const;
    // The folder as the scan joins it to a name: with one separator, or empty for the working
    // folder.
    QString scanFolder() const;
    void setFolderText(const QString &folder);
    void refuseDrop(const QString &name, const QString &why);
    void dropFile(const QFileInfo &info, const QString &folder);
    void dropFolder(const QString &folder);
    bool startAboveEnd();
    void rangeOrderWarning();
    void addSeriesAction(QMenu *menu, const engine::FoundSeries &series);
    void applySeries(const engine::FoundSeries &series);
    void showFolderMenu();
    void showChosenFolder(const QByteArray &pathBuffer);
    bool pathOfFolder(const QString &folder, QString *path);
    void rangeWarning(const QString &opening, std::int32_t low, std::int32_t high, int field);
    QString settingsPath() const;
    void buildControls();

    QPushButton *m_cmdSearchFld;
    std::array<FieldEdit *, 5> m_txtText{};
    std::array<QPushButton *, 3> m_cmdBtn{};
    std::array<QLabel *, 9> m_lblCap{};
    QLabel *m_lblFolder;
    QLabel *m_lblSample;
    StatusLine *m_lblStatus;
    ScanCount *m_lblCount;
    ResultList *m_lstResult;
    quint64 m_scanGeneration = 0;
    // Escape during a scan stops the scan running then.
    bool m_stopRequested = false;
    // Where the settings are read and saved: decided once, as the window loads.
    QString m_settingsPath;
    QString m_scanFailure;
};
