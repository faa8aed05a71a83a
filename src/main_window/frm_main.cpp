// SPDX-License-Identifier: MIT
#include "main_window/frm_main.h"

#include "common/mdl_common.h"
#include "common/settings_place.h"
#include "core/app_info.h"
#include "core/conversions.h"
#include "core/name_rule.h"
#include "core/paths.h"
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
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using mdlMorvent::PointerOnError;
using platform::rt;

namespace {

const QString kSection = QStringLiteral("INPUT");
// The order is fixed by the loops in Form_Load and Form_Unload: key 0 is the folder label, and key
// k from 1 to 5 belongs to field k - 1, so FIGURE (4) goes with m_txtText[3].
const char16_t *const kKeys[] = {u"FOLDER", u"FRONT", u"START", u"END", u"FIGURE", u"REAR"};

// Measures are in twips, 1440 to the inch. At 96 dots per inch 15 twips make a pixel, so a 780 by
// 315 button comes to 52 by 21 pixels.
struct ControlPlace
{
    const char *name;
    float left, top, width, height;
};

// Positions in twips, in tab order.
constexpr ControlPlace kSearchFld = {"cmdSearchFld", 5475, 53, 780, 315};
// The index is the one the field's signals carry: 0 front, 1 start, 2 end, 3 figure, 4 rear.
// Fields 1 to 3 take digits only.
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

// Caption 2 heads the group of number fields and captions 0 and 7 stand beside labels, so caption
// and field indexes do not run in step; buildControls maps them.
const char16_t *const kCapTexts[9] = {u"フォルダ", u"前", u"連番",     u"開始", u"終了",
                                      u"桁数",     u"後", u"サンプル", u"結果"};
// The position is the index that cmdBtn_Click switches on: 0 executes, 1 closes the window, 2
// opens the version dialog.
const char16_t *const kBtnTexts[3] = {u"実行", u"終了", u"バージョン情報"};

// Hands the widget back with its own type, so that creating, placing and storing it fit in one
// expression. The object name comes from the table too.
template <typename W> W *place(W *widget, const ControlPlace &at)
{
    widget->setObjectName(QLatin1String(at.name));
    platform::placeTwips(widget, QRectF(at.left, at.top, at.width, at.height));
    return widget;
}

// Label picks the class that is made, such as ElidedLabel, while callers hold a plain QLabel. The
// text is plain so that a folder or file name that looks like markup is shown literally.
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

// Only builds the window. The control texts set here are placeholders until Form_Load, called by
// showModeless, puts in the defaults and the stored values.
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

// Made on the first call, which therefore needs the application object to exist. The static holds
// a pointer, so no destructor runs for the window at program exit.
frmMain &frmMain::instance()
{
    static frmMain *window = new frmMain;
    return *window;
}

// Order matters here: the count label must exist before the fields' textChanged is connected to
// it, and the captions before their texts are copied as accessible names.
void frmMain::buildControls()
{
    m_cmdSearchFld = place(button(QStringLiteral("参照"), this), kSearchFld);
    connect(m_cmdSearchFld, &QPushButton::clicked, this, [this] { cmdSearchFld_Click(); });

    for (int i = 0; i < 5; ++i) {
        auto *edit = place(new FieldEdit(std::int16_t(i), this), kTxtText[i]);
        connect(edit, &FieldEdit::gotFocus, this, &frmMain::txtText_GotFocus);
        connect(edit, &FieldEdit::lostFocus, this, &frmMain::txtText_LostFocus);
        // The receiver writes through the pointer while the signal is being emitted, and FieldEdit
        // reads the code again right after. A queued connection would come too late and leave the
        // pointer dangling.
        connect(edit, &FieldEdit::keyPress, this,
                [this](std::int16_t index, std::int16_t *keyAscii) {
                    txtText_KeyPress(index, *keyAscii);
                });
        edit->setAlignment(Qt::AlignLeft);
        // Set before takeDigitsOnly installs the validator. This text is not all digits, even in
        // the number fields.
        edit->setText(QStringLiteral("txtText(%1)").arg(i));
        edit->setTextMargins(0, 0, 0, 0);
        if (i >= 1 && i <= 3) {
            // Input method disabled: keystrokes arrive as plain characters.
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
            // A hint for on-screen keyboards only; it refuses nothing by itself.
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
        // The result caption sits above the list and starts at its left edge; the others are set
        // right, towards what they name.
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
    // Lets eventFilter see Shift+F10 on this button, which the context menu signal does not cover.
    m_cmdSearchFld->installEventFilter(this);
    // The label takes no focus: from the keyboard the menu opens on 参照.
    m_lblFolder->setAccessibleDescription(QStringLiteral(
        "右クリックで、フォルダにある連番を選べます。キーボードでは、「参照」でShift+F10かメニュー"
        "キーを押します。"));
    m_lblFolder->setToolTip(
        QStringLiteral("右クリックで、このフォルダにある連番を一覧します。\n"
                       "キーボードでは、「参照」でShift+F10かメニューキーを押します。"));
    m_cmdSearchFld->setAccessibleDescription(QStringLiteral(
        "フォルダを選びます。右クリック、Shift+F10またはメニューキーで、フォルダにある連番を一覧"
        "します。"));
    m_cmdSearchFld->setToolTip(QStringLiteral("フォルダを選びます。\n"
                                              "右クリック、Shift+F10またはメニューキーで、\n"
                                              "フォルダにある連番を一覧します。"));
    // A long name loses its middle, as in the list, so that its number stays in sight.
    m_lblSample = place(valueLabel<ElidedLabel>(this), kLblSample);
    m_lblSample->setText(QStringLiteral("lblSample"));
    m_lblStatus = place(new StatusLine(this), kLblStatus);
    m_lblStatus->setText(QStringLiteral("lblStatus"));
    m_lblCount = place(new ScanCount(this), kLblCount);
    m_lblCount->setFrameStyle(QFrame::NoFrame);
    m_lblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // After a change the list answers for the fields as they were.
    for (FieldEdit *edit : m_txtText)
        connect(edit, &QLineEdit::textChanged, m_lblCount, &ScanCount::markEarlier);

    // Screen readers name each field and the list after its caption.
    const int captionOf[5] = {1, 3, 4, 5, 6};
    // For example, field 1 takes its name from caption 3, 開始, and field 4 from caption 6, 後.
    for (int i = 0; i < 5; ++i)
        m_txtText[size_t(i)]->setAccessibleName(m_lblCap[size_t(captionOf[i])]->text());
    m_lstResult->setAccessibleName(m_lblCap[8]->text());
    setAcceptDrops(true);

    // Each pair links one control to the next, so a new control must be put in at its place in
    // this list.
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

// Loading comes first, so the window appears already filled and centred. Each call loads again and
// puts the stored values over the current fields.
void frmMain::showModeless()
{
    Form_Load();
    platform::keepOutOfTaskbar(this);
    show();
    platform::activate(this);
}

// Form_Load fixes the path; before it has run, the path is worked out afresh on each call.
QString frmMain::settingsPath() const
{
    return m_settingsPath.isEmpty() ? mdlCommon::settingsFileFor(rt().appPath()) : m_settingsPath;
}

QString frmMain::folderText() const
{
    return m_lblFolder->text();
}

// Unlike folderText, this makes sure of a trailing separator. An empty folder stays empty, as a
// lone separator would name a different place.
QString frmMain::scanFolder() const
{
    const QString folder = m_lblFolder->text();
    return folder.isEmpty() ? folder : core::withTrailingSeparator(folder);
}

// Setting the same folder again must not mark the count as earlier, since the list still answers
// for it. Form_Load writes to the label directly and so does not mark the count through here.
void frmMain::setFolderText(const QString &folder)
{
    if (m_lblFolder->text() == folder)
        return;
    m_lblFolder->setText(folder);
    m_lblCount->markEarlier();
}

void frmMain::Form_Load()
{
    mdlMorvent::reporting(u"frmMain,Form_Load", PointerOnError::ResetApp, [this] {
        rt().setAppPointer(platform::Hourglass);
        setWindowTitle(core::appTitle() + u' ' + core::versionText());
        m_lstResult->clear();
        // The place of the settings holds from here to the save: a save that cannot go there
        // says so, and the next start reads the same file.
        m_settingsPath = mdlCommon::settingsFileFor(rt().appPath());
        // An installed program's folder is no place for the user's series.
        const bool installed = mdlCommon::isInConfigFolder(m_settingsPath);
        // These are defaults; a stored FOLDER replaces this one below.
        m_lblFolder->setText(
            core::withTrailingSeparator(installed ? QDir::homePath() : rt().appPath()));
        const char16_t *defaults[] = {u"Test_", u"0", u"9999", u"4", u".txt"};
        for (int i = 0; i < 5; ++i)
            m_txtText[size_t(i)]->setText(QString::fromUtf16(defaults[i]));
        m_lblSample->clear();
        m_lblStatus->setText(QString());
        m_lblCount->clear();

        const QString path = m_settingsPath;
        // An empty value keeps the default already set: when REAR gives nothing, field 4 stays
        // ".txt". Stored text is not checked here, and the digit rule lets setText through, so a
        // number field can receive other characters.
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
        // Setting the fields does not refresh the sample; otherwise that happens when a field
        // loses the focus or a series is applied.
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
        // Field texts are saved as they stand, without a range check.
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
        // The program ends inside this call, so the enclosing reporting handler never reaches its
        // own box. That is why a failed save is shown just before.
        mdlMorvent::subEnd();
    });
}

// Reached from the close box and from button 1 through close(). The event is accepted only if
// Form_Unload returns.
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
            // Runs closeEvent before it returns, so the save and the end of the program happen
            // inside this handler.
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

// True when the sample was built. A failure is only recorded and waits for a reporting handler,
// such as the one around the caller in txtText_LostFocus, to show it. Setting the label is the
// last step, so after a failure the old sample stays.
bool frmMain::fncUpdateSample()
{
    return mdlMorvent::recording(u"frmMain,fncUpdateSample", [this] {
        // The figure fits 16 bits, but the start needs 32: the fields' upper limit of 99999999 is
        // far above 32767. Text that cannot be converted ends up as a recorded failure if the
        // conversion throws.
        const QString pattern = zeroPattern(core::toInt16(m_txtText[3]->text()));
        const QString front = m_txtText[0]->text();
        // START as the scan reads it: every start the scan takes has its sample.
        const std::int32_t start = core::toInt32(m_txtText[1]->text());
        m_lblSample->setText(buildName(front, start, pattern, m_txtText[4]->text()));
    });
}

// Selects the whole text, so that the next typed character replaces it.
void frmMain::txtText_GotFocus(std::int16_t index)
{
    mdlMorvent::reporting(u"frmMain,txtText_GotFocus", PointerOnError::Keep, [this, index] {
        QLineEdit *field = txtText(index);
        field->setSelection(0, int(field->text().size()));
    });
}

// Leaving any field refreshes the sample, even the end field, which has no part in it.
void frmMain::txtText_LostFocus(std::int16_t index)
{
    Q_UNUSED(index);
    mdlMorvent::reporting(u"frmMain,txtText_LostFocus", PointerOnError::Keep,
                          [this] { fncUpdateSample(); });
}

void frmMain::txtText_KeyPress(std::int16_t index, std::int16_t &keyAscii)
{
    mdlMorvent::reporting(u"frmMain,txtText_KeyPress", PointerOnError::Keep, [index, &keyAscii] {
        // The front and rear texts take every character.
        if (index < 1 || index > 3)
            return;
        // Setting 0 makes FieldEdit drop the key. '5' (53) and Backspace (8) pass; Ctrl+V arrives
        // as 22 and is dropped, as are Enter (13) and Escape (27). A full-width ５ (U+FF15) becomes
        // -235 in 16 signed bits and falls below '0'. Arrows and Delete have no code and never get
        // here.
        if (keyAscii != 8 && (keyAscii < u'0' || keyAscii > u'9'))
            keyAscii = 0;
    });
}
