// SPDX-License-Identifier: MIT
#include "main_window/frm_main.h"

#include "common/mdl_common.h"
#include "common/settings_place.h"
#include "core/app_info.h"
#include "core/code_page.h"
#include "core/conversions.h"
#include "core/failure.h"
#include "core/file_presence.h"
#include "core/frame_set.h"
#include "core/in_flight.h"
#include "core/name_rule.h"
#include "core/paths.h"
#include "core/series_finder.h"
#include "core/series_scan.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/elided_label.h"
#include "main_window/field_edit.h"
#include "main_window/result_list.h"
#include "main_window/result_model.h"
#include "main_window/status_line.h"
#include "platform/command_button.h"
#include "platform/desktop.h"
#include "platform/folder_dialog.h"
#include "platform/runtime.h"
#include "platform/twips.h"
#include "version_dialog/frm_ver.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <algorithm>
#include <limits>

using mdlMorvent::PointerOnError;
using platform::rt;

namespace {

const QString kSection = QStringLiteral("INPUT");
const char16_t *const kKeys[] = {u"FOLDER", u"FRONT", u"START", u"END", u"FIGURE", u"REAR"};

constexpr std::int32_t kNumberLow = 0;
constexpr std::int32_t kNumberHigh = 99999999;
constexpr std::int32_t kFigureLow = 1;
constexpr std::int32_t kFigureHigh = 8;

struct ControlPlace
{
    const char *name;
    float left, top, width, height;
};

// Positions in twips, in tab order.
constexpr ControlPlace kSearchFld = {"cmdSearchFld", 5475, 53, 780, 315};
constexpr ControlPlace kTxtText[5] = {
    {"txtText0", 885, 555, 5370, 270},   {"txtText1", 1320, 1050, 4935, 270},
    {"txtText2", 1320, 1545, 4935, 270}, {"txtText3", 1320, 2040, 4935, 270},
    {"txtText4", 885, 2520, 5370, 270},
};
constexpr ControlPlace kLstResult = {"lstResult", 6435, 465, 3060, 2760};
constexpr ControlPlace kCmdBtn[3] = {
    {"cmdBtn0", 2160, 3465, 1620, 690},
    {"cmdBtn1", 4140, 3465, 1620, 690},
    {"cmdBtn2", 6120, 3465, 1620, 690},
};
constexpr ControlPlace kLblCap[9] = {
    {"lblCap0", 165, 120, 645, 180},  {"lblCap1", 630, 600, 180, 180},
    {"lblCap2", 450, 1095, 360, 180}, {"lblCap3", 885, 1095, 360, 180},
    {"lblCap4", 885, 1590, 360, 180}, {"lblCap5", 885, 2085, 360, 180},
    {"lblCap6", 630, 2565, 180, 180}, {"lblCap7", 135, 3045, 675, 180},
    {"lblCap8", 6435, 120, 360, 180},
};
constexpr ControlPlace kLblFolder = {"lblFolder", 885, 90, 4530, 240};
constexpr ControlPlace kLblSample = {"lblSample", 885, 3015, 5370, 240};
constexpr ControlPlace kLblStatus = {"lblStatus", 30, 4305, 9555, 240};
// Beside the caption 結果, up to the list's right edge.
constexpr ControlPlace kLblCount = {"lblCount", 6900, 120, 2595, 180};

const char16_t *const kCapTexts[9] = {u"フォルダ", u"前", u"連番",     u"開始", u"終了",
                                      u"桁数",     u"後", u"サンプル", u"結果"};
const char16_t *const kBtnTexts[3] = {u"実行", u"終了", u"バージョン情報"};

template <typename W> W *place(W *widget, const ControlPlace &at)
{
    widget->setObjectName(QLatin1String(at.name));
    platform::placeTwips(widget, QRectF(at.left, at.top, at.width, at.height));
    return widget;
}

template <typename Label = QLabel> QLabel *valueLabel(QWidget *parent)
{
    auto *label = new Label(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QPushButton *button(const QString &text, QWidget *parent)
{
    return new platform::CommandButton(text, parent);
}

} // namespace

frmMain::frmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // A fixed dialog frame with the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("frmMain"));
    setFixedSize(platform::toPixelsX(kClientWidth), platform::toPixelsY(kClientHeight));
    QIcon icon;
    for (int size : {32, 16, 48})
        icon.addFile(QStringLiteral(":/morvent/morvent-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    buildControls();
}

frmMain::~frmMain() = default;

frmMain &frmMain::instance()
{
    static frmMain *window = new frmMain;
    return *window;
}

void frmMain::buildControls()
{
    m_cmdSearchFld = place(button(QStringLiteral("参照"), this), kSearchFld);
    connect(m_cmdSearchFld, &QPushButton::clicked, this, [this] { cmdSearchFld_Click(); });

    for (int i = 0; i < 5; ++i) {
        auto *edit = place(new FieldEdit(std::int16_t(i), this), kTxtText[i]);
        connect(edit, &FieldEdit::gotFocus, this, &frmMain::txtText_GotFocus);
        connect(edit, &FieldEdit::lostFocus, this, &frmMain::txtText_LostFocus);
        connect(edit, &FieldEdit::keyPress, this,
                [this](std::int16_t index, std::int16_t *keyAscii) {
                    txtText_KeyPress(index, *keyAscii);
                });
        edit->setAlignment(Qt::AlignLeft);
        edit->setText(QStringLiteral("txtText(%1)").arg(i));
        edit->setTextMargins(0, 0, 0, 0);
        if (i >= 1 && i <= 3) {
            // Input method disabled: keystrokes arrive as plain characters.
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
            // The rule of txtText_KeyPress for every other way text arrives.
            edit->takeDigitsOnly();
        }
        m_txtText[size_t(i)] = edit;
    }

    m_lstResult = place(new ResultList(this), kLstResult);

    for (int i = 0; i < 3; ++i) {
        m_cmdBtn[size_t(i)] = place(button(QString::fromUtf16(kBtnTexts[i]), this), kCmdBtn[i]);
        connect(m_cmdBtn[size_t(i)], &QPushButton::clicked, this,
                [this, i] { cmdBtn_Click(std::int16_t(i)); });
    }

    for (int i = 0; i < 9; ++i) {
        auto *label = place(new QLabel(QString::fromUtf16(kCapTexts[i]), this), kLblCap[i]);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((i == 8 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        m_lblCap[size_t(i)] = label;
    }

    m_lblFolder = place(valueLabel<ElidedLabel>(this), kLblFolder);
    m_lblFolder->setText(QStringLiteral("lblFolder"));
    // The series of the folder, by the right button, or by the Menu key and Shift+F10 on the
    // folder's button (the label takes no focus, so the keyboard order stays as it is).
    for (QWidget *w :
         {static_cast<QWidget *>(m_lblFolder), static_cast<QWidget *>(m_cmdSearchFld)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this] { showFolderMenu(); });
    }
    m_cmdSearchFld->installEventFilter(this);
    m_lblFolder->setAccessibleDescription(
        QStringLiteral("右ボタン、またはメニューキーでフォルダの連番を選べます"));
    m_lblSample = place(valueLabel(this), kLblSample);
    m_lblSample->setText(QStringLiteral("lblSample"));
    m_lblStatus = place(new StatusLine(this), kLblStatus);
    m_lblStatus->setText(QStringLiteral("lblStatus"));
    m_lblCount = place(new ScanCount(this), kLblCount);
    m_lblCount->setFrameStyle(QFrame::NoFrame);
    m_lblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Screen readers name each field and the list after its caption.
    const int captionOf[5] = {1, 3, 4, 5, 6};
    for (int i = 0; i < 5; ++i)
        m_txtText[size_t(i)]->setAccessibleName(m_lblCap[size_t(captionOf[i])]->text());
    m_lstResult->setAccessibleName(m_lblCap[8]->text());
    setAcceptDrops(true);

    QWidget *order[] = {m_cmdSearchFld, m_txtText[0], m_txtText[1], m_txtText[2], m_txtText[3],
                        m_txtText[4],   m_lstResult,  m_cmdBtn[0],  m_cmdBtn[1],  m_cmdBtn[2]};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_cmdSearchFld->setFocus();
}

QLineEdit *frmMain::txtText(int index) const
{
    return m_txtText.at(size_t(index));
}

void frmMain::showModeless()
{
    Form_Load();
    platform::keepOutOfTaskbar(this);
    show();
    platform::activate(this);
}

QString frmMain::settingsPath() const
{
    return mdlCommon::settingsFileFor(rt().appPath());
}

void frmMain::Form_Load()
{
    mdlMorvent::reporting(u"frmMain,Form_Load", PointerOnError::ResetApp, [this] {
        rt().setAppPointer(platform::Hourglass);
        setWindowTitle(core::appTitle() + u' ' + core::versionText());
        m_lstResult->clear();
        m_lblFolder->setText(core::withTrailingSeparator(rt().appPath()));
        const char16_t *defaults[] = {u"Test_", u"0", u"9999", u"4", u".txt"};
        for (int i = 0; i < 5; ++i)
            m_txtText[size_t(i)]->setText(QString::fromUtf16(defaults[i]));
        m_lblSample->clear();
        m_lblStatus->setText(QString());
        m_lblCount->clear();

        const QString path = settingsPath();
        for (int k = 0; k < 6; ++k) {
            QString value;
            mdlCommon::fncGetIniString(path, kSection, QString::fromUtf16(kKeys[k]), value);
            if (value.isEmpty())
                continue;
            if (k == 0)
                m_lblFolder->setText(value);
            else
                m_txtText[size_t(k - 1)]->setText(value);
        }

        platform::ScreenObject screen;
        platform::WindowObject window(this);
        mdlCommon::fncObjCentering(screen, window);
        fncUpdateSample();
        rt().setAppPointer(platform::DefaultPointer);
    });
}

void frmMain::Form_Unload(std::int16_t &cancel)
{
    Q_UNUSED(cancel);
    mdlMorvent::reporting(u"frmMain,Form_Unload", PointerOnError::ResetApp, [this] {
        rt().setAppPointer(platform::Hourglass);
        // The six values in one write: a kill during it leaves all the old ones or all the new.
        QList<std::pair<QString, QString>> values{
            {QString::fromUtf16(kKeys[0]), m_lblFolder->text()}};
        for (int k = 1; k < 6; ++k)
            values.append({QString::fromUtf16(kKeys[k]), m_txtText[size_t(k - 1)]->text()});
        const QString path = settingsPath();
        // The user's configuration folder may not be there yet; the write then says it failed.
        mdlCommon::makeSettingsFolder(path);
        const bool saved = mdlCommon::fncSetIniStrings(path, kSection, values);
        rt().setAppPointer(platform::DefaultPointer);
        // The edits are lost: say so while the program can still tell anyone.
        if (!saved)
            mdlMorvent::showPendingBeforeTheEnd();
        mdlMorvent::subEnd();
    });
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // The unload sequence never cancels: it ends the program.
    std::int16_t cancel = 0;
    Form_Unload(cancel);
    event->accept();
}

void frmMain::cmdBtn_Click(std::int16_t index)
{
    mdlMorvent::reporting(u"frmMain,cmdBtn_Click", PointerOnError::ResetApp, [this, index] {
        switch (index) {
        case 0:
            executeCommand();
            break;
        case 1:
            close();
            break;
        case 2:
            frmVer::openModal(windowIcon());
            break;
        default:
            break;
        }
    });
}

void frmMain::executeCommand()
{
    rt().setAppPointer(platform::Hourglass);
    warnWhenTheFolderIsMissing();
    for (int i = 0; i <= 4; ++i) {
        switch (i) {
        case 1: {
            const std::int32_t value = core::toInt32(m_txtText[1]->text());
            if (value > kNumberHigh || value < kNumberLow)
                rangeWarning(QStringLiteral("連番の開始は"), kNumberLow, kNumberHigh, i);
            break;
        }
        case 2: {
            const std::int32_t value = core::toInt32(m_txtText[2]->text());
            if (value > kNumberHigh || value < kNumberLow)
                rangeWarning(QStringLiteral("連番の終了は"), kNumberLow, kNumberHigh, i);
            break;
        }
        case 3: {
            const std::int16_t value = core::toInt16(m_txtText[3]->text());
            if (value > kFigureHigh || value < kFigureLow)
                rangeWarning(QStringLiteral("連番の桁数は"), kFigureLow, kFigureHigh, i);
            break;
        }
        default:
            break;
        }
    }
    // A scan that ended with a failure shows it now: an unreadable folder must not look like
    // a folder with nothing missing.
    // The box carries the scan's own failure, after an older record that was still waiting.
    if (!fncMorvent() && !mdlMorvent::gstrPendingErr.isEmpty()) {
        QString text = mdlMorvent::gstrPendingErr;
        if (!m_scanFailure.isEmpty() && text != m_scanFailure)
            text += QStringLiteral("\r\n\r\n") + m_scanFailure;
        rt().setAppPointer(platform::DefaultPointer);
        rt().msgBox(text, platform::CriticalBox, core::appTitle());
        mdlMorvent::gstrPendingErr.clear();
    }
    rt().setAppPointer(platform::DefaultPointer);
}

void frmMain::warnWhenTheFolderIsMissing()
{
    // An unmounted disk or a mistyped folder would list every number as missing.
    const QString folder = m_lblFolder->text();
    if (!core::folderExists(folder))
        warnFolderMissing(folder);
}

void frmMain::warnFolderMissing(const QString &folder)
{
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(QStringLiteral("フォルダが見つかりません。\r\n") + folder, platform::WarningBox,
                core::appTitle());
    rt().setAppPointer(platform::Hourglass);
}

void frmMain::rangeWarning(const QString &opening, std::int32_t low, std::int32_t high, int field)
{
    const QString text = opening + QString::number(low) + u'\uFF5E' + QString::number(high) +
                         QStringLiteral("です。");
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(text, platform::WarningBox);
    m_txtText[size_t(field)]->setFocus();
}

bool frmMain::fncMorvent()
{
    qint64 tested = 0;
    qint64 missing = 0;
    // A scan started inside one of this scan's pumps (Execute pressed again) answers anew over
    // the whole list; this scan then ends, so that the list is exactly that scan's answer.
    const quint64 generation = ++m_scanGeneration;
    auto superseded = [this, generation] { return m_scanGeneration != generation; };
    m_scanFailure.clear();
    return mdlMorvent::recording(
        u"frmMain,fncMorvent",
        [this, &tested, &missing, &superseded] {
            m_lstResult->clear();
            m_lblCount->clear();
            const QString pattern = zeroPattern(core::toInt16(m_txtText[3]->text()));
            const std::int32_t last = core::toInt32(m_txtText[2]->text());
            const std::int32_t first = core::toInt32(m_txtText[1]->text());
            const core::FrameSet numbers = core::FrameSet::range(first, last);
            ResultModel *result = m_lstResult->model();
            // One query of the file system for each number, the folder and the name's parts
            // read anew each time: what the user changes during the scan applies from the next
            // number on. Where queries are slow, the names that follow are asked ahead with
            // the parts as they stand, and asked anew when the parts change.
            core::QueriesInFlight presence(numbers);
            core::SeriesScan scan(numbers, int(pattern.size()), presence);
            try {
                while (!scan.atEnd()) {
                    m_lblCount->showProgress(tested, numbers.size());
                    const std::int32_t current = scan.number();
                    const QString front = m_txtText[0]->text();
                    const QString rear = m_txtText[4]->text();
                    const QString name = buildName(front, current, pattern, rear);
                    m_lblStatus->setText(name);
                    rt().doEvents();
                    if (superseded())
                        return;
                    if (!scan.test(m_lblFolder->text(), front, rear)) {
                        result->append(name, current);
                        ++missing;
                        rt().doEvents();
                        if (superseded())
                            return;
                    }
                    ++tested;
                    if (current == std::numeric_limits<std::int32_t>::max())
                        core::raiseFailure(core::Overflow);
                }
                scan.finish();
            } catch (const core::FolderGone &) {
                // What follows would list every name as missing: the list keeps what was
                // answered while the folder was there.
                result->publish();
                m_lblCount->showResult(missing, tested);
                warnFolderMissing(m_lblFolder->text());
                return;
            }
            result->publish();
            m_lblCount->showResult(missing, tested);
        },
        [this, &tested, &missing, &superseded] {
            const core::Failure failure = core::currentFailure();
            m_scanFailure = mdlMorvent::errorRecord(failure.number(), failure.description(),
                                                    u"frmMain,fncMorvent");
            if (superseded())
                return;
            m_lstResult->model()->publish();
            if (tested > 0)
                m_lblCount->showResult(missing, tested);
            else
                m_lblCount->clear();
        });
}

bool frmMain::fncUpdateSample()
{
    return mdlMorvent::recording(u"frmMain,fncUpdateSample", [this] {
        const QString pattern = zeroPattern(core::toInt16(m_txtText[3]->text()));
        const QString front = m_txtText[0]->text();
        const std::int16_t start = core::toInt16(m_txtText[1]->text());
        m_lblSample->setText(buildName(front, start, pattern, m_txtText[4]->text()));
    });
}

void frmMain::txtText_GotFocus(std::int16_t index)
{
    mdlMorvent::reporting(u"frmMain,txtText_GotFocus", PointerOnError::Keep, [this, index] {
        QLineEdit *field = txtText(index);
        field->setSelection(0, int(field->text().size()));
    });
}

void frmMain::txtText_LostFocus(std::int16_t index)
{
    Q_UNUSED(index);
    mdlMorvent::reporting(u"frmMain,txtText_LostFocus", PointerOnError::Keep,
                          [this] { fncUpdateSample(); });
}

void frmMain::txtText_KeyPress(std::int16_t index, std::int16_t &keyAscii)
{
    mdlMorvent::reporting(u"frmMain,txtText_KeyPress", PointerOnError::Keep, [index, &keyAscii] {
        if (index < 1 || index > 3)
            return;
        if (keyAscii != 8 && (keyAscii < u'0' || keyAscii > u'9'))
            keyAscii = 0;
    });
}

void frmMain::cmdSearchFld_Click()
{
    mdlMorvent::reporting(u"frmMain,cmdSearchFld_Click", PointerOnError::ResetApp, [this] {
        platform::FolderDialogApi &shell = rt().folderDialog();
        rt().setAppPointer(platform::Hourglass);
        QByteArray buffer(platform::kPathBufferSize, ' ');
        platform::BrowseInfo info;
        info.owner = this;
        info.root = platform::kRootDrives;
        info.title =
            core::CodePage::system().encode(QStringLiteral("フォルダを選択してください。"));
        info.flags = platform::kReturnOnlyFsDirs | platform::kDontGoBelowDomain;
        rt().setAppPointer(platform::DefaultPointer);
        platform::HeldItemList held(shell, shell.browseForFolder(info));
        rt().setAppPointer(platform::Hourglass);
        const bool fits = shell.getPathFromIdList(held.get(), buffer.data());
        held.release();
        if (!fits) {
            warnPathTooLong();
            return;
        }
        showChosenFolder(buffer);
        rt().setAppPointer(platform::DefaultPointer);
    });
}

void frmMain::warnPathTooLong()
{
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(QStringLiteral("選択したフォルダのパスが長すぎます。\r\n"
                               "パスが254バイト以内のフォルダを選んでください。"),
                platform::WarningBox);
}

void frmMain::showChosenFolder(const QByteArray &pathBuffer)
{
    const QString folder = core::CodePage::system().decode(QByteArrayView(
        pathBuffer.constData(), qstrnlen(pathBuffer.constData(), size_t(pathBuffer.size()))));
    if (!folder.isEmpty())
        m_lblFolder->setText(core::withTrailingSeparator(folder));
}

bool frmMain::setFolderAsChosen(const QString &folder)
{
    // Through the chooser's own path query, so a dropped folder meets the same rules.
    platform::FolderDialogApi &shell = rt().folderDialog();
    platform::HeldItemList held(shell, platform::makeItemList(folder));
    QByteArray buffer(platform::kPathBufferSize, ' ');
    const bool fits = shell.getPathFromIdList(held.get(), buffer.data());
    held.release();
    if (!fits) {
        warnPathTooLong();
        return false;
    }
    showChosenFolder(buffer);
    return true;
}

std::vector<core::FoundSeries> frmMain::seriesInFolder(bool *complete) const
{
    // A huge folder, or one on a slow share, is read for a moment only: the window stays live.
    try {
        return core::findSeries(core::CodePage::system().encode(m_lblFolder->text()), 0, nullptr,
                                QDeadlineTimer(kSeriesReadMs), complete);
    } catch (const core::Failure &) {
        if (complete)
            *complete = true;
        return {};
    }
}

void frmMain::applySeries(const core::FoundSeries &series)
{
    const core::CodePage &page = core::CodePage::system();
    m_txtText[0]->setText(page.decode(series.prefix));
    m_txtText[1]->setText(QString::number(series.first()));
    m_txtText[2]->setText(QString::number(series.last()));
    m_txtText[3]->setText(QString::number(series.figure));
    m_txtText[4]->setText(page.decode(series.suffix));
    fncUpdateSample();
}

QMenu *frmMain::makeFolderMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("folderMenu"));
    menu->setAccessibleName(QStringLiteral("フォルダの連番"));
    bool complete = true;
    const std::vector<core::FoundSeries> found = seriesInFolder(&complete);
    const core::CodePage &page = core::CodePage::system();
    int listed = 0;
    for (const core::FoundSeries &series : found) {
        if (listed == kSeriesListed)
            break;
        QString pattern;
        try {
            pattern = page.decode(series.pattern());
        } catch (const core::Failure &) {
            continue; // a name the window could not show or ask for
        }
        const QString text = pattern + QStringLiteral("  ") + QString::number(series.first()) +
                             u'\u2013' + QString::number(series.last()) + QStringLiteral("  (") +
                             core::groupedNumber(series.present()) + QStringLiteral(" 件)");
        QAction *action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [this, series] {
            mdlMorvent::reporting(u"frmMain,applySeries", PointerOnError::Keep,
                                  [this, &series] { applySeries(series); });
        });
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

void frmMain::dropPath(const QString &path)
{
    mdlMorvent::reporting(u"frmMain,dropPath", PointerOnError::ResetApp, [this, &path] {
        const QFileInfo info(path);
        if (!info.exists())
            return;
        const bool isFolder = info.isDir();
        const QString folder =
            QDir::cleanPath(isFolder ? info.absoluteFilePath() : info.absolutePath());
        if (!setFolderAsChosen(folder))
            return;
        QString front, rear;
        int digits = 0;
        const std::vector<core::FoundSeries> series = seriesInFolder(nullptr);
        if (!isFolder && core::patternOfName(info.fileName(), front, digits, rear)) {
            m_txtText[0]->setText(front);
            m_txtText[3]->setText(QString::number(digits));
            m_txtText[4]->setText(rear);
            // The dropped file's whole series: its first and last frame found in the folder.
            const QByteArray name = core::CodePage::system().encode(info.fileName());
            for (const core::FoundSeries &s : series) {
                core::NameNumber n;
                if (s.prefix == core::CodePage::system().encode(front) &&
                    s.suffix == core::CodePage::system().encode(rear) &&
                    core::numberOfName(name, n) &&
                    std::binary_search(s.numbers.begin(), s.numbers.end(), n.value)) {
                    m_txtText[1]->setText(QString::number(s.first()));
                    m_txtText[2]->setText(QString::number(s.last()));
                    break;
                }
            }
        } else if (isFolder && series.size() == 1) {
            applySeries(series.front());
            return;
        }
        fncUpdateSample();
    });
}

namespace {

// The first local file or folder of a drop.
QString droppedPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    return urls.isEmpty() || !urls.first().isLocalFile() ? QString() : urls.first().toLocalFile();
}

} // namespace

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent *event)
{
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    dropPath(path);
}
