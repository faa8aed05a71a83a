// SPDX-License-Identifier: MIT
#pragma once

#include "lifecycle/mdl_morvent.h"
#include "main_window/frm_main.h"
#include "main_window/result_list.h"
#include "main_window/result_model.h"
#include "main_window/status_line.h"
#include "support/fake_runtime.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A main window opened the way the program opens it, in a program folder of its own, on the
// fake runtime, with nothing pending.
struct WindowFixture
{
    QTemporaryDir programFolder;
    std::unique_ptr<frmMain> window;

    // settings: the content of Morvent.ini, or null for none; folder: the program's folder when
    // it is not a new empty one.
    explicit WindowFixture(const QByteArray &settings = QByteArray(),
                           const QString &folder = QString())
    {
        fakeRuntime().reset();
        fakeRuntime().folder = folder.isEmpty() ? programFolder.path() : folder;
        mdlMorvent::gstrPendingErr.clear();
        if (!settings.isNull())
            writeFile(iniPath(), settings);
        window = std::make_unique<frmMain>();
        window->showModeless();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get(), 120000))
            qWarning("the main window did not become active");
    }

    QString iniPath() const { return fakeRuntime().folder + QStringLiteral("/Morvent.ini"); }

    // Closes the window as the user would and opens a new one in the same program folder.
    void restart()
    {
        window->close();
        fakeRuntime().endRequests = 0;
        window = std::make_unique<frmMain>();
        window->showModeless();
    }

    QStringList fields() const
    {
        QStringList texts{window->lblFolder()->text()};
        for (int i = 0; i < 5; ++i)
            texts << window->txtText(i)->text();
        return texts;
    }
    QString folderText() const { return programFolder.path() + u'/'; }

    void setField(int index, const QString &text) { window->txtText(index)->setText(text); }
    void setPattern(const QString &front, const QString &start, const QString &end,
                    const QString &figure, const QString &rear)
    {
        setField(0, front);
        setField(1, start);
        setField(2, end);
        setField(3, figure);
        setField(4, rear);
    }

    QStringList results() const
    {
        QStringList names;
        const ResultList *list = window->lstResult();
        for (qsizetype i = 0; i < list->count(); ++i)
            names << list->item(i);
        return names;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
