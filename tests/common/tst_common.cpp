// SPDX-License-Identifier: MIT
#include "common/mdl_common.h"
#include "common/settings_place.h"
#include "engine/failure.h"
#include "platform/twips.h"
#include "support/test_main.h"
#include "support/window_fixture.h"

#include <QDir>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using mdlMorvent::gstrPendingErr;

namespace {

// The record is number, blank-line-separated message and place: a refused write has number 0,
// while text the code page cannot hold gives number 5 in the same layout. Tests compare the whole
// text, both in the error box and in gstrPendingErr.
const QString kWriteFailure =
    QStringLiteral("0\r\nINIファイルの内容書込みに失敗しました。\r\n\r\nmdlCommon,fncSetIniString");

// The order is FOLDER, FRONT, START, END, FIGURE, REAR, the one of f.fields() and of the keys in
// the written file. The folder differs for each fixture, so the list is built from it.
QStringList defaultsIn(const WindowFixture &f)
{
    return {f.folderText(), "Test_", "0", "9999", "4", ".txt"};
}

// A window whose four properties are plain numbers, recording the order they are set in.
class FakeWindow : public platform::TwipsObject
{
  public:
    // With movable false, setting Left raises a failure, which lets a test stop a centring
    // halfway.
    FakeWindow(float width, float height, bool movable = true)
        : m_width(width), m_height(height), m_movable(movable)
    {}
    float property(QStringView name) const override
    {
        if (name == u"Width")
            return m_width;
        if (name == u"Height")
            return m_height;
        // Reading any other name is a failure, so a centring that asked for the old Left or Top
        // would not pass here.
        engine::raiseFailure(engine::InvalidArgument);
    }
    void setProperty(QStringView name, float value) override
    {
        // The failure is raised before the recording below, so sets holds only what was really
        // set.
        if (name == u"Left" && !m_movable)
            engine::raiseFailure(engine::InvalidArgument);
        // QString::number gives at most six significant digits and no trailing zeros: 200 is
        // recorded as "Top=200" and -100.5 as "Top=-100.5", the form the expected lists use.
        sets << name.toString() + u'=' + QString::number(double(value));
    }
    QStringList sets;

  private:
    float m_width, m_height;
    bool m_movable;
};

// Sets an environment variable for the life of the object (unsets it for a null value), and
// puts back what was there.
class EnvironmentOverride
{
  public:
    // The old value and whether there was one are read in the initialiser list, before the body
    // changes the variable. Only the pointer to the name is kept, so the name must outlive the
    // object; a string literal does.
    EnvironmentOverride(const char *name, const QString &value)
        : m_name(name), m_was(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        // Null and empty differ: QString() removes the variable, while "" sets it to an empty
        // value. settingsPlace has rows for both.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentOverride()
    {
        // m_was is empty both for a variable that was not set and for one set to nothing, so the
        // flag decides which of the two comes back.
        if (m_wasSet)
            qputenv(m_name, m_was);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

  private:
    const char *m_name;
    QByteArray m_was;
    bool m_wasSet;
};

// Gives the permission bits, with setuid, setgid and sticky but without the file type, so the
// result compares directly with 0700. It is -1 when stat fails, which no mode can equal; a link is
// followed to its target.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Most tests drive a whole window: the fixture loads the settings when it is built, the test edits
// fields and closes, then looks at the file and at what fakeRuntime() recorded. The others call
// mdlCommon directly. gstrPendingErr is global, so tests that make such direct calls clear it
// before they start and after a failure they provoked.
class TestCommon : public QObject
{
    Q_OBJECT

  private slots:
    void firstStartCreatesTheFileWithSixKeys();
    void savedValuesComeBack();
    void valuesReadAtTheLoad_data();
    void valuesReadAtTheLoad();
    void handEditedFileIsReadAndKept();
    void badFilesNeverStopTheProgram_data();
    void badFilesNeverStopTheProgram();
    void failedSaveIsShownBeforeTheEnd_data();
    void failedSaveIsShownBeforeTheEnd();
    void unloadSavesAllOrNothing();
    void valueWithALineBreakIsRefused();
    void settingsPlace_data();
    void settingsPlace();
    void installedProgramKeepsItsSettingsInTheConfigFolder();
    void saveGoesWhereTheLoadReadFrom();
    void configFolderIsMadeOnlyWhereItBelongs();
    void centring_data();
    void centring();
    void centringFailureKeepsTheTop();
    void mainWindowOpensCentred();
};

void TestCommon::firstStartCreatesTheFileWithSixKeys()
{
    WindowFixture f;
    QCOMPARE(f.fields(), defaultsIn(f));
    // Loading creates nothing: with no file the defaults are shown, and only the close writes.
    QVERIFY(!QFile::exists(f.iniPath()));
    f.window->close(); // a close without change writes all six keys
    QCOMPARE(WindowFixture::readFile(f.iniPath()),
             ("[INPUT]\r\nFOLDER=" + f.folderText().toUtf8() +
              "\r\nFRONT=Test_\r\nSTART=0\r\nEND=9999\r\nFIGURE=4\r\nREAR=.txt\r\n"));
    QCOMPARE(fakeRuntime().endRequests, 1);
}

void TestCommon::savedValuesComeBack()
{
    WindowFixture f;
    const QStringList values = {"/srv/スキャン/", "画像_", "12", "345", "6", " .png"};
    f.window->lblFolder()->setText(values[0]);
    // Box 0 is FRONT and box 4 is REAR, while values starts with the folder, hence the shift by
    // one: box 0 takes "画像_" and box 4 takes " .png".
    for (int i = 0; i < 5; ++i)
        f.setField(i, values[i + 1]);
    f.restart();
    // A value with a space at an end is written in quotes, and comes back with its space.
    QCOMPARE(f.fields(), values);
    // The line breaks on both sides pin the whole line, so nothing may stand outside the quotes.
    QVERIFY(WindowFixture::readFile(f.iniPath()).contains("\r\nREAR=\" .png\"\r\n"));
    QVERIFY(gstrPendingErr.isEmpty());
    // A field left empty comes back as its default.
    f.setField(0, QString());
    f.restart();
    QCOMPARE(f.window->txtText(0)->text(), QStringLiteral("Test_"));
}

void TestCommon::valuesReadAtTheLoad_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("fields"); // a null folder: the program's folder
    const QStringList defaults = {QString(), "Test_", "0", "9999", "4", ".txt"};
    // Three ways to have no value: FOLDER and START are empty, FRONT and REAR hold only blanks or
    // a tab, END and FIGURE are missing. All of them give the default.
    QTest::newRow("empty and blank values give the defaults")
        << QByteArray("[INPUT]\r\nFOLDER=\r\nFRONT=   \r\nSTART=\r\nREAR= \t\r\n") << defaults;
    // FOLDER has 402 characters and FRONT 300. REAR has 253 characters but 255 bytes in UTF-8,
    // because its last character takes three, so counting characters and counting bytes give
    // different lengths here.
    QTest::newRow("long values come back whole")
        << QByteArray("[INPUT]\r\nFOLDER=/" + QByteArray(400, 'd') + "/\r\nFRONT=" +
                      QByteArray(300, 'f') + "\r\nREAR=" + QByteArray(252, 'r') + "あ\r\n")
        << QStringList{u'/' + QString(400, u'd') + u'/', QString(300, u'f'), "0", "9999", "4",
                       QString(252, u'r') + u'あ'};
    QTest::newRow("a quoted value keeps its spaces")
        << QByteArray("[INPUT]\r\nFRONT=\"my render \"\r\nREAR=\" .exr\"\r\n")
        << QStringList{QString(), "my render ", "0", "9999", "4", " .exr"};
    // The load adds no closing "/" to a folder that lacks one.
    QTest::newRow("folder without separator is shown unchanged")
        << QByteArray("[INPUT]\r\nFOLDER=/tmp/series\r\n")
        << QStringList{"/tmp/series", "Test_", "0", "9999", "4", ".txt"};
}

void TestCommon::valuesReadAtTheLoad()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, fields);
    WindowFixture f(settings);
    // The fixture's folder is known only once the fixture exists, so the data rows leave a null
    // text that is filled in here.
    if (fields[0].isNull())
        fields[0] = f.folderText();
    QCOMPARE(f.fields(), fields);
    // Falling back to a default is not a failure and leaves no error behind.
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestCommon::handEditedFileIsReadAndKept()
{
    // The text mixes what an editor may leave: a byte order mark, a comment, "\n" line ends, a
    // lone "\r" after start=7, lower-case names, blanks around the key and the value, and a second
    // [INPUT] section.
    const QByteArray edited = "\xEF\xBB\xBF; written by hand\n[other]\nFRONT=no\n\n[input]\n"
                              "  front = \"Hand_\" \nstart=7\rextra=kept\n[INPUT]\nEND=1\n";
    WindowFixture f(edited);
    QCOMPARE(f.window->txtText(0)->text(), QStringLiteral("Hand_"));
    // START is "7" and not "7\rextra=kept": a lone "\r" ends a line too.
    QCOMPARE(f.window->txtText(1)->text(), QStringLiteral("7"));
    QCOMPARE(f.window->txtText(2)->text(), QStringLiteral("9999")); // only the first section
    f.window->close();
    // Only the values are replaced. "front" keeps its case and its blanks before "=", while the
    // blank and the quotes around its value go. The four keys that were missing are added at the
    // end of the first [input] section with "\r\n", and the second section keeps its END=1
    // although END is now 9999 in the first.
    QCOMPARE(WindowFixture::readFile(f.iniPath()),
             QByteArray("\xEF\xBB\xBF; written by hand\n[other]\nFRONT=no\n\n[input]\n"
                        "  front =Hand_\nstart=7\rextra=kept\nFOLDER=") +
                 f.folderText().toUtf8() +
                 "\r\nEND=9999\r\nFIGURE=4\r\nREAR=.txt\r\n[INPUT]\nEND=1\n");
}

void TestCommon::badFilesNeverStopTheProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<bool>("saved"); // else the close shows that the save failed
    QTest::newRow("binary junk") << "junk" << QString() << true;
    QTest::newRow("huge") << "huge" << QString() << true;
    // For a directory or a dangling link the load is silent and gives the defaults; the trouble is
    // told only at the close, when the save fails.
    QTest::newRow("directory") << "directory" << QString() << false;
    QTest::newRow("dangling link") << "dangling" << QString() << false;
    QTest::newRow("invalid in the code page")
        << "invalid"
        << mdlMorvent::errorRecord(5, QString::fromStdString(engine::describeFailure(5)),
                                   u"mdlCommon,fncGetIniString")
        << true;
}

void TestCommon::badFilesNeverStopTheProgram()
{
    QFETCH(QString, kind);
    QFETCH(QString, pending);
    QFETCH(bool, saved);
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("Morvent.ini"));
    if (kind == u"junk") {
        // The bytes are the same on each run. 7919 leaves 138 when divided by 251, which is prime,
        // so any 251 bytes in a row hold each value from 0 to 250 once, among them NUL, both line
        // breaks, "[" and "=".
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919) % 251);
        WindowFixture::writeFile(ini, junk);
    } else if (kind == u"huge") {
        // 30 << 20 is 31457280 bytes, all of them one line without a line break and without a
        // section.
        WindowFixture::writeFile(ini, QByteArray(30 << 20, '='));
    } else if (kind == u"directory") {
        QVERIFY(QDir().mkdir(ini));
    } else if (kind == u"dangling") {
        // The link's target is never created, so the name is there but opening it for reading
        // finds no file.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), ini));
    } else {
        // FRONT is not valid UTF-8 and must give its default, while START after it must still be
        // read: one bad value does not end the load.
        WindowFixture::writeFile(ini, "[INPUT]\r\nFRONT=\xFF\xFE\r\nSTART=5\r\n");
    }
    // The file must be in place before this line, because building the fixture opens the window
    // and loads the settings.
    WindowFixture f(QByteArray(), folder.path());
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.window->txtText(0)->text(), QStringLiteral("Test_"));
    QCOMPARE(f.window->txtText(1)->text(), kind == u"invalid" ? u"5"_qs : u"0"_qs);
    // An error met during the load is only kept in gstrPendingErr; the next line checks that no
    // box was shown for it.
    QCOMPARE(gstrPendingErr, pending);
    QVERIFY(fakeRuntime().boxes.isEmpty());
    f.window->close();
    QCOMPARE(fakeRuntime().endRequests, 1);
    // The "invalid" row expects no box either: its save succeeds, and the error left from the load
    // is not shown at the close.
    QCOMPARE(fakeRuntime().boxes.size(), saved ? 0 : 1);
    if (!saved)
        QCOMPARE(fakeRuntime().boxes.first().text, kWriteFailure);
}

void TestCommon::failedSaveIsShownBeforeTheEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder part is a file") << "not a folder";
    QTest::newRow("read-only file (0444)") << "read-only";
    QTest::newRow("FIFO in its place") << "fifo";
    QTest::newRow("file of another user") << "foreign";
}

void TestCommon::failedSaveIsShownBeforeTheEnd()
{
    // The edits cannot be saved: the error box says so, and only then does the program end.
    QFETCH(QString, kind);
    QTemporaryDir base;
    QString folder = base.path();
    const QString ini = base.filePath(QStringLiteral("Morvent.ini"));
    const QByteArray before = "[INPUT]\r\nFRONT=Kept_\r\n";
    // The path whose content must be the same afterwards: the settings file, or for "not a folder"
    // the plain file that stands where the program's folder should be.
    QString unchanged = ini;
    if (kind == u"not a folder") {
        unchanged = base.filePath(QStringLiteral("file"));
        WindowFixture::writeFile(unchanged, before);
        folder = unchanged;
    } else if (kind == u"fifo") {
        // Opening a FIFO for reading normally waits for a writer, so this row also shows that
        // neither the load nor the save hangs on one.
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    } else {
        WindowFixture::writeFile(ini, before);
        // This row is not skipped for root, whom mode 0444 does not stop from writing: the save is
        // expected to refuse the file all the same.
        if (kind == u"read-only") {
            QVERIFY(
                QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            // Changing the owner needs root. Root could also write the file afterwards, so the
            // failure expected here has to come from the save's own look at the file.
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QCOMPARE(::chown(QFile::encodeName(ini).constData(), 65534, 65534), 0);
        }
    }
    WindowFixture f(QByteArray(), folder);
    f.setField(0, QStringLiteral("Lost_"));
    // Stays -1 if no box is shown. The callback notes how many end requests there were at the
    // moment of the box, so 0 means that the box came first; the count after the close could not
    // tell the order.
    int endsBeforeTheBox = -1;
    fakeRuntime().onBox = [&](const FakeRuntime::Box &) {
        endsBeforeTheBox = fakeRuntime().endRequests;
    };
    f.window->close();
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().text, kWriteFailure);
    QCOMPARE(fakeRuntime().boxes.first().style, 16);
    QCOMPARE(fakeRuntime().boxes.first().caption, QStringLiteral("モルベント"));
    QCOMPARE(endsBeforeTheBox, 0);
    QCOMPARE(fakeRuntime().endRequests, 1);
    // Once shown, the error is no longer pending, and the pointer is back to its default.
    QVERIFY(gstrPendingErr.isEmpty());
    QCOMPARE(fakeRuntime().appPointer, int(platform::DefaultPointer));
    // The FIFO is left out because reading it back would wait for a writer.
    if (kind != u"fifo")
        QCOMPARE(WindowFixture::readFile(unchanged), before);
}

void TestCommon::unloadSavesAllOrNothing()
{
    // END cannot be written in the code page: FOLDER and FRONT, which come before it, are not
    // stored either.
    const QByteArray before = "; mine\r\n[INPUT]\r\nFRONT=Old_\r\nEND=7\r\n[OTHER]\r\nX=1\r\n";
    WindowFixture f(before);
    f.setField(0, QStringLiteral("New_"));
    // Box 2 is END. 0xDC00 is half of a surrogate pair, which has no encoding when it stands
    // alone.
    f.setField(2, QString(QChar(0xDC00)));
    // Makes sure the box really holds the lone surrogate; had it been replaced on the way in, the
    // save would succeed and the test would check nothing.
    QCOMPARE(f.window->txtText(2)->text(), QString(QChar(0xDC00)));
    f.window->close();
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    // The number is 5 and not the 0 of kWriteFailure: the failure is in converting the text,
    // before anything is written.
    QCOMPARE(fakeRuntime().boxes.first().text,
             mdlMorvent::errorRecord(5, QString::fromStdString(engine::describeFailure(5)),
                                     u"mdlCommon,fncSetIniString"));
    QCOMPARE(fakeRuntime().endRequests, 1);
    // FRONT is still Old_ although New_ could have been written, and the comment and the other
    // section are untouched.
    QCOMPARE(WindowFixture::readFile(f.iniPath()), before);
}

void TestCommon::valueWithALineBreakIsRefused()
{
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("Morvent.ini"));
    gstrPendingErr.clear();
    QVERIFY(mdlCommon::fncSetIniString(ini, u"INPUT"_qs, u"FRONT"_qs, u"a"_qs));
    // Written as it stands, this value would add a line of its own, START=1, to the section. The
    // read of START below shows that no such key got in.
    QVERIFY(!mdlCommon::fncSetIniString(ini, u"INPUT"_qs, u"FRONT"_qs, u"x\r\nSTART=1"_qs));
    QCOMPARE(gstrPendingErr, kWriteFailure);
    // A text that is neither empty nor in the file, so the test sees that the read replaces it: a
    // missing key is a success with an empty value.
    QString value = u"unchanged"_qs;
    QVERIFY(mdlCommon::fncGetIniString(ini, u"INPUT"_qs, u"START"_qs, value));
    QCOMPARE(value, QString());
    // Text the code page cannot hold is a failure of its own, never a "?".
    gstrPendingErr.clear();
    QVERIFY(!mdlCommon::fncSetIniString(ini, u"INPUT"_qs, u"FRONT"_qs, QString(QChar(0xDC00))));
    QVERIFY(gstrPendingErr.startsWith(u"5\r\n"));
    QVERIFY(gstrPendingErr.endsWith(u"mdlCommon,fncSetIniString"));
    gstrPendingErr.clear();
}

void TestCommon::settingsPlace_data()
{
    QTest::addColumn<QString>("program"); // "temp": a folder of the test's own
    QTest::addColumn<int>("mode");        // of that folder
    QTest::addColumn<QString>("xdg");     // XDG_CONFIG_HOME; "temp/..." is in the home folder
    QTest::addColumn<bool>("beside");     // else in the configuration folder
    // The effective user counts, since that is the one whose rights apply to writing.
    const bool root = ::geteuid() == 0;
    QTest::newRow("a build folder") << "temp" << 0700 << "temp/xdg" << true;
    QTest::newRow("a copy the user can write (0755)") << "temp" << 0755 << QString() << true;
    // root may write any folder: a copy of root's own stays where it is.
    QTest::newRow("a folder the user cannot write (0555)") << "temp" << 0555 << "temp/xdg" << root;
    // The mode is used only in the "temp" rows; here 0 is a filler, and the folder is judged by
    // its path.
    QTest::newRow("installed in /usr/bin") << "/usr/bin" << 0 << "temp/xdg" << false;
    QTest::newRow("installed in /usr/local/bin, no XDG_CONFIG_HOME")
        << "/usr/local/bin" << 0 << QString() << false;
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored") << "/usr/bin" << 0 << "xdg" << false;
    // The "/" at the end of the program folder must make no difference either.
    QTest::newRow("an empty XDG_CONFIG_HOME is ignored") << "/usr/bin/" << 0 << "" << false;
    QTest::newRow("/usr itself") << "/usr" << 0 << "temp/xdg" << false;
    // Whole parts of the path are compared: /usrlocal begins with the letters of /usr but does not
    // lie in it.
    QTest::newRow("a name that only starts like /usr")
        << "/usrlocal/bin" << 0 << "temp/xdg" << true;
    // No folder to test: the save fails and says so, as beside the program it always has.
    QTest::newRow("a program folder that is not there")
        << "/nonexistent/bin" << 0 << "temp/xdg" << true;
}

void TestCommon::settingsPlace()
{
    QFETCH(QString, program);
    QFETCH(int, mode);
    QFETCH(QString, xdg);
    QFETCH(bool, beside);
    QTemporaryDir temp;
    // With HOME in the temporary folder, the fallback .config lies there too and not in the home
    // of whoever runs the test.
    EnvironmentOverride home("HOME", temp.path());
    // Only a leading "temp/" is replaced, so "temp/xdg" becomes an absolute path while the row
    // with plain "xdg" stays relative, as it must to be ignored.
    if (xdg.startsWith(u"temp/"))
        xdg = temp.filePath(xdg.mid(5));
    EnvironmentOverride configured("XDG_CONFIG_HOME", xdg);
    if (program == u"temp") {
        program = temp.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkdir(program));
        // chmod sets exactly the mode of the row, whatever the umask left after mkdir.
        QCOMPARE(::chmod(QFile::encodeName(program).constData(), mode_t(mode)), 0);
    }
    // Null, empty and relative values are all not absolute, so each of them leads to .config in
    // the home folder.
    const QString config =
        QDir::isAbsolutePath(xdg) ? xdg : temp.filePath(QStringLiteral(".config"));
    const QString expected = beside ? QDir::cleanPath(program) + QStringLiteral("/Morvent.ini")
                                    : config + QStringLiteral("/morvent/Morvent.ini");
    QCOMPARE(mdlCommon::settingsFileFor(program), expected);
    QCOMPARE(mdlCommon::configHome(), config);
    // Gives back write permission before the temporary folder is removed. Rows with a fixed path
    // such as /usr/bin must not be touched.
    if (program.startsWith(temp.path()))
        ::chmod(QFile::encodeName(program).constData(), 0700);
}

void TestCommon::installedProgramKeepsItsSettingsInTheConfigFolder()
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    EnvironmentOverride configured("XDG_CONFIG_HOME", config);
    // A folder in /usr that does not exist: were the place wrong, nothing would be written there
    // either, and the test would fail on the missing file.
    const QString program = QStringLiteral("/usr/lib/morvent-test/bin");
    WindowFixture f(QByteArray(), program);
    // The program's folder is no place for the user's series: the default folder is home.
    const QString userHome = QDir::homePath() + u'/';
    QCOMPARE(f.window->lblFolder()->text(), userHome);
    f.setField(0, QStringLiteral("画像_"));
    f.setField(3, QStringLiteral("6"));
    f.window->close();
    QVERIFY(fakeRuntime().boxes.isEmpty());
    const QString ini = config + QStringLiteral("/morvent/Morvent.ini");
    // The first save makes both folder levels, since neither config nor morvent was there at the
    // start.
    QCOMPARE(WindowFixture::readFile(ini),
             "[INPUT]\r\nFOLDER=" + userHome.toUtf8() +
                 "\r\nFRONT=画像_\r\nSTART=0\r\nEND=9999\r\nFIGURE=6\r\nREAR=.txt\r\n");
    // The folders made for it are the user's alone.
    QCOMPARE(modeOf(config), 0700);
    QCOMPARE(modeOf(config + QStringLiteral("/morvent")), 0700);
    QVERIFY(!QFileInfo::exists(program));
    // The restart has to find the file in the configuration folder again; mid(1) leaves out the
    // folder field, which was checked above.
    f.restart();
    QCOMPARE(f.fields().mid(1), (QStringList{"画像_", "0", "9999", "6", ".txt"}));
}

namespace {

// Sets or clears the immutable flag of a folder: what even root cannot write in.
bool setImmutable(const QString &folder, bool on)
{
    // The flag is read and set through an open descriptor of the folder itself; O_DIRECTORY makes
    // the open fail for anything else.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first and only one bit is changed, so the others survive. A file
    // system without such flags, or a user without the right to set this one, ends in false, and
    // the caller then skips its test.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

void TestCommon::saveGoesWhereTheLoadReadFrom()
{
    // The program's folder turns read-only between the start and the close: the save fails
    // and says so, rather than going to the configuration folder, which the next start would
    // not read.
    const QByteArray before = "[INPUT]\r\nFRONT=Old_\r\n";
    WindowFixture f(before);
    const QString program = fakeRuntime().folder;
    f.setField(0, QStringLiteral("New_"));
    // The mode changes only after the fixture has loaded the settings, so the load still saw a
    // folder it could write.
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0555), 0);
    bool immutable = false;
    if (::access(QFile::encodeName(program).constData(), W_OK) == 0)
        immutable = setImmutable(program, true); // root writes any folder the mode forbids
    // Asked again because neither step is certain: root passes the mode, and the immutable flag
    // may have been refused.
    const bool readOnly = ::access(QFile::encodeName(program).constData(), W_OK) != 0;
    f.window->close();
    // The folder is made writable again before the first check. A failing check leaves the
    // function at once, and an immutable folder could not be removed afterwards. The flag goes
    // first, as the mode cannot be changed while it is set.
    if (immutable)
        setImmutable(program, false);
    ::chmod(QFile::encodeName(program).constData(), 0700);
    if (!readOnly)
        QSKIP("the program's folder could not be made read-only");
    QCOMPARE(fakeRuntime().boxes.size(), 1);
    QCOMPARE(fakeRuntime().boxes.first().text, kWriteFailure);
    QVERIFY(!QFileInfo::exists(mdlCommon::configHome() + QStringLiteral("/morvent/Morvent.ini")));
    QCOMPARE(WindowFixture::readFile(f.iniPath()), before);
    // The next start reads the file it read before.
    f.restart();
    QCOMPARE(f.window->txtText(0)->text(), QStringLiteral("Old_"));
}

void TestCommon::configFolderIsMadeOnlyWhereItBelongs()
{
    QTemporaryDir home;
    EnvironmentOverride configured("XDG_CONFIG_HOME", home.filePath(QStringLiteral("c")));
    // An existing configuration folder keeps its mode.
    QVERIFY(QDir().mkdir(home.filePath(QStringLiteral("c"))));
    QCOMPARE(::chmod(QFile::encodeName(home.filePath(QStringLiteral("c"))).constData(), 0755), 0);
    // Only the missing level, morvent, is made, with 0700; the existing c keeps its 0755.
    QVERIFY(mdlCommon::makeSettingsFolder(home.filePath(QStringLiteral("c/morvent/Morvent.ini"))));
    QCOMPARE(modeOf(home.filePath(QStringLiteral("c"))), 0755);
    QCOMPARE(modeOf(home.filePath(QStringLiteral("c/morvent"))), 0700);
    // Beside the program nothing is made, not even a missing program folder.
    const QString elsewhere = home.filePath(QStringLiteral("app/Morvent.ini"));
    // Success although nothing was made: a path outside the configuration folder needs no folder
    // from this call.
    QVERIFY(mdlCommon::makeSettingsFolder(elsewhere));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("app"))));
    // A file where the folder should be: the folder cannot be made.
    EnvironmentOverride blocked("XDG_CONFIG_HOME", home.filePath(QStringLiteral("file")));
    // The inner override ends first and puts back the "c" of the outer one, which then restores
    // the value from before the test.
    WindowFixture::writeFile(home.filePath(QStringLiteral("file")), "x");
    QVERIFY(
        !mdlCommon::makeSettingsFolder(home.filePath(QStringLiteral("file/morvent/Morvent.ini"))));
}

void TestCommon::centring_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QStringList>("sets");
    QTest::newRow("smaller") << QSizeF(1000, 800) << QSizeF(600, 400)
                             << QStringList{"Top=200", "Left=200"};
    // (805 - 800) / 2 is 2.5 and (1007 - 1000) / 2 is 3.5: halves are kept, not rounded.
    QTest::newRow("odd difference")
        << QSizeF(1007, 805) << QSizeF(1000, 800) << QStringList{"Top=2.5", "Left=3.5"};
    QTest::newRow("same size") << QSizeF(1000, 800) << QSizeF(1000, 800)
                               << QStringList{"Top=0", "Left=0"};
    // (800 - 1001) / 2 is -100.5 and (1000 - 1300) / 2 is -150: the position is not held at 0.
    QTest::newRow("larger than the screen")
        << QSizeF(1000, 800) << QSizeF(1300, 1001) << QStringList{"Top=-100.5", "Left=-150"};
}

void TestCommon::centring()
{
    QFETCH(QSizeF, screen);
    QFETCH(QSizeF, window);
    QFETCH(QStringList, sets);
    FakeWindow container(float(screen.width()), float(screen.height()));
    FakeWindow target(float(window.width()), float(window.height()));
    gstrPendingErr.clear();
    QVERIFY(mdlCommon::fncObjCentering(container, target));
    // Comparing the lists also fixes the order, Top before Left, on which
    // centringFailureKeepsTheTop relies.
    QCOMPARE(target.sets, sets);
    QVERIFY(gstrPendingErr.isEmpty());
}

void TestCommon::centringFailureKeepsTheTop()
{
    FakeWindow container(1000, 800);
    // The window refuses Left. Top, set before it, is not taken back, and the call returns false
    // with error 5 pending.
    FakeWindow target(600, 400, false);
    gstrPendingErr.clear();
    QVERIFY(!mdlCommon::fncObjCentering(container, target));
    QCOMPARE(target.sets, QStringList{"Top=200"});
    QCOMPARE(gstrPendingErr,
             mdlMorvent::errorRecord(5, QString::fromStdString(engine::describeFailure(5)),
                                     u"mdlCommon,fncObjCentering"));
    gstrPendingErr.clear();
}

void TestCommon::mainWindowOpensCentred()
{
    // The reset comes before the screen size is set, and both before the fixture, whose load
    // centres the window on that screen.
    fakeRuntime().reset();
    fakeRuntime().screen = QSizeF(19200, 10800); // 1280 x 720 pixels at 96 DPI
    WindowFixture f;
    // The outer size counts the frame, which is known before the window is first shown.
    const QSize outer = f.window->frameGeometry().size();
    // Without this check a frame of no height would let a centring that ignores the frame pass as
    // well.
    QVERIFY(outer.height() > f.window->height());
    platform::WindowObject window(f.window.get());
    // At 96 DPI a pixel is 15 twips, 1440 / 96.
    QCOMPARE(window.property(u"Height"), outer.height() * 15.0f);
    QCOMPARE(window.property(u"Top"), (10800.0f - outer.height() * 15.0f) / 2);
    QCOMPARE(window.property(u"Left"), (19200.0f - outer.width() * 15.0f) / 2);
    // An odd difference leaves half a pixel: 7.5 twips more in the property, dropped here by the
    // integer division.
    QCOMPARE(f.window->frameGeometry().topLeft(),
             QPoint((1280 - outer.width()) / 2, (720 - outer.height()) / 2));
    // A screen smaller than the window gives negative positions.
    fakeRuntime().screen = QSizeF(6000, 3000);
    // Loading again centres the open window anew, now on a screen of 400 x 200 pixels.
    f.window->Form_Load();
    QCOMPARE(window.property(u"Top"), (3000.0f - outer.height() * 15.0f) / 2);
    QCOMPARE(window.property(u"Left"), (6000.0f - outer.width() * 15.0f) / 2);
    // Confirms that the window really is larger than this screen, so that the two comparisons
    // above dealt with negative values.
    QVERIFY(window.property(u"Top") < 0 && window.property(u"Left") < 0);
}

MORVENT_TEST_MAIN(TestCommon)
#include "tst_common.moc"
