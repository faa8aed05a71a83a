// SPDX-License-Identifier: MIT
// --newer-than's values as the frame judge reads them: dates and times in local time, as
// strictly as they are written in the help, seconds since the epoch, and files.
#include "cli/frame_judge.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

// The local time zone of the process, for one test.
class Zone
{
  public:
    explicit Zone(const char *zone)
    {
        if (const char *before = std::getenv("TZ"))
            m_before = before;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (m_before)
            ::setenv("TZ", m_before->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> m_before;
};

constexpr qint64 kNone = std::numeric_limits<qint64>::min();

} // namespace

class TestFrameJudge : public QObject
{
    Q_OBJECT

  private slots:
    void newerThan_data();
    void newerThan();
    void newerThanAFile();
};

void TestFrameJudge::newerThan_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("seconds"); // kNone: no time, the value is taken for a file
    const QByteArray utc("UTC");
    QTest::newRow("date and time") << utc << QByteArray("2024-06-01T12:00") << qint64(1717243200);
    QTest::newRow("with seconds, a blank between")
        << utc << QByteArray("2024-06-01 12:00:00") << qint64(1717243200);
    QTest::newRow("date alone") << utc << QByteArray("2024-02-29") << qint64(1709164800);
    QTest::newRow("before 1970") << utc << QByteArray("1969-12-31T23:59:59") << qint64(-1);
    QTest::newRow("blanks around, a wide one too") << utc
                                                   << QByteArray("\t\xE3\x80\x80"
                                                                 "2024-06-01T12:00 \n")
                                                   << qint64(1717243200);
    QTest::newRow("seconds") << utc << QByteArray("@1717243200") << qint64(1717243200);
    QTest::newRow("seconds, signed and with blanks") << utc << QByteArray("@ -5 ") << qint64(-5);
    QTest::newRow("local time") << QByteArray("Asia/Tokyo") << QByteArray("2024-06-01T21:00")
                                << qint64(1717243200);
    // After the clocks go forward, and the hour they go back twice, taken at its first.
    QTest::newRow("after the hour summer time skips")
        << QByteArray("America/New_York") << QByteArray("2026-03-08T03:00") << qint64(1772953200);
    QTest::newRow("the hour that comes twice")
        << QByteArray("America/New_York") << QByteArray("2026-11-01T01:30") << qint64(1793511000);
    // Written otherwise: no time, so a file of that name.
    QTest::newRow("in the hour summer time skips")
        << QByteArray("America/New_York") << QByteArray("2026-03-08T02:30") << kNone;
    QTest::newRow("one digit of the month") << utc << QByteArray("2026-1-05") << kNone;
    QTest::newRow("two digits of the year") << utc << QByteArray("26-01-05") << kNone;
    QTest::newRow("no 30th of February") << utc << QByteArray("2026-02-30") << kNone;
    QTest::newRow("no 29th in 1900") << utc << QByteArray("1900-02-29") << kNone;
    QTest::newRow("no year 0") << utc << QByteArray("0000-01-01") << kNone;
    QTest::newRow("no hour 24") << utc << QByteArray("2026-12-20T24:00") << kNone;
    QTest::newRow("no second 60") << utc << QByteArray("2026-12-20T23:59:60") << kNone;
    QTest::newRow("no fraction") << utc << QByteArray("2026-12-20T14:00:00.5") << kNone;
    QTest::newRow("no zone") << utc << QByteArray("2026-12-20T14:00Z") << kNone;
    QTest::newRow("a small t") << utc << QByteArray("2026-12-20t14:00") << kNone;
    QTest::newRow("full-width digits")
        << utc << QByteArray("2026-\xEF\xBC\x91\xEF\xBC\x92-20") << kNone;
}

void TestFrameJudge::newerThan()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, value);
    QFETCH(qint64, seconds);
    const Zone local(zone.constData());
    std::string why;
    const std::optional<std::int64_t> ns =
        cli::newerThanOf(std::string_view(value.constData(), size_t(value.size())), &why);
    if (seconds == kNone) {
        QVERIFY(!ns);
        QCOMPARE(QString::fromStdString(why), QStringLiteral("No such file or directory"));
        return;
    }
    QVERIFY2(ns, why.c_str());
    QCOMPARE(*ns, seconds * 1000000000);
}

void TestFrameJudge::newerThanAFile()
{
    QTemporaryDir dir;
    const QByteArray job = QFile::encodeName(dir.filePath(QStringLiteral("job ass")));
    const int fd = ::open(job.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    const struct timespec times[2] = {{1717243200, 250}, {1717243200, 250}};
    QCOMPARE(::futimens(fd, times), 0);
    ::close(fd);
    std::string why;
    // The file's own name, blanks and all: not trimmed as a time is.
    QCOMPARE(cli::newerThanOf(job.toStdString(), &why),
             std::optional<std::int64_t>(1717243200000000250));
    QCOMPARE(cli::newerThanOf("", &why), std::nullopt);
    QCOMPARE(QString::fromStdString(why), QStringLiteral("No such file or directory"));
    // A number that is no whole number of seconds is refused as one.
    QCOMPARE(cli::newerThanOf("@1.5", &why), std::nullopt);
    QCOMPARE(QString::fromStdString(why), QStringLiteral("@ takes a whole number of seconds"));
    QCOMPARE(cli::newerThanOf("@99999999999", &why), std::nullopt);
}

QTEST_GUILESS_MAIN(TestFrameJudge)
#include "tst_frame_judge.moc"
