// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QIcon>
#include <array>

class QLabel;
class QPushButton;

// The version dialog: the picture in a black frame, the title, the version and the maker's
// three lines, and an OK button. Every opening lays it out anew.
class frmVer : public QDialog
{
    Q_OBJECT
  public:
    explicit frmVer(const QIcon &mainIcon, QWidget *parent = nullptr);

    // Loads a new dialog and shows it modally; returns when it has been closed.
    static void openModal(const QIcon &mainIcon);

    void Form_Load();
    void cmdOk_Click();

    QPushButton *cmdOk() const { return m_cmdOk; }
    QWidget *picIconBack() const { return m_picIconBack; }
    QLabel *imgIcon() const { return m_imgIcon; }
    QLabel *lblDisp(int index) const { return m_lblDisp.at(size_t(index)); }

    // The maker's three lines, as set at build time.
    static QString makerCopyright();
    // heading ("Web: ", "Mail: ") and the address the build set; empty when it set none.
    static QString makerLine(const QString &heading, const QString &value);
    static QString makerWeb();
    static QString makerMail();

    static constexpr float kWidth = 5700;
    static constexpr float kHeight = 3000;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    QIcon m_mainIcon;
    QPushButton *m_cmdOk;
    QWidget *m_picIconBack;
    QLabel *m_imgIcon;
    std::array<QLabel *, 5> m_lblDisp{};
};
