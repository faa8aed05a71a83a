// SPDX-License-Identifier: MIT
#include "version_dialog/frm_ver.h"

#include "common/mdl_common.h"
#include "core/app_info.h"
#include "lifecycle/mdl_morvent.h"
#include "morvent_config.h"
#include "platform/command_button.h"
#include "platform/runtime.h"
#include "platform/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using platform::rt;

namespace {

// Builds the version dialog, lays it out in twips and shows it. openModal() makes the dialog on
// the stack, runs Form_Load() and only then exec(), so that the window is sized, filled and
// centred before it appears. The constructor puts the controls at first places, which Form_Load()
// replaces; there each label's place depends on the one above it. OK ends exec() through accept(),
// while a plain Esc is swallowed.
constexpr float kMargin = 100;

QRectF sizedToText(QLabel *label, float left, float top)
{
    // The size is read back from the label after this, so its text and font must be set before the
    // call.
    label->adjustSize();
    return QRectF(left, top, label->width() * platform::twipsPerPixelX(),
                  label->height() * platform::twipsPerPixelY());
}

} // namespace

QString frmVer::makerCopyright()
{
    return QStringLiteral(MORVENT_COPYRIGHT);
}

QString frmVer::makerLine(const QString &heading, const QString &value)
{
    // A line with nothing after its heading is left out.
    return value.isEmpty() ? QString() : heading + value;
}

QString frmVer::makerWeb()
{
    return makerLine(QStringLiteral("Web: "), QStringLiteral(MORVENT_WEB));
}

QString frmVer::makerMail()
{
    return makerLine(QStringLiteral("Mail: "), QStringLiteral(MORVENT_MAIL));
}

frmVer::frmVer(const QIcon &mainIcon, QWidget *parent) : QDialog(parent), m_mainIcon(mainIcon)
{
    setObjectName(QStringLiteral("frmVer"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    // The size stored with the form, replaced by the load.
    setFixedSize(platform::toPixelsX(5265), platform::toPixelsY(3675));

    m_cmdOk = new platform::CommandButton(QStringLiteral("OK"), this);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    platform::placeTwips(m_cmdOk, QRectF(3585, 1815, 1575, 630));
    connect(m_cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });

    m_picIconBack = new QWidget(this);
    m_picIconBack->setObjectName(QStringLiteral("picIconBack"));
    m_picIconBack->setAutoFillBackground(true);
    QPalette black = m_picIconBack->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_picIconBack->setPalette(black);
    platform::placeTwips(m_picIconBack, QRectF(105, 105, 3390, 3465));

    m_imgIcon = new QLabel(m_picIconBack);
    m_imgIcon->setObjectName(QStringLiteral("imgIcon"));
    // The picture is stretched to the label, so Form_Load() resizes it just by placing the label
    // anew.
    m_imgIcon->setScaledContents(true);
    m_imgIcon->setPixmap(QPixmap(QStringLiteral(":/morvent/about.png")));
    // The place is relative to the black frame, the label's parent, not to the dialog.
    platform::placeTwips(m_imgIcon, QRectF(90, 60, 3000, 3000));

    const float tops[] = {135, 420, 720, 1035, 1350};
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("lblDisp%1").arg(i));
        // The texts are shown as they are, even where they look like markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        platform::placeTwips(label, QRectF(3600, tops[i], 735, 180));
        m_lblDisp[size_t(i)] = label;
    }
    m_cmdOk->setFocus();
}

void frmVer::openModal(const QIcon &mainIcon)
{
    frmVer dialog(mainIcon);
    dialog.Form_Load();
    dialog.exec();
}

void frmVer::Form_Load()
{
    mdlMorvent::recording(
        u"frmVer,Form_Load",
        [this] {
            rt().setWindowPointer(this, platform::Hourglass);
            setWindowTitle(core::appTitle() + QStringLiteral("のバージョン情報"));
            setWindowIcon(m_mainIcon);
            // These are outer sizes: at 15 twips to the pixel, 5700 by 3000 is 380 by 200 pixels
            // with the window's frame. Setting one side keeps the other.
            platform::WindowObject(this).setProperty(u"Width", kWidth);
            platform::WindowObject(this).setProperty(u"Height", kHeight);
            platform::placeTwips(m_imgIcon, QRectF(100, 100, 1500, 1500));
            const QRectF frame(100, 100, 1700, 1700);
            platform::placeTwips(m_picIconBack, frame);

            // 100 + 1700 + 100 = 1900: the texts start one margin to the right of the black frame.
            const float left = float(frame.left() + frame.width() + kMargin);
            const QString texts[5] = {core::appTitle(), core::versionText(), makerCopyright(),
                                      makerWeb(), makerMail()};
            for (int i = 0; i < 5; ++i) {
                QLabel *label = m_lblDisp[size_t(i)];
                label->setText(texts[i]);
                float top = 100;
                if (i == 0) {
                    QFont font = label->font();
                    // The larger font must be in place before sizedToText() measures the label.
                    font.setPointSize(20);
                    label->setFont(font);
                } else {
                    // The rectangle that placeTwips() kept for the label above, which is why the
                    // labels are placed in order. A line with empty text is placed like the
                    // others.
                    const QRectF above = platform::twipsOf(m_lblDisp[size_t(i - 1)]);
                    top = float(above.top() + above.height()) + (i == 1 ? 200 : kMargin);
                }
                platform::placeTwips(label, sizedToText(label, left, top));
            }

            const QRectF ok = platform::twipsOf(m_cmdOk);
            const float width = platform::WindowObject(this).property(u"Width");
            const std::int16_t divisor = 2;
            // With a width of 5700 and a button of 1575 the left edge is 2062.5; the top is 100 +
            // 1700 + 100 = 1900.
            platform::placeTwips(m_cmdOk, QRectF((width - float(ok.width())) / divisor,
                                                 frame.top() + frame.height() + kMargin, ok.width(),
                                                 ok.height()));

            platform::ScreenObject screen;
            platform::WindowObject window(this);
            // Comes once the window has its final size.
            mdlCommon::fncObjCentering(screen, window);
            // The body gives the pointer back only here, as its last step; the callable after it
            // does the same.
            rt().setWindowPointer(this, platform::DefaultPointer);
        },
        [this] { rt().setWindowPointer(this, platform::DefaultPointer); });
}

void frmVer::keyPressEvent(QKeyEvent *event)
{
    // The dialog has no cancel button: Esc does not close it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Passed on to QDialog, this key would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmVer::cmdOk_Click()
{
    mdlMorvent::recording(u"frmVer,cmdOk_Click", [this] { accept(); });
}
