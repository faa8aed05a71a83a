// SPDX-License-Identifier: MIT
#pragma once

#include "platform/event_pump.h"
#include "platform/runtime.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <functional>

// The runtime tests link: boxes and the end of the program are recorded instead of blocking or
// exiting; events are pumped for real, through the program's own pump.
class FakeRuntime : public platform::Runtime
{
  public:
    struct Box
    {
        QString text;
        int style;
        QString caption;
    };

    void msgBox(const QString &text, int style, const QString &caption) override;
    void setAppPointer(int code) override;
    void setWindowPointer(QWidget *window, int code) override;
    void doEvents() override;
    void endProgram() override { ++endRequests; }
    bool prevInstance() override { return previousInstance; }
    QString appPath() const override { return folder; }
    QSizeF screenTwips() const override { return screen; }
    platform::FolderDialogApi &folderDialog() override;

    // Puts every setting back as a new test expects it.
    void reset();

    QList<Box> boxes;
    QList<int> appPointers; // every code set, in order
    int appPointer = 0;
    int endRequests = 0;
    qint64 pumps = 0;
    bool previousInstance = false;
    QString folder;
    QSizeF screen{19200, 10800};
    std::function<void(const Box &)> onBox;
    std::function<void()> onPump;
    platform::FolderDialogApi *dialog = nullptr; // Qt's own folder dialog when none
    bool gatedPumps = true; // through the gate, as the program pumps; false: processEvents alone
    platform::EventPump gate;
};

FakeRuntime &fakeRuntime();
