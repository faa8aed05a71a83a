// SPDX-License-Identifier: MIT
// The menu of the series found in the folder.
#include "main_window/frm_main.h"

#include "core/code_page.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "engine/folder.h"
#include "engine/series_finder.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/field_edit.h"
#include "main_window/field_limits.h"
#include "main_window/series_fit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <chrono>

using mdlMorvent::PointerOnError;

std::vector<engine::FoundSeries> frmMain::seriesIn(const QString &folder, bool *complete) const
{
    // A huge folder, or one on a slow share, is read for a moment only: the window stays live.
    try {
        return engine::findSeries(
            core::CodePage::system().encode(folder).toStdString(), 0, nullptr,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSeriesReadMs), complete);
    } catch (const core::Failure &) {
    } catch (const engine::QueryFailure &) {
    }
    if (complete)
        *complete = true;
    return {};
}

std::vector<engine::FoundSeries> frmMain::seriesInFolder(bool *complete) const
{
    return seriesIn(folderText(), complete);
}

void frmMain::applySeries(const engine::FoundSeries &series)
{
    const core::CodePage &page = core::CodePage::system();
    m_txtText[0]->setText(page.decode(series.prefix));
    m_txtText[1]->setText(QString::number(series.first()));
    m_txtText[2]->setText(QString::number(series.last()));
    m_txtText[3]->setText(QString::number(series.figure));
    m_txtText[4]->setText(page.decode(series.suffix));
    fncUpdateSample();
}

void frmMain::addSeriesAction(QMenu *menu, const engine::FoundSeries &series)
{
    // Ranges are written with ～ as the range warnings write them: -10～10, never -10-10.
    const QString text = shownText(series.pattern()) + QStringLiteral("  ") +
                         QString::number(series.first()) + u'～' + QString::number(series.last()) +
                         u'（' + core::groupedNumber(series.present()) + QStringLiteral("件）");
    // A series the fields cannot hold is shown, with the reason, and not offered; its tooltip
    // and status tip say the reason in a colour that reads.
    const QString why = whyFieldsCannotHold(series);
    if (!why.isEmpty()) {
        QAction *refused = menu->addAction(text + QStringLiteral("  ［") + why + u'］');
        refused->setEnabled(false);
        const QString tip = QStringLiteral("選べません。") + why + QStringLiteral("。\n") +
                            QStringLiteral("開始と終了は%1～%2、桁数は%3～%4です。")
                                .arg(fieldLimits::kNumberLow)
                                .arg(fieldLimits::kNumberHigh)
                                .arg(fieldLimits::kFigureLow)
                                .arg(fieldLimits::kFigureHigh);
        refused->setToolTip(tip);
        refused->setStatusTip(QString(tip).replace(u'\n', QString()));
        return;
    }
    QAction *action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [this, series] {
        mdlMorvent::reporting(u"frmMain,applySeries", PointerOnError::Keep,
                              [this, &series] { applySeries(series); });
    });
}

QMenu *frmMain::makeFolderMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("folderMenu"));
    menu->setAccessibleName(QStringLiteral("フォルダの連番"));
    menu->setToolTipsVisible(true);
    bool complete = true;
    const std::vector<engine::FoundSeries> found = seriesInFolder(&complete);
    int listed = 0;
    for (const engine::FoundSeries &series : found) {
        if (listed == kSeriesListed)
            break;
        addSeriesAction(menu, series);
        ++listed;
    }
    if (listed == 0)
        menu->addAction(QStringLiteral("連番が見つかりません"))->setEnabled(false);
    if (!complete)
        menu->addAction(QStringLiteral("（フォルダの一部だけを読みました）"))->setEnabled(false);
    return menu;
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The Menu key arrives as a context menu event of its own; Shift+F10 does not.
    if (watched == m_cmdSearchFld && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            showFolderMenu();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::showFolderMenu()
{
    QMenu *menu = makeFolderMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_lblFolder->mapToGlobal(QPoint(0, m_lblFolder->height())));
}
