// Reading a file that someone else may have put there: only a regular file
// is read (never through a link, never a pipe, which would wait for a
// writer), and never more than the cap.

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void whatStandsAtThePath_data();
    void whatStandsAtThePath();
};

void TestRegularFile::whatStandsAtThePath_data()
{
    // The expected outcome is stored as an int, so the enum need not be registered as a test data
    // type.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    using Outcome = RegularFileRead::Outcome;
    // Exactly the cap is read; one byte more is refused.
    QTest::newRow("a file at the cap") << "at cap" << int(Outcome::read);
    QTest::newRow("a file one byte over the cap") << "over cap" << int(Outcome::tooLarge);
    QTest::newRow("a link to a file") << "link" << int(Outcome::notRegular);
    QTest::newRow("a named pipe") << "fifo" << int(Outcome::notRegular);
    QTest::newRow("a folder") << "folder" << int(Outcome::notRegular);
    QTest::newRow("nothing") << "missing" << int(Outcome::missing);
}

void TestRegularFile::whatStandsAtThePath()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    // Reads are capped at 16 bytes; the target holds exactly that many.
    constexpr qint64 cap = 16;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString path = dir.filePath(QStringLiteral("read-me"));
    {
        // The target exists in every row, so a link points at a real regular file and must still
        // be refused as a link.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(cap, 'x')) == cap);
    }
    if (kind == QLatin1String("at cap") || kind == QLatin1String("over cap")) {
        QFile file(path);
        const qint64 size = kind == QLatin1String("at cap") ? cap : cap + 1;
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'y')) == size);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("fifo")) {
        // mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }

    // The read runs on its own thread, so a read that blocks on the pipe cannot hang the test
    // itself.
    std::future<RegularFileRead> reading = std::async(std::launch::async, [path] { return readRegularFile(path, cap); });
    const bool returned = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) // a reader waiting on the pipe: give it a writer so the test ends
        ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
    // get waits for the thread, which the writer just opened lets finish, before any check can
    // return early.
    const RegularFileRead read = reading.get();
    QVERIFY2(returned, "the read waited");
    QCOMPARE(int(read.outcome), outcome);
    // Bytes are expected only for an outcome of read and are empty for every other outcome.
    QCOMPARE(read.bytes, outcome == int(RegularFileRead::Outcome::read) ? QByteArray(cap, 'y') : QByteArray());
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
