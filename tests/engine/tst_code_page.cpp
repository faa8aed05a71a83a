// SPDX-License-Identifier: MIT
#include "engine/code_page.h"
#include "engine/failure.h"

// The window's adapter must convert the same, and refuse the same.
#include "core/code_page.h"
#include "support/failure_of.h"

#include <QTest>

// Checks that the engine's code page conversion and the window's adapter give the same bytes, the
// same text and the same refusals. Each test takes its rows from the _data function of its name
// and puts one row through both classes. The engine works on UTF-8 bytes and the adapter on
// QString, so rows carry both forms where they differ. A case added as a row is thereby checked on
// both sides.
class TestCodePage : public QObject
{
    Q_OBJECT

  private slots:
    void roundTrip_data();
    void roundTrip();
    void nothingIsReplaced_data();
    void nothingIsReplaced();
    void wholeCharacterPrefix_data();
    void wholeCharacterPrefix();
};

void TestCodePage::roundTrip_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The full-width tilde and the backslash are characters on which Shift-JIS tables disagree.
    // The CP932 row below pins them to 81 60 and to the single byte 5C.
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QStringLiteral("あ～\\")
                           << QByteArray("\xE3\x81\x82\xEF\xBD\x9E\\");
    QTest::newRow("UTF-8 beyond the BMP")
        << QByteArray("UTF-8") << QStringLiteral("\U0001F600") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("CP932") << QByteArray("CP932") << QStringLiteral("あ～\\")
                           << QByteArray("\x82\xA0\x81\x60\\");
    // Half-width kana take one byte in CP932, so a converter that expects pairs for all Japanese
    // text would fail here.
    QTest::newRow("CP932 half-width kana")
        << QByteArray("CP932") << QStringLiteral("ｱ_01") << QByteArray("\xB1_01");
    // A null QString and empty bytes: nothing in gives nothing out, without a failure.
    QTest::newRow("empty") << QByteArray("CP932") << QString() << QByteArray();
}

void TestCodePage::roundTrip()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const engine::CodePage enginePage(std::string_view(page.constData(), size_t(page.size())));
    // Kept in a variable because the view passed to encode only points into it; the same array is
    // then what decode must return.
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(QByteArray::fromStdString(
                 enginePage.encode(std::string_view(utf8.constData(), size_t(utf8.size())))),
             bytes);
    QCOMPARE(QByteArray::fromStdString(
                 enginePage.decode(std::string_view(bytes.constData(), size_t(bytes.size())))),
             utf8);
    const core::CodePage codePage(page);
    QCOMPARE(codePage.encode(text), bytes);
    QCOMPARE(codePage.decode(bytes), text);
}

void TestCodePage::nothingIsReplaced_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("encoding");
    QTest::addColumn<QString>("text");
    // What is encoded or decoded: the UTF-8 text the engine is given, or the bytes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CP932 has no emoji")
        << QByteArray("CP932") << true << QStringLiteral("\U0001F600")
        << QByteArray("\xF0\x9F\x98\x80");
    // A surrogate alone: Qt's text holds it, UTF-8 only as the bytes of no character.
    QTest::newRow("lone surrogate")
        << QByteArray("UTF-8") << true << QString(QChar(0xD800)) << QByteArray("\xED\xA0\x80");
    // The UTF-8 pattern applied to U+DC80 gives ED B2 80, a sequence that UTF-8 forbids for
    // surrogates.
    QTest::newRow("lone surrogate into CP932")
        << QByteArray("CP932") << true << QString(QChar(0xDC80)) << QByteArray("\xED\xB2\x80");
    // The null text marks a case that only the engine can be given: a QString has no way to hold
    // the stray byte FF.
    QTest::newRow("text that is no UTF-8")
        << QByteArray("CP932") << true << QString() << QByteArray("a\xFF");
    QTest::newRow("cut UTF-8 sequence")
        << QByteArray("UTF-8") << false << QString() << QByteArray("\xC3");
    QTest::newRow("bytes no UTF-8 has")
        << QByteArray("UTF-8") << false << QString() << QByteArray("\xFF\xFE");
    // 82 is the first byte of a CP932 pair and its second byte is absent, like C3 in the cut UTF-8
    // row.
    QTest::newRow("cut CP932 pair")
        << QByteArray("CP932") << false << QString() << QByteArray("\x82");
}

void TestCodePage::nothingIsReplaced()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, encoding);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const engine::CodePage enginePage(std::string_view(page.constData(), size_t(page.size())));
    // The view points into bytes, which must stay unchanged while the engine reads it.
    const std::string_view given(bytes.constData(), size_t(bytes.size()));
    const core::CodePage codePage(page);
    // Never a '?' in its place: the conversion fails.
    if (encoding) {
        QCOMPARE(failureOf([&] { enginePage.encode(given); }), int(engine::InvalidArgument));
        // Tests for null and not for empty, so only rows built with QString() skip the adapter.
        if (!text.isNull())
            QCOMPARE(failureOf([&] { codePage.encode(text); }), int(engine::InvalidArgument));
    } else {
        // When decoding, both sides take the same raw bytes and the text column goes unused.
        QCOMPARE(failureOf([&] { enginePage.decode(given); }), int(engine::InvalidArgument));
        QCOMPARE(failureOf([&] { codePage.decode(bytes); }), int(engine::InvalidArgument));
    }
}

void TestCodePage::wholeCharacterPrefix_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("maxLength");
    QTest::addColumn<qsizetype>("prefix");
    // The limit of 3 falls inside the second pair, 82 A2, so the prefix goes back to 2. With a
    // limit of 4 both pairs fit.
    QTest::newRow("CP932 pair cut")
        << QByteArray("CP932") << QByteArray("\x82\xA0\x82\xA2") << qsizetype(3) << qsizetype(2);
    QTest::newRow("CP932 all fits")
        << QByteArray("CP932") << QByteArray("\x82\xA0\x82\xA2") << qsizetype(4) << qsizetype(4);
    // The character fills bytes 1 to 3 and would need a limit of 4; only the letter before it
    // remains.
    QTest::newRow("UTF-8 three bytes cut")
        << QByteArray("UTF-8") << QByteArray("a\xE3\x81\x82") << qsizetype(3) << qsizetype(1);
    QTest::newRow("ASCII") << QByteArray("UTF-8") << QByteArray("abc") << qsizetype(2)
                           << qsizetype(2);
    // A limit past the end gives the length of the bytes, 3, and not the limit.
    QTest::newRow("longer limit than bytes")
        << QByteArray("UTF-8") << QByteArray("abc") << qsizetype(10) << qsizetype(3);
}

void TestCodePage::wholeCharacterPrefix()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, maxLength);
    QFETCH(qsizetype, prefix);
    const engine::CodePage enginePage(std::string_view(page.constData(), size_t(page.size())));
    // QCOMPARE wants both sides to be of one type, hence the cast to qsizetype.
    QCOMPARE(qsizetype(enginePage.wholeCharacterPrefix(
                 std::string_view(bytes.constData(), size_t(bytes.size())), maxLength)),
             prefix);
    QCOMPARE(core::CodePage(page).wholeCharacterPrefix(bytes, maxLength), prefix);
}

// The tests need no application object, so none is created. The moc file is included after the
// class because Q_OBJECT is used in a source file.
QTEST_APPLESS_MAIN(TestCodePage)
#include "tst_code_page.moc"
