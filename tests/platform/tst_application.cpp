// SPDX-License-Identifier: MIT
// The application object on the desktop: the names desktops match, the font, Qt's own texts in
// Japanese, and Qt's dialogs keeping nothing of theirs in the user's settings.
#include "platform/application.h"
#include "platform/folder_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Collects the texts of the next modal file dialog's buttons and labels, then closes it:
// accepted in folder when folder is given, cancelled when not.
void readNextDialog(QStringList &texts, const QString &folder = QString())
{
    QTimer::singleShot(0, [&texts, folder] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (const QAbstractButton *b : dialog->findChildren<QPushButton *>())
            texts << b->text();
        for (const QLabel *l : dialog->findChildren<QLabel *>())
            texts << l->text();
        for (const QComboBox *c : dialog->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        for (const QWidget *w : dialog->findChildren<QWidget *>())
            texts << w->toolTip();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        if (dialog->acceptMode() == QFileDialog::AcceptSave)
            dialog->selectFile(QDir(folder).filePath(QStringLiteral("names.txt")));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

// Opens one of Qt's dialogs the program uses; which: "folder" or "save".
void openDialog(const QString &which)
{
    if (which == u"folder") {
        platform::BrowseInfo info;
        info.title = "folder";
        platform::FolderDialogApi &api = platform::qtFolderDialog();
        api.freeItemList(api.browseForFolder(info));
    } else {
        platform::chooseFileToSave(nullptr, QStringLiteral("save"), QDir::homePath(),
                                   QStringLiteral("names.txt"));
    }
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
  public:
    explicit TestApplication(QString home) : m_home(std::move(home)) {}

  private slots:
    void windowClassAndFont();
    void contextMenuIsJapanese();
    void dialogsAreJapanese_data();
    void dialogsAreJapanese();
    void dialogsKeepNoSettings_data();
    void dialogsKeepNoSettings();
    void folderChooserOpensAtTheNearestFolderThere_data();
    void folderChooserOpensAtTheNearestFolderThere();

  private:
    QString m_home;
};

void TestApplication::windowClassAndFont()
{
    // An ASCII class, which desktops match with the desktop entry's StartupWMClass.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Morvent"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("morvent"));
    // The proportional Japanese Gothic that the set-up installs, not its monospaced sibling.
    QCOMPARE(QApplication::font().family(), QStringLiteral("IPAPGothic"));
}

void TestApplication::contextMenuIsJapanese()
{
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            items << action->text();
    }
    QVERIFY2(items.size() >= 6, qPrintable(items.join(u'|')));
    for (const char16_t *japanese : {u"元に戻す", u"コピー", u"貼り付け", u"すべてを選択"}) {
        QVERIFY2(std::any_of(items.cbegin(), items.cend(),
                             [&](const QString &t) { return t.startsWith(japanese); }),
                 qPrintable(items.join(u'|')));
    }
}

void TestApplication::dialogsAreJapanese_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("accept");
    QTest::addColumn<QStringList>("labels");
    // The folder chooser names folders フォルダ, as the window does, never ディレクトリ.
    QTest::newRow("folder chooser") << "folder"
                                    << "選択" << QStringList{"フォルダ:", "フォルダ", "親フォルダ"};
    QTest::newRow("save dialog") << "save"
                                 << "保存" << QStringList{"ファイル名(&N):", "ファイルの種類:"};
}

void TestApplication::dialogsAreJapanese()
{
    QFETCH(QString, which);
    QFETCH(QString, accept);
    QFETCH(QStringList, labels);
    QStringList texts;
    readNextDialog(texts);
    openDialog(which);
    const QString all = texts.join(u'|');
    QVERIFY2(all.contains(u"キャンセル"), qPrintable(all));
    QVERIFY2(all.contains(accept), qPrintable(all));
    for (const QString &label : labels)
        QVERIFY2(texts.contains(label) || all.contains(label), qPrintable(label + u' ' + all));
    QVERIFY2(!all.contains(u"ディレクトリ"), qPrintable(all));
    for (const char *english : {"Cancel", "Choose", "Save", "Look in", "Files of type"})
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
}

void TestApplication::dialogsKeepNoSettings_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("folder chooser") << "folder";
    QTest::newRow("save dialog") << "save";
}

void TestApplication::dialogsKeepNoSettings()
{
    // Qt's dialogs would keep their history and where they were left in QtProject.conf.
    QFETCH(QString, which);
    QTemporaryDir visited;
    QStringList texts;
    readNextDialog(texts, visited.path());
    openDialog(which);
    QVERIFY(!texts.isEmpty());
    const QDir config(m_home + QStringLiteral("/.config"));
    QVERIFY2(!config.exists(QStringLiteral("QtProject.conf")),
             qPrintable(config.entryList(QDir::AllEntries | QDir::Hidden).join(u' ')));
    QVERIFY(!QDir(m_home).exists(QStringLiteral("QtProject.conf")));
}

void TestApplication::folderChooserOpensAtTheNearestFolderThere_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("opens");
    QTest::newRow("the folder, there") << "shots/"
                                       << "shots";
    QTest::newRow("gone: its parent") << "shots/gone/"
                                      << "shots";
    QTest::newRow("gone with its parents") << "shots/gone/and/deeper/"
                                           << "shots";
    QTest::newRow("a file in its place") << "shots/file.txt/"
                                         << "shots";
    QTest::newRow("no folder given: the root") << ""
                                               << "/";
}

void TestApplication::folderChooserOpensAtTheNearestFolderThere()
{
    // A folder that is no longer there (an unmounted disk, a folder renamed) opens the chooser
    // where the user can still go, near it, not at the root.
    QFETCH(QString, start);
    QFETCH(QString, opens);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shots")));
    QVERIFY(QFile(dir.filePath(QStringLiteral("shots/file.txt"))).open(QIODevice::WriteOnly));
    const QString prefix = dir.path() + u'/';
    platform::BrowseInfo info;
    info.title = "folder";
    info.startFolder = start.isEmpty() ? QString() : prefix + start;
    QString seen;
    QTimer::singleShot(0, [&seen] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = dialog->directory().absolutePath();
        dialog->reject();
    });
    platform::FolderDialogApi &api = platform::qtFolderDialog();
    api.freeItemList(api.browseForFolder(info));
    QCOMPARE(seen, opens == u"/" ? opens : prefix + opens);
}

int main(int argc, char **argv)
{
    // A home of the suite's own: whatever Qt would keep of the user's lands here, where it can
    // be seen, and nothing of the user's own is read.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    platform::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestApplication tc(home.path());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_application.moc"
