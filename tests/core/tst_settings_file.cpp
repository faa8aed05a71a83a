// SPDX-License-Identifier: MIT
// The settings as the window and morvent-scan read them: a value as text, and which value it
// was when it cannot be read.
#include "core/settings_file.h"
#include "engine/failure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// The failure that reading raises, or none.
std::optional<core::SettingFailure> settingFailureOf(const QString &file, const QString &key,
                                                     QString &value)
{
    try {
        value = core::readSettingValue(file, QStringLiteral("INPUT"), key);
    } catch (const core::SettingFailure &f) {
        return f;
    }
    return std::nullopt;
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

  private slots:
    void readValue_data();
    void readValue();
    void nameTheCodePageCannotHoldIsNamed();
};

void TestSettingsFile::readValue_data()
{
    // value: null when the value cannot be read.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QByteArray("Test_") << u"Test_"_qs;
    QTest::newRow("spaces at the ends") << QByteArray("  a b ") << u"a b"_qs;
    // What the writer quoted comes back as it was written.
    QTest::newRow("spaces at the ends, quoted") << QByteArray("\" a b \"") << u" a b "_qs;
    QTest::newRow("a trailing space, quoted") << QByteArray("\"my render \"") << u"my render "_qs;
    QTest::newRow("spaces only, quoted") << QByteArray("\"  \"") << u"  "_qs;
    QTest::newRow("blanks around the quotes") << QByteArray(" \" x\"\t") << u" x"_qs;
    QTest::newRow("whole value beyond 254 bytes") << QByteArray(600, 'a') << QString(600, u'a');
    QTest::newRow("Japanese") << QByteArray("テスト_") << u"テスト_"_qs;
    QTest::newRow("invalid byte") << QByteArray("\xFF") << QString();
    QTest::newRow("invalid byte after text") << QByteArray("Test_\xFE\xFF") << QString();
    QTest::newRow("character cut at the end") << QByteArray("a\xE3\x81") << QString();
    // The whole value is read: an invalid byte anywhere in it is a failure.
    QTest::newRow("invalid byte past 254 bytes") << QByteArray(254, 'a') + "\xFF" << QString();
}

void TestSettingsFile::readValue()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Morvent.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[INPUT]\r\nFOLDER=/x/\r\nFRONT=" + stored + "\r\nEND=9\r\n");
    f.close();
    QString read = u"unchanged"_qs;
    const std::optional<core::SettingFailure> failure =
        settingFailureOf(file, QStringLiteral("FRONT"), read);
    if (!value.isNull()) {
        QVERIFY(!failure);
        QCOMPARE(read, value);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(read, u"unchanged"_qs);
    QCOMPARE(failure->file(), file);
    QCOMPARE(failure->section(), u"INPUT"_qs);
    QCOMPARE(failure->key(), u"FRONT"_qs);
    // To the window it is the runtime's own failure, as before.
    QCOMPARE(failure->number(), engine::InvalidArgument);
    QCOMPARE(failure->description(), engine::describeFailure(engine::InvalidArgument));
    // The other values of the file are still read.
    QCOMPARE(core::readSettingValue(file, u"INPUT"_qs, u"END"_qs), u"9"_qs);
}

void TestSettingsFile::nameTheCodePageCannotHoldIsNamed()
{
    const QString file = QStringLiteral("/nonexistent/") + QChar(0xDC00);
    QString read;
    const std::optional<core::SettingFailure> failure =
        settingFailureOf(file, QStringLiteral("FRONT"), read);
    QVERIFY(failure);
    QCOMPARE(failure->file(), file);
    QCOMPARE(failure->key(), u"FRONT"_qs);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
