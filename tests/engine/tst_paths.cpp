// SPDX-License-Identifier: MIT
#include "engine/paths.h"

// The overloads for Qt's strings must follow the same rules byte for byte.
#include "core/paths.h"

#include <QTest>
#include <string>

// Feeds the same tables of bytes to the engine's path helpers and to core's overloads for Qt
// strings, so the two cannot drift apart. Qt Test runs each slot ending in _data first, then calls
// the slot of the same name once per row, where QFETCH takes the columns by name. The last column
// is the expected result, and both libraries are compared with it rather than with each other. No
// state passes from one row to the next.
class PathsTest : public QObject
{
    Q_OBJECT

  private slots:
    void joinPath_data();
    void joinPath();
    void withoutTrailingSlashes_data();
    void withoutTrailingSlashes();
    void patternText_data();
    void patternText();
};

void PathsTest::joinPath_data()
{
    // The column type must be the one QFETCH names, or the fetch stops the test. Bytes, not
    // QString, let a row hold names that are not valid text.
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("joined");
    QTest::newRow("folder") << QByteArray("shot") << QByteArray("a.1.exr")
                            << QByteArray("shot/a.1.exr");
    QTest::newRow("folder with /")
        << QByteArray("shot/") << QByteArray("a.1.exr") << QByteArray("shot/a.1.exr");
    // A folder that already ends in '/' gets no other, and its own slashes are not folded:
    // "shot//" keeps both.
    QTest::newRow("folder with //")
        << QByteArray("shot//") << QByteArray("a.1.exr") << QByteArray("shot//a.1.exr");
    // The working folder: the name alone, never "/a.1.exr" at the root.
    QTest::newRow("empty folder") << QByteArray() << QByteArray("a.1.exr") << QByteArray("a.1.exr");
    QTest::newRow("root") << QByteArray("/") << QByteArray("tmp") << QByteArray("/tmp");
    QTest::newRow("dot") << QByteArray(".") << QByteArray("a") << QByteArray("./a");
    // An empty name: the folder as a prefix of what lies below it.
    QTest::newRow("empty name") << QByteArray("shot") << QByteArray() << QByteArray("shot/");
    // The root already ends in '/', so the prefix stays "/" and does not become "//".
    QTest::newRow("empty name, root") << QByteArray("/") << QByteArray() << QByteArray("/");
    // An empty folder adds no '/', even before an empty name.
    QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("name with /") << QByteArray("a") << QByteArray("b/c") << QByteArray("a/b/c");
    // 0xff and 0xfe occur nowhere in UTF-8, so a join that went through decoded text would change
    // them.
    QTest::newRow("bytes of no text")
        << QByteArray("\xff\xfe") << QByteArray("\x80.1") << QByteArray("\xff\xfe/\x80.1");
}

void PathsTest::joinPath()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, joined);
    // The views carry pointer and size, so the bytes need no closing zero; folder and name outlive
    // the call.
    const std::string engineJoined =
        engine::joinPath(std::string_view(folder.constData(), size_t(folder.size())),
                         std::string_view(name.constData(), size_t(name.size())));
    QCOMPARE(QByteArray::fromStdString(engineJoined), joined);
    QCOMPARE(core::joinPath(folder, name), joined);
}

void PathsTest::withoutTrailingSlashes_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("none") << QByteArray("shot") << QByteArray("shot");
    QTest::newRow("one") << QByteArray("shot/") << QByteArray("shot");
    QTest::newRow("several") << QByteArray("shot///") << QByteArray("shot");
    QTest::newRow("inner kept") << QByteArray("a//b/") << QByteArray("a//b");
    QTest::newRow("root") << QByteArray("/") << QByteArray("/");
    // Removing every slash would turn the root into an empty path, which joinPath takes for the
    // working folder, so one stays.
    QTest::newRow("root of several") << QByteArray("///") << QByteArray("/");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("dot") << QByteArray("./") << QByteArray(".");
}

void PathsTest::withoutTrailingSlashes()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, trimmed);
    // This view borrows the bytes of path. The trimmed result is copied into a std::string before
    // it becomes a QByteArray.
    const std::string_view bytes(path.constData(), size_t(path.size()));
    QCOMPARE(QByteArray::fromStdString(std::string(engine::withoutTrailingSlashes(bytes))),
             trimmed);
    QCOMPARE(core::withoutTrailingSlashes(path), trimmed);
    // fromLatin1 turns each byte into one character, which is exact for the plain ASCII of these
    // rows.
    QCOMPARE(core::withoutTrailingSlashes(QString::fromLatin1(path)), QString::fromLatin1(trimmed));
}

void PathsTest::patternText_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<int>("figure");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("four") << QByteArray("beauty.") << 4 << QByteArray(".exr")
                          << QByteArray("beauty.####.exr");
    QTest::newRow("one") << QByteArray("a_") << 1 << QByteArray(".png") << QByteArray("a_#.png");
    // Numbers written as they come still stand in the name: one '#', never none.
    QTest::newRow("figure 0") << QByteArray("a_") << 0 << QByteArray(".png")
                              << QByteArray("a_#.png");
    // A width of two digits still gives one '#' for each place, and empty ends add nothing.
    QTest::newRow("ten") << QByteArray() << 10 << QByteArray() << QByteArray("##########");
    QTest::newRow("folder in the prefix")
        << QByteArray("sub/x.") << 3 << QByteArray(".tif") << QByteArray("sub/x.###.tif");
}

void PathsTest::patternText()
{
    QFETCH(QByteArray, prefix);
    QFETCH(int, figure);
    QFETCH(QByteArray, suffix);
    QFETCH(QByteArray, pattern);
    const std::string text =
        engine::patternText(std::string_view(prefix.constData(), size_t(prefix.size())), figure,
                            std::string_view(suffix.constData(), size_t(suffix.size())));
    QCOMPARE(QByteArray::fromStdString(text), pattern);
    QCOMPARE(core::patternText(prefix, figure, suffix), pattern);
    QCOMPARE(core::patternText(QString::fromLatin1(prefix), figure, QString::fromLatin1(suffix)),
             QString::fromLatin1(pattern));
}

// Creates a QCoreApplication, so no display is needed. The .moc file has to be included after the
// class because Q_OBJECT stands in a .cpp.
QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
