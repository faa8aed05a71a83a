#include "platform/qt_runtime.h"

#include "platform/app_info.h"
#include "platform/instance_lock.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <unistd.h>

namespace platform {

void QtRuntime::msgBox(const QString &text, int style, const QString &caption)
{
    QMessageBox box;
    box.setWindowTitle(caption.isEmpty() ? appTitle() : caption);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    const int icon = style & 0x70;
    if (icon == 16)
        box.setIcon(QMessageBox::Critical);
    else if (icon == 48)
        box.setIcon(QMessageBox::Warning);
    else if (icon == 64)
        box.setIcon(QMessageBox::Information);
    if (style & 4096)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void QtRuntime::setAppPointer(int code)
{
    if (code == Hourglass) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

void QtRuntime::setWindowPointer(QWidget *window, int code)
{
    if (code == Hourglass)
        window->setCursor(Qt::WaitCursor);
    else
        window->unsetCursor();
}

void QtRuntime::doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtRuntime::endProgram()
{
    _exit(0);
}

bool QtRuntime::prevInstance()
{
    if (!m_prev)
        m_prev =
            InstanceLock::acquire(InstanceLock::lockPath()) == InstanceLock::Result::HeldByAnother;
    return *m_prev;
}

QString QtRuntime::appPath() const
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString path =
        exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).absolutePath();
    return path;
}

QSizeF QtRuntime::screenTwips() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSizeF();
    const QSize px = screen->geometry().size();
    return QSizeF(px.width() * 1440.0 / screen->logicalDotsPerInchX(),
                  px.height() * 1440.0 / screen->logicalDotsPerInchY());
}

} // namespace platform
